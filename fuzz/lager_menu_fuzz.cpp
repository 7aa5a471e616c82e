// Fuzzer für den Leser der Menüdaten (Kapazität 4095 Bytes): höchstens drei
// Plätze, jeder Text terminiert und in seinem Feld, ohne "ok" alles 0.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_hilfen.h"
#include "storage/lager_lesen.h"

// Hands arbitrary bytes as a terminated menu reply to lager_menu_lesen and traps once the result
// breaks a rule. The flags and counts are checked first, then the figure's texts, then the places
// in use.
static int terminiert(const char* t, size_t groesse) { return memchr(t, 0, groesse) != nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    static char antwort[4096];
    antwort_setzen(antwort, sizeof antwort, daten, groesse);
    // Being static, m still holds the previous input's result, so a field the reader forgets to
    // reset can trip the checks below.
    static LagerMenuDaten m;
    lager_menu_lesen(antwort, &m);

    if (m.ok != (strncmp(antwort, "ok", 2) == 0)) __builtin_trap();
    // Must hold before the loop below, which uses anzahl as its bound for indexing plaetze.
    if (m.anzahl < 0 || m.anzahl > STALL_PLAETZE) __builtin_trap();
    if (!m.ok && (m.hatFigur || m.anzahl)) __builtin_trap();
    // Termination is tested before the strchr calls, which would otherwise read past the end of a
    // field.
    if (!terminiert(m.figurArt, sizeof m.figurArt) || !terminiert(m.einparkenGrund, sizeof m.einparkenGrund)) {
        __builtin_trap();
    }
    if (!m.hatFigur && (m.figurArt[0] || m.figurWachstum || m.figurLeben || m.einparkenMoeglich)) __builtin_trap();
    if (strchr(m.figurArt, '|') || strchr(m.figurArt, '\n') || strchr(m.einparkenGrund, '\n')) __builtin_trap();
    for (int32_t i = 0; i < m.anzahl; ++i) {
        const StallPlatz& s = m.plaetze[i];
        if (!terminiert(s.art, sizeof s.art) || !terminiert(s.zustand, sizeof s.zustand) ||
            !terminiert(s.grund, sizeof s.grund)) {
            __builtin_trap();
        }
        if (strchr(s.art, '|') || strchr(s.zustand, '|') || strchr(s.grund, '\n')) __builtin_trap();
    }
    return 0;
}
