// Kartenbild mit Zwischenspeicher.
//
// Der Abruf darf bis zu 30 s dauern (eine große Karte über eine langsame
// Leitung); darum läuft er auf seiner eigenen Bahn, und der Arbeiter wartet nie
// auf ihn. Die Karte zeigt zuerst das Bild aus dem Zwischenspeicher; die Bahn
// lädt das neue nach Datei + ".neu", und erst wenn es lädt (plattform_bild_laden
// prüft die Köpfe mit bmp_pruefen), ersetzt es Zwischenspeicher und Bild: ein
// kaputtes Bild verdrängt so nie ein gutes. Der Abruf endet an der Dateigrenze
// des Laders (BMP_DATEI_MAX) und füllt keine Platte. Einen Abruf, den niemand
// mehr übernimmt, entfernt die Bahn samt Datei.
#include "map/kartenbild.h"

#include <stdio.h>

#include "kern/ts3_aufrufe.h"
#include "kern/zustand.h"
#include "map/karte.h"
#include "net/bahn.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/bmp_pruefen.h"
#include "plattform/plattform.h"

namespace {

const char KARTE_NICHT_GELADEN[] = "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht";

// Nur der Arbeiter.
Bahn kartenBahn;
char kartenDatei[KARTEN_PFAD_GROESSE];
char kartenNeu[KARTEN_PFAD_GROESSE + 4];

// Lädt ein Kartenbild und streckt es gleich einmal auf die Kartenfläche: jede
// Zeichnung kopiert dann nur noch (ein großes Bild bei jeder Zeichnung zu strecken
// hielt den Takt so lange auf, wie das Bild groß ist). Misslingt das Strecken,
// gilt das Bild trotzdem; mal_bild streckt es dann bei jeder Zeichnung.
BildGriff kartenbild_laden(const char* pfad) {
    BildGriff bild = plattform_bild_laden(pfad);
    if (bild) {
        plattform_bild_vorbereiten(bild, KARTEN_FLAECHE.rechts - KARTEN_FLAECHE.links,
                                   KARTEN_FLAECHE.unten - KARTEN_FLAECHE.oben);
    }
    return bild;
}

void warnen_wenn_ohne_bild() {
    if (!kartenBild) ts3_log(KARTE_NICHT_GELADEN, LogLevel_WARNING);
}

// Der Abruf ist fertig: lädt ".neu", und nur wenn es lädt, ersetzt es die Datei
// des Zwischenspeichers und das gezeigte Bild.
void kartenbild_fertig(const BahnErgebnis& e) {
    if (e.ergebnis[0]) {
        BildGriff neu = kartenbild_laden(kartenNeu);
        if (!neu || !plattform_datei_ersetzen(kartenNeu, kartenDatei)) remove(kartenNeu);
        if (neu) {
            if (kartenBild) plattform_bild_loeschen(kartenBild);
            kartenBild = neu;
            karte_neu_malen();
        }
    }
    warnen_wenn_ohne_bild();
}

}  // namespace

int karten_pfade(char ordner[KARTEN_PFAD_GROESSE], char datei[KARTEN_PFAD_GROESSE]) {
    char basis[KARTEN_PFAD_GROESSE];
    if (!plattform_umgebung("LOCALAPPDATA", basis, sizeof basis) || !basis[0]) {
        basis[0] = '.';
        basis[1] = 0;
    }
    int n = snprintf(ordner, KARTEN_PFAD_GROESSE, "%s" PLATTFORM_TRENNER "FarnekVoice", basis);
    ordner[KARTEN_PFAD_GROESSE - 1] = 0;
    int m = snprintf(datei, KARTEN_PFAD_GROESSE, "%s" PLATTFORM_TRENNER "%s", ordner, "gateway-map.bmp");
    datei[KARTEN_PFAD_GROESSE - 1] = 0;
    // Auch der Zwischenname Datei + ".neu" des Abrufs muss in 260 Bytes passen,
    // sonst lüde der Abruf nie und der Cache bliebe leer.
    return n >= 0 && n < KARTEN_PFAD_GROESSE && m >= 0 && m + 4 < KARTEN_PFAD_GROESSE;
}

void kartenbild_holen() {
    char ordner[KARTEN_PFAD_GROESSE];
    if (!karten_pfade(ordner, kartenDatei)) {
        ts3_log(KARTE_NICHT_GELADEN, LogLevel_WARNING);
        return;
    }
    plattform_ordner_anlegen(ordner);
    // Erst das Bild aus dem Zwischenspeicher: es gilt, bis ein neues geladen ist.
    BildGriff alt = kartenbild_laden(kartenDatei);
    if (alt) {
        if (kartenBild) plattform_bild_loeschen(kartenBild);
        kartenBild = alt;
    }
    // Hängt noch ein Abruf eines früheren Laufs, bleibt es diesmal beim alten Bild.
    if (!bahn_frei(kartenBahn)) {
        warnen_wenn_ohne_bild();
        return;
    }
    snprintf(kartenNeu, sizeof kartenNeu, "%s.neu", kartenDatei);
    kartenNeu[sizeof kartenNeu - 1] = 0;
    char url[URL_GROESSE];
    karten_url(url, sizeof url);
    bahn_vorbereiten(kartenBahn, kartenbild_fertig, GRENZEN_KARTE);
    bahn_datei(kartenBahn, url, kartenNeu, BMP_DATEI_MAX);
    // Ohne eigenen Faden steht der Arbeiter für das Bild nicht bis zu 30 s.
    bahn_ohne_faden_hoechstens(kartenBahn, KARTE_OHNE_FADEN_MS);
    bahn_senden(kartenBahn);
}
