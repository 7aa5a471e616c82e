// Beuteplätze: Laden über "/ts/beute", die Beute-Ebene (F3) und die
// Wassertier-Regel der Umgebungsrunde.
#include "map/beute.h"

#include "map/beute_lesen.h"
#include "map/karte.h"
#include "map/karten_zustand.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"

// Fills the shared list of loot places from the server and steps the map layer that shows them
// through its three levels. Loading happens only on the step up from level 0; the step from 1 to 2
// reuses the list. A refusal by the server resets level and list together.
int beute_laden() {
    beuteAnzahl = 0;
    char url[URL_GROESSE];
    if (!anfrage_url(url, sizeof url, PFAD_BEUTE, nullptr)) {
        beute_meldung("kein Zugangscode");
        return 0;
    }
    // Static, so the large buffer stays off the stack; each load overwrites it.
    static char antwort[KAPAZITAET_BEUTE];
    int32_t status = 0;
    int32_t n = http_holen(url, antwort, sizeof antwort, GRENZEN_POSITION, &status);
    if (n == HOLEN_FEHLERSTATUS) {
        // Eine Fehlerseite (etwa eines Proxys) ist keine Antwort des Spiels.
        char meldung[BEUTE_MELDUNG_GROESSE];
        http_fehlerstatus_text(meldung, sizeof meldung, status);
        beute_meldung(meldung);
        return 0;
    }
    if (n < 0) {
        beute_meldung("Server nicht erreichbar");
        return 0;
    }
    const char* meldung = "";
    int32_t anzahl = 0;
    int ergebnis = beute_lesen(antwort, beute, BEUTE_MAX, &anzahl, &meldung);
    beuteAnzahl = anzahl;
    beute_meldung(meldung);
    return ergebnis;
}

void beute_ebene_wechseln() {
    int32_t ebene = beuteEbene.load();
    int32_t neu = (ebene + 1) % 3;
    if (ebene == 0) {
        if (!beute_laden()) neu = 0;  // die Meldung des Ladens bleibt für die Karte
    } else if (neu == 0) {
        // With an empty message the map's hint line reads "aus" at level 0.
        beute_meldung("");
    }
    beuteEbene.exchange(neu);
    if (karteSichtbar) {
        if (kartenFenster) plattform_fenster_ungueltig(kartenFenster, 0);
    } else {
        // This call toggles, so it may run only while the map is hidden.
        karte_umschalten();
    }
}

void beute_verbieten() {
    // Leaving early keeps the message of a failed load.
    if (beuteEbene.load() == 0) return;
    beuteEbene.exchange(0);
    beuteAnzahl = 0;
    beute_meldung("nur f\xC3\xBCr Wassertiere");
    karte_neu_malen();
}

void beute_zuruecksetzen() {
    beuteEbene.store(0);
    beuteAnzahl = 0;
    beute_meldung("");
}
