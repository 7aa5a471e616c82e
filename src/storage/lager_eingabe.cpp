// Was der Spieler im Dino-Lager tut: F4 und der Ziffernblock, die Platzwahl,
// Klicks ins Menü und der Start eines Countdowns aus dem Menü. Alles auf dem
// Arbeiterfaden.
//
// Eine Taste bedeutet immer, was das Menü gerade zeigt: ändert sie die Wahl und
// bleibt das Menü offen, zeichnet es neu; ohne gelesene Daten handelt keine auf
// Figur oder Plätzen. Ein Klick misst an den Knöpfen der letzten Zeichnung: was
// der Spieler sah, nimmt den Klick. Graue Knöpfe schweigen; die Tasten erklären
// die Ablehnung im Chat.
#include "storage/lager_eingabe.h"

#include <stdio.h>

#include "kern/ts3_aufrufe.h"
#include "storage/lager_aktionen.h"
#include "storage/lager_menu.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_zustand.h"

static void menu_neu_malen() {
    if (stallMenuFenster) plattform_fenster_ungueltig(stallMenuFenster, 0);
}

// Alle Wege hierher kommen aus dem offenen Menü.
static void menu_schliessen() {
    if (lager.stallMenuOffen) stall_menu_umschalten();
}

void lager_aus_menu_starten(int32_t aktion, int32_t nr) {
    menu_schliessen();
    if (aktion != AKTION_EINLAGERN && aktion != AKTION_RAUSHOLEN) aktion = AKTION_LOESCHEN;
    const LagerAktion& a = lager_aktion(aktion);
    char text[160];
    if (a.mitNr)
        snprintf(text, sizeof text, a.chatText, (int)nr);
    else
        snprintf(text, sizeof text, "%s", a.chatText);
    text[sizeof text - 1] = 0;
    lager_countdown_starten(aktion, nr, a.countdownMs, text);
}

// Ohne gelesene Daten kennt das Menü weder Figur noch Plätze: eine Taste, die
// auf ihnen handeln würde, sagt das, statt einen Grund aus nie geholten Daten
// zu nennen. 1, wenn die Taste damit erledigt ist.
static int ohne_daten() {
    if (lager.stallMenuDaten == LAGER_DATEN_DA) return 0;
    if (lager.stallMenuDaten == LAGER_DATEN_UNBEKANNT) {
        ts3_chat("[Farnek-Voice] Dein Lager wird noch geladen - gleich noch einmal.");
        return 1;
    }
    char satz[192];
    lager_ohne_daten_satz(satz, sizeof satz, " - ");
    char zeile[224];
    snprintf(zeile, sizeof zeile, "[Farnek-Voice] %s%s", satz, lager.stallMenuDaten == LAGER_DATEN_ABGELEHNT ? "" : ".");
    zeile[sizeof zeile - 1] = 0;
    ts3_chat(zeile);
    return 1;
}

static void einlagern_taste() {
    if (lager.stallMenuEinparkenMoeglich) {
        lager_aus_menu_starten(AKTION_EINLAGERN, 0);
        return;
    }
    char zeile[200];
    snprintf(zeile, sizeof zeile, "[Farnek-Voice] Einlagern geht gerade nicht: %s",
             lager.stallMenuEinparkenGrund[0] ? lager.stallMenuEinparkenGrund : "nicht im Spiel");
    zeile[sizeof zeile - 1] = 0;
    ts3_chat(zeile);
}

// Die Tasten im offenen Menü; ändert sich dabei die Wahl und bleibt das Menü
// offen, zeichnet es neu: eine Taste bedeutet immer, was das Menü zeigt.
static void menu_taste(int32_t taste);

void stall_menu_taste(int32_t taste) {
    int32_t vorher = lager.stallMenuWahl;
    menu_taste(taste);
    if (lager.stallMenuOffen && lager.stallMenuWahl != vorher) menu_neu_malen();
}

static void menu_taste(int32_t taste) {
    if (lager.stallMenuWahl == 0) {
        if (taste >= 1 && taste <= 3 && ohne_daten()) return;
        if (taste == 0) {
            stall_menu_umschalten();
        } else if (taste == 1) {
            einlagern_taste();
        } else if (taste == 2 || taste == 3) {
            if (lager.stallMenuAnzahlPlaetze <= 0) {
                ts3_chat("[Farnek-Voice] Dein Lager ist leer.");
            } else if (lager.stallMenuAnzahlPlaetze == 1) {
                stall_menu_platz_aktion(taste, &lager.stallMenuPlaetze[0]);
            } else {
                lager.stallMenuWahl = taste;
                menu_neu_malen();
            }
        }
        return;
    }
    if (taste == 0) {
        lager.stallMenuWahl = 0;
        menu_neu_malen();
        return;
    }
    if (taste < 1 || taste > 3) return;
    int32_t anzahl = lager.stallMenuAnzahlPlaetze < STALL_PLAETZE ? lager.stallMenuAnzahlPlaetze : STALL_PLAETZE;
    for (int32_t i = 0; i < anzahl; ++i) {
        if (lager.stallMenuPlaetze[i].nr == taste) {
            int32_t aktion = lager.stallMenuWahl;
            lager.stallMenuWahl = 0;
            stall_menu_platz_aktion(aktion, &lager.stallMenuPlaetze[i]);
            return;
        }
    }
    char zeile[200];
    snprintf(zeile, sizeof zeile, "[Farnek-Voice] Platz %d ist leer - Numpad 1-3 oder 0 = zur\xC3\xBC" "ck.",
             (int)taste);
    zeile[sizeof zeile - 1] = 0;
    ts3_chat(zeile);
}

void stall_menu_platz_aktion(int32_t aktion, const StallPlatz* platz) {
    if (aktion != AKTION_RAUSHOLEN || platz->rausholbar) {
        lager_aus_menu_starten(aktion, platz->nr);
        return;
    }
    char zeile[200];
    snprintf(zeile, sizeof zeile, "[Farnek-Voice] Rausholen geht gerade nicht: %s",
             platz->grund[0] ? platz->grund : "als diese Art im Spiel stehen");
    zeile[sizeof zeile - 1] = 0;
    ts3_chat(zeile);
}

void lager_tasten_behandeln(int32_t modus, int f4, const int ziffern[4]) {
    if (modus == STALL_COUNTDOWN) {
        if (f4 || ziffern[0]) lager_abbrechen();
        return;
    }
    if (modus == STALL_ARBEITET) return;
    if (f4) stall_menu_umschalten();
    if (!lager.stallMenuOffen) return;
    for (int32_t k = 0; k < 4; ++k) {
        if (ziffern[k]) {
            stall_menu_taste(k);
            return;
        }
    }
}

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
