// Die drei Lageranfragen am Ende eines Countdowns und das Lesen ihres
// Ergebnisses in den Zustand. Nur aus stall_takt, im Zustand STALL_ARBEITET;
// jede blockiert den Arbeiter für ihre Anfrage.
#pragma once

#include <stdint.h>

void stall_einparken_versuchen();
void stall_rausholen_versuchen(int32_t nr);
void stall_loeschen_versuchen(int32_t nr);

// Liest eine Antwort (NUL-terminiert) in das gezeigte Ergebnis: bei "ok" der
// Erfolgszustand erfolg, sonst STALL_FEHLER mit dem Grund; 8000 ms Anzeige.
void lager_ergebnis_zeigen(const char* antwort, int32_t erfolg);
