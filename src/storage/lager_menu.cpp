// Menüdaten und Menüfenster öffnen/schließen.
//
// Punkte und Lager holt die Abfragebahn; übernommen werden sie im Takt des
// Arbeiters, der das Menü dann neu zeichnen lässt. Das Menü öffnet sofort, mit
// dem, was zuletzt bekannt war. Die Figur bleibt, wenn eine Antwort keine
// gültige "figur "-Zeile hat; die Plätze werden bei jeder gültigen Antwort vom
// ersten an neu geschrieben.
#include "storage/lager_menu.h"

#include <stdio.h>
#include <string.h>

#include "kern/text.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"
#include "storage/lager_lesen.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"

namespace {

char punkteAntwort[KAPAZITAET_PUNKTE];
char lagerAntwort[KAPAZITAET_LAGER];

void senden() {
    lager.auffrischungWartet = 0;
    char url[URL_GROESSE];
    if (!anfrage_url(url, sizeof url, PFAD_LAGER, nullptr)) return;
    bahn_vorbereiten(lagerAbfrageBahn, lager_menu_uebernehmen, GRENZEN_ABFRAGE);
    char punkteUrl[URL_GROESSE];
    lager.mitPunkten = 0;
    if (lager.punkteZaehler <= 0) {
        if (anfrage_url(punkteUrl, sizeof punkteUrl, PFAD_PUNKTE, nullptr)) {
            bahn_anfrage(lagerAbfrageBahn, punkteUrl, punkteAntwort, sizeof punkteAntwort, WOERTER_OK_AUS);
            lager.mitPunkten = 1;
        }
        lager.punkteZaehler = 4;
    } else {
        --lager.punkteZaehler;
    }
    bahn_anfrage(lagerAbfrageBahn, url, lagerAntwort, sizeof lagerAntwort, WOERTER_OK_NEIN_AUS);
    lager.auffrischungUnterwegs = 1;
    bahn_senden(lagerAbfrageBahn);
}

void punkte_uebernehmen(int32_t n) {
    int32_t stand = 0, rest = 0;
    char rang[PUNKTE_RANG_GROESSE];
    // Ohne lesbare Punkte bleiben die zuletzt bekannten; gab es nie welche, sagt
    // das Menü "unbekannt" statt für immer "werden geholt".
    if (n < 0 || !punkte_lesen(punkteAntwort, &stand, &rest, rang)) {
        lager.punkteUnbekannt = 1;
        return;
    }
    lager.punkteUnbekannt = 0;
    lager.punkteStand = stand;
    lager.punkteRest = rest;
    text_kopieren(lager.punkteRang, sizeof lager.punkteRang, rang);
}

// Ohne Daten: warum, und eine Platzwahl gilt Plätzen, die das Menü jetzt nicht
// mehr zeigt.
void ohne_daten(int32_t daten, int32_t status) {
    lager.stallMenuDaten = daten;
    lager.stallMenuDatenStatus = status;
    lager.stallMenuWahl = 0;
}

// Der Grund einer Absage: die erste Zeile hinter dem Statuswort ("aus …",
// "nein …"), gesäubert; ohne Statuswort die ganze erste Zeile.
void grund_merken(const char* antwort) {
    const char* p = antwort;
    if (strncmp(p, "aus ", 4) == 0) p += 4;
    else if (strncmp(p, "nein ", 5) == 0) p += 5;
    char zeile[LAGER_DATEN_GRUND_GROESSE];
    size_t n = 0;
    while (p[n] && p[n] != '\n' && p[n] != '\r' && n + 1 < sizeof zeile) {
        zeile[n] = p[n];
        ++n;
    }
    zeile[n] = 0;
    text_saeubern(zeile, lager.stallMenuDatenGrund, sizeof lager.stallMenuDatenGrund);
    if (!lager.stallMenuDatenGrund[0]) text_kopieren(lager.stallMenuDatenGrund, sizeof lager.stallMenuDatenGrund, "ohne Grund");
}

void lager_uebernehmen(int32_t n, int32_t status) {
    if (n < 0) {
        ohne_daten(n == HOLEN_FEHLERSTATUS    ? LAGER_DATEN_FEHLER
                   : n == HOLEN_OHNE_ANTWORT ? LAGER_DATEN_ANTWORTET_NICHT
                                             : LAGER_DATEN_OHNE_ANTWORT,
                   status);
        return;
    }
    static LagerMenuDaten d;
    lager_menu_lesen(lagerAntwort, &d);
    // Auch eine Absage ist eine Antwort: das Menü nennt ihren Grund, statt
    // weiter "wird geladen" zu sagen.
    if (!d.ok) {
        grund_merken(lagerAntwort);
        ohne_daten(LAGER_DATEN_ABGELEHNT, status);
        return;
    }
    lager.stallMenuDaten = LAGER_DATEN_DA;
    lager.stallMenuDatenAlt = 1;
    lager.stallMenuDatenStand = plattform_ticks();
    if (d.hatFigur) {
        text_kopieren(lager.stallMenuFigurArt, sizeof lager.stallMenuFigurArt, d.figurArt);
        lager.stallMenuFigurWachstum = d.figurWachstum;
        lager.stallMenuFigurLeben = d.figurLeben;
        lager.stallMenuEinparkenMoeglich = d.einparkenMoeglich;
        text_kopieren(lager.stallMenuEinparkenGrund, sizeof lager.stallMenuEinparkenGrund, d.einparkenGrund);
    }
    int32_t anzahl = d.anzahl < 0 ? 0 : (d.anzahl > STALL_PLAETZE ? STALL_PLAETZE : d.anzahl);
    for (int32_t i = 0; i < anzahl; ++i) lager.stallMenuPlaetze[i] = d.plaetze[i];
    lager.stallMenuAnzahlPlaetze = anzahl;
}

}  // namespace

