// Anlegen und Abbauen der Overlay-Fenster.
//
// Plakette und Karte sind Pflicht: fehlt eines, bleibt von beiden nichts übrig,
// und die Lagerfenster werden gar nicht erst versucht. Die Lagerfenster sind
// freiwillig; ohne sie läuft das Lager ohne Anzeige.
#include "worker/overlay_start.h"

#include <stdio.h>

#include "net/endpunkte.h"
#include "net/http.h"
#include "plugin/ts3_aufrufe.h"
#include "map/karte.h"

ModulGriff overlayInstanz = nullptr;
FensterGriff overlayFenster = nullptr;
FensterGriff kartenFenster = nullptr;
FensterGriff stallFenster = nullptr;
FensterGriff stallMenuFenster = nullptr;
BildGriff kartenBild = nullptr;

// Alle vier lassen die Maus durch, bis auf das Menü, das Klicks nimmt.
static const uint32_t EX_STIL = FENSTER_EX_OBENAUF | FENSTER_EX_WERKZEUG | FENSTER_EX_GESCHICHTET | FENSTER_EX_NIE_AKTIV;
static const uint32_t EX_DURCHKLICK = EX_STIL | FENSTER_EX_DURCHKLICK;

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

// Bei jedem Start neu holen; scheitert das, bleibt die alte Datei und mit ihr das
// alte Bild. Ohne ladbares Bild zeigt die Karte die Koordinatenansicht.
static void kartenbild_holen() {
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

static void lagerfenster_anlegen() {
    if (plattform_klasse_anmelden(FENSTER_STALL, KLASSE_STALL, overlayInstanz)) {
        stallFenster = plattform_fenster_anlegen(KLASSE_STALL, "Farnek-Voice Dino-Stall", EX_DURCHKLICK, 900, 96,
                                                 overlayInstanz);
        if (stallFenster)
            plattform_fenster_deckkraft(stallFenster, 240, 0, 0);
        else
            plattform_klasse_abmelden(KLASSE_STALL, overlayInstanz);
    }
    if (!stallFenster) ts3_log("Farnek-Voice: Stall-Erinnerung konnte nicht gestartet werden", LogLevel_WARNING);

    if (!plattform_klasse_anmelden(FENSTER_STALL_MENU, KLASSE_STALL_MENU, overlayInstanz)) return;
    // Das Menü nimmt Klicks: ohne WS_EX_TRANSPARENT.
    stallMenuFenster =
        plattform_fenster_anlegen(KLASSE_STALL_MENU, "Farnek-Voice Mein Stall", EX_STIL, 900, 332, overlayInstanz);
    if (stallMenuFenster)
        plattform_fenster_deckkraft(stallMenuFenster, 190, 0, 0);
    else
        plattform_klasse_abmelden(KLASSE_STALL_MENU, overlayInstanz);
}

int overlay_starten() {
    overlayInstanz = plattform_eigenes_modul();
    if (!overlayInstanz) return 0;

    if (!plattform_klasse_anmelden(FENSTER_OVERLAY, KLASSE_OVERLAY, overlayInstanz)) return 0;
    overlayFenster =
        plattform_fenster_anlegen(KLASSE_OVERLAY, "Farnek-Voice", EX_DURCHKLICK, 180, 180, overlayInstanz);
    if (!overlayFenster) {
        plattform_klasse_abmelden(KLASSE_OVERLAY, overlayInstanz);
        return 0;
    }
    // Alles in RGB(1, 0, 1) ist durchsichtig: nur Scheibe und Ring bleiben.
    plattform_fenster_deckkraft(overlayFenster, 235, 1, farbe(1, 0, 1));

    if (!plattform_klasse_anmelden(FENSTER_KARTE, KLASSE_KARTE, overlayInstanz)) {
        plattform_fenster_zerstoeren(overlayFenster);
        overlayFenster = nullptr;
        plattform_klasse_abmelden(KLASSE_OVERLAY, overlayInstanz);
        return 0;
    }
    kartenFenster = plattform_fenster_anlegen(KLASSE_KARTE, "Farnek-Voice Gateway Karte", EX_DURCHKLICK, 360, 404,
                                              overlayInstanz);
    if (!kartenFenster) {
        plattform_fenster_zerstoeren(overlayFenster);
        overlayFenster = nullptr;
        plattform_klasse_abmelden(KLASSE_KARTE, overlayInstanz);
        plattform_klasse_abmelden(KLASSE_OVERLAY, overlayInstanz);
        return 0;
    }
    plattform_fenster_deckkraft(kartenFenster, 232, 0, 0);

    kartenbild_holen();
    lagerfenster_anlegen();
    return 1;
}

void overlay_beenden() {
    if (stallMenuFenster) {
        plattform_fenster_zerstoeren(stallMenuFenster);
        stallMenuFenster = nullptr;
    }
    if (stallFenster) {
        plattform_fenster_zerstoeren(stallFenster);
        stallFenster = nullptr;
    }
    if (kartenFenster) {
        plattform_fenster_zerstoeren(kartenFenster);
        kartenFenster = nullptr;
    }
    // Der Merker beschreibt das Fenster, das es nicht mehr gibt; ein zweiter Start
    // im selben Prozess beginnt mit verborgener Karte.
    karteSichtbar = 0;
    if (kartenBild) {
        plattform_bild_loeschen(kartenBild);
        kartenBild = nullptr;
    }
    if (overlayFenster) {
        plattform_fenster_zerstoeren(overlayFenster);
        overlayFenster = nullptr;
    }
    if (overlayInstanz) {
        plattform_klasse_abmelden(KLASSE_STALL_MENU, overlayInstanz);
        plattform_klasse_abmelden(KLASSE_STALL, overlayInstanz);
        plattform_klasse_abmelden(KLASSE_KARTE, overlayInstanz);
        plattform_klasse_abmelden(KLASSE_OVERLAY, overlayInstanz);
        overlayInstanz = nullptr;
    }
}
