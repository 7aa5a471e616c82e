// Einlagern, Rausholen, Löschen und die Bitte ans Team.
//
// Eine Aktion geht nie sofort hinaus: erst läuft ihr Countdown, in dem der
// Spieler stillstehen muss und abbrechen kann; an seinem Ende geht die Anfrage
// auf die Aktionsbahn, der Arbeiter bleibt frei, und der Zustand bleibt
// STALL_ARBEITET, bis er die Antwort übernimmt. Ist der Code während des
// Countdowns geleert worden, zeigt der Streifen "Kein Zugangscode" als
// Fehlschlag, statt für immer "läuft" zu zeigen.
//
// Jede Aktion und jede Bitte endet in genau einem von drei Ausgängen, jeder mit
// seinem eigenen Text: die Antwort des Servers (erledigt oder abgelehnt); nicht
// gesendet (die Anfrage erreichte den Server nicht und erreicht ihn nie:
// nochmal versuchen ist sicher); gesendet ohne vollständige Antwort (ob es
// geschah, weiß nur der Server: darum nie "bitte gleich noch einmal", denn ein
// zweites Einlagern oder Löschen wäre nicht dasselbe).
#include "storage/lager_aktionen.h"

#include <stdio.h>
#include <string.h>

#include "kern/frist.h"
#include "kern/text.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"
#include "storage/lager_lesen.h"
#include "storage/lager_menu.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"

