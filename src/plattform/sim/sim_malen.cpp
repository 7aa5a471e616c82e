// Simulierte Anzeige, Zeichnen: jede Zeichnung wird eine Liste von Befehlen, so
// wie die Schichten darüber sie gaben. Die zwölf jüngsten bleiben aufgehoben.
#include <string.h>

#include "plattform/sim/sim_fenster_intern.h"

// Records what a window's paint callback draws as a list of commands instead of producing pixels.
// sim_malen_ausfuehren takes the next record from a ring, ties it to the window and calls the
// callback with a handle to that record. Each mal_ drawing call then appends one command through
// neuer_befehl, with its strings copied into the record's own store. sim_letztes_malen later finds
// the newest record of a window.
struct PlattformMalen {
    int platz;
    SimMalen* ziel;
};

namespace {

// A record with nummer 0 has never been used.
SimMalen malen[SIM_MALEN_MAX];
// Once the ring is full, this points at the oldest record, which is overwritten next.
int naechstes = 0;
int malNummer = 0;

// Kopiert einen Text in den Textvorrat der Zeichnung; ist er voll, bleibt "".
const char* text_ablegen(SimMalen* z, const char* text) {
    if (!text) text = "";
    size_t n = strlen(text) + 1;
    // The terminator counts towards the space, so a text is stored whole or not at all. The
    // returned pointer leads into the record and holds until the ring reuses it.
    if ((size_t)z->texteBelegt + n > sizeof z->texte) return "";
    char* ort = z->texte + z->texteBelegt;
    memcpy(ort, text, n);
    z->texteBelegt += (int)n;
    return ort;
}

SimOp* neuer_befehl(MalGriff m, int art) {
    if (!m || !m->ziel) return nullptr;
    SimMalen* z = m->ziel;
    // Counted before the limit check, so opGesamt greater than opAnzahl reveals that commands were
    // dropped.
    ++z->opGesamt;
    if (z->opAnzahl >= SIM_OPS_MAX) return nullptr;
    SimOp* op = &z->ops[z->opAnzahl++];
    memset(op, 0, sizeof *op);
    op->art = art;
    // The memset left null pointers; empty strings let readers use both fields for every kind of
    // command.
    op->schrift = "";
    op->text = "";
    return op;
}

}  // namespace

void sim_malen_leeren() {
    memset(malen, 0, sizeof malen);
    naechstes = 0;
    malNummer = 0;
}

// The caller holds simAnzeige and passes a valid slot; visibility is not checked here.
void sim_malen_ausfuehren(int platz) {
    SimFenster* f = &simFenster[platz];
    SimMalen* z = &malen[naechstes];
    // Advanced before the callback runs, so a paint nested inside it gets a record of its own.
    naechstes = (naechstes + 1) % SIM_MALEN_MAX;
    z->nummer = ++malNummer;
    z->fenster = platz;
    z->fensterNummer = f->nummer;
    z->flaeche = Rechteck{0, 0, f->breite, f->hoehe};
    // Resetting the counters is enough, since neuer_befehl clears each command as it is handed
    // out.
    z->opAnzahl = 0;
    z->opGesamt = 0;
    z->texteBelegt = 0;
    // Wie BeginPaint: die Fläche gilt ab jetzt als gezeichnet.
    f->ungueltig = 0;
    ++f->malZaehler;
    // The handle lives on the stack and is valid only during the callback. As the dirty flag was
    // cleared beforehand, a callback that invalidates its own window leaves it dirty for a later
    // paint.
    PlattformMalen m = {platz, z};
    if (f->malen) f->malen(&m);
}

const SimMalen* sim_letztes_malen(FensterGriff fenster) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    int platz = sim_fenster_platz(fenster);
    if (platz < 0) return nullptr;
    // Nach der Nummer, nicht nach dem Platz: der Platz kann vorher einem anderen
    // Fenster gehört haben.
    const int nummer = simFenster[platz].nummer;
    const SimMalen* bestes = nullptr;
    for (int i = 0; i < SIM_MALEN_MAX; ++i) {
        if (malen[i].nummer && malen[i].fensterNummer == nummer && (!bestes || malen[i].nummer > bestes->nummer)) {
            bestes = &malen[i];
        }
    }
    return bestes;
}

// ---------------------------------------------------------------- Naht

Rechteck mal_fensterflaeche(MalGriff m) {
    if (!m || !m->ziel) return Rechteck{0, 0, 0, 0};
    return m->ziel->flaeche;
}

void mal_fuellen(MalGriff m, Rechteck r, Farbe f) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimOp* op = neuer_befehl(m, SIM_OP_FUELLEN);
    if (!op) return;
    op->r = r;
    op->farbe = f;
}

void mal_rahmen(MalGriff m, Rechteck r, int stiftBreite, Farbe stift) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimOp* op = neuer_befehl(m, SIM_OP_RAHMEN);
    if (!op) return;
    op->r = r;
    op->farbe = stift;
    op->stiftBreite = stiftBreite;
}

void mal_ellipse(MalGriff m, Rechteck r, Farbe fuellung, int stiftBreite, Farbe stift) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimOp* op = neuer_befehl(m, SIM_OP_ELLIPSE);
    if (!op) return;
    op->r = r;
    op->farbe = fuellung;
    op->stiftBreite = stiftBreite;
    op->stiftFarbe = stift;
}

void mal_linie(MalGriff m, int x1, int y1, int x2, int y2, int stiftBreite, Farbe stift) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimOp* op = neuer_befehl(m, SIM_OP_LINIE);
    if (!op) return;
    // The rectangle carries the two end points unsorted, so a line running left or up has its
    // larger coordinate first.
    op->r = Rechteck{x1, y1, x2, y2};
    op->farbe = stift;
    op->stiftBreite = stiftBreite;
}

void mal_text(MalGriff m, const char* text, Rechteck r, Schrift schrift, uint32_t flags, Farbe f) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimOp* op = neuer_befehl(m, SIM_OP_TEXT);
    if (!op) return;
    op->r = r;
    op->farbe = f;
    // Font name and text share one store, so both count against its space; the name is placed
    // first.
    op->schrift = text_ablegen(m->ziel, schrift.name);
    op->schriftHoehe = schrift.hoehe;
    op->schriftGewicht = schrift.gewicht;
    op->flags = flags;
    op->text = text_ablegen(m->ziel, text);
}

void mal_bild(MalGriff m, BildGriff bild, Rechteck r) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    int nummer = 0, breite = 0, hoehe = 0;
    // Checked before a command is requested, so an invalid image does not raise opGesamt either.
    if (!sim_bild_daten(bild, &nummer, &breite, &hoehe)) return;  // wie ein SelectObject, das scheitert
    SimOp* op = neuer_befehl(m, SIM_OP_BILD);
    if (!op) return;
    op->r = r;
    op->bildNummer = nummer;
    op->bildBreite = breite;
    op->bildHoehe = hoehe;
    // Notes whether a stretched copy of exactly the target size exists: for edges 10 to 110 across
    // and 20 to 70 down, that is 100 by 50.
    op->bildKopie = sim_bild_kopie_fuer(bild, r.rechts - r.links, r.unten - r.oben);
}
