// Der Zustand der Karte und der Beuteplätze: die Kartenposition des Spielers und
// die Beuteanzeige. Nur der Arbeiter schreibt und liest das, bis auf
// `beuteEbene`, die stets atomar gelesen wird.
#pragma once

#include <atomic>
#include <stdint.h>

// Kartenkoordinaten des Spielers genau so, wie die Zeile "karte " sie gab.
extern float kartenX;
extern float kartenY;
// 1, wenn die letzte Antwort eine gültige "selbst "- und "karte "-Zeile hatte.
extern int32_t hatKartenPosition;
// Was die letzte Runde bekam (KARTE_LAGE_…, karte.h; nur die Runde schreibt es),
// und bei KARTE_LAGE_FEHLER der HTTP-Status.
extern int32_t karteLage;
// Der Grund der letzten Antwort ohne Position (leer: keiner genannt).
enum { KARTE_GRUND_GROESSE = 96 };
extern char karteGrund[KARTE_GRUND_GROESSE];
extern int32_t karteFehlerStatus;

enum { BEUTE_MAX = 512, BEUTE_MELDUNG_GROESSE = 64 };

struct BeutePlatz {
    int32_t art;  // 0 Fisch, 1 Krabbe, 2 Schildkröte
    float x;
    float y;
};

// Beute-Ebene: 0 aus, 1 nur Fische, 2 alle Arten.
extern std::atomic<int32_t> beuteEbene;
extern BeutePlatz beute[BEUTE_MAX];
extern int32_t beuteAnzahl;
// Warum die Anzeige aus ist; höchstens 63 Bytes, nie CR oder LF.
extern char beuteMeldung[BEUTE_MELDUNG_GROESSE];

// Übernimmt die erste Zeile von text, höchstens 63 Bytes, als Beute-Meldung.
void beute_meldung(const char* text);