void stall_menu_aktualisieren() {
    if (!code_vorhanden()) return;
    // Läuft schon eine Auffrischung, bringt sie die neuesten Daten.
    if (lager.auffrischungUnterwegs) return;
    lager.auffrischungWartet = 1;
    lager_menu_anstossen();
}

int lager_menu_anstossen() {
    if (!lager.auffrischungWartet || !bahn_frei(lagerAbfrageBahn)) return 0;
    senden();
    return 1;
}

void lager_menu_uebernehmen(const BahnErgebnis& e) {
    lager.auffrischungUnterwegs = 0;
    if (lager.mitPunkten) punkte_uebernehmen(e.ergebnis[0]);
    lager_uebernehmen(e.ergebnis[lager.mitPunkten ? 1 : 0], e.status[lager.mitPunkten ? 1 : 0]);
    if (stallMenuFenster) plattform_fenster_ungueltig(stallMenuFenster, 0);
}

void stall_menu_umschalten() {
    if (!stallMenuFenster) return;
    if (lager.stallMenuOffen) {
        plattform_fenster_verbergen(stallMenuFenster);
        lager.stallMenuOffen = 0;
        lager.stallMenuWahl = 0;
        return;
    }
    if (!code_vorhanden()) {
        ts3_chat(KEIN_CODE_TEXT);
        return;
    }
    lager.stallMenuWahl = 0;
    lager.punkteZaehler = 0;
    stall_menu_aktualisieren();
    lager.stallMenuOffen = 1;
    Rechteck monitor;
    if (!plattform_vordergrund_monitor(&monitor)) return;  // offen, aber nicht gezeigt
    int32_t breite = monitor.rechts - monitor.links;
    int32_t hoehe = monitor.unten - monitor.oben;
    plattform_fenster_ungueltig(stallMenuFenster, 1);
    plattform_fenster_zeigen(stallMenuFenster, monitor.links, monitor.oben + hoehe * 30 / 100 + 110,
                             lager_breite(breite), STALL_MENU_HOEHE);
    plattform_fenster_sofort_malen(stallMenuFenster);
}
