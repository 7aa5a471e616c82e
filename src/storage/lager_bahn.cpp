// Die Bahnen des Dino-Lagers.
//
// Übergabe über den atomaren Stand und einen Wecker: der Arbeiter schreibt den
// Auftrag, setzt BAHN_AUFTRAG und stellt den Wecker; der Faden holt, setzt
// BAHN_FERTIG und schläft wieder. Der Arbeiter sieht in jedem Takt mit einem
// atomaren Blick nach, ob etwas fertig ist; geweckt wird er nie. Der Faden hält
// das Modul fest (plattform_faden_starten) und ruft den Client nie.
#include "storage/lager_bahn.h"

#include "kern/text.h"

LagerBahn lagerAbfrageBahn;
LagerBahn lagerAktionsBahn;

namespace {

// Wie lange ein untätiger Faden schläft, bevor er wieder nach dem Ende sieht;
// gewöhnlich weckt ihn der Wecker vorher.
const uint32_t SCHLAF_MS = 60000;

// Holt jede Anfrage des Auftrags, nacheinander, und meldet ihn fertig.
void auftrag_holen(LagerBahn& b) {
    for (int32_t i = 0; i < b.anzahl; ++i) {
        BahnAnfrage& a = b.anfragen[i];
        a.status = 0;
        a.ergebnis = http_holen(a.url, a.antwort, a.kapazitaet, *b.grenzen, &a.status);
    }
    b.stand.store(BAHN_FERTIG);
}

uint32_t bahn_laufen(LagerBahn& b) {
    while (!b.ende.load()) {
        if (b.stand.load() == BAHN_AUFTRAG) {
            auftrag_holen(b);
            plattform_netz_aufraeumen();
            continue;
        }
        plattform_wecker_warten(b.wecker, SCHLAF_MS);
    }
    return 0;
}

uint32_t abfrage_faden() { return bahn_laufen(lagerAbfrageBahn); }
uint32_t aktions_faden() { return bahn_laufen(lagerAktionsBahn); }

int faden_bereit(LagerBahn& b) {
    if (b.faden) return 1;
    if (!b.wecker) b.wecker = plattform_wecker_anlegen();
    if (!b.wecker) return 0;
    b.ende.store(0);
    b.faden = plattform_faden_starten(&b == &lagerAbfrageBahn ? abfrage_faden : aktions_faden);
    return b.faden != nullptr;
}

void bahn_beenden(LagerBahn& b) {
    if (b.faden) {
        b.ende.store(1);
        plattform_wecker_stellen(b.wecker);
        // Hängt der Faden länger, läuft er allein zu Ende: er hält das Modul fest,
        // und sein Ergebnis liest niemand mehr.
        int beendet = plattform_faden_warten(b.faden, BAHN_ENDE_MS);
        plattform_faden_schliessen(b.faden);
        b.faden = nullptr;
        if (!beendet) {
            // Der Wecker bleibt dem verwaisten Faden; ein neuer Lauf legt einen neuen an.
            b.wecker = nullptr;
            b.stand.store(BAHN_FREI);
            return;
        }
    }
    if (b.wecker) plattform_wecker_loeschen(b.wecker);
    b.wecker = nullptr;
    b.stand.store(BAHN_FREI);
}

}  // namespace

void bahn_vorbereiten(LagerBahn& b, int32_t zweck, const NetzGrenzen& grenzen) {
    b.zweck = zweck;
    b.grenzen = &grenzen;
    b.anzahl = 0;
}

void bahn_anfrage(LagerBahn& b, const char* url, char* antwort, int32_t kapazitaet) {
    if (b.anzahl >= BAHN_ANFRAGEN_MAX) return;
    BahnAnfrage& a = b.anfragen[b.anzahl++];
    text_kopieren(a.url, sizeof a.url, url);
    a.antwort = antwort;
    a.kapazitaet = kapazitaet;
    a.ergebnis = HOLEN_NICHT_GESENDET;
    a.status = 0;
}

void bahn_senden(LagerBahn& b) {
    if (!faden_bereit(b)) {
        // Ohne eigenen Faden holt der Arbeiter selbst, wie beim Kartenbild: besser
        // eine Anfrage, die ihn aufhält, als ein Lager, das nie antwortet.
        auftrag_holen(b);
        return;
    }
    b.stand.store(BAHN_AUFTRAG);
    plattform_wecker_stellen(b.wecker);
}

void lager_bahnen_beenden() {
    bahn_beenden(lagerAbfrageBahn);
    bahn_beenden(lagerAktionsBahn);
}

int lager_bahnen_abwarten(uint32_t ms) {
    // Ein eigener Wecker, den niemand stellt: sein Warten ist echte Zeit, auch
    // wenn der Test die Uhr und den Schlaf des Plugins stellt.
    WeckerGriff uhr = plattform_wecker_anlegen();
    int fertig = 0;
    for (uint32_t gewartet = 0;; gewartet += 2) {
        fertig = lagerAbfrageBahn.stand.load() != BAHN_AUFTRAG && lagerAktionsBahn.stand.load() != BAHN_AUFTRAG;
        if (fertig || gewartet >= ms || !uhr) break;
        plattform_wecker_warten(uhr, 2);
    }
    plattform_wecker_loeschen(uhr);
    return fertig;
}
