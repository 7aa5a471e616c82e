// Das Kartenfenster: Anlegen und Abbauen, Zeigen und Verbergen (F2), die
// Position des Spielers, die Umrechnung von Kartenkoordinaten in Pixel und das
// Zeichnen. Alles auf dem Arbeiterfaden.
#pragma once

#include <stdint.h>

#include "farnek_konfiguration.h"
#include "plattform/plattform.h"

#define KLASSE_KARTE "FarnekVoiceMap" FARNEK_KLASSEN_ZUSATZ

// Das Kartenfenster; null, solange es nicht angelegt ist.
extern FensterGriff kartenFenster;
// Das Kartenbild; null zeigt die Koordinatenansicht.
extern BildGriff kartenBild;

// Farbe der Beuteplätze nach Art: Fisch, Krabbe, Schildkröte.
extern const Farbe farben[3];

// Die Kartenfläche im Fenster, 332 × 332 Pixel.
extern const Rechteck KARTEN_FLAECHE;

enum KarteAnlegen {
    KARTE_ANGELEGT = 1,
    KARTE_OHNE_KLASSE = 0,    // die Klasse ließ sich nicht anmelden
    KARTE_OHNE_FENSTER = -1,  // die Klasse ist angemeldet, das Fenster fehlt
};
// Klasse anmelden und das Fenster verborgen anlegen (360 × 404, Deckkraft 232).
// Bei KARTE_OHNE_FENSTER bleibt die Klasse angemeldet: der Aufrufer meldet sie
// in der Reihenfolge des Abbaus ab.
int karte_anlegen(ModulGriff modul);
// Zerstört das Fenster und löscht das Kartenbild, wenn es sie gibt; die Karte
// gilt danach als verborgen.
void karte_abbauen();
void karte_klasse_abmelden(ModulGriff modul);

struct KartenPunkt {
    int32_t x;
    int32_t y;
};

// F2: Karte zeigen, wenn verborgen; verbergen, wenn gezeigt. Ohne Fenster nichts.
void karte_umschalten();

// Bittet um eine neue Zeichnung ohne Löschen, wenn die Karte gezeigt wird.
void karte_neu_malen();

// Aus der Umgebungsrunde: die Kartenkoordinaten ihrer Antwort und ob sie gültig
// sind, bzw. dass die Antwort keine eigene Position hatte (dann zeichnet die
// Karte den Hinweis statt des Punkts). Neu gezeichnet wird nur, wenn sich damit
// ändert, was die Karte zeigt: der Punkt erscheint, verschwindet oder liegt auf
// einem anderen Bildpunkt.
void karte_position_setzen(float x, float y, int32_t gueltig);
// grund: was der Server zur fehlenden Position sagte, wie in der Statuszeile
// (" — Zugangscode unbekannt"); leer: keiner, dann die Aufforderung zum Spawnen.
void karte_ohne_position(const char* grund = "");
// Von der Runde: was ihre letzte Anfrage bekam. Ohne Antwort des Spiels sagt die
// Karte, warum (kein Code, nicht erreichbar, antwortet nicht, ein Fehler), statt
// zum Spawnen aufzufordern; zeichnet neu, wenn sich das ändert.
enum {
    KARTE_LAGE_ANTWORT = 0,
    KARTE_LAGE_KEIN_CODE = 1,
    KARTE_LAGE_NICHT_ERREICHBAR = 2,
    KARTE_LAGE_ANTWORTET_NICHT = 3,
    KARTE_LAGE_FEHLER = 4,  // mit dem HTTP-Status
};
void karte_lage_setzen(int32_t lage, int32_t status = 0);

// Kartenkoordinaten in einen Punkt im Rechteck, ganz in float gerechnet: die
// erste Zahl läuft nach unten (−614.4 oben bis 617.6 unten), die zweite nach
// rechts (−549.6 bis 682.4). Was außerhalb liegt, landet auf dem Rand; NaN auch
// (oben bzw. links).
KartenPunkt karten_punkt(float erste, float zweite, int links, int oben, int rechts, int unten);

// Das Zeichnen des Kartenfensters (WM_PAINT).
void karte_malen(MalGriff m);

// Der Satz `karte` (map/karten_zustand.h) wie beim Laden: Position, Lage,
// Sichtbarkeit und Beute; Fenster und Bild baut karte_abbauen ab.
void karte_zuruecksetzen();
