// Fenster des Dino-Lagers.
#include "storage/lager_fenster.h"

#include "kern/ts3_aufrufe.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_menu_klick.h"
#include "storage/lager_streifen.h"

void lager_fenster_anlegen(ModulGriff modul) {
    if (plattform_klasse_anmelden(KLASSE_STALL, modul)) {
        // The strip gets a paint handler but no click handler, because its click-through style
        // leaves mouse clicks to whatever lies beneath it.
        stallFenster = plattform_fenster_anlegen(KLASSE_STALL, "Farnek-Voice Dino-Stall",
                                                 FENSTER_EX_OVERLAY_DURCHKLICK, 900, 96, modul, stall_malen, nullptr);
        if (stallFenster)
            plattform_fenster_deckkraft(stallFenster, 240, 0, 0);
        else
            plattform_klasse_abmelden(KLASSE_STALL, modul);
    }
    // One check covers both a failed class registration and a failed window creation; the menu is
    // still attempted afterwards.
    if (!stallFenster) ts3_log("Farnek-Voice: Stall-Erinnerung konnte nicht gestartet werden", LogLevel_WARNING);

    if (!plattform_klasse_anmelden(KLASSE_STALL_MENU, modul)) return;
    // Das Menü nimmt Klicks: ohne WS_EX_TRANSPARENT.
    stallMenuFenster = plattform_fenster_anlegen(KLASSE_STALL_MENU, "Farnek-Voice Mein Stall", FENSTER_EX_OVERLAY,
                                                 900, 332, modul, stall_menu_malen, stall_menu_klick);
    if (stallMenuFenster)
        plattform_fenster_deckkraft(stallMenuFenster, 190, 0, 0);
    else
        plattform_klasse_abmelden(KLASSE_STALL_MENU, modul);
}

void lager_fenster_abbauen() {
    if (stallMenuFenster) {
        plattform_fenster_zerstoeren(stallMenuFenster);
        // Code such as menu_neu_malen tests the handle before using it, so clearing it makes later
        // repaints skip the destroyed window and a second teardown do nothing.
        stallMenuFenster = nullptr;
    }
    if (stallFenster) {
        plattform_fenster_zerstoeren(stallFenster);
        stallFenster = nullptr;
    }
}

// Call this after lager_fenster_abbauen, since Windows refuses to unregister a class while one of
// its windows still exists.
void lager_klassen_abmelden(ModulGriff modul) {
    plattform_klasse_abmelden(KLASSE_STALL_MENU, modul);
    plattform_klasse_abmelden(KLASSE_STALL, modul);
}
