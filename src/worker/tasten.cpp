// Tasten.
//
// Eine F-Taste, die zwischen zwei Abtastungen gedrückt und wieder losgelassen
// wird, sieht der Arbeiter nicht; beim Ziffernblock fängt das Tipp-Bit das auf.
// Eine gehaltene Taste wirkt einmal, wie viele Takte sie auch hält.
#include "worker/tasten.h"

#include "map/beute.h"
#include "map/karte.h"
#include "plattform/plattform.h"
#include "storage/lager.h"
#include "voice/reichweite_anzeige.h"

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

void tasten_behandeln(int32_t stallSchnappschuss) {
    if (gedrueckt[TASTE_PLATZ_F1]) reichweite_wechseln();
    if (gedrueckt[TASTE_PLATZ_F2]) karte_umschalten();
    if (gedrueckt[TASTE_PLATZ_F3]) beute_ebene_wechseln();
    // Karte und Plakette legen sich beim Zeigen nach oben; der Streifen bleibt darüber.
    if (gedrueckt[TASTE_PLATZ_F1] || gedrueckt[TASTE_PLATZ_F2]) lager_nach_oben();
    const int ziffern[4] = {gedrueckt[TASTE_PLATZ_NUM0], gedrueckt[TASTE_PLATZ_NUM1], gedrueckt[TASTE_PLATZ_NUM2],
                            gedrueckt[TASTE_PLATZ_NUM3]};
    lager_tasten(stallSchnappschuss, gedrueckt[TASTE_PLATZ_F4], ziffern);
}
