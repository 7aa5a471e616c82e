// Fuzzer für das Säubern fremder Texte (text_saeubern), durch das jede
// Statuszeile geht: die Ausgabe ist gültiges UTF-8 ohne Steuerzeichen, nie
// länger als die Eingabe, passt samt Abschluss ins Ziel, und ein Text, der
// schon sauber ist und passt, kommt unverändert heraus. Das erste Byte wählt
// neben den 256 Bytes der Statuszeile eine kleine Zielgröße, damit auch das
// Kürzen vor einer Folge, die nicht mehr passt, oft drankommt.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "kern/text.h"

// Eigener strenger UTF-8-Leser: Länge der Folge bei p (0 = ungültig), *z ihr Codepunkt.
static size_t folge_lesen(const unsigned char* p, size_t rest, uint32_t* z) {
    unsigned char b = p[0];
    size_t n;
    uint32_t min;
    if (b < 0x80) {
        *z = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        n = 2, *z = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, *z = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, *z = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (rest < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        *z = (*z << 6) | (p[i] & 0x3F);
    }
    if (*z < min || *z > 0x10FFFF || (*z >= 0xD800 && *z <= 0xDFFF)) return 0;
    return n;
}

static int steuerzeichen(uint32_t z) { return z < 0x20 || (z >= 0x7F && z <= 0x9F); }

// 1, wenn s[0..n) gültiges UTF-8 ohne Steuerzeichen ist.
static int sauber(const unsigned char* s, size_t n) {
    for (size_t i = 0; i < n;) {
        uint32_t z = 0;
        size_t l = folge_lesen(s + i, n - i, &z);
        if (l == 0 || steuerzeichen(z)) return 0;
        i += l;
    }
    return 1;
}

static void pruefen(const char* ein, size_t einLaenge, size_t groesse) {
    char aus[256 + 1];
    aus[groesse] = '#';  // Wächter hinter dem Ziel
    size_t n = text_saeubern(ein, aus, groesse);
    if (aus[groesse] != '#') __builtin_trap();
    if (n >= groesse || n != strlen(aus) || n > einLaenge) __builtin_trap();
    if (!sauber((const unsigned char*)aus, n)) __builtin_trap();
    if (einLaenge < groesse && sauber((const unsigned char*)ein, einLaenge)) {
        if (n != einLaenge || memcmp(aus, ein, n) != 0) __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse == 0) return 0;
    size_t klein = 1 + daten[0] % 24;
    static char ein[4096];
    size_t n = groesse - 1 < sizeof ein - 1 ? groesse - 1 : sizeof ein - 1;
    memcpy(ein, daten + 1, n);
    ein[n] = 0;
    size_t einLaenge = strlen(ein);  // wie jeder Aufrufer: bis zur ersten 0
    pruefen(ein, einLaenge, 256);    // MELDUNG_GROESSE
    pruefen(ein, einLaenge, klein);
    return 0;
}
