// Eine atomare Zahl, die sich mit dem Satz ihres Teils zurücksetzen lässt: die
// Zuweisung tauscht den Wert ein. So bleibt das Zurücksetzen eines Teils eine
// Zuweisung, auch wenn ein Feld seines Satzes von zwei Fäden gelesen wird.
#pragma once

#include <atomic>
#include <stdint.h>

struct AtomareZahl {
    std::atomic<int32_t> wert;
    // constexpr: ein Satz mit ihr steht schon beim Laden fest (konstant
    // initialisiert), wie die einzelnen atomaren Zahlen vor ihm; so liest ihn
    // auch ein dynamischer Anfang in einer anderen Datei nie ungefüllt.
    constexpr AtomareZahl(int32_t w = 0) : wert(w) {}
    AtomareZahl& operator=(const AtomareZahl& a) {
        wert.exchange(a.wert.load());
        return *this;
    }
    int32_t load() const { return wert.load(); }
    int32_t exchange(int32_t w) { return wert.exchange(w); }
    void store(int32_t w) { wert.store(w); }
};
