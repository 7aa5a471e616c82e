// Leser der Lager-Antworten: Ergebnis einer Aktion, Ereignisse, Menüdaten, Punkte.
//
// Die Muster der Antworten ("%63[^|]|%d|%d", "%ld %15s %d %d %63s", "%d %d %47s")
// liest der Scanner aller Leser (kern/lesen.h) mit den Regeln von sscanf, aber
// ohne dessen undefiniertes Verhalten bei zu großen Zahlen: "%d" sättigt an den Grenzen von
// int32, die Ereignis-Id außerhalb von int32 macht die Zeile ungültig. Kein Heap,
// alles in festen Puffern; zu lange Texte werden nach ihren Bytes abgeschnitten,
// auch mitten in einem UTF-8-Zeichen.
#include "storage/lager_lesen.h"

#include <string.h>

#include "kern/lesen.h"

enum { ZEILE_MAX = 255 };

static int ist_ziffer(char c) { return c >= '0' && c <= '9'; }

static int32_t auf_int32(int64_t w) {
    if (w > INT32_MAX) return INT32_MAX;
    if (w < INT32_MIN) return INT32_MIN;
    return (int32_t)w;
}

static int ist_int32(int64_t w) { return w >= INT32_MIN && w <= INT32_MAX; }

static void text_setzen(char* ziel, size_t groesse, const char* von, size_t laenge) {
    if (laenge > groesse - 1) laenge = groesse - 1;
    memcpy(ziel, von, laenge);
    ziel[laenge] = 0;
}

// Ein anderes Zeichen im Muster muss genau so dastehen.
static int zeichen_scannen(const char** p, char c) {
    if (**p != c) return 0;
    ++*p;
    return 1;
}

static int beginnt_mit(const char* text, const char* wort) {
    return strncmp(text, wort, strlen(wort)) == 0;
}

// ---------------------------------------------------------------- Einlagern, Rausholen, Löschen

// Liest "art|wachstum|platz" hinter "werte "; zählt nur mit Art und Wachstum.
static void werte_lesen(const char* p, LagerErgebnis* e) {
    char art[STALL_ART_GROESSE];
    int32_t wachstum, platz = 0;
    if (!lesen_feld(&p, art, sizeof art, '|') || !zeichen_scannen(&p, '|') ||
        !lesen_int32(&p, &wachstum)) {
        return;
    }
    if (zeichen_scannen(&p, '|')) lesen_int32(&p, &platz);
    memcpy(e->art, art, sizeof art);
    e->wachstum = wachstum;
    e->platz = platz;
    e->hatWerte = 1;
}

void lager_ergebnis_lesen(const char* antwort, LagerErgebnis* e) {
    memset(e, 0, sizeof *e);
    if (!antwort) antwort = "";
    const char* anhang = strstr(antwort, "\nwerte ");
    const char* ende = anhang ? anhang : antwort + strlen(antwort);
    if (anhang) werte_lesen(anhang + 7, e);

    // Ein LF steht frühestens am Ende der Nachricht, also nie im Statuswort.
    const char* p = antwort;
    if (beginnt_mit(antwort, "ok")) {
        e->erfolg = 1;
        p += 2;
    } else if (beginnt_mit(antwort, "nein")) {
        p += 4;
    } else if (beginnt_mit(antwort, "aus")) {
        p += 3;
    }
    while (p < ende && *p == ' ') ++p;
    text_setzen(e->grund, sizeof e->grund, p, (size_t)(ende - p));
    if (!e->erfolg && e->grund[0] == 0) {
        text_setzen(e->grund, sizeof e->grund, "Keine Antwort vom Server.", 25);
    }
}

// ---------------------------------------------------------------- Ereignisse

// Die Id ist eine vorzeichenbehaftete 32-bit-Zahl. "%ld" allein reichte nicht:
// long hat unter 64-bit-Linux 64 Bit, unter Windows 32; eine Zahl außerhalb von
// int32 macht die Zeile darum auf beiden ungültig, statt dort abgeschnitten zu werden.
static int ereignis_lesen(const char* p, LagerEreignis* ziel) {
    LagerEreignis t;
    int64_t id;
    if (!lesen_ganzzahl(&p, &id) || !ist_int32(id)) return 0;
    lesen_leerraum(&p);
    if (!lesen_wort(&p, t.art, sizeof t.art)) return 0;
    lesen_leerraum(&p);
    if (!lesen_int32(&p, &t.platz)) return 0;
    lesen_leerraum(&p);
    if (!lesen_int32(&p, &t.wachstum)) return 0;
    lesen_leerraum(&p);
    if (!lesen_wort(&p, t.spezies, sizeof t.spezies)) return 0;
    t.id = (int32_t)id;
    *ziel = t;
    return 1;
}

