// Fuzzer für den Leser der Umgebungsantwort: beliebige Bytes bis zur Kapazität
// von 16383, wie http_holen sie mit einer 0 dahinter liefert.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_hilfen.h"
#include "voice/umgebung_lesen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    static char antwort[16384];
    antwort_setzen(antwort, sizeof antwort, daten, groesse);
    static UmgebungAntwort a;
    // Wie die Runde: die Länge, die http_holen meldet (eine 0 darin beendet den Text).
    umgebung_lesen(antwort, groesse < sizeof antwort ? groesse : sizeof antwort - 1, &a);
    // Was der Leser verspricht: höchstens 64 Nahe, jede Kennung und der Grund terminiert.
    if (a.nahAnzahl < 0 || a.nahAnzahl > NAH_MAX) __builtin_trap();
    for (int32_t i = 0; i < a.nahAnzahl; ++i) {
        if (memchr(a.nah[i].kennung, 0, sizeof a.nah[i].kennung) == nullptr) __builtin_trap();
    }
    if (memchr(a.grund, 0, sizeof a.grund) == nullptr) __builtin_trap();
    return 0;
}
