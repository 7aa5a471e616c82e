// Wohin die Fensterprozeduren des Backends das Zeichnen und die Klicks geben:
// an den Teil, dem das Fenster gehört.
#include "worker/fenster_verteilen.h"

#include "map/karte.h"
#include "plattform/plattform.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_menu_klick.h"
#include "storage/lager_streifen.h"
#include "voice/reichweite_anzeige.h"

void fenster_malen(int art, MalGriff m) {
    switch (art) {
    case FENSTER_OVERLAY:
        reichweite_malen(m);
        return;
    case FENSTER_KARTE:
        karte_malen(m);
        return;
    case FENSTER_STALL:
        stall_malen(m);
        return;
    case FENSTER_STALL_MENU:
        stall_menu_malen(m);
        return;
    default:
        return;
    }
}

void fenster_klick(int art, int x, int y) {
    if (art == FENSTER_STALL_MENU) stall_menu_klick(x, y);
}