// Ruft zeile_lesen für jede Zeile einer Antwort, die mit "ok" beginnt (die erste
// eingeschlossen); 0 ohne "ok".
template <class F>
static int ok_zeilen(const char* antwort, F zeile_lesen) {
    if (!antwort || !beginnt_mit(antwort, "ok")) return 0;
    char zeile[ZEILE_MAX + 1];
    const char* p = antwort;
    const char* ende = antwort + strlen(antwort);
    while (lesen_zeile(&p, ende, zeile, sizeof zeile)) zeile_lesen(zeile);
    return 1;
}

void lager_ereignisse_lesen(const char* antwort, LagerEreignisse* e) {
    memset(e, 0, sizeof *e);
    e->ok = ok_zeilen(antwort, [e](const char* zeile) {
        if (beginnt_mit(zeile, "jetzt ")) {
            const char* z = zeile + 6;
            int64_t jetzt;
            if (lesen_ganzzahl(&z, &jetzt) && ist_int32(jetzt)) {
                e->startpunkt = (int32_t)jetzt;
                e->hatStartpunkt = 1;
            }
        } else if (beginnt_mit(zeile, "ereignis ")) {
            // Was über die Liste hinausgeht, bleibt unverbraucht und kommt beim
            // nächsten Abruf wieder, weil "seit" dann erst beim letzten genommenen steht.
            if (e->anzahl < LAGER_EREIGNISSE_MAX && ereignis_lesen(zeile + 9, &e->liste[e->anzahl])) {
                ++e->anzahl;
            }
        }
    });
}

// ---------------------------------------------------------------- Menüdaten

// Zahl eines Feldes: Blanks, ein Vorzeichen, Ziffern; der Rest bis zum "|" zählt
// nicht, ohne Ziffern 0, zu Großes wird an int32 geklemmt.
static int32_t feld_zahl(const char* s, const char* ende) {
    while (s < ende && *s == ' ') ++s;
    if (s >= ende || !(ist_ziffer(*s) || *s == '+' || *s == '-')) return 0;
    int64_t w = 0;
    return lesen_ganzzahl(&s, &w) ? auf_int32(w) : 0;
}

// Findet `anzahl` Trenner "|" hintereinander; 0, wenn einer fehlt.
static int trenner_finden(const char* p, const char** trenner, int anzahl) {
    for (int i = 0; i < anzahl; ++i) {
        trenner[i] = strchr(p, '|');
        if (!trenner[i]) return 0;
        p = trenner[i] + 1;
    }
    return 1;
}

static void figur_lesen(const char* p, LagerMenuDaten* e) {
    const char* t[4];
    if (!trenner_finden(p, t, 4)) return;
    text_setzen(e->figurArt, sizeof e->figurArt, p, (size_t)(t[0] - p));
    e->figurWachstum = feld_zahl(t[0] + 1, t[1]);
    e->figurLeben = feld_zahl(t[1] + 1, t[2]);
    e->einparkenMoeglich = feld_zahl(t[2] + 1, t[3]);
    text_setzen(e->einparkenGrund, sizeof e->einparkenGrund, t[3] + 1, strlen(t[3] + 1));
    e->hatFigur = 1;
}

static void platz_lesen(const char* p, LagerMenuDaten* e) {
    const char* t[5];
    if (!trenner_finden(p, t, 5)) return;
    StallPlatz* s = &e->plaetze[e->anzahl++];
    s->nr = feld_zahl(p, t[0]);
    text_setzen(s->art, sizeof s->art, t[0] + 1, (size_t)(t[1] - t[0] - 1));
    s->wachstum = feld_zahl(t[1] + 1, t[2]);
    text_setzen(s->zustand, sizeof s->zustand, t[2] + 1, (size_t)(t[3] - t[2] - 1));
    s->rausholbar = feld_zahl(t[3] + 1, t[4]);
    text_setzen(s->grund, sizeof s->grund, t[4] + 1, strlen(t[4] + 1));
}

void lager_menu_lesen(const char* antwort, LagerMenuDaten* e) {
    memset(e, 0, sizeof *e);
    e->ok = ok_zeilen(antwort, [e](const char* zeile) {
        if (beginnt_mit(zeile, "figur ")) {
            figur_lesen(zeile + 6, e);
        } else if (beginnt_mit(zeile, "platz ") && e->anzahl < STALL_PLAETZE) {
            platz_lesen(zeile + 6, e);
        }
    });
}

// ---------------------------------------------------------------- Punkte

int punkte_lesen(const char* antwort, int32_t* stand, int32_t* rest, char rang[PUNKTE_RANG_GROESSE]) {
    if (!antwort || !beginnt_mit(antwort, "ok ")) return 0;
    const char* p = antwort + 3;
    int32_t s, r;
    if (!lesen_int32(&p, &s)) return 0;
    lesen_leerraum(&p);
    if (!lesen_int32(&p, &r)) return 0;
    lesen_leerraum(&p);
    char wort[PUNKTE_RANG_GROESSE];
    if (!lesen_wort(&p, wort, sizeof wort)) wort[0] = 0;
    for (char* c = wort; *c; ++c) {
        if (*c == '_') *c = ' ';
    }
    *stand = s;
    *rest = r;
    memcpy(rang, wort, sizeof wort);
    return 1;
}
