// Die Beuteplätze: Laden über "/ts/beute", die Beute-Ebene und die
// Wassertier-Regel. Alles auf dem Arbeiterfaden.
#pragma once

#include <stdint.h>

#include "map/karten_zustand.h"

// Was die Karte sagt, solange das Laden unterwegs ist.
#define BEUTE_LAEDT_TEXT "wird geladen \xE2\x80\xA6"

// Beginnt das Laden der Plätze vom Spielserver auf der Beutebahn:
// `karte.beuteAnzahl` wird 0, `karte.beuteMeldung` BEUTE_LAEDT_TEXT. Die Antwort
// (bahnen_uebernehmen) schreibt die Plätze mit beute_antwort_anwenden und
// schaltet die Ebene auf 1, wenn ein Platz da ist. 0 ohne Code: nichts gesendet,
// `karte.beuteMeldung` ist "kein Zugangscode". Sonst 1.
int beute_laden();
// 1, solange ein Laden unterwegs ist, dessen Antwort die Ebene einschaltet.
int beute_laedt();

// Schreibt das Ergebnis einer Anfrage (wie http_holen, die Antwort im Puffer
// der Beutebahn) nach `karte.beute`. 1: mindestens ein Platz steht da und
// `karte.beuteMeldung` ist leer. 0: kein Platz (`karte.beuteAnzahl` 0), und
// `karte.beuteMeldung` nennt den Grund oder ist leer, wenn die Liste keinen
// gültigen Platz hatte.
int beute_antwort_anwenden(int32_t n, int32_t status);

// F3: Beute-Ebene weiter (aus → Fische → alles → aus). Von 0 aus wird geladen,
// und erst die Antwort schaltet auf 1; scheitert es, bleibt die Ebene 0 mit der
// Meldung des Ladens. F3 während des Ladens bricht es ab (die Ebene bleibt 0).
// Danach ist die Karte immer gezeigt, auch beim Schritt zurück auf 0.
void beute_ebene_wechseln();

// Der Server verbietet die Beuteanzeige (kein Wassertier): ist sie an, geht sie
// aus, mit der Meldung "nur für Wassertiere".
void beute_verbieten();
