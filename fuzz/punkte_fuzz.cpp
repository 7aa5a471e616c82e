// Fuzzer für den Leser der Punkte (Kapazität 199 Bytes): bei 0 bleibt alles
// unberührt, sonst gleicht er sscanf mit "%d %d %47s", solange die Zahlen in
// int32 passen.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "fuzz/fuzz_hilfen.h"
#include "storage/lager_lesen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    static char antwort[200];
    antwort_setzen(antwort, sizeof antwort, daten, groesse);
    int32_t stand = -77, rest = -77;
    char rang[PUNKTE_RANG_GROESSE];
    memset(rang, 'q', sizeof rang);
    int r = punkte_lesen(antwort, &stand, &rest, rang);
    if (r != 0 && r != 1) __builtin_trap();
    if (r == 0) {
        if (stand != -77 || rest != -77) __builtin_trap();
        for (char c : rang) {
            if (c != 'q') __builtin_trap();
        }
    } else {
        if (strncmp(antwort, "ok ", 3) != 0) __builtin_trap();
        if (memchr(rang, 0, sizeof rang) == nullptr || strchr(rang, '_')) __builtin_trap();
    }
    if (strncmp(antwort, "ok ", 3) != 0 || hat_lange_zahl(antwort)) return 0;
    int s = 0, t = 0;
    char wort[48] = "";
    int n = sscanf(antwort + 3, "%d %d %47s", &s, &t, wort);
    for (char* c = wort; *c; ++c) {
        if (*c == '_') *c = ' ';
    }
    if (r != (n >= 2)) __builtin_trap();
    if (r && (stand != s || rest != t || strcmp(rang, n == 3 ? wort : "") != 0)) __builtin_trap();
    return 0;
}
