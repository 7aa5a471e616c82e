// Einlagern, Rausholen, Löschen.
//
// Die Anfrage läuft auf der Aktionsbahn; der Arbeiter bleibt frei, der Zustand
// bleibt STALL_ARBEITET, bis er die Antwort übernimmt. Jede Aktion endet in genau
// einem von drei Ausgängen, jeder mit seinem eigenen Text in Chat, Log und
// Streifen: die Antwort des Servers (erledigt oder abgelehnt); nicht gesendet
// (die Anfrage erreichte den Server nicht und erreicht ihn nie: nochmal
// versuchen ist sicher); gesendet ohne vollständige Antwort (ob es geschah,
// weiß nur der Server: darum nie "bitte gleich noch einmal", denn ein zweites
// Einlagern oder Löschen wäre nicht dasselbe). Ist der Code während des
// Countdowns geleert worden, zeigt der Streifen "Kein Zugangscode" als
// Fehlschlag, statt für immer "läuft" zu zeigen.
#include "storage/lager_aktionen.h"

#include <stdio.h>
#include <string.h>

#include "kern/text.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"
#include "storage/lager_zustand.h"
#include "storage/lager_lesen.h"
#include "storage/lager_menu.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"

namespace {

// Was die laufende Aktion sendet und was zurückkam.
char aktionUrl[URL_GROESSE];
char antwort[KAPAZITAET_AKTION];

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

void chat_und_log(const char* zeile) {
    ts3_chat(zeile);
    ts3_log(zeile, LogLevel_INFO);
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

}  // namespace

void lager_ergebnis_zeigen(const char* text, int32_t erfolg) {
    static LagerErgebnis e;
    lager_ergebnis_lesen(text ? text : "", &e);
    const LagerWerte werte = {e.art, e.wachstum, e.platz};
    lager_ergebnis_setzen(e.erfolg ? erfolg : STALL_FEHLER, 0, e.hatWerte ? &werte : nullptr, e.grund, 0);
}

void stall_einparken_versuchen() { beginnen(lager_aktion(AKTION_EINLAGERN), 0); }
void stall_rausholen_versuchen(int32_t nr) { beginnen(lager_aktion(AKTION_RAUSHOLEN), nr); }
void stall_loeschen_versuchen(int32_t nr) { beginnen(lager_aktion(AKTION_LOESCHEN), nr); }

void lager_aktion_anstossen() {
    if (lager.aktionWartet && bahn_frei(lagerAktionsBahn)) senden();
}

void lager_aktion_uebernehmen(const BahnErgebnis& e) {
    const LagerAktion* a = lager.laufend;
    lager.laufend = nullptr;
    int32_t n = e.ergebnis[0];
    int32_t httpStatus = e.status[0];
    if (!a) return;
    char zeile[340];
    if (holen_nicht_gesendet(n)) {
        snprintf(zeile, sizeof zeile, "[Farnek-Voice] %s: %s", a->wort, holen_nicht_gesendet_text(n));
        zeile[sizeof zeile - 1] = 0;
        chat_und_log(zeile);
        // Ein Zertifikat, das nicht gilt, wird durch Wiederholen nicht besser.
        char grund[STALL_GRUND_GROESSE + 8];
        if (holen_zertifikat_ungueltig(n))
            snprintf(grund, sizeof grund, "nein %s - nichts gesendet.", holen_nicht_gesendet_text(n));
        else
            snprintf(grund, sizeof grund, "nein %s - bitte gleich noch einmal.", holen_nicht_gesendet_text(n));
        grund[sizeof grund - 1] = 0;
        lager_ergebnis_zeigen(grund, a->erfolg);
        return;
    }
    if (n < 0) {
        // Gesendet, aber keine Antwort des Spiels: auch eine Fehlerseite (etwa
        // eines Proxys) sagt nicht, ob der Server die Aktion ausführte.
        char grund[STALL_GRUND_GROESSE];
        if (n == HOLEN_FEHLERSTATUS)
            snprintf(grund, sizeof grund, "Server meldet Fehler %d - ob es geklappt hat, zeigt dein Lager (F4).",
                     (int)httpStatus);
        else
            snprintf(grund, sizeof grund, "%s", LAGER_UNGEWISS_TEXT);
        grund[sizeof grund - 1] = 0;
        snprintf(zeile, sizeof zeile, "[Farnek-Voice] %s: %s", a->wort, grund);
        zeile[sizeof zeile - 1] = 0;
        chat_und_log(zeile);
        lager_ergebnis_setzen(STALL_FEHLER, 0, nullptr, grund, 1);
        if (lager.stallMenuOffen) stall_menu_aktualisieren();
        return;
    }
    zeilenende_entfernen(antwort);
    char erste[KAPAZITAET_AKTION];
    size_t laenge = strcspn(antwort, "\n");
    memcpy(erste, antwort, laenge);
    erste[laenge] = 0;
    zeile_bauen(zeile, sizeof zeile, a->wort, erste);
    chat_und_log(zeile);
    lager_ergebnis_zeigen(antwort, a->erfolg);
    if (lager.stallMenuOffen) stall_menu_aktualisieren();
}
