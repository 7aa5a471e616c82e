// Arbeiterfaden: Start, Takt, Ende.
//
// Jede Frist wird von `jetzt` aus neu gesetzt, nicht von der alten Frist: Zeit,
// die eine langsame Anfrage kostet, schiebt die folgenden Läufe nach hinten und
// wird nicht nachgeholt. Kein Zeitgeber läuft zweimal in einem Takt.
#include "worker/arbeiter.h"

#include "plattform/plattform.h"
#include "plugin/zustand.h"
#include "voice/runde.h"

static uint32_t rundeFrist = 0;

void arbeiter_beginnen(uint32_t start) {
    rundeFrist = start;
}

int arbeiter_takt(uint32_t jetzt) {
    int lief = 0;
    if (frist_faellig(jetzt, rundeFrist)) {
        runde();
        rundeFrist = jetzt + RUNDE_ABSTAND_MS;
        lief |= TAKT_LIEF_RUNDE;
    }
    plattform_nachrichten_pumpen();
    return lief;
}

uint32_t arbeiter() {
    arbeiter_beginnen(plattform_ticks());
    if (laeuft.load() != 0) {
        do {
            arbeiter_takt(plattform_ticks());
            plattform_schlafen(TAKT_PAUSE_MS);
        } while (laeuft.load() != 0);
    }
    return 0;
}
