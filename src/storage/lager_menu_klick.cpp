// Linksklicks ins Lager-Menü.
//
// Gemessen wird an den Knöpfen der letzten Zeichnung: was der Spieler sah, nimmt
// den Klick. Graue Knöpfe schweigen; die Tasten erklären die Ablehnung im Chat.
#include "storage/lager_menu_fenster.h"

#include <stdio.h>
#include <string.h>

#include "kern/text.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "storage/lager_menu.h"
#include "storage/lager_takt.h"
#include "storage/lager_zustand.h"

static int getroffen(int32_t hat, const Rechteck& r, int x, int y) {
    return hat && x >= r.links && x < r.rechts && y >= r.oben && y < r.unten;
}

// Die Bitte ans Team: die Antwort ist freier Text für den Spieler.
static void team_hilfe() {
    if (!code_vorhanden()) return;
    char url[URL_GROESSE];
    if (!anfrage_url(url, sizeof url, PFAD_HILFE, "&nr=0")) return;
    static char antwort[320];
    if (http_holen(url, antwort, KAPAZITAET_AKTION) < 0) {
        ts3_chat("[Farnek-Voice] Hilfe: Server nicht erreichbar");
        return;
    }
    zeilenende_entfernen(antwort);
    char zeile[340];
    snprintf(zeile, sizeof zeile, "[Farnek-Voice] %s", antwort);
    zeile[sizeof zeile - 1] = 0;
    ts3_chat(zeile);
    ts3_log(zeile, LogLevel_INFO);
}

void stall_menu_klick(int x, int y) {
    if (getroffen(stallMenuHatKnopfEinparken, stallMenuKnopfEinparken, x, y)) {
        if (!stallMenuEinparkenMoeglich) return;
        lager_aus_menu_starten(AKTION_EINLAGERN, 0);
        return;
    }
    if (getroffen(stallMenuHatKnopfTeamHilfe, stallMenuKnopfTeamHilfe, x, y)) {
        team_hilfe();
        return;
    }
    int32_t anzahl = stallMenuAnzahlPlaetze < STALL_PLAETZE ? stallMenuAnzahlPlaetze : STALL_PLAETZE;
    for (int32_t i = 0; i < anzahl; ++i) {
        const StallPlatz& p = stallMenuPlaetze[i];
        if (getroffen(stallMenuHatKnopfRausholen[i], stallMenuKnopfRausholen[i], x, y)) {
            if (p.rausholbar) lager_aus_menu_starten(AKTION_RAUSHOLEN, p.nr);
            return;
        }
        if (getroffen(stallMenuHatKnopfHilfe[i], stallMenuKnopfHilfe[i], x, y)) {
            lager_aus_menu_starten(AKTION_LOESCHEN, p.nr);
            return;
        }
    }
}
