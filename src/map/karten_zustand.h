// Der Zustand der Karte und der Beuteplätze an einer Stelle: die Kartenposition
// des Spielers, was die letzte Runde bekam, ob die Karte gezeigt wird, und die
// Beuteanzeige. Alles in einem Satz `karte`, der dem Arbeiter gehört; nur
// `beuteEbene` wird stets atomar gelesen. Zurückgesetzt wird er mit einer
// Zuweisung (karte_zuruecksetzen).
//
// Nicht im Satz: das Kartenfenster und das Kartenbild (karte.h; sie leben vom
// Anlegen bis zum Abbauen, über jedes Zurücksetzen hinweg) und die Beutebahn.
#pragma once

#include <stdint.h>

#include "kern/atomar.h"

enum { KARTE_GRUND_GROESSE = 96 };

enum { BEUTE_MAX = 512, BEUTE_MELDUNG_GROESSE = 64 };

struct BeutePlatz {
    int32_t art;  // 0 Fisch, 1 Krabbe, 2 Schildkröte
    float x;
    float y;
};

struct KartenZustand {
    // Kartenkoordinaten des Spielers genau so, wie die Zeile "karte " sie gab.
    float kartenX = 0.0f;
    float kartenY = 0.0f;
    // 1, wenn die letzte Antwort eine gültige "selbst "- und "karte "-Zeile hatte.
    int32_t hatKartenPosition = 0;
    // Was die letzte Runde bekam (KARTE_LAGE_…, karte.h; anfangs KARTE_LAGE_ANTWORT,
    // nur die Runde schreibt es), und bei KARTE_LAGE_FEHLER der HTTP-Status.
    int32_t karteLage = 0;
    // Der Grund der letzten Antwort ohne Position (leer: keiner genannt).
    char karteGrund[KARTE_GRUND_GROESSE] = "";
    int32_t karteFehlerStatus = 0;
    // 1, solange das Kartenfenster gezeigt wird; es schreiben karte_umschalten,
    // karte_abbauen (das das Fenster abbaut) und karte_zuruecksetzen.
    int32_t karteSichtbar = 0;

    // Beute-Ebene: 0 aus, 1 nur Fische, 2 alle Arten.
    AtomareZahl beuteEbene{0};
    BeutePlatz beute[BEUTE_MAX] = {};
    int32_t beuteAnzahl = 0;
    // Warum die Anzeige aus ist; höchstens 63 Bytes, nie CR oder LF.
    char beuteMeldung[BEUTE_MELDUNG_GROESSE] = "";
    // 1, solange ein Laden unterwegs ist, dessen Antwort die Ebene einschalten soll.
    int32_t beuteLaedt = 0;
};

extern KartenZustand karte;

// Übernimmt die erste Zeile von text, höchstens 63 Bytes, als Beute-Meldung.
void beute_meldung(const char* text);
