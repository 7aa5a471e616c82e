// Säubern von UTF-8-Text.
#include "kern/text.h"

#include <stdint.h>
#include <string.h>

// Länge der gültigen UTF-8-Folge bei p (1 bis 4), 0 wenn keine; *zeichen ist
// ihr Codepunkt. Überlange Formen, Ersatzzeichen-Hälften (Surrogate) und Werte
// über U+10FFFF sind ungültig.
static size_t folge(const unsigned char* p, uint32_t* zeichen) {
    unsigned char b = p[0];
    if (b < 0x80) {
        *zeichen = b;
        return 1;
    }
    size_t n;
    uint32_t z;
    // C0 and C1 are left out because they could only encode values below 0x80 in overlong form; F5
    // and above would lie past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        z = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        z = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        z = b & 0x07;
    } else {
        return 0;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;  // auch das Ende des Texts (0)
        z = (z << 6) | (p[i] & 0x3F);
    }
    // The lead byte does not exclude every bad value: E0 80 80 gives z = 0, and ED A0 80 gives
    // 0xD800. Two-byte forms start at C2 80, so they need no length check.
    if ((n == 3 && z < 0x800) || (n == 4 && (z < 0x10000 || z > 0x10FFFF)) || (z >= 0xD800 && z <= 0xDFFF)) {
        return 0;
    }
    *zeichen = z;
    return n;
}

size_t text_saeubern(const char* ein, char* aus, size_t groesse) {
    if (groesse == 0) return 0;
    size_t o = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(ein ? ein : "");
    while (*p) {
        uint32_t zeichen = 0;
        size_t n = folge(p, &zeichen);
        if (n == 0) {
            if (o + 1 >= groesse) break;
            aus[o++] = '?';
            // Skipping just one byte keeps a good character behind a broken lead byte: E2 41
            // becomes "?A".
            ++p;
            continue;
        }
        if (zeichen < 0x20 || (zeichen >= 0x7F && zeichen <= 0x9F)) {
            if (o + 1 >= groesse) break;
            aus[o++] = ' ';
            p += n;
            continue;
        }
        // One byte stays reserved for the 0: with groesse 4 and o = 1, a three-byte sequence is
        // dropped whole.
        if (o + n >= groesse) break;
        for (size_t i = 0; i < n; ++i) aus[o++] = static_cast<char>(p[i]);
        p += n;
    }
    aus[o] = 0;
    return o;
}

void text_kopieren(char* ziel, size_t groesse, const char* text) {
    if (groesse == 0) return;
    // A null text yields an empty string; strnlen reads at most groesse − 1 bytes.
    size_t n = text ? strnlen(text, groesse - 1) : 0;
    if (n) memcpy(ziel, text, n);
    ziel[n] = 0;
}

void zeilenende_entfernen(char* text) {
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = 0;
}
