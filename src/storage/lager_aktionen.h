// Die eigenen Anfragen des Dino-Lagers: Countdown und Abbruch, Einlagern,
// Rausholen und Löschen an seinem Ende, die Bitte ans Team, und wie jede von
// ihnen ausging. Alles auf dem Arbeiterfaden; die Anfragen laufen auf der
// Aktionsbahn und der Bahn der Bitte.
#pragma once

#include <stdint.h>

#include "net/bahn.h"

// Was nach einer gesendeten Anfrage ohne Antwort offen bleibt.
#define LAGER_OFFEN_AKTION "ob es geklappt hat, zeigt dein Lager (F4)."
#define LAGER_OFFEN_HILFE "ob das Team deine Bitte bekam, ist offen."
// Was der Streifen und der Chat sagen, wenn eine Aktion hinausging, aber keine
// vollständige Antwort kam.
#define LAGER_UNGEWISS_TEXT "Keine Antwort vom Server - " LAGER_OFFEN_AKTION

// Startet einen Countdown (Aktion 1 bis 3, Platz, Länge in ms) und schreibt text
// in den Chat. Ohne Code nur der Kein-Code-Text; während einer Anfrage nichts;
// während eines Countdowns bricht ein zweiter Start ihn ab. Ein gezeigtes
// Ergebnis wird ersetzt.
void lager_countdown_starten(int32_t aktion, int32_t nr, int32_t laengeMs, const char* text);

// Bricht ab: STALL_AUS, Streifen weg, "[Farnek-Voice] Abgebrochen - …" in den Chat.
void lager_abbrechen();

// Im Countdown, je Takt: ist er um, geht die Anfrage seiner Aktion an die
// Aktionsbahn (oder wird vorgemerkt, bis sie frei ist), und der Streifen zeigt
// sofort, dass sie läuft; ohne Code gleich der Fehlschlag "Kein Zugangscode",
// eine unbekannte Aktion bricht ab.
void lager_countdown_takt(uint32_t jetzt);

// Gibt eine vorgemerkte Aktion der Bahn, sobald sie frei ist.
void lager_aktion_anstossen();
// Die Aktionsbahn ist mit einer Aktion fertig: Chat, Log und das Ergebnis im
// Streifen nach ihrem Ausgang.
void lager_aktion_uebernehmen(const BahnErgebnis& e);

// Merkt die Bitte ans Team vor und gibt sie ihrer Bahn, sobald sie frei ist.
// Ohne Code nichts; ist schon eine unterwegs oder vorgemerkt, auch nichts.
void lager_hilfe_bitten();
// Gibt eine vorgemerkte Bitte ihrer Bahn, sobald sie frei ist.
void lager_hilfe_anstossen();
// Die Bahn ist mit der Bitte fertig: die Antwort (gesäubert) in Chat und Log,
// oder dass sie nicht hinausging oder ohne Antwort blieb.
void lager_hilfe_uebernehmen(const BahnErgebnis& e);
