// Linksklicks ins Lager-Menü.
//
// Gemessen wird an den Knöpfen der letzten Zeichnung: was der Spieler sah, nimmt
// den Klick. Graue Knöpfe schweigen; die Tasten erklären die Ablehnung im Chat.
#include "storage/lager_menu_klick.h"

#include <stdio.h>
#include <string.h>

#include "storage/lager_hilfe.h"
#include "storage/lager_tasten.h"
#include "storage/lager_zustand.h"
#include "storage/lager_zustand.h"

static int getroffen(int32_t hat, const Rechteck& r, int x, int y) {
    return hat && x >= r.links && x < r.rechts && y >= r.oben && y < r.unten;
}

void stall_menu_klick(int x, int y) {
    // Kam der Klick vor der Zeichnung, die zeigt, dass die Daten fehlen, zählen
    // die alten Knöpfe nicht mehr; die Bitte ans Team braucht keine Daten.
    if (lager.stallMenuDaten != LAGER_DATEN_DA) {
        if (getroffen(lager.stallMenuHatKnopfTeamHilfe, lager.stallMenuKnopfTeamHilfe, x, y)) lager_hilfe_bitten();
        return;
    }
    if (getroffen(lager.stallMenuHatKnopfEinparken, lager.stallMenuKnopfEinparken, x, y)) {
        if (!lager.stallMenuEinparkenMoeglich) return;
        lager_aus_menu_starten(AKTION_EINLAGERN, 0);
        return;
    }
    if (getroffen(lager.stallMenuHatKnopfTeamHilfe, lager.stallMenuKnopfTeamHilfe, x, y)) {
        lager_hilfe_bitten();
        return;
    }
    int32_t anzahl = lager.stallMenuAnzahlPlaetze < STALL_PLAETZE ? lager.stallMenuAnzahlPlaetze : STALL_PLAETZE;
    for (int32_t i = 0; i < anzahl; ++i) {
        const StallPlatz& p = lager.stallMenuPlaetze[i];
        if (getroffen(lager.stallMenuHatKnopfRausholen[i], lager.stallMenuKnopfRausholen[i], x, y)) {
            if (p.rausholbar) lager_aus_menu_starten(AKTION_RAUSHOLEN, p.nr);
            return;
        }
        if (getroffen(lager.stallMenuHatKnopfHilfe[i], lager.stallMenuKnopfHilfe[i], x, y)) {
            lager_aus_menu_starten(AKTION_LOESCHEN, p.nr);
            return;
        }
    }
}
