// Wohin die Fensterprozeduren des Backends das Zeichnen und die Klicks geben.
// Die Lagerfenster haben noch nichts zu zeigen und keine Knöpfe: ihre
// Zeichnungen bleiben leer, bis das Lager sie füllt.
#include "map/karte.h"
#include "plattform/plattform.h"
#include "voice/reichweite_anzeige.h"

void fenster_malen(int art, MalGriff m) {
    switch (art) {
    case FENSTER_OVERLAY:
        reichweite_malen(m);
        return;
    case FENSTER_KARTE:
        karte_malen(m);
        return;
    default:
        return;
    }
}

void fenster_klick(int art, int x, int y) {
    (void)art;
    (void)x;
    (void)y;
}
