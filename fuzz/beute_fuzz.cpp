// Fuzzer für den Leser der Beute-Antwort (Kapazität 32767 Bytes).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_hilfen.h"
#include "map/beute_lesen.h"
#include "map/karten_zustand.h"

// Runs one input through beute_lesen, traps if its results break their bounds, then checks the
// text left in karte after beute_meldung.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    static char antwort[32768];
    antwort_setzen(antwort, sizeof antwort, daten, groesse);
    static BeutePlatz plaetze[BEUTE_MAX];
    // Both start values are invalid, so a return path that leaves either unset traps below.
    int32_t anzahl = -1;
    const char* meldung = nullptr;
    int ergebnis = beute_lesen(antwort, plaetze, BEUTE_MAX, &anzahl, &meldung);
    if (anzahl < 0 || anzahl > BEUTE_MAX || !meldung) __builtin_trap();
    // The comparison yields 0 or 1, so returning 2 for two entries traps too.
    if (ergebnis != (anzahl > 0)) __builtin_trap();
    for (int32_t i = 0; i < anzahl; ++i) {
        if (plaetze[i].art < 0 || plaetze[i].art > 2) __builtin_trap();
    }
    beute_meldung(meldung);
    if (strlen(karte.beuteMeldung) > 63 || strpbrk(karte.beuteMeldung, "\r\n")) __builtin_trap();
    return 0;
}
