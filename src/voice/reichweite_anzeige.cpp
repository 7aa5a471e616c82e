// Sprachweiten-Plakette.
//
// Der Hintergrund ist der Farbschlüssel RGB(1, 0, 1) des Fensters: sichtbar
// bleiben nur Scheibe, Ring und Schrift. Jede Zeichnung liest die Sprachweite neu,
// so zeigt auch eine späte Zeichnung die aktuelle.
#include "voice/reichweite_anzeige.h"

#include <stdio.h>

#include "kern/frist.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zustand.h"
#include "voice/sprach_zustand.h"

// Runs the round speech-range badge from creation to teardown. A range change stores the new mode
// in `sprache`, then shows the badge; forcing the paint there leads to `reichweite_malen`, which
// takes the mode from `sprache` rather than from a parameter. Showing also sets a deadline and a
// flag, and the periodic hide check acts on both. The window handle is null outside its lifetime,
// so showing, hiding and teardown test it first.
FensterGriff overlayFenster = nullptr;

int reichweite_anlegen(ModulGriff modul) {
    if (!plattform_klasse_anmelden(KLASSE_OVERLAY, modul)) return 0;
    overlayFenster = plattform_fenster_anlegen(KLASSE_OVERLAY, "Farnek-Voice", FENSTER_EX_OVERLAY_DURCHKLICK,
                                               PLAKETTE_GROESSE, PLAKETTE_GROESSE, modul, reichweite_malen, nullptr);
    if (!overlayFenster) {
        plattform_klasse_abmelden(KLASSE_OVERLAY, modul);
        return 0;
    }
    // Alles in RGB(1, 0, 1) ist durchsichtig: nur Scheibe und Ring bleiben.
    plattform_fenster_deckkraft(overlayFenster, 235, 1, farbe(1, 0, 1));
    return 1;
}

void reichweite_abbauen() {
    // Cleared even without a window, so no later hide check acts on an old deadline.
    sprache.plaketteGezeigt = 0;
    if (!overlayFenster) return;
    plattform_fenster_zerstoeren(overlayFenster);
    overlayFenster = nullptr;
}

void reichweite_klasse_abmelden(ModulGriff modul) { plattform_klasse_abmelden(KLASSE_OVERLAY, modul); }

void reichweite_wechseln() {
    int32_t neu = (sprache.sprachmodus.load() + 1) % SPRACHWEITEN;
    // Stored before the badge is shown, because painting reads it back. With three ranges, 1
    // becomes 2, and 2 wraps to 0.
    sprache.sprachmodus.exchange(neu);
    char text[192];
    snprintf(text, sizeof text, "[Farnek-Voice] Sprachweite: %s | F1 zum Wechseln", sprachweite_text(neu));
    text[sizeof text - 1] = 0;
    reichweite_zeigen();
    // Nur ins Log des Clients, nicht in den Chat.
    ts3_log(text, LogLevel_INFO);
}

struct PlaketteArt {
    Farbe scheibe;
    const char* name;
};

// In der Reihenfolge der Sprachweiten: Flüstern, Normal, Rufen.
static const PlaketteArt PLAKETTEN[SPRACHWEITEN] = {
    {farbe(52, 152, 219), "FLUESTERN"},
    {farbe(46, 204, 113), "NORMAL"},
    {farbe(243, 156, 18), "RUFEN"},
};

void reichweite_zeigen() {
    if (!overlayFenster) return;
    Rechteck monitor;
    if (!plattform_vordergrund_monitor(&monitor)) return;
    // Ganzzahlige Division schneidet gegen null ab, wie verlangt.
    int x = monitor.links + (monitor.rechts - monitor.links - PLAKETTE_GROESSE) / 2;
    // The window is 180 high, so 90 pixels stay free below it: on a 1920 × 1080 monitor at the
    // origin it sits at x = 870, y = 810.
    int y = monitor.unten - 270;
    plattform_fenster_ungueltig(overlayFenster, 1);
    plattform_fenster_zeigen(overlayFenster, x, y, PLAKETTE_GROESSE, PLAKETTE_GROESSE);
    plattform_fenster_sofort_malen(overlayFenster);
    // Counted from after the paint. Another press restarts the full time: shown at tick 10000 it
    // ends at 12000, pressed again at 11500 it ends at 13500.
    sprache.overlayBis = plattform_ticks() + PLAKETTE_DAUER_MS;
    sprache.plaketteGezeigt = 1;
}

void reichweite_verbergen_wenn_faellig(uint32_t jetzt) {
    // The flag is tested first, so the initial deadline of 0 is never evaluated.
    if (sprache.plaketteGezeigt && frist_faellig(jetzt, sprache.overlayBis)) {
        sprache.plaketteGezeigt = 0;
        if (overlayFenster && plattform_fenster_sichtbar(overlayFenster)) plattform_fenster_verbergen(overlayFenster);
    }
}

void reichweite_malen(MalGriff m) {
    // Loaded once, so colour, name and distance belong to the same range even if the mode changes
    // meanwhile.
    int32_t modus = sprache.sprachmodus.load();
    const Sprachweite* weite = sprachweite(modus);
    const PlaketteArt& art = PLAKETTEN[sprachmodus_platz(modus)];
    char abstand[16];
    // The longest 32-bit number needs 14 bytes here, including the unit and the final 0.
    snprintf(abstand, sizeof abstand, "%d m", (int)weite->meter);
    abstand[sizeof abstand - 1] = 0;
    // Must come first: it covers the whole area, and what the disc leaves uncovered stays
    // transparent.
    mal_fuellen(m, mal_fensterflaeche(m), farbe(1, 0, 1));
    mal_ellipse(m, Rechteck{7, 7, 173, 173}, art.scheibe, 6, farbe(245, 245, 245));
    const uint32_t mittig = TEXT_MITTE | TEXT_SENKRECHT_MITTE | TEXT_EINZEILIG;
    const Farbe weiss = farbe(255, 255, 255);
    mal_text(m, art.name, Rechteck{12, 48, 168, 83}, Schrift{"Segoe UI", 23, 700}, mittig, weiss);
    mal_text(m, abstand, Rechteck{12, 82, 168, 132}, Schrift{"Segoe UI", 34, 700}, mittig, weiss);
}
