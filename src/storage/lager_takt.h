// Countdown, Abbruch und der Lagerschritt jedes Takts. Alles auf dem
// Arbeiterfaden.
#pragma once

#include <stdint.h>

#include "storage/lager_zustand.h"

// Startet einen Countdown (Aktion 1 bis 3, Platz, Länge in ms) und schreibt text
// in den Chat. Ohne Code nur der Kein-Code-Text; während einer Anfrage nichts;
// während eines Countdowns bricht ein zweiter Start ihn ab. Ein gezeigtes
// Ergebnis wird ersetzt.
void lager_countdown_starten(int32_t aktion, int32_t nr, int32_t laengeMs, const char* text);

// Bricht ab: STALL_AUS, Streifen weg, "[Farnek-Voice] Abgebrochen - …" in den Chat.
void lager_abbrechen();

// Gibt den Bahnen des Lagers, was vorgemerkt ist und eine freie Bahn findet.
// stall_takt ruft es zuerst; der Arbeiter noch einmal nach den Abfragen des
// Takts, damit sie im selben Takt hinausgehen.
void lager_bahnen_takt();

// Der Lagerschritt: Ablauf des Countdowns mit der Anfrage, Anzeigedauer eines
// Ergebnisses, Ein- und Ausblenden des Streifens, seine Neuzeichnung alle 200 ms.
void stall_takt(uint32_t jetzt);

// Beim Start des Arbeiters: die erste Neuzeichnung ist sofort fällig.
void lager_beginnen(uint32_t start);
