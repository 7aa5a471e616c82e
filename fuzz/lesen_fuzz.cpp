// Differentieller Fuzzer: der eigene Scanner gegen sscanf der C-Bibliothek, mit
// den Mustern der Leser ("%f" sechsmal, "%63s %f %f %f", "%31s %f %f"). Beide
// müssen gleich viele Felder lesen, dasselbe Wort und bitgleich dieselben Zahlen.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kern/lesen.h"

static void gleich_float(float a, float b) {
    if (memcmp(&a, &b, sizeof a) != 0) __builtin_trap();
}

// Liest bis zu n Zahlen wie sscanf; die Zahl der gelesenen.
static int eigene_zahlen(const char* p, float* w, int n) {
    int i = 0;
    while (i < n && lesen_float(&p, &w[i])) ++i;
    return i;
}

static int treffer(int r) { return r < 0 ? 0 : r; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    char zeile[256];
    if (groesse > sizeof zeile - 1) groesse = sizeof zeile - 1;
    memcpy(zeile, daten, groesse);
    zeile[groesse] = 0;

    float a[6], b[6];
    int r = treffer(sscanf(zeile, "%f %f %f %f %f %f", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]));
    if (eigene_zahlen(zeile, b, 6) != r) __builtin_trap();
    for (int i = 0; i < r; ++i) gleich_float(a[i], b[i]);

    char wa[64], wb[64];
    r = treffer(sscanf(zeile, "%63s %f %f %f", wa, &a[0], &a[1], &a[2]));
    const char* p = zeile;
    int e = lesen_wort(&p, wb, sizeof wb);
    if (e) e += eigene_zahlen(p, b, 3);
    if (e != r) __builtin_trap();
    if (r >= 1 && strcmp(wa, wb) != 0) __builtin_trap();
    for (int i = 0; i + 1 < r; ++i) gleich_float(a[i], b[i]);

    char ka[32], kb[32];
    r = treffer(sscanf(zeile, "%31s %f %f", ka, &a[0], &a[1]));
    p = zeile;
    e = lesen_wort(&p, kb, sizeof kb);
    if (e) e += eigene_zahlen(p, b, 2);
    if (e != r) __builtin_trap();
    if (r >= 1 && strcmp(ka, kb) != 0) __builtin_trap();
    for (int i = 0; i + 1 < r; ++i) gleich_float(a[i], b[i]);
    return 0;
}
