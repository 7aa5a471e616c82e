// Bahnen neben dem Arbeiter.
//
// Übergabe über den Block des Fadens: der Arbeiter schreibt eine Abschrift des
// Auftrags hinein, setzt AUFTRAG und stellt den Wecker des Fadens; der Faden
// holt, schreibt sein Ergebnis in denselben Block, setzt FERTIG, stellt den
// Wecker des Arbeiters und schläft wieder. Den Block halten beide; wer ihn
// zuletzt loslässt, gibt ihn frei. Der Faden hält das Modul fest
// (plattform_faden_starten) und ruft den Client nie.
#include "net/bahn.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "kern/text.h"

struct BahnFaden {
    PlattformFadenGriff griff;
    WeckerGriff wecker;
    std::atomic<int32_t> stand;
    std::atomic<int32_t> ende;
    std::atomic<int32_t> lebt;
    std::atomic<int32_t> halter;
    BahnAuftrag auftrag;
    BahnErgebnis ergebnis;
};

namespace {

// Wie lange ein untätiger Faden schläft, bevor er wieder nach dem Ende sieht;
// gewöhnlich weckt ihn sein Wecker vorher.
const uint32_t SCHLAF_MS = 60000;

// Nur der Arbeiter.
Bahn* bahnen[BAHNEN_MAX];
int32_t bahnenAnzahl = 0;

// Vom Arbeiter gesetzt, von den Fäden gelesen. Der Wecker lebt so lange wie der
// Prozess (bahnen_wecker): auch ein verwaister Faden stellt nie einen gelöschten.
std::atomic<WeckerGriff> arbeiterWecker{nullptr};

void loslassen(BahnFaden* f) {
    if (f->halter.fetch_sub(1) != 1) return;
    plattform_wecker_loeschen(f->wecker);
    delete f;
}

// Holt den Auftrag: die Textanfragen nacheinander, oder den Dateiabruf. ende
// wird vor jeder Anfrage befragt, damit ein verlassener Faden keine neue beginnt.
void auftrag_holen(const BahnAuftrag& a, BahnErgebnis& e, const std::atomic<int32_t>* ende) {
    e.anzahl = a.datei ? 1 : a.anzahl;
    for (int32_t i = 0; i < BAHN_ANFRAGEN_MAX; ++i) {
        e.ergebnis[i] = a.datei ? 0 : HOLEN_NICHT_GESENDET;
        e.status[i] = 0;
    }
    if (a.datei) {
        if (!ende || !ende->load()) e.ergebnis[0] = herunterladen(a.anfragen[0].url, a.pfad, a.hoechstens,
                                                                   a.grenzen->gesamtMs);
        return;
    }
    for (int32_t i = 0; i < a.anzahl; ++i) {
        if (ende && ende->load()) return;
        const BahnAnfrage& q = a.anfragen[i];
        e.ergebnis[i] = http_holen(q.url, q.antwort, q.kapazitaet, *a.grenzen, &e.status[i], q.woerter);
    }
}

uint32_t bahn_laufen(void* arg) {
    BahnFaden* f = static_cast<BahnFaden*>(arg);
    while (!f->ende.load()) {
        if (f->stand.load() == BAHN_AUFTRAG) {
            auftrag_holen(f->auftrag, f->ergebnis, &f->ende);
            // Ein Abruf, den niemand mehr übernimmt, lässt keine Datei liegen.
            if (f->ende.load() && f->auftrag.datei && f->ergebnis.ergebnis[0]) remove(f->auftrag.pfad);
            f->stand.store(BAHN_FERTIG);
            WeckerGriff w = arbeiterWecker.load();
            if (w) plattform_wecker_stellen(w);
            // Erst nach dem Wecken: das Schließen der Verbindung liegt nicht
            // zwischen der Antwort und dem, was der Arbeiter mit ihr tut.
            plattform_netz_aufraeumen();
            continue;
        }
        plattform_wecker_warten(f->wecker, SCHLAF_MS);
    }
    plattform_netz_aufraeumen();
    f->lebt.store(0);
    loslassen(f);
    return 0;
}

void anmelden(Bahn& b) {
    if (b.angemeldet || bahnenAnzahl >= BAHNEN_MAX) return;
    bahnen[bahnenAnzahl++] = &b;
    b.angemeldet = 1;
}

// Gibt den Block eines verwaisten Fadens frei, sobald der Faden fort ist.
void verwaist_pruefen(Bahn& b) {
    if (!b.verwaist || b.verwaist->lebt.load()) return;
    plattform_faden_schliessen(b.verwaist->griff);
    b.verwaist->griff = nullptr;
    loslassen(b.verwaist);
    b.verwaist = nullptr;
}

int faden_bereit(Bahn& b) {
    if (b.faden) return 1;
    BahnFaden* f = new (std::nothrow) BahnFaden;
    if (!f) return 0;
    f->wecker = plattform_wecker_anlegen();
    if (!f->wecker) {
        delete f;
        return 0;
    }
    f->stand.store(BAHN_FREI);
    f->ende.store(0);
    f->lebt.store(1);
    f->halter.store(2);
    f->griff = plattform_faden_starten(bahn_laufen, f);
    if (!f->griff) {
        plattform_wecker_loeschen(f->wecker);
        delete f;
        return 0;
    }
    b.faden = f;
    return 1;
}

// Übernimmt einen fertigen Auftrag: erst frei, dann die Fertig-Funktion.
void uebernehmen(Bahn& b) {
    if (b.stand == BAHN_AUFTRAG && b.faden && b.faden->stand.load() == BAHN_FERTIG) {
        b.ergebnis = b.faden->ergebnis;
        b.faden->stand.store(BAHN_FREI);
        b.stand = BAHN_FERTIG;
    }
    if (b.stand != BAHN_FERTIG) return;
    b.stand = BAHN_FREI;
    BahnErgebnis e = b.ergebnis;
    if (b.fertig) b.fertig(e);
}

}  // namespace

