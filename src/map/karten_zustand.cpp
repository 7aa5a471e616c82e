// Kartenposition und Beute-Zustand.
#include "map/karten_zustand.h"

#include <string.h>

float kartenX = 0.0f;
float kartenY = 0.0f;
int32_t hatKartenPosition = 0;
int32_t karteLage = 0;
char karteGrund[KARTE_GRUND_GROESSE] = "";
int32_t karteFehlerStatus = 0;

std::atomic<int32_t> beuteEbene{0};
BeutePlatz beute[BEUTE_MAX];
int32_t beuteAnzahl = 0;
char beuteMeldung[BEUTE_MELDUNG_GROESSE] = "";

void beute_meldung(const char* text) {
    if (!text) text = "";
    strncpy(beuteMeldung, text, BEUTE_MELDUNG_GROESSE - 1);
    beuteMeldung[BEUTE_MELDUNG_GROESSE - 1] = 0;
    beuteMeldung[strcspn(beuteMeldung, "\r\n")] = 0;
}
