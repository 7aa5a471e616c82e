// Scanner mit der Bedeutung von sscanf.
//
// Eine Zahl wird erst so gesammelt, wie sscanf sie sammelt (gierig, auch ein
// Exponent ohne Ziffern wie in "1e+"), und dann aus einer Kopie genau dieser
// Zeichen mit strtof gewandelt: so stimmen Wert und Ende überein.
#include "kern/lesen.h"

#include <stdlib.h>
#include <string.h>

static int leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
static int ziffer(char c) { return c >= '0' && c <= '9'; }
static int hexziffer(char c) { return ziffer(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
static char klein(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

static int beginnt_klein(const char* s, const char* wort) {
    for (; *wort; ++s, ++wort)
        if (klein(*s) != *wort) return 0;
    return 1;
}

// Länge der Zahl ab s (ohne Leerraum davor), 0 wenn sscanf hier keine läse.
static size_t zahl_laenge(const char* s) {
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    if (beginnt_klein(s + i, "inf")) {
        i += 3;
        if (klein(s[i]) != 'i') return i;
        return beginnt_klein(s + i, "inity") ? i + 5 : 0;
    }
    if (beginnt_klein(s + i, "nan")) return i + 3;

    // Hex: die führende 0 zählt schon als Ziffer, nach "0x" muss aber noch etwas
    // kommen; einen Exponenten nimmt sscanf nur hinter einer echten Hex-Ziffer.
    int hex = s[i] == '0' && klein(s[i + 1]) == 'x';
    if (hex) i += 2;
    size_t anfang = i;
    size_t ziffern = 0;
    while (hex ? hexziffer(s[i]) : ziffer(s[i])) ++i, ++ziffern;
    if (s[i] == '.') {
        ++i;
        while (hex ? hexziffer(s[i]) : ziffer(s[i])) ++i, ++ziffern;
    }
    if (hex ? i == anfang : ziffern == 0) return 0;
    if (ziffern > 0 && klein(s[i]) == (hex ? 'p' : 'e')) {
        ++i;
        if (s[i] == '+' || s[i] == '-') ++i;
        while (ziffer(s[i])) ++i;
    }
    return i;
}

int lesen_float(const char** p, float* wert) {
    const char* s = *p;
    while (leer(*s)) ++s;
    size_t n = zahl_laenge(s);
    if (n == 0) return 0;
    // Eine Zeile hat höchstens 255 Bytes; längere Zahlen gibt es nicht.
    char kopie[256];
    if (n >= sizeof kopie) return 0;
    memcpy(kopie, s, n);
    kopie[n] = 0;
    *wert = strtof(kopie, nullptr);
    *p = s + n;
    return 1;
}

int lesen_wort(const char** p, char* ziel, size_t groesse) {
    if (groesse < 2) return 0;
    const char* s = *p;
    while (leer(*s)) ++s;
    if (!*s) return 0;
    size_t n = 0;
    while (*s && !leer(*s) && n < groesse - 1) ziel[n++] = *s++;
    ziel[n] = 0;
    *p = s;
    return 1;
}
