// Das Kartenfenster: Zeigen und Verbergen, die Umrechnung von Kartenkoordinaten
// in Pixel und das Zeichnen. Alles auf dem Arbeiterfaden.
#pragma once

#include <stdint.h>

#include "plattform/plattform.h"

// 1, solange das Kartenfenster gezeigt wird; nur karte_umschalten schreibt es
// (und das Ende des Arbeiters, das das Fenster abbaut).
extern int32_t karteSichtbar;

// Farbe der Beuteplätze nach Art: Fisch, Krabbe, Schildkröte.
extern const Farbe farben[3];

// Die Kartenfläche im Fenster, 332 × 332 Pixel.
extern const Rechteck KARTEN_FLAECHE;

struct KartenPunkt {
    int32_t x;
    int32_t y;
};

// Karte zeigen, wenn verborgen; verbergen, wenn gezeigt. Ohne Fenster nichts.
void karte_umschalten();

// Bittet um eine neue Zeichnung ohne Löschen, wenn die Karte gezeigt wird.
void karte_neu_malen();

// Kartenkoordinaten in einen Punkt im Rechteck, ganz in float gerechnet: die
// erste Zahl läuft nach unten (−614.4 oben bis 617.6 unten), die zweite nach
// rechts (−549.6 bis 682.4). Was außerhalb liegt, landet auf dem Rand; NaN auch
// (oben bzw. links).
KartenPunkt karten_punkt(float erste, float zweite, int links, int oben, int rechts, int unten);

// Das Zeichnen des Kartenfensters (WM_PAINT von karte_prozedur).
void karte_malen(MalGriff m);
