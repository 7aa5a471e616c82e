// Fuzzer für den Leser der Aktionsantworten (Einlagern, Rausholen, Löschen;
// Kapazität 299 Bytes). Prüft die Zusagen des Lesers und vergleicht den
// Werte-Anhang mit sscanf, solange keine Zahl über int32 hinausgehen kann.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "fuzz/fuzz_hilfen.h"
#include "storage/lager_lesen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    static char antwort[300];
    antwort_setzen(antwort, sizeof antwort, daten, groesse);
    static LagerErgebnis e;
    lager_ergebnis_lesen(antwort, &e);

    if (e.erfolg != (strncmp(antwort, "ok", 2) == 0)) __builtin_trap();
    if (memchr(e.grund, 0, sizeof e.grund) == nullptr || memchr(e.art, 0, sizeof e.art) == nullptr) __builtin_trap();
    if (!e.erfolg && e.grund[0] == 0) __builtin_trap();
    if (strstr(e.grund, "\nwerte ")) __builtin_trap();  // die Nachricht endet vor dem ersten Anhang
    if (!e.hatWerte && (e.art[0] || e.wachstum || e.platz)) __builtin_trap();
    if (e.hatWerte && (e.art[0] == 0 || strchr(e.art, '|'))) __builtin_trap();

    const char* anhang = strstr(antwort, "\nwerte ");
    if (!anhang) {
        if (e.hatWerte) __builtin_trap();
    } else if (!hat_lange_zahl(anhang)) {
        char art[64] = "";
        int w = 0, p = 0;
        int n = sscanf(anhang + 7, "%63[^|]|%d|%d", art, &w, &p);
        if (e.hatWerte != (n >= 2)) __builtin_trap();
        if (n >= 2 && (strcmp(e.art, art) != 0 || e.wachstum != w || e.platz != (n == 3 ? p : 0))) __builtin_trap();
    }
    return 0;
}
