// Kartenbild mit Zwischenspeicher.
#include "map/kartenbild.h"

#include <stdio.h>

#include "kern/ts3_aufrufe.h"
#include "map/karte.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"

static const char KARTE_NICHT_GELADEN[] = "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht";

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
    // sonst lüde herunterladen nie und der Cache bliebe leer.
    return n >= 0 && n < KARTEN_PFAD_GROESSE && m >= 0 && m + 4 < KARTEN_PFAD_GROESSE;
}

void kartenbild_holen() {
    char ordner[KARTEN_PFAD_GROESSE];
    char datei[KARTEN_PFAD_GROESSE];
    if (!karten_pfade(ordner, datei)) {
        ts3_log(KARTE_NICHT_GELADEN, LogLevel_WARNING);
        return;
    }
    plattform_ordner_anlegen(ordner);
    char url[URL_GROESSE];
    karten_url(url, sizeof url);
    herunterladen(url, datei);
    BildGriff neu = plattform_bild_laden(datei);
    if (!neu) {
        ts3_log(KARTE_NICHT_GELADEN, LogLevel_WARNING);
        return;
    }
    if (kartenBild) plattform_bild_loeschen(kartenBild);
    kartenBild = neu;
}
