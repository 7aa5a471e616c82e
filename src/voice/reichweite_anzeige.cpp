// Sprachweiten-Plakette.
//
// Der Hintergrund ist der Farbschlüssel RGB(1, 0, 1) des Fensters: sichtbar
// bleiben nur Scheibe, Ring und Schrift. Jede Zeichnung liest die Sprachweite neu,
// so zeigt auch eine späte Zeichnung die aktuelle.
#include "voice/reichweite_anzeige.h"

#include "plugin/zustand.h"
#include "worker/arbeiter.h"
#include "worker/overlay_start.h"

uint32_t overlayBis = 0;

struct PlaketteArt {
    Farbe scheibe;
    const char* name;
    const char* abstand;
};

// Jeder andere Wert als 0 und 2 zeigt „Normal“.
static PlaketteArt plakette_art(int32_t modus) {
    if (modus == 0) return PlaketteArt{farbe(52, 152, 219), "FLUESTERN", "5 m"};
    if (modus == 2) return PlaketteArt{farbe(243, 156, 18), "RUFEN", "100 m"};
    return PlaketteArt{farbe(46, 204, 113), "NORMAL", "15 m"};
}

void reichweite_zeigen() {
    if (!overlayFenster) return;
    Rechteck monitor;
    if (!plattform_vordergrund_monitor(&monitor)) return;
    // Ganzzahlige Division schneidet gegen null ab, wie verlangt.
    int x = monitor.links + (monitor.rechts - monitor.links - PLAKETTE_GROESSE) / 2;
    int y = monitor.unten - 270;
    plattform_fenster_ungueltig(overlayFenster, 1);
    plattform_fenster_zeigen(overlayFenster, x, y, PLAKETTE_GROESSE, PLAKETTE_GROESSE);
    plattform_fenster_sofort_malen(overlayFenster);
    overlayBis = plattform_ticks() + PLAKETTE_DAUER_MS;
}

void reichweite_verbergen_wenn_faellig(uint32_t jetzt) {
    if (overlayFenster && plattform_fenster_sichtbar(overlayFenster) && frist_faellig(jetzt, overlayBis)) {
        plattform_fenster_verbergen(overlayFenster);
    }
}

void reichweite_malen(MalGriff m) {
    PlaketteArt art = plakette_art(sprachmodus.load());
    mal_fuellen(m, mal_fensterflaeche(m), farbe(1, 0, 1));
    mal_ellipse(m, Rechteck{7, 7, 173, 173}, art.scheibe, 6, farbe(245, 245, 245));
    const uint32_t mittig = TEXT_MITTE | TEXT_SENKRECHT_MITTE | TEXT_EINZEILIG;
    const Farbe weiss = farbe(255, 255, 255);
    mal_text(m, art.name, Rechteck{12, 48, 168, 83}, Schrift{"Segoe UI", 23, 700}, mittig, weiss);
    mal_text(m, art.abstand, Rechteck{12, 82, 168, 132}, Schrift{"Segoe UI", 34, 700}, mittig, weiss);
}
