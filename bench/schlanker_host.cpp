/*
 * Plays the host for a benchmark: callbacks answer the plugin from static arrays and constants, so
 * a round costs hardly anything on this side. welt_setzen fills the arrays, tafel_uebergeben hands
 * over the callbacks, and the positioning callbacks add to a counter that zaehler reads and
 * zaehler_leeren resets. As nothing is locked, the world and the counter must not be changed while
 * a round is running.
 */
#include "bench/schlanker_host.h"

#include <string.h>

#include "plugin/exporte.h"
#include "voice/runde.h"

namespace schlank {
namespace {

enum { CLIENTS_MAX = 1024 };

char kennung[CLIENTS_MAX][64];
// One place more than CLIENTS_MAX, so that the closing 0 still fits when all 1024 clients are set.
anyID kanalListe[CLIENTS_MAX + 1];
int anzahl = 0;
Zaehler z;

unsigned int frei(void*) { return 0; }
unsigned int log_zeile(const char*, int, const char*, uint64) { return 0; }
void chat_zeile(const char*) {}
uint64 aktuelle() { return 1; }
unsigned int status(uint64, int* s) {
    *s = STATUS_CONNECTION_ESTABLISHED;
    return 0;
}
unsigned int eigene_variable(uint64, size_t, char** t) {
    *t = kennung[0];
    return 0;
}
unsigned int hoerer(uint64, const TS3_VECTOR*, const TS3_VECTOR*, const TS3_VECTOR*) {
    ++z.hoerer;
    return 0;
}
unsigned int einstellungen(uint64, float, float) { return 0; }
unsigned int platzieren(uint64, anyID, const TS3_VECTOR* p) {
    // Only x decides, and it must equal RUNDE_FERN_X exactly; y and z are not looked at.
    if (p->x == RUNDE_FERN_X) ++z.fern;
    else ++z.platziert;
    return 0;
}
unsigned int eigene_id(uint64, anyID* id) {
    *id = 1;
    return 0;
}
unsigned int variable(uint64, anyID c, size_t, char** t) {
    // Ids start at 1: with three clients, 1 to 3 read places 0 to 2, while 0 and 4 return the
    // error 1.
    if (c < 1 || c > anzahl) return 1;
    *t = kennung[c - 1];
    return 0;
}
unsigned int liste(uint64, anyID** l) {
    *l = kanalListe;
    return 0;
}
unsigned int kanal_von(uint64, anyID, uint64* k) {
    *k = 10;
    return 0;
}
unsigned int kanal_liste(uint64, uint64, anyID** l) {
    *l = kanalListe;
    return 0;
}

}  // namespace

void welt_setzen(const std::vector<std::string>& kennungen) {
    anzahl = static_cast<int>(kennungen.size() < size_t(CLIENTS_MAX) ? kennungen.size() : size_t(CLIENTS_MAX));
    for (int i = 0; i < anzahl; ++i) {
        strncpy(kennung[i], kennungen[i].c_str(), sizeof kennung[i] - 1);
        // strncpy writes no closing 0 when the text fills the 63 bytes it may copy; longer texts
        // are cut there.
        kennung[i][sizeof kennung[i] - 1] = 0;
        kanalListe[i] = static_cast<anyID>(i + 1);
    }
    kanalListe[anzahl] = 0;
}

void tafel_uebergeben() {
    TS3Functions t;
    memset(&t, 0, sizeof t);
    t.freeMemory = frei;
    t.logMessage = log_zeile;
    t.printMessageToCurrentTab = chat_zeile;
    t.getCurrentServerConnectionHandlerID = aktuelle;
    t.getConnectionStatus = status;
    t.getClientSelfVariableAsString = eigene_variable;
    t.systemset3DListenerAttributes = hoerer;
    t.systemset3DSettings = einstellungen;
    t.channelset3DAttributes = platzieren;
    t.getClientID = eigene_id;
    t.getClientVariableAsString = variable;
    t.getClientList = liste;
    t.getChannelOfClient = kanal_von;
    t.getChannelClientList = kanal_liste;
    ts3plugin_setFunctionPointers(t);
}

Zaehler zaehler() { return z; }
void zaehler_leeren() { z = Zaehler(); }

}  // namespace schlank
