// Leser der Umgebungsantwort.
//
// Zahlen werden in Zwischenwerte gelesen und erst übernommen, wenn die Zeile
// vollständig ist: eine spätere, kaputte "selbst "- oder "karte "-Zeile darf eine
// schon gültige Position nicht halb überschreiben.
#include "voice/umgebung_lesen.h"

#include <string.h>

#include <cmath>

#include "kern/lesen.h"

static int beginnt_mit(const char* zeile, const char* wort, size_t laenge) {
    for (size_t i = 0; i < laenge; ++i)
        if (zeile[i] != wort[i]) return 0;
    return 1;
}

// Nur Zeilen, die so beginnen, können etwas bedeuten; alle anderen überspringt
// der Leser, ohne sie zu kopieren (eine Antwort kann 16 KB Füllzeilen tragen).
static int bedeutsamer_anfang(char c) { return c == 's' || c == 'k' || c == 'b' || c == 'n' || c == 'a'; }

// NaN, Unendlich und Zahlen jenseits von float (1e39 liest sich als Unendlich)
// dürfen nie an den 3D-Klang: eine solche Zeile gilt als kaputt.
static int endlich(const float* w, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(w[i])) return 0;
    return 1;
}

// n Zahlen wie "%f %f …"; 1, wenn alle kamen und endlich sind.
static int zahlen_lesen(const char* p, float* w, int n) {
    for (int i = 0; i < n; ++i)
        if (!lesen_float(&p, &w[i])) return 0;
    return endlich(w, n);
}

static void zeile_auswerten(const char* zeile, UmgebungAntwort* e) {
    if (beginnt_mit(zeile, "selbst ", 7)) {
        float w[6];
        if (zahlen_lesen(zeile + 7, w, 6)) {
            e->position = TS3_VECTOR{w[0], w[1], w[2]};
            e->vorwaerts = TS3_VECTOR{w[3], w[4], w[5]};
            e->hatSelbst = 1;
        }
    } else if (beginnt_mit(zeile, "karte ", 6)) {
        float w[2];
        if (zahlen_lesen(zeile + 6, w, 2)) {
            e->karteX = w[0];
            e->karteY = w[1];
            e->hatKarte = 1;
        }
    } else if (beginnt_mit(zeile, "beute ", 6)) {
        e->beute = (zeile[6] == 'j' && zeile[7] == 'a') ? BEUTE_ERLAUBT : BEUTE_VERBOTEN;
    } else if (beginnt_mit(zeile, "nah ", 4)) {
        if (e->nahAnzahl < NAH_MAX) {
            NahSpieler* n = &e->nah[e->nahAnzahl];
            float w[3];
            const char* rest = zeile + 4;
            if (lesen_wort(&rest, n->kennung, sizeof n->kennung) && zahlen_lesen(rest, w, 3)) {
                n->position = TS3_VECTOR{w[0], w[1], w[2]};
                e->nahAnzahl++;
            }
        }
    } else if (beginnt_mit(zeile, "aus", 3)) {
        strncpy(e->grund, zeile + 3, GRUND_GROESSE - 1);
        e->grund[GRUND_GROESSE - 1] = 0;
    }
}

void umgebung_lesen(const char* antwort, size_t laenge, UmgebungAntwort* e) {
    memset(e, 0, sizeof *e);
    const char* p = antwort;
    const char* ende = antwort + laenge;
    char zeile[UMGEBUNG_ZEILE_MAX + 1];
    while (p < ende) {
        const char* q = lesen_zeilenende(p, ende);
        if (bedeutsamer_anfang(*p)) {
            size_t n = static_cast<size_t>(q - p);
            if (n > UMGEBUNG_ZEILE_MAX) n = UMGEBUNG_ZEILE_MAX;
            memcpy(zeile, p, n);
            zeile[n] = 0;
            while (n > 0 && (zeile[n - 1] == '\r' || zeile[n - 1] == ' ')) zeile[--n] = 0;
            zeile_auswerten(zeile, e);
        }
        // Nach dem letzten LF beginnt keine Zeile mehr; eine 0 beendet den Text.
        if (q == ende || *q == 0) break;
        p = q + 1;
        if (p < ende && *p == 0) break;
    }
}
