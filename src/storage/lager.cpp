// Die Eingangstür des Dino-Lagers: Fenster, Zurücksetzen, der Lagerschritt
// jedes Takts und was der Arbeiter sonst vom Lager braucht.
#include "storage/lager.h"

#include "kern/ts3_aufrufe.h"
#include "storage/lager_aktionen.h"
#include "storage/lager_eingabe.h"
#include "storage/lager_ereignisse.h"
#include "storage/lager_menu.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"

// Strip and menu are set up independently: if one fails, its handle stays null and the other is
// still tried. Each class is registered before its window, since the window is created from it.
void lager_fenster_anlegen(ModulGriff modul) {
    if (plattform_klasse_anmelden(KLASSE_STALL, modul)) {
        // The strip lets clicks through, so it gets a paint function but no click handler.
        stallFenster = plattform_fenster_anlegen(KLASSE_STALL, "Farnek-Voice Dino-Stall",
                                                 FENSTER_EX_OVERLAY_DURCHKLICK, 900, 96, modul, stall_malen, nullptr);
        if (stallFenster)
            plattform_fenster_deckkraft(stallFenster, 240, 0, 0);
        else
            plattform_klasse_abmelden(KLASSE_STALL, modul);
    }
    // Covers both failures, a class that could not be registered and a window that could not be
    // created.
    if (!stallFenster) ts3_log("Farnek-Voice: Stall-Erinnerung konnte nicht gestartet werden", LogLevel_WARNING);

    // Leaving here skips only the menu; the strip above is already finished.
    if (!plattform_klasse_anmelden(KLASSE_STALL_MENU, modul)) return;
    // Das Menü nimmt Klicks: ohne WS_EX_TRANSPARENT.
    stallMenuFenster = plattform_fenster_anlegen(KLASSE_STALL_MENU, "Farnek-Voice Mein Stall", FENSTER_EX_OVERLAY,
                                                 900, STALL_MENU_HOEHE, modul, stall_menu_malen, stall_menu_klick);
    if (stallMenuFenster)
        plattform_fenster_deckkraft(stallMenuFenster, 190, 0, 0);
    else
        plattform_klasse_abmelden(KLASSE_STALL_MENU, modul);
}

// Setting each handle to null makes a second call do nothing.
void lager_fenster_abbauen() {
    if (stallMenuFenster) {
        plattform_fenster_zerstoeren(stallMenuFenster);
        stallMenuFenster = nullptr;
    }
    if (stallFenster) {
        plattform_fenster_zerstoeren(stallFenster);
        stallFenster = nullptr;
    }
}

// Belongs after lager_fenster_abbauen: Windows does not unregister a class while one of its
// windows still exists.
void lager_klassen_abmelden(ModulGriff modul) {
    plattform_klasse_abmelden(KLASSE_STALL_MENU, modul);
    plattform_klasse_abmelden(KLASSE_STALL, modul);
}

// A field added to LagerZustand is covered here through its default value; the window handles are
// separate variables.
void lager_zuruecksetzen() { lager = LagerZustand{}; }

void lager_beginnen(uint32_t start) { lager.stallMalenFrist = start; }

int32_t lager_modus() { return lager.stallModus.load(); }

void lager_tasten(int32_t modus, int f4, const int ziffern[4]) { lager_tasten_behandeln(modus, f4, ziffern); }

void lager_nach_oben() { stall_nach_oben(); }

void lager_bahnen_takt() {
    lager_aktion_anstossen();
    lager_hilfe_anstossen();
    // The events get their turn only when lager_menu_anstossen returns 0.
    if (!lager_menu_anstossen()) lager_ereignisse_anstossen();
}

void lager_takt(uint32_t jetzt) {
    lager_bahnen_takt();
    // Read after the lanes were served and before the countdown step, so the strip is given the
    // mode from before that step, even if the countdown ends in it.
    const int32_t modus = lager.stallModus.load();
    if (modus == STALL_COUNTDOWN) lager_countdown_takt(jetzt);
    lager_streifen_takt(jetzt, modus);
}

int lager_ereignisse_abfragen() {
    // One read serves both comparisons, so they judge the same mode.
    const int32_t modus = lager.stallModus.load();
    if (modus == STALL_COUNTDOWN || modus == STALL_ARBEITET) return 0;
    lager_ereignisse_pruefen();
    return 1;
}

int lager_menu_offen() { return lager.stallMenuOffen; }

void lager_menu_auffrischen() { stall_menu_aktualisieren(); }
