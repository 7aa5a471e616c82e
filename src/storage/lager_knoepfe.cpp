// Die Klickziele des Lager-Menüs.
#include "storage/lager_knoepfe.h"

// Holds the menu's click targets as pairs of flag and rectangle, written by the drawing code; the
// per-slot arrays share the index of stallMenuPlaetze.
int32_t stallMenuHatKnopfEinparken = 0;
Rechteck stallMenuKnopfEinparken = {0, 0, 0, 0};
int32_t stallMenuHatKnopfTeamHilfe = 0;
Rechteck stallMenuKnopfTeamHilfe = {0, 0, 0, 0};
int32_t stallMenuHatKnopfRausholen[STALL_PLAETZE] = {0, 0, 0};
Rechteck stallMenuKnopfRausholen[STALL_PLAETZE];
int32_t stallMenuHatKnopfHilfe[STALL_PLAETZE] = {0, 0, 0};
Rechteck stallMenuKnopfHilfe[STALL_PLAETZE];

// Clears the flags along with the rectangles, because a flag left at 1 would keep a vanished
// button clickable.
void lager_knoepfe_zuruecksetzen() {
    stallMenuHatKnopfEinparken = stallMenuHatKnopfTeamHilfe = 0;
    stallMenuKnopfEinparken = stallMenuKnopfTeamHilfe = Rechteck{0, 0, 0, 0};
    for (int i = 0; i < STALL_PLAETZE; ++i) {
        stallMenuHatKnopfRausholen[i] = stallMenuHatKnopfHilfe[i] = 0;
        stallMenuKnopfRausholen[i] = stallMenuKnopfHilfe[i] = Rechteck{0, 0, 0, 0};
    }
}
