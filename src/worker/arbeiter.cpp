// Arbeiterfaden: Start, Takt, Ende.
//
// Der Arbeiter wartet nie auf das Netz: jede Anfrage läuft auf einer Bahn
// (net/bahn.h), der Takt tastet nur ab, lässt die Zeitgeber laufen, wendet an,
// was die Bahnen fertig haben, und pumpt die Fenster. Seine Pause endet früher,
// wenn eine Bahn fertig wird: dann wendet er ihr Ergebnis sofort an (eine Antwort
// erreicht den 3D-Klang so ohne bis zu 25 ms Warten) und schläft den Rest.
//
// Jede Frist wird von `jetzt` aus neu gesetzt, nicht von der alten Frist. Die
// Runde beginnt erst, wenn ihre vorige Anfrage fertig ist: höchstens eine ist
// unterwegs, und nach einer verspäteten beginnt die nächste im nächsten Takt.
// Kein Zeitgeber läuft zweimal in einem Takt.
#include "worker/arbeiter.h"

#include <atomic>

#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "net/bahn.h"
#include "plattform/plattform.h"
#include "storage/lager.h"
#include "voice/reichweite_anzeige.h"
#include "voice/runde.h"
#include "worker/overlay_start.h"
#include "worker/tasten.h"

static uint32_t rundeFrist = 0;
static uint32_t ereignisFrist = EREIGNIS_ERSTE_MS;
static uint32_t menuFrist = 0;
// Die erste Auffrischung des offenen Menüs ist sofort fällig, wie spät es auch ist.
static int32_t menuFristGesetzt = 0;
static std::atomic<int32_t> arbeiterLebt{0};
// Worauf der Arbeiter zwischen zwei Takten schläft; die Bahnen und der Stopp
// stellen ihn. Einmal angelegt lebt er so lange wie der Prozess: so stellt auch
// ein Faden, der einen Stopp überdauert, nie einen gelöschten.
static std::atomic<WeckerGriff> arbeiterWecker{nullptr};

int arbeiter_lebt() { return arbeiterLebt.load() != 0; }

PlattformFadenGriff arbeiter_starten() {
    arbeiterLebt.store(1);
    PlattformFadenGriff f = plattform_faden_starten(arbeiter_faden, nullptr);
    if (!f) arbeiterLebt.store(0);
    return f;
}

void arbeiter_beginnen(uint32_t start) {
    rundeFrist = start;
    ereignisFrist = start + EREIGNIS_ERSTE_MS;
    menuFrist = start;
    menuFristGesetzt = 0;
    tasten_zuruecksetzen();
    lager_beginnen(start);
}

void arbeiter_zuruecksetzen() { arbeiter_beginnen(0); }

// Der Takt nach dem Abtasten der Tasten, in seiner festen Reihenfolge. Jede
// Frist wird von jetzt aus neu gesetzt.
static int takt_nach_abtasten(uint32_t jetzt) {
    int lief = 0;
    tasten_behandeln(lager_modus());
    bahnen_uebernehmen();
    lager_takt(jetzt);
    // Ohne Code bleibt die Frist stehen: die erste Abfrage kommt im ersten Takt,
    // nachdem ein Code gesetzt wurde.
    if (frist_faellig(jetzt, ereignisFrist) && code_vorhanden()) {
        if (lager_ereignisse_abfragen()) lief |= TAKT_LIEF_EREIGNISSE;
        ereignisFrist = jetzt + EREIGNIS_ABSTAND_MS;
    }
    if (lager_menu_offen() && (!menuFristGesetzt || frist_faellig(jetzt, menuFrist))) {
        lager_menu_auffrischen();
        menuFrist = jetzt + MENU_ABSTAND_MS;
        menuFristGesetzt = 1;
        lief |= TAKT_LIEF_MENU;
    }
    lager_bahnen_takt();
    // Ist die vorige Anfrage noch unterwegs, bleibt die Runde fällig.
    if (frist_faellig(jetzt, rundeFrist) && runde_bereit()) {
        runde_beginnen();
        rundeFrist = jetzt + RUNDE_ABSTAND_MS;
        lief |= TAKT_LIEF_RUNDE;
    }
    reichweite_verbergen_wenn_faellig(jetzt);
    // Nur wenn eine Bahn ohne eigenen Faden auf dem Arbeiter holte, hält er eine Verbindung.
    plattform_netz_aufraeumen();
    plattform_nachrichten_pumpen();
    return lief;
}

int arbeiter_takt(uint32_t jetzt) {
    tasten_abtasten();
    return takt_nach_abtasten(jetzt);
}

// Die Pause nach einem Takt: TAKT_PAUSE_MS, in denen der Arbeiter anwendet, was
// eine Bahn fertig meldet, sobald sie es meldet.
static void pause_mit_ergebnissen(WeckerGriff wecker) {
    if (!wecker) {
        plattform_schlafen(TAKT_PAUSE_MS);
        return;
    }
    uint32_t beginn = plattform_ticks();
    uint32_t rest = TAKT_PAUSE_MS;
    while (plattform_wecker_schlafen(wecker, rest)) {
        if (laeuft.load() == 0) return;
        bahnen_uebernehmen();
        uint32_t vergangen = plattform_ticks() - beginn;
        if (vergangen >= TAKT_PAUSE_MS) return;
        rest = TAKT_PAUSE_MS - vergangen;
    }
}

void arbeiter_wecken() {
    WeckerGriff w = arbeiterWecker.load();
    if (w) plattform_wecker_stellen(w);
}

uint32_t arbeiter_faden(void*) { return arbeiter(); }

uint32_t arbeiter() {
    if (!arbeiterWecker.load()) arbeiterWecker.store(plattform_wecker_anlegen());
    WeckerGriff wecker = arbeiterWecker.load();
    bahnen_wecker(wecker);
    arbeiter_beginnen(plattform_ticks());
    // Die Uhr ein zweites Mal gelesen: die erste Ereignisabfrage zählt ab jetzt.
    ereignisFrist = plattform_ticks() + EREIGNIS_ERSTE_MS;
    // Ohne Fenster laufen Abstandston, Tasten und Lager trotzdem weiter; jeder
    // Nutzer eines Fensters prüft seinen Griff.
    if (!overlay_starten()) ts3_log("Farnek-Voice: Overlay konnte nicht gestartet werden", LogLevel_WARNING);
    if (laeuft.load() != 0) {
        do {
            // Erst die Tasten, dann die Uhr: so verlangt es die Reihenfolge des Takts.
            tasten_abtasten();
            takt_nach_abtasten(plattform_ticks());
            pause_mit_ergebnissen(wecker);
        } while (laeuft.load() != 0);
    }
    // Die Bahnen zuerst: ihr Netz ist schon abgebrochen, sie enden gleich, und
    // was sie noch holten, wendet niemand mehr an.
    bahnen_beenden();
    plattform_netz_aufraeumen();
    // Die Fenster baut der Faden ab, der sie angelegt hat.
    overlay_beenden();
    arbeiterLebt.store(0);
    return 0;
}
