// Die Beuteplätze: Laden über "/ts/beute", die Beute-Ebene und die
// Wassertier-Regel. Alles auf dem Arbeiterfaden.
#pragma once

#include "map/karten_zustand.h"

// Holt die Plätze vom Spielserver nach `beute` (blockiert für die Anfrage).
// 1: mindestens ein Platz steht da und `beuteMeldung` ist leer. 0: kein Platz
// (`beuteAnzahl` 0), und `beuteMeldung` nennt den Grund oder ist leer, wenn die
// Liste keinen gültigen Platz hatte.
int beute_laden();

// F3: Beute-Ebene weiter (aus → Fische → alles → aus). Von 0 aus wird geladen;
// scheitert das, bleibt die Ebene 0 mit der Meldung des Ladens. Danach ist die
// Karte immer gezeigt, auch beim Schritt zurück auf 0.
void beute_ebene_wechseln();

// Der Server verbietet die Beuteanzeige (kein Wassertier): ist sie an, geht sie
// aus, mit der Meldung "nur für Wassertiere".
void beute_verbieten();

// Ebene, Plätze und Meldung wie beim Laden.
void beute_zuruecksetzen();
