// Die Bahnen des Dino-Lagers: Fäden neben dem Arbeiter, auf denen die Anfragen
// des Lagers laufen, damit keine den Abstandston, die Tasten oder ein Ausblenden
// aufhält. Eine Bahn holt nur; was die Antwort bewirkt (Chat, Log, Streifen,
// Menüdaten, `stallModus`), wendet der Arbeiter in seinem Takt an, sobald die
// Bahn fertig ist. So hat jeder Zustand weiter nur einen Schreiber, und kein
// Faden außer dem Arbeiter ruft den Client.
//
// Zwei Bahnen: die Abfragen (Ereignisse, Menüdaten, Punkte) und die Aktionen
// (Einlagern, Rausholen, Löschen, die Bitte ans Team), damit eine Aktion nie
// hinter einer langsamen Abfrage wartet.
#pragma once

#include <atomic>
#include <stdint.h>

#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"

enum {
    BAHN_FREI = 0,     // der Arbeiter darf einen Auftrag schreiben
    BAHN_AUFTRAG = 1,  // geschrieben; der Faden holt (nur er fasst den Auftrag an)
    BAHN_FERTIG = 2,   // geholt; der Arbeiter übernimmt und gibt frei
    BAHN_ANFRAGEN_MAX = 2,
    // So lange wartet das Ende des Arbeiters auf eine Bahn; abgebrochen endet
    // jede Anfrage binnen etwa 50 ms.
    BAHN_ENDE_MS = 1000,
};

struct BahnAnfrage {
    char url[URL_GROESSE];
    char* antwort;       // Puffer des Auftraggebers; bis BAHN_FERTIG schreibt nur der Faden
    int32_t kapazitaet;
    int32_t ergebnis;    // wie http_holen
    int32_t status;      // HTTP-Status einer Antwort
};

struct LagerBahn {
    std::atomic<int32_t> stand;
    std::atomic<int32_t> ende;
    int32_t zweck;       // wofür der Auftrag ist; nur der Arbeiter liest es
    int32_t anzahl;      // Anfragen des Auftrags, nacheinander geholt
    const NetzGrenzen* grenzen;
    BahnAnfrage anfragen[BAHN_ANFRAGEN_MAX];
    PlattformFadenGriff faden;
    WeckerGriff wecker;
};

extern LagerBahn lagerAbfrageBahn;
extern LagerBahn lagerAktionsBahn;

// Bereitet einen Auftrag vor: zweck, Grenzen, keine Anfragen. Nur wenn die Bahn frei ist.
void bahn_vorbereiten(LagerBahn& b, int32_t zweck, const NetzGrenzen& grenzen);
// Hängt eine Anfrage an den vorbereiteten Auftrag (url wird kopiert).
void bahn_anfrage(LagerBahn& b, const char* url, char* antwort, int32_t kapazitaet);
// Übergibt den Auftrag dem Faden (legt ihn beim ersten Mal an). Lässt sich kein
// Faden anlegen, holt der Arbeiter selbst, und der Auftrag ist gleich fertig.
void bahn_senden(LagerBahn& b);

inline int bahn_frei(const LagerBahn& b) { return b.stand.load() == BAHN_FREI; }
inline int bahn_fertig(const LagerBahn& b) { return b.stand.load() == BAHN_FERTIG; }
// Nach der Übernahme: die Bahn nimmt den nächsten Auftrag.
inline void bahn_freigeben(LagerBahn& b) { b.stand.store(BAHN_FREI); }

// Am Ende des Arbeiters (das Netz ist schon abgebrochen): beendet beide Fäden,
// wartet höchstens BAHN_ENDE_MS auf jeden und verwirft, was sie noch holten.
void lager_bahnen_beenden();

// Wofür ein Auftrag ist.
enum {
    ZWECK_AKTION = 1,      // Aktionsbahn: Einlagern, Rausholen oder Löschen
    ZWECK_HILFE = 2,       // Aktionsbahn: die Bitte ans Team
    ZWECK_EREIGNISSE = 3,  // Abfragebahn
    ZWECK_MENU = 4,        // Abfragebahn: Punkte (wenn fällig) und Lager
};

// Für Tests, die Takte selbst treiben: wartet höchstens ms (echte Zeit), bis
// keine Bahn mehr holt. 1, wenn keine mehr holt.
int lager_bahnen_abwarten(uint32_t ms);
