// Start und Ende der Overlay-Fenster.
//
// Plakette und Karte sind Pflicht: fehlt eines, bleibt von beiden nichts übrig.
// Das Kartenbild wird zwischen der Karte und den Lagerfenstern geholt: das aus
// dem Zwischenspeicher sofort, das neue auf seiner Bahn, ohne dass der Start wartet.
#include "worker/overlay_start.h"

#include "map/karte.h"
#include "map/kartenbild.h"
#include "storage/lager.h"
#include "voice/reichweite_anzeige.h"

ModulGriff overlayInstanz = nullptr;

int overlay_starten() {
    overlayInstanz = plattform_eigenes_modul();
    if (!overlayInstanz) return 0;
    if (!reichweite_anlegen(overlayInstanz)) return 0;

    int karte = karte_anlegen(overlayInstanz);
    if (karte != KARTE_ANGELEGT) {
        reichweite_abbauen();
        if (karte == KARTE_OHNE_FENSTER) karte_klasse_abmelden(overlayInstanz);
        reichweite_klasse_abmelden(overlayInstanz);
        return 0;
    }

    kartenbild_holen();
    lager_fenster_anlegen(overlayInstanz);
    return 1;
}

void overlay_beenden() {
    lager_fenster_abbauen();
    karte_abbauen();
    reichweite_abbauen();
    if (overlayInstanz) {
        lager_klassen_abmelden(overlayInstanz);
        karte_klasse_abmelden(overlayInstanz);
        reichweite_klasse_abmelden(overlayInstanz);
        overlayInstanz = nullptr;
    }
}
