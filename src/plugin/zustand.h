// Der geteilte Zustand des Plugins: die Tafel des Clients, der Lauf-Merker, die
// Sprachweite und die Statuszeile. Alles andere gehört dem Arbeiter allein.
#pragma once

#include <atomic>
#include <stddef.h>
#include <stdint.h>

#include "plugin/ts3_funktionen.h"

// Kopie der Funktionstafel des Clients (ts3plugin_setFunctionPointers).
extern TS3Functions ts3;

// 1 von ts3plugin_init bis ts3plugin_shutdown; der Arbeiter sieht zwischen zwei
// Takten nach.
extern std::atomic<int32_t> laeuft;

// Sprachweite: 0 Flüstern, 1 Normal (Start), 2 Rufen. Nur F1 schreibt sie.
extern std::atomic<int32_t> sprachmodus;

// Name der Sprachweite für den Benutzer: "Flüstern (5 m)", "Normal (15 m)", "Rufen (100 m)".
const char* sprachweite_text(int32_t modus);

enum { MELDUNG_GROESSE = 256 };

// Ersetzt die Statuszeile als Ganzes (höchstens 255 Bytes, Rest mit 0 gefüllt),
// unter `schloss`. Der Text wird vorher außerhalb der Sperre vorbereitet.
void meldung_setzen(const char* text);
// Kopiert die Statuszeile unter `schloss` nach ziel (immer terminiert).
void meldung_kopieren(char* ziel, size_t groesse);