namespace {

// Was die laufende Aktion und die Bitte senden und was zurückkam.
char aktionUrl[URL_GROESSE];
char antwort[KAPAZITAET_AKTION];
char hilfeUrl[URL_GROESSE];
char hilfeAntwort[KAPAZITAET_AKTION];

enum Ausgang {
    AUSGANG_ANTWORT,
    AUSGANG_NICHT_GESENDET,
    AUSGANG_OFFEN,  // gesendet, aber keine Antwort des Spiels
};

void chat_und_log(const char* zeile) {
    ts3_chat(zeile);
    ts3_log(zeile, LogLevel_INFO);
}

// Der gemeinsame Schluss einer Aktion und der Bitte. Ohne Antwort steht der
// Grund in grund, und "[Farnek-Voice] <wort>: <grund>" ist in Chat und Log
// (nicht gesendet ins Log nur mit nichtGesendetLoggen). Auch eine Fehlerseite
// (etwa eines Proxys) sagt nicht, ob der Server die Anfrage ausführte: sie ist
// offen wie eine ausgebliebene Antwort, mit offenSatz dahinter.
Ausgang ausgang_melden(const BahnErgebnis& e, const char* wort, const char* offenSatz, int nichtGesendetLoggen,
                       char* grund, size_t groesse) {
    const int32_t n = e.ergebnis[0];
    Ausgang a = AUSGANG_ANTWORT;
    if (holen_nicht_gesendet(n)) {
        snprintf(grund, groesse, "%s", holen_nicht_gesendet_text(n));
        a = AUSGANG_NICHT_GESENDET;
    } else if (n < 0) {
        char was[64] = "Keine Antwort vom Server";
        if (n == HOLEN_FEHLERSTATUS) http_fehlerstatus_text(was, sizeof was, e.status[0]);
        snprintf(grund, groesse, "%s - %s", was, offenSatz);
        a = AUSGANG_OFFEN;
    } else {
        return a;
    }
    grund[groesse - 1] = 0;
    char zeile[340];
    snprintf(zeile, sizeof zeile, "[Farnek-Voice] %s: %s", wort, grund);
    zeile[sizeof zeile - 1] = 0;
    ts3_chat(zeile);
    if (a == AUSGANG_OFFEN || nichtGesendetLoggen) ts3_log(zeile, LogLevel_INFO);
    return a;
}

// ---------------------------------------------------------------- Aktionen

void ohne_code_zeigen() {
    ts3_chat(KEIN_CODE_TEXT);
    lager_ergebnis_setzen(STALL_FEHLER, 0, nullptr, "Kein Zugangscode", 0);
}

// "[Farnek-Voice] <wort>: " + text, gesäubert: Steuerzeichen werden Leerzeichen,
// ungültiges UTF-8 "?", gekürzt nur vor einem ganzen Zeichen.
void zeile_bauen(char* zeile, size_t groesse, const char* wort, const char* text) {
    int n = snprintf(zeile, groesse, "[Farnek-Voice] %s: ", wort);
    if (n < 0 || (size_t)n >= groesse) {
        zeile[groesse - 1] = 0;
        return;
    }
    text_saeubern(text, zeile + n, groesse - (size_t)n);
}

// Liest eine Antwort (NUL-terminiert) in das gezeigte Ergebnis: bei "ok" der
// Erfolgszustand erfolg, sonst STALL_FEHLER mit dem Grund.
void ergebnis_zeigen(const char* text, int32_t erfolg) {
    static LagerErgebnis e;
    lager_ergebnis_lesen(text, &e);
    const LagerWerte werte = {e.art, e.wachstum, e.platz};
    lager_ergebnis_setzen(e.erfolg ? erfolg : STALL_FEHLER, 0, e.hatWerte ? &werte : nullptr, e.grund, 0);
}

void senden() {
    lager.aktionWartet = 0;
    bahn_vorbereiten(lagerAktionsBahn, lager_aktion_uebernehmen, GRENZEN_AKTION);
    bahn_anfrage(lagerAktionsBahn, aktionUrl, antwort, sizeof antwort, WOERTER_OK_NEIN_AUS);
    bahn_senden(lagerAktionsBahn);
}

void beginnen(const LagerAktion& a, int32_t nr) {
    char zusatz[32] = "";
    if (a.mitNr) {
        snprintf(zusatz, sizeof zusatz, "&nr=%d", (int)nr);
        zusatz[sizeof zusatz - 1] = 0;
    }
    if (!anfrage_url(aktionUrl, sizeof aktionUrl, a.pfad, zusatz)) {
        ohne_code_zeigen();
        return;
    }
    lager.laufend = &a;
    if (bahn_frei(lagerAktionsBahn))
        senden();
    else
        lager.aktionWartet = 1;
}

// ---------------------------------------------------------------- Bitte ans Team

void hilfe_senden() {
    lager.hilfeWartet = 0;
    lager.hilfeUnterwegs = 1;
    bahn_vorbereiten(lagerHilfeBahn, lager_hilfe_uebernehmen, GRENZEN_AKTION);
    bahn_anfrage(lagerHilfeBahn, hilfeUrl, hilfeAntwort, sizeof hilfeAntwort);
    bahn_senden(lagerHilfeBahn);
}

}  // namespace

void lager_countdown_starten(int32_t aktion, int32_t nr, int32_t laengeMs, const char* text) {
    int32_t modus = lager.stallModus.load();
    if (!code_vorhanden()) {
        ts3_chat(KEIN_CODE_TEXT);
        return;
    }
    if (modus == STALL_ARBEITET) return;
    if (modus == STALL_COUNTDOWN) {
        lager_abbrechen();
        return;
    }
    uint32_t jetzt = plattform_ticks();
    lager.stallAktion = aktion;
    lager.stallAktionNr = nr;
    lager.stallPlatz = nr;
    lager.stallZaehlerGesamtMs = laengeMs;
    lager.stallArt[0] = 0;
    lager.stallEigeneAktionBis = jetzt + STALL_EIGENE_AKTION_MS;
    lager.stallEigeneAktionGesetzt = 1;
    lager.stallAblaufTick = jetzt + static_cast<uint32_t>(laengeMs);
    lager.stallModus.exchange(STALL_COUNTDOWN);
    stall_zeigen();
    ts3_chat(text);
}

void lager_abbrechen() {
    lager.stallModus.exchange(STALL_AUS);
    stall_verbergen();
    ts3_chat("[Farnek-Voice] Abgebrochen - es bleibt alles, wie es ist.");
}

