// Tasten.
//
// Eine F-Taste, die zwischen zwei Abtastungen gedrückt und wieder losgelassen
// wird, sieht der Arbeiter nicht; beim Ziffernblock fängt das Tipp-Bit das auf.
// Eine gehaltene Taste wirkt einmal, wie viele Takte sie auch hält.
#include "worker/tasten.h"

#include <stdio.h>

#include "map/beute.h"
#include "map/karte.h"
#include "map/karten_zustand.h"
#include "plattform/plattform.h"
#include "plugin/ts3_aufrufe.h"
#include "plugin/zustand.h"
#include "voice/reichweite_anzeige.h"
#include "worker/overlay_start.h"

static const int TASTEN_VK[TASTEN_ANZAHL] = {TASTE_F1,   TASTE_F2,   TASTE_F3,   TASTE_F4,
                                             TASTE_NUM0, TASTE_NUM1, TASTE_NUM2, TASTE_NUM3};

enum { GEHALTEN = 0x8000, ANGETIPPT = 0x0001 };

static int vorigerTakt[TASTEN_ANZAHL];
static int gedrueckt[TASTEN_ANZAHL];

void tasten_zuruecksetzen() {
    for (int i = 0; i < TASTEN_ANZAHL; ++i) {
        vorigerTakt[i] = 0;
        gedrueckt[i] = 0;
    }
}

void tasten_abtasten() {
    for (int i = 0; i < TASTEN_ANZAHL; ++i) {
        uint16_t wert = plattform_taste(TASTEN_VK[i]);
        int gehalten = (wert & GEHALTEN) != 0;
        int angetippt = (wert & ANGETIPPT) != 0;
        int ziffernblock = i >= TASTE_PLATZ_NUM0;
        gedrueckt[i] = !vorigerTakt[i] && (gehalten || (ziffernblock && angetippt));
        vorigerTakt[i] = gehalten;
    }
}

int taste_gedrueckt(int platz) {
    if (platz < 0 || platz >= TASTEN_ANZAHL) return 0;
    return gedrueckt[platz];
}

static void sprachweite_wechseln() {
    int32_t neu = (sprachmodus.load() + 1) % 3;
    sprachmodus.exchange(neu);
    char text[192];
    snprintf(text, sizeof text, "[Farnek-Voice] Sprachweite: %s | F1 zum Wechseln", sprachweite_text(neu));
    text[sizeof text - 1] = 0;
    reichweite_zeigen();
    // Nur ins Log des Clients, nicht in den Chat.
    ts3_log(text, LogLevel_INFO);
}

// F3 lässt die Karte immer gezeigt zurück, mit der neuen Ebene, auch beim Schritt auf 0.
static void beute_ebene_wechseln() {
    int32_t ebene = beuteEbene.load();
    int32_t neu = (ebene + 1) % 3;
    if (ebene == 0) {
        if (!beute_laden()) neu = 0;  // die Meldung des Ladens bleibt für die Karte
    } else if (neu == 0) {
        beute_meldung("");
    }
    beuteEbene.exchange(neu);
    if (karteSichtbar) {
        if (kartenFenster) plattform_fenster_ungueltig(kartenFenster, 0);
    } else {
        karte_umschalten();
    }
}

void tasten_behandeln() {
    if (gedrueckt[TASTE_PLATZ_F1]) sprachweite_wechseln();
    if (gedrueckt[TASTE_PLATZ_F2]) karte_umschalten();
    if (gedrueckt[TASTE_PLATZ_F3]) beute_ebene_wechseln();
}
