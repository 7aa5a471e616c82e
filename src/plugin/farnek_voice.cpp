// Die Exporte, die der Sprach-Client ruft: Kennung, Übergabe der Funktionstafel,
// Start und Stopp, Info-Feld, Chat-Befehl und die beiden Verbindungsereignisse.
#include "plugin/exporte.h"

#include <stdlib.h>
#include <string.h>

#include "farnek_konfiguration.h"
#include "plattform/plattform.h"
#include "plugin/chatbefehl.h"
#include "plugin/stopp.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "worker/arbeiter.h"

static PlattformFadenGriff faden = nullptr;
static char* pluginID = nullptr;

static const char BESCHREIBUNG[] =
    "Abstandston für The Isle: Wer näher kommt, wird lauter — und du hörst, aus welcher "
    "Richtung. Braucht einen Zugangscode von " FARNEK_SERVER_ANZEIGE "/voicechat/";

extern "C" {

const char* ts3plugin_name() { return "Farnek-Voice"; }
const char* ts3plugin_version() { return FARNEK_VERSION; }
int ts3plugin_apiVersion() { return 26; }
const char* ts3plugin_author() { return "Quellmark"; }
// Beim Start ohne gespeicherten Code, einmal im Chat.
#define KEIN_CODE_START_TEXT \
    "[Farnek-Voice] Kein Zugangscode gespeichert: hol dir deinen unter " FARNEK_SERVER_ANZEIGE \
    "/voicechat/ und gib dann /farnek code <deincode> ein."

const char* ts3plugin_description() { return BESCHREIBUNG; }
const char* ts3plugin_infoTitle() { return "Farnek-Voice"; }
const char* ts3plugin_commandKeyword() { return "farnek"; }
int ts3plugin_requestAutoload() { return 0; }

void ts3plugin_setFunctionPointers(const struct TS3Functions funcs) { ts3_tafel_setzen(&funcs); }

int ts3plugin_init() {
    plattform_schloss_anlegen();
    ts3_tor_oeffnen();
    // Lebt ein Arbeiter eines früheren Laufs noch (sein Stopp lief ab), bekäme ein
    // zweiter dieselben Fenster und Puffer: dann noch einmal warten und ohne neuen
    // Arbeiter starten, solange er lebt, und sein Abbruch bleibt eingeschaltet.
    int alterLebt = stopp_alten_arbeiter_abwarten();
    if (!alterLebt) plattform_netz_abbrechen(0);
    code_laden();

    char code[CODE_GROESSE];
    size_t codeLaenge = code_kopieren(code);
    memset(code, 0, sizeof code);
    meldung_setzen(codeLaenge ? "gestartet" : KEIN_CODE_STATUS);
    // Ohne gespeicherten Code sagt eine Zeile, wie er hineinkommt und woher.
    if (!codeLaenge) ts3_chat(KEIN_CODE_START_TEXT);

    // Neben einem alten Arbeiter läuft dieser Start ohne Arbeiter, wie wenn der
    // Faden nicht anzulegen wäre; der alte endet, sobald er wieder läuft.
    if (!alterLebt) {
        laeuft.store(1);
        faden = arbeiter_starten();
    }
    ts3_log("Farnek-Voice gestartet", LogLevel_INFO);
    return 0;
}

void ts3plugin_shutdown() {
    laeuft.store(0);
    // Aus seiner Pause geweckt, sieht der Arbeiter das gleich.
    arbeiter_wecken();
    int arbeiterBeendet = 1;
    if (faden) {
        arbeiterBeendet = stopp_arbeiter_abwarten(faden);
        plattform_faden_schliessen(faden);
        faden = nullptr;
    } else if (arbeiter_lebt()) {
        plattform_netz_abbrechen(1);
        arbeiterBeendet = !stopp_alten_arbeiter_abwarten();
    }
    // Ab hier erreicht kein Aufruf des Arbeiters mehr den Client, auch wenn einer
    // noch in ihm steckt und erst später zurückkehrt.
    ts3_tor_schliessen(arbeiterBeendet ? 0 : STOPP_TOR_MS);
    if (arbeiterBeendet) stopp_stimmen_zuruecksetzen();
    if (pluginID) {
        free(pluginID);
        pluginID = nullptr;
    }
    // Hängt der Arbeiter wider Erwarten noch, bleibt die Sperre bestehen: er
    // könnte sie noch nehmen. Das Modul hält er selbst fest.
    if (arbeiterBeendet) plattform_schloss_loeschen();
    ts3_log_nach_dem_tor("Farnek-Voice beendet", LogLevel_INFO);
}

void ts3plugin_registerPluginID(const char* id) {
    if (!id) return;
    size_t n = strlen(id) + 1;
    char* kopie = static_cast<char*>(malloc(n));
    if (kopie) memcpy(kopie, id, n);
    if (pluginID) free(pluginID);
    pluginID = kopie;
}

int ts3plugin_processCommand(uint64 serverConnectionHandlerID, const char* command) {
    (void)serverConnectionHandlerID;
    chatbefehl_ausfuehren(command);
    return 0;
}

void ts3plugin_currentServerConnectionChanged(uint64 serverConnectionHandlerID) {
    if (serverConnectionHandlerID != 0) ts3_3d_einstellen(serverConnectionHandlerID);
}

void ts3plugin_onConnectStatusChangeEvent(uint64 serverConnectionHandlerID, int newStatus,
                                          unsigned int errorNumber) {
    (void)errorNumber;
    if (newStatus == STATUS_CONNECTION_ESTABLISHED) ts3_3d_einstellen(serverConnectionHandlerID);
}

void ts3plugin_infoData(uint64 serverConnectionHandlerID, uint64 id, int type, char** data) {
    (void)serverConnectionHandlerID;
    (void)id;
    if (!data) return;
    if (type != PLUGIN_CLIENT) {
        *data = nullptr;
        return;
    }
    char text[320];
    meldung_kopieren(text, sizeof text);
    *data = nullptr;  // bleibt null, wenn kein Speicher zu haben ist
    char* block = static_cast<char*>(malloc(320));
    if (!block) return;
    memcpy(block, text, sizeof text);
    *data = block;
}

void ts3plugin_freeMemory(void* data) { free(data); }

}  // extern "C"
