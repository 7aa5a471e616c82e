// Die beiden Haken für den Testhost als Programm (sim_vorfuehrung.h). Der
// Bericht der Anzeige wird unter derselben Sperre geschrieben, unter der der
// Arbeiter zeichnet: so sieht der Host nie eine halbe Zeichnung.
#include "plattform/sim/sim_vorfuehrung.h"

#include <stdarg.h>
#include <stdio.h>

#include "plattform/sim/sim_fenster_intern.h"

void farnek_sim_taste(int vk, uint16_t wert) { sim_taste_setzen(vk, wert); }

namespace {

// Schreibt weiter, solange Platz ist, zählt aber immer die ganze Länge.
struct Bericht {
    char* puffer;
    size_t groesse;
    size_t laenge;
};

void anhaengen(Bericht* b, const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (b->laenge + 1 < b->groesse) b->puffer[b->laenge] = text[i];
        ++b->laenge;
    }
}

void drucken(Bericht* b, const char* format, ...) __attribute__((format(printf, 2, 3)));
void drucken(Bericht* b, const char* format, ...) {
    char zeile[160];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(zeile, sizeof zeile, format, args);
    va_end(args);
    if (n > 0) anhaengen(b, zeile, (size_t)n < sizeof zeile ? (size_t)n : sizeof zeile - 1);
}

void text_anhaengen(Bericht* b, const char* text) {
    for (const char* z = text; *z; ++z) {
        unsigned char c = (unsigned char)*z;
        char aus = c < 0x20 || c == 0x7F ? ' ' : *z;
        anhaengen(b, &aus, 1);
    }
}

}  // namespace

size_t farnek_sim_anzeige(char* puffer, size_t groesse) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    Bericht b = {puffer, puffer ? groesse : 0, 0};
    // Die Plätze werden wieder vergeben; die Nummer ist die Reihenfolge des Anlegens.
    int zuletzt = 0;
    for (;;) {
        const SimFenster* f = nullptr;
        for (int i = 0; i < SIM_FENSTER_MAX; ++i) {
            const SimFenster* k = &simFenster[i];
            if (k->lebt && k->nummer > zuletzt && (!f || k->nummer < f->nummer)) f = k;
        }
        if (!f) break;
        zuletzt = f->nummer;
        const SimMalen* m = f->sichtbar ? sim_letztes_malen((FensterGriff)(intptr_t)f->nummer) : nullptr;
        int texte = 0;
        if (f->sichtbar && !m) texte = -1;
        for (int i = 0; m && i < m->opAnzahl; ++i) texte += m->ops[i].art == SIM_OP_TEXT;
        drucken(&b, "fenster\t");
        text_anhaengen(&b, f->klasse);
        drucken(&b, "\t%d\t%d\t%d\n", f->sichtbar ? 1 : 0, f->alpha, texte);
        for (int i = 0; m && i < m->opAnzahl; ++i) {
            const SimOp& op = m->ops[i];
            if (op.art == SIM_OP_ELLIPSE) {
                // Farbe wie COLORREF: Rot im untersten Byte.
                drucken(&b, "ellipse\t%d\t%d\t%d\t%d\t%02X%02X%02X\n", (int)op.r.links, (int)op.r.oben,
                        (int)op.r.rechts, (int)op.r.unten, (unsigned)(op.farbe & 0xFF),
                        (unsigned)((op.farbe >> 8) & 0xFF), (unsigned)((op.farbe >> 16) & 0xFF));
                continue;
            }
            if (op.art != SIM_OP_TEXT) continue;
            drucken(&b, "text\t%d\t%d\t%d\t%d\t", (int)op.r.links, (int)op.r.oben, (int)op.r.rechts, (int)op.r.unten);
            text_anhaengen(&b, op.text);
            anhaengen(&b, "\n", 1);
        }
    }
    if (b.groesse) b.puffer[b.laenge < b.groesse ? b.laenge : b.groesse - 1] = 0;
    return b.laenge;
}