void lager_countdown_takt(uint32_t jetzt) {
    if (!frist_faellig(jetzt, lager.stallAblaufTick)) return;
    lager.stallModus.exchange(STALL_ARBEITET);
    if (stallFenster) {
        plattform_fenster_ungueltig(stallFenster, 0);
        plattform_fenster_sofort_malen(stallFenster);
    }
    const int32_t aktion = lager.stallAktion;
    if (aktion != AKTION_EINLAGERN && aktion != AKTION_RAUSHOLEN && aktion != AKTION_LOESCHEN) {
        lager_abbrechen();
        return;
    }
    beginnen(lager_aktion(aktion), lager.stallAktionNr);
}

void lager_aktion_anstossen() {
    if (lager.aktionWartet && bahn_frei(lagerAktionsBahn)) senden();
}

void lager_aktion_uebernehmen(const BahnErgebnis& e) {
    const LagerAktion* a = lager.laufend;
    lager.laufend = nullptr;
    if (!a) return;
    char grund[STALL_GRUND_GROESSE];
    switch (ausgang_melden(e, a->wort, LAGER_OFFEN_AKTION, 1, grund, sizeof grund)) {
    case AUSGANG_NICHT_GESENDET: {
        // Ein Zertifikat, das nicht gilt, wird durch Wiederholen nicht besser.
        const char* text = holen_nicht_gesendet_text(e.ergebnis[0]);
        char streifen[STALL_GRUND_GROESSE];
        if (holen_zertifikat_ungueltig(e.ergebnis[0]))
            snprintf(streifen, sizeof streifen, "%s - nichts gesendet.", text);
        else
            snprintf(streifen, sizeof streifen, "%s - bitte gleich noch einmal.", text);
        streifen[sizeof streifen - 1] = 0;
        lager_ergebnis_setzen(STALL_FEHLER, 0, nullptr, streifen, 0);
        return;
    }
    case AUSGANG_OFFEN:
        lager_ergebnis_setzen(STALL_FEHLER, 0, nullptr, grund, 1);
        break;
    case AUSGANG_ANTWORT: {
        zeilenende_entfernen(antwort);
        char erste[KAPAZITAET_AKTION];
        size_t laenge = strcspn(antwort, "\n");
        memcpy(erste, antwort, laenge);
        erste[laenge] = 0;
        char zeile[340];
        zeile_bauen(zeile, sizeof zeile, a->wort, erste);
        chat_und_log(zeile);
        ergebnis_zeigen(antwort, a->erfolg);
        break;
    }
    }
    if (lager.stallMenuOffen) stall_menu_aktualisieren();
}

void lager_hilfe_bitten() {
    if (!code_vorhanden()) return;
    // Eine Bitte ist schon unterwegs oder vorgemerkt: eine zweite sagte nichts Neues.
    if (lager.hilfeWartet || lager.hilfeUnterwegs) return;
    if (!anfrage_url(hilfeUrl, sizeof hilfeUrl, PFAD_HILFE, "&nr=0")) return;
    lager.hilfeWartet = 1;
    lager_hilfe_anstossen();
}

void lager_hilfe_anstossen() {
    if (lager.hilfeWartet && bahn_frei(lagerHilfeBahn)) hilfe_senden();
}

void lager_hilfe_uebernehmen(const BahnErgebnis& e) {
    lager.hilfeUnterwegs = 0;
    char grund[160];
    if (ausgang_melden(e, "Hilfe", LAGER_OFFEN_HILFE, 0, grund, sizeof grund) != AUSGANG_ANTWORT) return;
    zeilenende_entfernen(hilfeAntwort);
    // Gesäubert wie die Statuszeile: Steuerzeichen und innere Zeilenumbrüche
    // werden Leerzeichen, ungültiges UTF-8 "?"; BBCode bleibt.
    char zeile[340] = "[Farnek-Voice] ";
    size_t n0 = strlen(zeile);
    text_saeubern(hilfeAntwort, zeile + n0, sizeof zeile - n0);
    chat_und_log(zeile);
}
