// Scanner mit der Bedeutung von sscanf.
//
// Eine Zahl wird erst so gesammelt, wie sscanf sie sammelt (gierig, auch ein
// Exponent ohne Ziffern wie in "1e+"), und dann gewandelt: gewöhnliche
// Dezimalzahlen, wie der Server sie schickt, mit einer einzigen gerundeten
// Rechnung in double (genau_wandeln), alles andere aus einer Kopie genau dieser
// Zeichen mit strtof. So stimmen Wert und Ende überein. strtof der mingw-Laufzeit
// (gdtoa) nimmt je Aufruf eine Sperre und rechnet mit großen Zahlen: eine Runde
// mit 64 Nahen kostete das unter Wine den größten Teil ihrer Lesezeit.
#include "kern/lesen.h"

#include <float.h>
#include <stdint.h>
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

// Die Ziffern einer Dezimalzahl, wie zahl_laenge sie sammelt: Wert ±m · 10^exponent.
struct Dezimal {
    int genau;  // m hält jede gültige Ziffer (höchstens 19), der Exponent ist klein
    int negativ;
    uint64_t m;
    int ziffern;  // gültige Ziffern in m (ohne führende Nullen)
    int exponent;
};

static void ziffer_sammeln(Dezimal* d, char c, int nachPunkt) {
    if (d->m != 0 || c != '0') {
        if (d->ziffern == 19) {
            d->genau = 0;
            return;
        }
        d->m = d->m * 10 + static_cast<uint64_t>(c - '0');
        ++d->ziffern;
    }
    if (nachPunkt) --d->exponent;
}

// Länge der Zahl ab s (ohne Leerraum davor), 0 wenn sscanf hier keine läse. Bei
// einer Dezimalzahl stehen ihre Ziffern danach in d (d->genau), sonst d->genau = 0.
static size_t zahl_laenge(const char* s, Dezimal* d) {
    d->genau = 0;
    d->m = 0;
    d->ziffern = 0;
    d->exponent = 0;
    size_t i = 0;
    d->negativ = s[i] == '-';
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
    d->genau = !hex;
    size_t anfang = i;
    size_t ziffern = 0;
    for (; hex ? hexziffer(s[i]) : ziffer(s[i]); ++i, ++ziffern)
        if (!hex) ziffer_sammeln(d, s[i], 0);
    if (s[i] == '.') {
        for (++i; hex ? hexziffer(s[i]) : ziffer(s[i]); ++i, ++ziffern)
            if (!hex) ziffer_sammeln(d, s[i], 1);
    }
    if (hex ? i == anfang : ziffern == 0) return 0;
    if (ziffern > 0 && klein(s[i]) == (hex ? 'p' : 'e')) {
        ++i;
        int minus = s[i] == '-';
        if (s[i] == '+' || s[i] == '-') ++i;
        // Ein Exponent ohne Ziffern ("1e+") zählt als 0, wie bei strtof.
        int e = 0;
        for (; ziffer(s[i]); ++i) {
            if (e > 1000)
                d->genau = 0;
            else
                e = e * 10 + (s[i] - '0');
        }
        d->exponent += minus ? -e : e;
    }
    return i;
}

