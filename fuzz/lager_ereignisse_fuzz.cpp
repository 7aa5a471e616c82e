// Fuzzer für den Leser der Lager-Ereignisse. Die echte Kapazität ist 2047 Bytes;
// hier bis 8191, damit auch die Grenze von 128 Einträgen erreicht wird. Jede
// Ereigniszeile wird mit sscanf nachgelesen, solange ihre Zahlen in int32 passen.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "fuzz/fuzz_hilfen.h"
#include "storage/lager_lesen.h"

static int wort_gueltig(const char* w, size_t groesse) {
    size_t n = strnlen(w, groesse);
    if (n == 0 || n >= groesse) return 0;
    for (size_t i = 0; i < n; ++i) {
        if (w[i] == ' ' || (w[i] >= '\t' && w[i] <= '\r')) return 0;
    }
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    static char antwort[8192];
    antwort_setzen(antwort, sizeof antwort, daten, groesse);
    static LagerEreignisse e;
    lager_ereignisse_lesen(antwort, &e);

    if (e.ok != (strncmp(antwort, "ok", 2) == 0)) __builtin_trap();
    if (e.anzahl < 0 || e.anzahl > LAGER_EREIGNISSE_MAX) __builtin_trap();
    if (!e.ok && (e.startpunkt || e.anzahl)) __builtin_trap();
    for (int32_t i = 0; i < e.anzahl; ++i) {
        if (!wort_gueltig(e.liste[i].art, sizeof e.liste[i].art)) __builtin_trap();
        if (!wort_gueltig(e.liste[i].spezies, sizeof e.liste[i].spezies)) __builtin_trap();
    }
    if (!e.ok || hat_lange_zahl(antwort)) return 0;

    // Nachlesen: Zeilen bis LF, je höchstens 255 Bytes, "ereignis " und das Muster.
    int32_t erwartet = 0;
    const char* p = antwort;
    char zeile[256];
    for (;;) {
        const char* lf = strchr(p, '\n');
        size_t laenge = lf ? (size_t)(lf - p) : strlen(p);
        if (laenge > 255) laenge = 255;
        memcpy(zeile, p, laenge);
        zeile[laenge] = 0;
        long id;
        char art[16], spezies[64];
        int platz, wachstum;
        if (erwartet < LAGER_EREIGNISSE_MAX && strncmp(zeile, "ereignis ", 9) == 0 &&
            sscanf(zeile + 9, "%ld %15s %d %d %63s", &id, art, &platz, &wachstum, spezies) == 5) {
            const LagerEreignis& l = e.liste[erwartet];
            if (erwartet >= e.anzahl || l.id != id || strcmp(l.art, art) || l.platz != platz ||
                l.wachstum != wachstum || strcmp(l.spezies, spezies)) {
                __builtin_trap();
            }
            ++erwartet;
        }
        if (!lf || lf[1] == 0) break;
        p = lf + 1;
    }
    if (erwartet != e.anzahl) __builtin_trap();
    return 0;
}
