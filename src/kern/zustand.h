// Was die Fäden des Clients mit dem Arbeiter teilen: den Lauf-Merker und die
// Statuszeile, dazu die Tafel der Sprachweiten (die gewählte steht im Satz der
// Stimme, voice/sprach_zustand.h). Alles andere gehört dem Arbeiter allein.
#pragma once

#include <atomic>
#include <stddef.h>
#include <stdint.h>

// 1 von ts3plugin_init bis ts3plugin_shutdown; der Arbeiter sieht zwischen zwei
// Takten nach.
extern std::atomic<int32_t> laeuft;

enum { SPRACHWEITEN = 3, SPRACHMODUS_START = 1 };

// Eine Sprachweite: ihr Wort in der Umgebungsanfrage, ihr Name für den Benutzer
// und ihre Reichweite in Metern.
struct Sprachweite {
    const char* wort;   // "fluestern", "normal", "rufen"
    const char* name;   // "Flüstern (5 m)", "Normal (15 m)", "Rufen (100 m)"
    int32_t meter;
};

// Der Platz eines Werts von `sprachmodus` in der Tafel der Sprachweiten: 0 und 2
// bleiben, jeder andere Wert ist 1, „Normal“.
int32_t sprachmodus_platz(int32_t modus);
// Die Sprachweite zu einem Wert von `sprachmodus`.
const Sprachweite* sprachweite(int32_t modus);
// Name der Sprachweite für den Benutzer.
const char* sprachweite_text(int32_t modus);

enum { MELDUNG_GROESSE = 256 };

// Ersetzt die Statuszeile als Ganzes (höchstens 255 Bytes, Rest mit 0 gefüllt),
// unter `schloss`. Der Text wird vorher außerhalb der Sperre vorbereitet.
void meldung_setzen(const char* text);
// Kopiert die Statuszeile unter `schloss` nach ziel (immer terminiert).
void meldung_kopieren(char* ziel, size_t groesse);

// Die Statuszeile wie beim Laden des Plugins (für Tests, die viele Läufe in
// einem Prozess fahren).
void kern_zuruecksetzen();