// Die Zehnerpotenzen, die double genau darstellt.
static const double ZEHN_HOCH[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Wandelt die gesammelten Ziffern genau wie strtof, wenn das ohne strtof sicher
// geht; 0 sonst (genau eine Mitte, außerhalb des normalen float-Bereichs, zu
// viele Ziffern, zu großer Exponent), dann wandelt strtof.
//
// Warum das stimmt: Ziffern m ≤ 2^53 und eine Zehnerpotenz 10^k mit |k| ≤ 22
// sind in double genau, also ist d = m·10^k (oder m/10^k) der richtig gerundete
// double-Wert. Die Grenzen, an denen float rundet (die Mitten zwischen zwei
// benachbarten floats), sind selbst doubles; Runden ist monoton, darum liegt d
// auf derselben Seite jeder Grenze wie der genaue Wert, außer d fällt genau auf
// eine. Dieser Fall (und alles außerhalb des normalen float-Bereichs) geht an strtof.
static int genau_wandeln(const Dezimal& z, float* wert) {
    if (!z.genau) return 0;
    if (z.m == 0) {
        *wert = z.negativ ? -0.0f : 0.0f;
        return 1;
    }
    if (z.m > (static_cast<uint64_t>(1) << 53) || z.exponent < -22 || z.exponent > 22) return 0;
    double d = z.exponent < 0 ? static_cast<double>(z.m) / ZEHN_HOCH[-z.exponent]
                              : static_cast<double>(z.m) * ZEHN_HOCH[z.exponent];
    if (!(d > static_cast<double>(FLT_MIN) && d < static_cast<double>(FLT_MAX))) return 0;
    // Genau auf einer Mitte: die 29 Bits, die float nicht hat, sind 1000…0.
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    if ((bits & 0x1FFFFFFFu) == 0x10000000u) return 0;
    float f = static_cast<float>(d);
    *wert = z.negativ ? -f : f;
    return 1;
}

int lesen_float(const char** p, float* wert) {
    const char* s = *p;
    while (leer(*s)) ++s;
    Dezimal d;
    size_t n = zahl_laenge(s, &d);
    if (n == 0) return 0;
    if (!genau_wandeln(d, wert)) {
        // Eine Zeile hat höchstens 255 Bytes; längere Zahlen gibt es nicht.
        char kopie[256];
        if (n >= sizeof kopie) return 0;
        memcpy(kopie, s, n);
        kopie[n] = 0;
        *wert = strtof(kopie, nullptr);
    }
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

const char* lesen_zeilenende(const char* p, const char* ende) {
    const uint64_t EINSEN = 0x0101010101010101ull;
    const uint64_t HOCH = 0x8080808080808080ull;
    const uint64_t LF = 0x0A0A0A0A0A0A0A0Aull;
    // Ein Wort enthält ein Nullbyte, wenn (w − 0x01…) & ~w ein Hochbit trägt; für
    // LF dasselbe mit w ^ 0x0A…. Welches Byte es ist, sucht die Schleife danach.
    while (ende - p >= 8) {
        uint64_t w;
        memcpy(&w, p, sizeof w);
        uint64_t l = w ^ LF;
        if ((((w - EINSEN) & ~w) | ((l - EINSEN) & ~l)) & HOCH) break;
        p += 8;
    }
    while (p < ende && *p != '\n' && *p != 0) ++p;
    return p;
}

// ---------------------------------------------------------------- Werkzeuge der Leser

int lesen_zeile(const char** p, const char* ende, char* zeile, size_t groesse) {
    const char* s = *p;
    if (!s || groesse == 0) return 0;
    const char* lf = lesen_zeilenende(s, ende);
    size_t laenge = (size_t)(lf - s);
    if (laenge > groesse - 1) laenge = groesse - 1;
    memcpy(zeile, s, laenge);
    zeile[laenge] = 0;
    int weiter = lf < ende && *lf == '\n' && lf + 1 < ende && lf[1] != 0;
    *p = weiter ? lf + 1 : nullptr;
    return 1;
}

void lesen_leerraum(const char** p) {
    while (leer(**p)) ++*p;
}

// Weit jenseits von int32, aber ohne Überlauf in int64: ab hier zählt keine Ziffer mehr.
static const int64_t SAETTIGUNG = (int64_t)1 << 40;

int lesen_ganzzahl(const char** p, int64_t* wert) {
    const char* s = *p;
    lesen_leerraum(&s);
    int negativ = 0;
    if (*s == '+' || *s == '-') negativ = *s++ == '-';
    if (!ziffer(*s)) return 0;
    int64_t w = 0;
    for (; ziffer(*s); ++s) {
        if (w < SAETTIGUNG) w = w * 10 + (*s - '0');
    }
    *wert = negativ ? -w : w;
    *p = s;
    return 1;
}

int lesen_int32(const char** p, int32_t* wert) {
    int64_t w;
    if (!lesen_ganzzahl(p, &w)) return 0;
    *wert = w > INT32_MAX ? INT32_MAX : (w < INT32_MIN ? INT32_MIN : (int32_t)w);
    return 1;
}

int lesen_feld(const char** p, char* ziel, size_t groesse, char trenner) {
    if (groesse < 2) return 0;
    const char* s = *p;
    size_t n = 0;
    while (n < groesse - 1 && s[n] && s[n] != trenner) ++n;
    if (n == 0) return 0;
    memcpy(ziel, s, n);
    ziel[n] = 0;
    *p = s + n;
    return 1;
}
