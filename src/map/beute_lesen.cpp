// Leser der Beute-Antwort.
//
// Jede Zeile der Liste ist "art x y"; nur die ersten 159 Bytes einer Zeile zählen,
// und was nicht genau "fisch", "krabbe" oder "schildkroete" mit zwei Zahlen ist,
// wird übersprungen. Mehr als 512 Plätze werden nicht gelesen.
#include "map/beute_lesen.h"

#include <string.h>

#include <cmath>

#include "kern/lesen.h"

static int art_von(const char* wort) {
    if (strcmp(wort, "fisch") == 0) return 0;
    if (strcmp(wort, "krabbe") == 0) return 1;
    if (strcmp(wort, "schildkroete") == 0) return 2;
    return -1;
}

static int32_t liste_lesen(const char* antwort, BeutePlatz* plaetze, int32_t max) {
    int32_t anzahl = 0;
    const char* p = antwort;
    const char* ende = antwort + strlen(antwort);
    char zeile[BEUTE_ZEILE_MAX + 1];
    while (anzahl < max && lesen_zeile(&p, ende, zeile, sizeof zeile)) {
        char wort[32];
        float x, y;
        // Ein Platz bei NaN oder Unendlich wäre nirgends: die Zeile gilt als kaputt.
        const char* rest = zeile;
        if (lesen_wort(&rest, wort, sizeof wort) && lesen_float(&rest, &x) && lesen_float(&rest, &y) &&
            std::isfinite(x) && std::isfinite(y)) {
            int art = art_von(wort);
            if (art >= 0) {
                plaetze[anzahl].art = art;
                plaetze[anzahl].x = x;
                plaetze[anzahl].y = y;
                ++anzahl;
            }
        }
    }
    return anzahl;
}

// Eine Meldung, von der nach dem Schnitt an der ersten Zeile nichts bliebe, ist
// keine: dann "verweigert" (so auch bei "aus\n" und bei leerer Antwort).
static const char* grund_oder_verweigert(const char* text) {
    return text[0] && text[0] != '\n' && text[0] != '\r' ? text : "verweigert";
}

int beute_lesen(const char* antwort, BeutePlatz* plaetze, int32_t max, int32_t* anzahl, const char** meldung) {
    *anzahl = 0;
    if (!antwort) antwort = "";
    if (strncmp(antwort, "ok", 2) == 0) {
        *anzahl = liste_lesen(antwort, plaetze, max);
        *meldung = "";
        return *anzahl > 0;
    }
    if (strncmp(antwort, "aus", 3) == 0) {
        const char* rest = antwort + 3;
        while (*rest == ' ' || *rest == '-') ++rest;
        *meldung = grund_oder_verweigert(rest);
        return 0;
    }
    *meldung = grund_oder_verweigert(antwort);
    return 0;
}