void bahn_vorbereiten(Bahn& b, BahnFertig fertig, const NetzGrenzen& grenzen) {
    b.fertig = fertig;
    b.auftrag.grenzen = &grenzen;
    b.auftrag.anzahl = 0;
    b.auftrag.datei = 0;
    b.auftrag.pfad[0] = 0;
    b.auftrag.hoechstens = 0;
    b.ohneFadenMs = 0;
}

void bahn_anfrage(Bahn& b, const char* url, char* antwort, int32_t kapazitaet, const char* const* woerter) {
    if (b.auftrag.anzahl >= BAHN_ANFRAGEN_MAX) return;
    BahnAnfrage& a = b.auftrag.anfragen[b.auftrag.anzahl++];
    text_kopieren(a.url, sizeof a.url, url);
    a.antwort = antwort;
    a.kapazitaet = kapazitaet;
    a.woerter = woerter;
}

void bahn_datei(Bahn& b, const char* url, const char* pfad, int64_t hoechstens) {
    b.auftrag.anzahl = 0;
    bahn_anfrage(b, url, nullptr, 0);
    b.auftrag.datei = 1;
    text_kopieren(b.auftrag.pfad, sizeof b.auftrag.pfad, pfad);
    b.auftrag.hoechstens = hoechstens;
}

int bahn_frei(Bahn& b) {
    verwaist_pruefen(b);
    return b.stand == BAHN_FREI && !b.verwaist;
}

uint32_t bahn_senden(Bahn& b) {
    anmelden(b);
    b.nummer += 1;
    b.ergebnis.nummer = b.nummer;
    if (!faden_bereit(b)) {
        NetzGrenzen kurz = *b.auftrag.grenzen;
        if (b.ohneFadenMs && b.ohneFadenMs < kurz.gesamtMs) kurz.gesamtMs = b.ohneFadenMs;
        BahnAuftrag hier = b.auftrag;
        hier.grenzen = &kurz;
        auftrag_holen(hier, b.ergebnis, nullptr);
        plattform_netz_aufraeumen();
        b.ergebnis.nummer = b.nummer;
        b.stand = BAHN_FERTIG;
        return b.nummer;
    }
    BahnFaden* f = b.faden;
    f->auftrag = b.auftrag;
    f->ergebnis.nummer = b.nummer;
    b.stand = BAHN_AUFTRAG;
    f->stand.store(BAHN_AUFTRAG);
    plattform_wecker_stellen(f->wecker);
    return b.nummer;
}

void bahnen_uebernehmen() {
    for (int32_t i = 0; i < bahnenAnzahl; ++i) uebernehmen(*bahnen[i]);
}

void bahnen_wecker(WeckerGriff w) { arbeiterWecker.store(w); }

void bahnen_beenden() {
    // Erst allen das Ende sagen, dann gemeinsam warten: so bleibt das Warten
    // bei BAHN_ENDE_MS, wie viele Bahnen es auch gibt.
    for (int32_t i = 0; i < bahnenAnzahl; ++i) {
        BahnFaden* f = bahnen[i]->faden;
        if (!f) continue;
        f->ende.store(1);
        plattform_wecker_stellen(f->wecker);
    }
    uint32_t beginn = plattform_ticks();
    for (int32_t i = 0; i < bahnenAnzahl; ++i) {
        Bahn& b = *bahnen[i];
        BahnFaden* f = b.faden;
        b.faden = nullptr;
        b.stand = BAHN_FREI;
        if (!f) continue;
        uint32_t vergangen = plattform_ticks() - beginn;
        uint32_t rest = vergangen < BAHN_ENDE_MS ? BAHN_ENDE_MS - vergangen : 0;
        if (plattform_faden_warten(f->griff, rest)) {
            // Fertig, aber nicht mehr übernommen: eine geholte Datei geht mit.
            if (f->stand.load() == BAHN_FERTIG && f->auftrag.datei && f->ergebnis.ergebnis[0])
                remove(f->auftrag.pfad);
            plattform_faden_schliessen(f->griff);
            f->griff = nullptr;
            loslassen(f);
        } else {
            // Hängt er länger, läuft er allein zu Ende; bis dahin nimmt die Bahn nichts.
            b.verwaist = f;
        }
    }
}

int bahnen_abwarten(uint32_t ms) {
    // Ein eigener Wecker, den niemand stellt: sein Warten ist echte Zeit, auch
    // wenn der Test die Uhr und den Schlaf des Plugins stellt.
    WeckerGriff uhr = plattform_wecker_anlegen();
    int fertig = 0;
    for (uint32_t gewartet = 0;; gewartet += 2) {
        fertig = 1;
        for (int32_t i = 0; i < bahnenAnzahl; ++i) {
            const Bahn& b = *bahnen[i];
            if (b.stand == BAHN_AUFTRAG && b.faden && b.faden->stand.load() == BAHN_AUFTRAG) fertig = 0;
        }
        if (fertig || gewartet >= ms || !uhr) break;
        plattform_wecker_warten(uhr, 2);
    }
    plattform_wecker_loeschen(uhr);
    return fertig;
}
