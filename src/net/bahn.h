// Bahnen: Fäden neben dem Arbeiter, auf denen jede Anfrage an den Spielserver
// läuft, damit keine die Tasten, die Fenster oder einen Zeitgeber aufhält.
//
// Eine Bahn nimmt einen Auftrag (eine oder zwei Textanfragen nacheinander oder
// einen Dateiabruf), holt ihn in seinen Grenzen und meldet ihn fertig. Was die
// Antwort bewirkt, wendet ihr Eigner an, auf dem Arbeiter: bahnen_uebernehmen
// ruft die Fertig-Funktion, die der Eigner dem Auftrag mitgab. So hat jeder
// Zustand weiter nur einen Schreiber, und kein Faden außer dem Arbeiter ruft den
// Client. Die Bahn kennt keinen Teil: sie holt, was man ihr gibt.
//
// Jeder Teil hält seine Bahnen selbst (eine je Anfrageart, die nicht hinter
// einer anderen warten darf); die erste Übergabe meldet eine Bahn hier an.
#pragma once

#include <atomic>
#include <stdint.h>

#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"

enum {
    BAHN_ANFRAGEN_MAX = 2,
    // Höchstens so viele Bahnen gibt es im ganzen Plugin.
    BAHNEN_MAX = 8,
    // So lange wartet das Ende des Arbeiters auf alle Bahnen zusammen;
    // abgebrochen endet jede Anfrage binnen etwa 50 ms.
    BAHN_ENDE_MS = 1000,
    BAHN_PFAD_GROESSE = 272,
};

// Was ein fertiger Auftrag ergab; die Antworten stehen in den Puffern, die der
// Eigner mitgab.
struct BahnErgebnis {
    int32_t anzahl;                       // Anfragen des Auftrags
    int32_t ergebnis[BAHN_ANFRAGEN_MAX];  // wie http_holen; beim Dateiabruf 1 oder 0
    int32_t status[BAHN_ANFRAGEN_MAX];    // HTTP-Status einer Antwort
    uint32_t nummer;                      // fortlaufend je Bahn, ab 1
};

// Auf dem Arbeiter, nachdem die Bahn schon wieder frei ist: der Eigner darf aus
// ihr heraus gleich den nächsten Auftrag geben.
typedef void (*BahnFertig)(const BahnErgebnis& e);

struct BahnAnfrage {
    char url[URL_GROESSE_UMGEBUNG];
    char* antwort;  // Puffer des Eigners; bis zur Übernahme schreibt nur der Faden
    int32_t kapazitaet;
    const char* const* woerter;  // Statuswörter des Endpunkts (http_holen), leben immer
};

// Was der Faden holt: eine Abschrift, die er allein liest.
struct BahnAuftrag {
    const NetzGrenzen* grenzen;  // feste Grenzen einer Anfrageart, leben immer
    int32_t anzahl;
    BahnAnfrage anfragen[BAHN_ANFRAGEN_MAX];
    int32_t datei;                 // 1: ein Dateiabruf statt Textanfragen
    char pfad[BAHN_PFAD_GROESSE];  // Ziel des Dateiabrufs
    int64_t hoechstens;
};

// Der Block des Fadens einer Bahn (bahn.cpp).
struct BahnFaden;

// Eine Bahn. Alles hier fasst nur der Arbeiter an; der Faden arbeitet auf
// seinem eigenen Block, so dass einer, der den Stopp überdauert, nichts mehr
// berührt, was ein neuer Lauf benutzt.
struct Bahn {
    int32_t stand;  // BAHN_FREI, BAHN_AUFTRAG, BAHN_FERTIG
    BahnFertig fertig;
    BahnAuftrag auftrag;
    BahnErgebnis ergebnis;
    uint32_t ohneFadenMs;  // ohne eigenen Faden höchstens so lange; 0: die Grenzen
    uint32_t nummer;
    BahnFaden* faden;
    // Der Faden eines früheren Laufs, der den Stopp überdauerte: solange er lebt,
    // nimmt die Bahn keinen Auftrag (nie zwei Fäden an einer Bahn, nie zwei
    // Abrufe auf eine Datei).
    BahnFaden* verwaist;
    int32_t angemeldet;
};

enum {
    BAHN_FREI = 0,
    BAHN_AUFTRAG = 1,
    BAHN_FERTIG = 2,
};

// Beginnt einen Auftrag mit der Fertig-Funktion des Eigners und den Grenzen
// seiner Art. Nur, wenn die Bahn frei ist.
void bahn_vorbereiten(Bahn& b, BahnFertig fertig, const NetzGrenzen& grenzen);
// Hängt eine Textanfrage an (url wird kopiert; antwort gehört dem Eigner;
// woerter wie bei http_holen).
void bahn_anfrage(Bahn& b, const char* url, char* antwort, int32_t kapazitaet, const char* const* woerter = nullptr);
// Macht den Auftrag zu einem Dateiabruf von url nach pfad, höchstens hoechstens
// Bytes (wie herunterladen). Ein Abruf, dessen Eigner fort ist, entfernt seine
// Datei selbst.
void bahn_datei(Bahn& b, const char* url, const char* pfad, int64_t hoechstens);
// Ohne eigenen Faden holt der Arbeiter den Auftrag höchstens ms lang, statt so
// lange, wie seine Grenzen erlauben: für Abrufe, die ihn sonst zu lange aufhielten.
inline void bahn_ohne_faden_hoechstens(Bahn& b, uint32_t ms) { b.ohneFadenMs = ms; }
// Übergibt den Auftrag dem Faden der Bahn (legt ihn beim ersten Mal an). Lässt
// sich kein Faden anlegen, holt der Arbeiter selbst, in den Grenzen des
// Auftrags: besser eine Anfrage, die ihn aufhält, als eine, die nie kommt. Gibt
// die Nummer des Auftrags zurück.
uint32_t bahn_senden(Bahn& b);

// 1, wenn die Bahn einen Auftrag nimmt.
int bahn_frei(Bahn& b);

// Auf dem Arbeiter: ruft für jede fertige Bahn die Fertig-Funktion ihres
// Auftrags (die Bahn ist dann schon frei). Ohne fertige Bahn kostet es einen
// atomaren Blick je Bahn.
void bahnen_uebernehmen();

// Der Wecker, den jede Bahn stellt, wenn sie einen Auftrag fertig hat (der
// Arbeiter schläft darauf); null: keiner.
void bahnen_wecker(WeckerGriff w);

// Am Ende des Arbeiters (das Netz ist schon abgebrochen): beendet alle Fäden,
// wartet zusammen höchstens BAHN_ENDE_MS und verwirft, was sie noch holten.
// Ein Faden, der länger hängt, läuft allein zu Ende und fasst danach nichts
// mehr an als seinen eigenen Block (eine Datei seines Abrufs entfernt er).
void bahnen_beenden();

// Für Tests, die Takte selbst treiben: wartet höchstens ms (echte Zeit), bis
// keine Bahn mehr holt. 1, wenn keine mehr holt.
int bahnen_abwarten(uint32_t ms);
