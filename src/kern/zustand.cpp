// Lauf-Merker, Tafel der Sprachweiten und Statuszeile mit ihrer Sperre.
#include "kern/zustand.h"

#include <string.h>

#include "kern/text.h"
#include "plattform/plattform.h"

std::atomic<int32_t> laeuft{0};

static char letzteMeldung[MELDUNG_GROESSE] = "noch nicht verbunden";

static const Sprachweite SPRACHWEITEN_TAFEL[SPRACHWEITEN] = {
    {"fluestern", "Fl\xC3\xBCstern (5 m)", 5},
    {"normal", "Normal (15 m)", 15},
    {"rufen", "Rufen (100 m)", 100},
};

int32_t sprachmodus_platz(int32_t modus) { return (modus == 0 || modus == 2) ? modus : SPRACHMODUS_START; }

const Sprachweite* sprachweite(int32_t modus) { return &SPRACHWEITEN_TAFEL[sprachmodus_platz(modus)]; }

const char* sprachweite_text(int32_t modus) { return sprachweite(modus)->name; }

void meldung_setzen(const char* text) {
    // Die Statuszeile ist UTF-8 für das Infofeld des Clients: Gründe des Servers
    // kommen ohne Steuerzeichen und ungültige Folgen hinein.
    char sauber[MELDUNG_GROESSE];
    text_saeubern(text, sauber, sizeof sauber);
    plattform_schloss_nehmen();
    strncpy(letzteMeldung, sauber, MELDUNG_GROESSE - 1);  // füllt den Rest mit 0
    letzteMeldung[MELDUNG_GROESSE - 1] = 0;
    plattform_schloss_freigeben();
}

void meldung_kopieren(char* ziel, size_t groesse) {
    if (groesse == 0) return;
    plattform_schloss_nehmen();
    strncpy(ziel, letzteMeldung, groesse - 1);
    plattform_schloss_freigeben();
    ziel[groesse - 1] = 0;
}

void kern_zuruecksetzen() {
    strncpy(letzteMeldung, "noch nicht verbunden", MELDUNG_GROESSE - 1);
    letzteMeldung[MELDUNG_GROESSE - 1] = 0;
}
