// Einlagern, Rausholen, Löschen.
//
// Jede Antwort, auch keine, endet in genau einem Ergebnis. Ist der Code während
// des Countdowns geleert worden, zeigt der Streifen "Kein Zugangscode" als
// Fehlschlag, statt für immer "läuft" zu zeigen.
#include "storage/lager_aktionen.h"

#include <stdio.h>
#include <string.h>

#include "kern/text.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"
#include "storage/lager_lesen.h"
#include "storage/lager_menu.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"

void lager_ergebnis_zeigen(const char* antwort, int32_t erfolg) {
    static LagerErgebnis e;
    lager_ergebnis_lesen(antwort ? antwort : "", &e);
    stallArt[0] = 0;
    if (e.hatWerte) {
        text_kopieren(stallArt, sizeof stallArt, e.art);
        stallWachstum.exchange(e.wachstum);
        stallPlatz = e.platz;
    }
    text_kopieren(stallGrund, sizeof stallGrund, e.grund);
    stallModus.exchange(e.erfolg ? erfolg : STALL_FEHLER);
    stallAnzeigeBis = plattform_ticks() + STALL_ANZEIGE_MS;
    stall_zeigen();
}

static void ohne_code_zeigen() {
    ts3_chat(KEIN_CODE_TEXT);
    stallArt[0] = 0;
    text_kopieren(stallGrund, sizeof stallGrund, "Kein Zugangscode");
    stallModus.exchange(STALL_FEHLER);
    stallAnzeigeBis = plattform_ticks() + STALL_ANZEIGE_MS;
    stall_zeigen();
}

struct LagerAnfrage {
    const char* pfad;
    const char* wort;   // "Einlagern", "Rausholen", "Löschen"
    int32_t erfolg;     // Zustand bei "ok"
};

static void anfragen(const LagerAnfrage& a, int32_t nr, int mitNr, char* antwort, int32_t kapazitaet) {
    char zusatz[32] = "";
    if (mitNr) {
        snprintf(zusatz, sizeof zusatz, "&nr=%d", (int)nr);
        zusatz[sizeof zusatz - 1] = 0;
    }
    char url[URL_GROESSE];
    if (!anfrage_url(url, sizeof url, a.pfad, zusatz)) {
        ohne_code_zeigen();
        return;
    }
    char zeile[340];
    if (http_holen(url, antwort, kapazitaet) < 0) {
        snprintf(zeile, sizeof zeile, "[Farnek-Voice] %s: Server nicht erreichbar", a.wort);
        zeile[sizeof zeile - 1] = 0;
        ts3_chat(zeile);
        lager_ergebnis_zeigen("nein Server nicht erreichbar - bitte gleich noch einmal.", a.erfolg);
        return;
    }
    zeilenende_entfernen(antwort);
    int erste = (int)strcspn(antwort, "\n");
    snprintf(zeile, sizeof zeile, "[Farnek-Voice] %s: %.*s", a.wort, erste, antwort);
    zeile[sizeof zeile - 1] = 0;
    ts3_chat(zeile);
    ts3_log(zeile, LogLevel_INFO);
    lager_ergebnis_zeigen(antwort, a.erfolg);
    if (stallMenuOffen) stall_menu_aktualisieren();
}

void stall_einparken_versuchen() {
    static char antwort[KAPAZITAET_AKTION];
    anfragen(LagerAnfrage{PFAD_EINLAGERN, "Einlagern", STALL_EINGELAGERT}, 0, 0, antwort, sizeof antwort);
}

void stall_rausholen_versuchen(int32_t nr) {
    static char antwort[KAPAZITAET_AKTION];
    anfragen(LagerAnfrage{PFAD_AUSPARKEN, "Rausholen", STALL_ERLEDIGT}, nr, 1, antwort, sizeof antwort);
}

void stall_loeschen_versuchen(int32_t nr) {
    static char antwort[KAPAZITAET_AKTION];
    anfragen(LagerAnfrage{PFAD_LOESCHEN, "L\xC3\xB6schen", STALL_ERLEDIGT}, nr, 1, antwort, sizeof antwort);
}
