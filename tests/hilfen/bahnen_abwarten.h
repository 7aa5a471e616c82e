// Für Tests, die Takte selbst treiben: was auf den Bahnen läuft, ganz abwarten.
#pragma once

#include <chrono>
#include <thread>

#include "map/beute.h"
#include "net/bahn.h"
#include "voice/runde.h"

// Wartet (echte Zeit), bis keine Bahn mehr holt, und wendet an, was sie holten.
inline void bahnen_abwarten_und_uebernehmen() {
    bahnen_abwarten(15000);
    bahnen_uebernehmen();
}

// Eine ganze Umgebungsrunde: beginnen, auf ihre Bahn warten, die Antwort anwenden.
inline void runde_ganz() {
    runde_beginnen();
    bahnen_abwarten_und_uebernehmen();
}

// Das ganze Laden der Beute: wie früher mit dem Ergebnis des Ladens (1, wenn
// danach mindestens ein Platz dasteht und die Ebene eingeschaltet ist).
inline int beute_laden_ganz() {
    if (!beute_laden()) return 0;
    bahnen_abwarten_und_uebernehmen();
    return karte.beuteEbene.load() != 0 && karte.beuteAnzahl > 0;
}

// Wartet höchstens ms (echte Zeit), bis die Antwort der laufenden Runde
// übernommen ist, auch wenn andere Bahnen hängen. true, wenn sie es ist.
inline bool runde_abwarten(uint32_t ms) {
    for (uint32_t gewartet = 0; gewartet <= ms; gewartet += 1) {
        bahnen_uebernehmen();
        if (runde_bereit()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
