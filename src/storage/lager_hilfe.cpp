// Die Bitte ans Team: "/ts/lager/hilfe" auf ihrer eigenen Bahn. Die Antwort ist
// freier Text für den Spieler und kommt in einem späteren Takt in Chat und Log.
#include "storage/lager_hilfe.h"

#include <stdio.h>
#include <string.h>

#include "kern/text.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "storage/lager_zustand.h"

namespace {

char hilfeUrl[URL_GROESSE];
char hilfeAntwort[KAPAZITAET_AKTION];

void hilfe_senden() {
    lager.hilfeWartet = 0;
    lager.hilfeUnterwegs = 1;
    bahn_vorbereiten(lagerHilfeBahn, lager_hilfe_uebernehmen, GRENZEN_AKTION);
    bahn_anfrage(lagerHilfeBahn, hilfeUrl, hilfeAntwort, sizeof hilfeAntwort);
    bahn_senden(lagerHilfeBahn);
}

}  // namespace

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
    int32_t n = e.ergebnis[0];
    int32_t httpStatus = e.status[0];
    if (holen_nicht_gesendet(n)) {
        char zeile[160];
        snprintf(zeile, sizeof zeile, "[Farnek-Voice] Hilfe: %s", holen_nicht_gesendet_text(n));
        zeile[sizeof zeile - 1] = 0;
        ts3_chat(zeile);
        return;
    }
    if (n < 0) {
        char zeile[160];
        if (n == HOLEN_FEHLERSTATUS)
            snprintf(zeile, sizeof zeile,
                     "[Farnek-Voice] Hilfe: Server meldet Fehler %d - ob das Team deine Bitte bekam, ist offen.",
                     (int)httpStatus);
        else
            snprintf(zeile, sizeof zeile,
                     "[Farnek-Voice] Hilfe: Keine Antwort vom Server - ob das Team deine Bitte bekam, ist offen.");
        zeile[sizeof zeile - 1] = 0;
        ts3_chat(zeile);
        ts3_log(zeile, LogLevel_INFO);
        return;
    }
    zeilenende_entfernen(hilfeAntwort);
    // Gesäubert wie die Statuszeile: Steuerzeichen und innere Zeilenumbrüche
    // werden Leerzeichen, ungültiges UTF-8 "?"; BBCode bleibt.
    char zeile[340] = "[Farnek-Voice] ";
    size_t n0 = strlen(zeile);
    text_saeubern(hilfeAntwort, zeile + n0, sizeof zeile - n0);
    ts3_chat(zeile);
    ts3_log(zeile, LogLevel_INFO);
}

