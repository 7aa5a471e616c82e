// Menüdaten und Menüfenster öffnen/schließen.
//
// Die Figur bleibt, wenn eine Antwort keine gültige "figur "-Zeile hat; die
// Plätze werden bei jeder gültigen Antwort vom ersten an neu geschrieben.
#include "storage/lager_menu.h"

#include "kern/text.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"
#include "storage/lager_fenster.h"
#include "storage/lager_lesen.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"

static void punkte_holen() {
    char url[URL_GROESSE];
    if (!anfrage_url(url, sizeof url, PFAD_PUNKTE, nullptr)) return;
    static char antwort[KAPAZITAET_PUNKTE];
    if (http_holen(url, antwort, sizeof antwort) < 0) return;
    int32_t stand = 0, rest = 0;
    char rang[PUNKTE_RANG_GROESSE];
    if (!punkte_lesen(antwort, &stand, &rest, rang)) return;
    punkteStand = stand;
    punkteRest = rest;
    text_kopieren(punkteRang, sizeof punkteRang, rang);
}

void stall_menu_aktualisieren() {
    if (!code_vorhanden()) return;
    if (punkteZaehler <= 0) {
        punkte_holen();
        punkteZaehler = 4;
    } else {
        --punkteZaehler;
    }

    char url[URL_GROESSE];
    if (!anfrage_url(url, sizeof url, PFAD_LAGER, nullptr)) return;
    static char antwort[KAPAZITAET_LAGER];
    if (http_holen(url, antwort, sizeof antwort) < 0) return;
    static LagerMenuDaten d;
    lager_menu_lesen(antwort, &d);
    if (!d.ok) return;

    if (d.hatFigur) {
        text_kopieren(stallMenuFigurArt, sizeof stallMenuFigurArt, d.figurArt);
        stallMenuFigurWachstum = d.figurWachstum;
        stallMenuFigurLeben = d.figurLeben;
        stallMenuEinparkenMoeglich = d.einparkenMoeglich;
        text_kopieren(stallMenuEinparkenGrund, sizeof stallMenuEinparkenGrund, d.einparkenGrund);
    }
    int32_t anzahl = d.anzahl < 0 ? 0 : (d.anzahl > STALL_PLAETZE ? STALL_PLAETZE : d.anzahl);
    for (int32_t i = 0; i < anzahl; ++i) stallMenuPlaetze[i] = d.plaetze[i];
    stallMenuAnzahlPlaetze = anzahl;
    if (stallMenuFenster) plattform_fenster_ungueltig(stallMenuFenster, 0);
}

void stall_menu_umschalten() {
    if (!stallMenuFenster) return;
    if (stallMenuOffen) {
        plattform_fenster_verbergen(stallMenuFenster);
        stallMenuOffen = 0;
        stallMenuWahl = 0;
        return;
    }
    if (!code_vorhanden()) {
        ts3_chat(KEIN_CODE_TEXT);
        return;
    }
    stallMenuWahl = 0;
    punkteZaehler = 0;
    stall_menu_aktualisieren();
    stallMenuOffen = 1;
    Rechteck monitor;
    if (!plattform_vordergrund_monitor(&monitor)) return;  // offen, aber nicht gezeigt
    int32_t breite = monitor.rechts - monitor.links;
    int32_t hoehe = monitor.unten - monitor.oben;
    plattform_fenster_ungueltig(stallMenuFenster, 1);
    plattform_fenster_zeigen(stallMenuFenster, monitor.links, monitor.oben + hoehe * 30 / 100 + 110,
                             lager_breite(breite), STALL_MENU_HOEHE);
    plattform_fenster_sofort_malen(stallMenuFenster);
}
