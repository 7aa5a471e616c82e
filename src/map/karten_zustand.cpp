// Der Satz der Karte und der Beute.
#include "map/karten_zustand.h"

#include <string.h>

KartenZustand karte;

void beute_meldung(const char* text) {
    if (!text) text = "";
    strncpy(karte.beuteMeldung, text, BEUTE_MELDUNG_GROESSE - 1);
    karte.beuteMeldung[BEUTE_MELDUNG_GROESSE - 1] = 0;
    karte.beuteMeldung[strcspn(karte.beuteMeldung, "\r\n")] = 0;
}
