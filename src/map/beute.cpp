// Beuteplätze: Laden über "/ts/beute", die Beute-Ebene (F3) und die
// Wassertier-Regel der Umgebungsrunde.
//
// Das Laden läuft auf der Beutebahn: F3 zeigt die Karte sofort mit "wird
// geladen …", und erst die Antwort schaltet die Ebene ein. So ist, was die
// Karte zeigt, auch, was das nächste F3 tut: während des Ladens bricht es ab.
#include "map/beute.h"

#include "map/beute_lesen.h"
#include "map/karte.h"
#include "map/karten_zustand.h"
#include "net/bahn.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"

namespace {

// Die Beutebahn. Nur der Arbeiter.
Bahn beuteBahn;
char antwort[KAPAZITAET_BEUTE];

void beute_fertig(const BahnErgebnis& e) {
    // F3 hat das Laden abgebrochen: die Antwort gilt nichts mehr.
    if (!karte.beuteLaedt) return;
    karte.beuteLaedt = 0;
    int gut = beute_antwort_anwenden(e.ergebnis[0], e.status[0]);
    // Scheitert es, bleibt die Ebene 0 mit der Meldung des Ladens für die Karte.
    if (gut) karte.beuteEbene.exchange(1);
    karte_neu_malen();
}

}  // namespace

int beute_laden() {
    karte.beuteAnzahl = 0;
    char url[URL_GROESSE];
    if (!anfrage_url(url, sizeof url, PFAD_BEUTE, nullptr)) {
        beute_meldung("kein Zugangscode");
        return 0;
    }
    karte.beuteLaedt = 1;
    beute_meldung(BEUTE_LAEDT_TEXT);
    // Ist eine abgebrochene Anfrage noch unterwegs, gilt ihre Antwort: sie ist
    // eben erst gestellt.
    if (bahn_frei(beuteBahn)) {
        bahn_vorbereiten(beuteBahn, beute_fertig, GRENZEN_ABFRAGE);
        bahn_anfrage(beuteBahn, url, antwort, sizeof antwort, WOERTER_OK_AUS);
        bahn_senden(beuteBahn);
    }
    return 1;
}

int beute_antwort_anwenden(int32_t n, int32_t status) {
    karte.beuteAnzahl = 0;
    if (n == HOLEN_FEHLERSTATUS) {
        // Eine Fehlerseite (etwa eines Proxys) ist keine Antwort des Spiels.
        char meldung[BEUTE_MELDUNG_GROESSE];
        http_fehlerstatus_text(meldung, sizeof meldung, status);
        beute_meldung(meldung);
        return 0;
    }
    if (n < 0) {
        // Wie die Statuszeile: nie erreicht, oder erreicht ohne ganze Antwort.
        beute_meldung(n == HOLEN_OHNE_ANTWORT ? "Server antwortet nicht" : holen_nicht_gesendet_text(n));
        return 0;
    }
    const char* meldung = "";
    int32_t anzahl = 0;
    int ergebnis = beute_lesen(antwort, karte.beute, BEUTE_MAX, &anzahl, &meldung);
    karte.beuteAnzahl = anzahl;
    beute_meldung(meldung);
    return ergebnis;
}

int beute_laedt() { return karte.beuteLaedt; }

void beute_ebene_wechseln() {
    int32_t ebene = karte.beuteEbene.load();
    if (karte.beuteLaedt) {
        // F3 während des Ladens bricht es ab: die Beute bleibt aus.
        karte.beuteLaedt = 0;
        beute_meldung("");
    } else if (ebene == 0) {
        beute_laden();  // die Ebene schaltet erst die Antwort ein
    } else {
        int32_t neu = (ebene + 1) % 3;
        if (neu == 0) beute_meldung("");
        karte.beuteEbene.exchange(neu);
    }
    if (karte.karteSichtbar) {
        if (kartenFenster) plattform_fenster_ungueltig(kartenFenster, 0);
    } else {
        karte_umschalten();
    }
}

void beute_verbieten() {
    if (karte.beuteEbene.load() == 0) return;
    karte.beuteEbene.exchange(0);
    karte.beuteAnzahl = 0;
    beute_meldung("nur f\xC3\xBCr Wassertiere");
    karte_neu_malen();
}
