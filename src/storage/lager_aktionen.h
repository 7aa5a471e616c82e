// Die drei Lageranfragen am Ende eines Countdowns und das Lesen ihres
// Ergebnisses in den Zustand. Alles auf dem Arbeiterfaden; die Anfrage selbst
// läuft auf der Aktionsbahn.
#pragma once

#include <stdint.h>

#include "net/bahn.h"

// Was der Streifen und der Chat sagen, wenn die Anfrage hinausging, aber keine
// vollständige Antwort kam.
#define LAGER_UNGEWISS_TEXT "Keine Antwort vom Server - ob es geklappt hat, zeigt dein Lager (F4)."

// Nur aus stall_takt, im Zustand STALL_ARBEITET: baut die Anfrage und gibt sie
// der Aktionsbahn (oder merkt sie vor, bis die Bahn frei ist). Ohne Code gleich
// der Fehlschlag "Kein Zugangscode".
void stall_einparken_versuchen();
void stall_rausholen_versuchen(int32_t nr);
void stall_loeschen_versuchen(int32_t nr);

// Gibt eine vorgemerkte Aktion der Bahn, sobald sie frei ist.
void lager_aktion_anstossen();
// Die Aktionsbahn ist mit einer Aktion fertig: Chat, Log und das Ergebnis im
// Streifen nach ihrem Ausgang.
void lager_aktion_uebernehmen(const BahnErgebnis& e);

// Liest eine Antwort (NUL-terminiert) in das gezeigte Ergebnis: bei "ok" der
// Erfolgszustand erfolg, sonst STALL_FEHLER mit dem Grund; 8000 ms Anzeige.
void lager_ergebnis_zeigen(const char* antwort, int32_t erfolg);
