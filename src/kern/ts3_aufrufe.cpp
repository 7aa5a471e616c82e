// Die Tafel des Clients, das Tor und die Hüllen.
#include "kern/ts3_aufrufe.h"

#include <atomic>

#include "plattform/plattform.h"

// Static storage starts zeroed, so until ts3_tafel_setzen has run the wrappers find a null pointer
// and return without calling. The table is copied by plain assignment with no lock, so it has to
// be in place before other threads use the wrappers.
static TS3Functions ts3;

void ts3_tafel_setzen(const TS3Functions* tafel) { ts3 = *tafel; }

// Logging, chat and the 3D settings are not required here, because their wrappers simply do
// nothing when the pointer is null.
int ts3_hat_alles_fuer_die_runde() {
    return ts3.getCurrentServerConnectionHandlerID && ts3.getConnectionStatus &&
           ts3.getClientSelfVariableAsString && ts3.freeMemory && ts3.systemset3DListenerAttributes &&
           ts3.getClientID && ts3.getChannelOfClient && ts3.getChannelClientList &&
           ts3.getClientVariableAsString && ts3.channelset3DAttributes && ts3.getClientList;
}

// The gate starts closed. Both atomics use the default sequentially consistent order, which the
// handshake needs: one side raises imTor and then reads torOffen, the other clears torOffen and
// then reads imTor. With weaker ordering each could miss the other's write.
static std::atomic<int32_t> torOffen{0};
static std::atomic<int32_t> imTor{0};

// Erst zählen, dann nachsehen: schließt der Stopp das Tor dazwischen, sieht er
// den Aufruf in imTor und wartet auf ihn, oder der Aufruf sieht das Tor zu.
static int betreten() {
    imTor.fetch_add(1);
    if (torOffen.load() != 0) return 1;
    imTor.fetch_sub(1);
    return 0;
}

static void verlassen() { imTor.fetch_sub(1); }

void ts3_tor_oeffnen() { torOffen.store(1); }

// Closes the gate first, so the count can only drain, then polls once per millisecond slept.
// Returns 1 when nobody is inside and 0 when a call is still running after ms rounds; with ms = 0
// it looks once and does not sleep. The gate stays closed either way.
int ts3_tor_schliessen(uint32_t ms) {
    torOffen.store(0);
    for (uint32_t gewartet = 0; imTor.load() != 0; gewartet += 1) {
        if (gewartet >= ms) return 0;
        plattform_schlafen(1);
    }
    return 1;
}

// The pointer is tested before entering, so a missing function never touches the count. The result
// is held in a local so that verlassen runs only after the client function has returned.
#define DURCH_DAS_TOR(glied, fehler, ...)     \
    if (!ts3.glied || !betreten()) return fehler; \
    auto ergebnis = ts3.glied(__VA_ARGS__);   \
    verlassen();                              \
    return ergebnis

uint64 ts3_aktuelle_verbindung() { DURCH_DAS_TOR(getCurrentServerConnectionHandlerID, 0); }

unsigned int ts3_verbindungsstatus(uint64 verbindung, int* status) {
    DURCH_DAS_TOR(getConnectionStatus, TS3_NICHT_GERUFEN, verbindung, status);
}

unsigned int ts3_eigene_variable(uint64 verbindung, size_t merkmal, char** text) {
    DURCH_DAS_TOR(getClientSelfVariableAsString, TS3_NICHT_GERUFEN, verbindung, merkmal, text);
}

// Freeing passes the gate too: once it is closed, the block is not handed back and the caller gets
// TS3_NICHT_GERUFEN.
unsigned int ts3_freigeben(void* zeiger) { DURCH_DAS_TOR(freeMemory, TS3_NICHT_GERUFEN, zeiger); }

unsigned int ts3_hoerer_setzen(uint64 verbindung, const TS3_VECTOR* position, const TS3_VECTOR* vorwaerts,
                               const TS3_VECTOR* oben) {
    DURCH_DAS_TOR(systemset3DListenerAttributes, TS3_NICHT_GERUFEN, verbindung, position, vorwaerts, oben);
}

unsigned int ts3_eigene_id(uint64 verbindung, anyID* id) {
    DURCH_DAS_TOR(getClientID, TS3_NICHT_GERUFEN, verbindung, id);
}

unsigned int ts3_kanal_des_clients(uint64 verbindung, anyID client, uint64* kanal) {
    DURCH_DAS_TOR(getChannelOfClient, TS3_NICHT_GERUFEN, verbindung, client, kanal);
}

unsigned int ts3_kanal_clients(uint64 verbindung, uint64 kanal, anyID** liste) {
    DURCH_DAS_TOR(getChannelClientList, TS3_NICHT_GERUFEN, verbindung, kanal, liste);
}

unsigned int ts3_client_variable(uint64 verbindung, anyID client, size_t merkmal, char** text) {
    DURCH_DAS_TOR(getClientVariableAsString, TS3_NICHT_GERUFEN, verbindung, client, merkmal, text);
}

unsigned int ts3_position_setzen(uint64 verbindung, anyID client, const TS3_VECTOR* position) {
    DURCH_DAS_TOR(channelset3DAttributes, TS3_NICHT_GERUFEN, verbindung, client, position);
}

unsigned int ts3_client_liste(uint64 verbindung, anyID** liste) {
    DURCH_DAS_TOR(getClientList, TS3_NICHT_GERUFEN, verbindung, liste);
}

// Enters once for a whole series of calls. Only a return of 1 may be paired with
// ts3_folge_beenden; after a 0 the count is already taken back, and a second decrement would leave
// imTor at −1.
int ts3_folge_beginnen() { return betreten(); }

void ts3_folge_beenden() { verlassen(); }

// In der Folge ist der Faden schon gezählt: nur nachsehen, ob das Tor noch offen ist.
#define IN_DER_FOLGE(glied, fehler, ...)                      \
    if (!ts3.glied || torOffen.load() == 0) return fehler; \
    return ts3.glied(__VA_ARGS__)

// Closing the gate makes the remaining calls of a series fail at once, yet ts3_tor_schliessen
// keeps waiting until ts3_folge_beenden.
unsigned int ts3_folge_client_variable(uint64 verbindung, anyID client, size_t merkmal, char** text) {
    IN_DER_FOLGE(getClientVariableAsString, TS3_NICHT_GERUFEN, verbindung, client, merkmal, text);
}

unsigned int ts3_folge_position_setzen(uint64 verbindung, anyID client, const TS3_VECTOR* position) {
    IN_DER_FOLGE(channelset3DAttributes, TS3_NICHT_GERUFEN, verbindung, client, position);
}

unsigned int ts3_folge_freigeben(void* zeiger) { IN_DER_FOLGE(freeMemory, TS3_NICHT_GERUFEN, zeiger); }

void ts3_log(const char* text, int stufe) {
    if (!ts3.logMessage || !betreten()) return;
    ts3.logMessage(text, stufe, "Farnek-Voice", 0);
    verlassen();
}

// Does not look at the gate, so it still logs after closing; ts3_log drops its text then.
void ts3_log_nach_dem_tor(const char* text, int stufe) {
    if (ts3.logMessage) ts3.logMessage(text, stufe, "Farnek-Voice", 0);
}

int ts3_nach_dem_tor_hat_alles_fuer_die_stimmen() {
    return ts3.getCurrentServerConnectionHandlerID && ts3.getConnectionStatus && ts3.getClientList &&
           ts3.channelset3DAttributes && ts3.systemset3DListenerAttributes && ts3.freeMemory;
}

// These calls are not counted in imTor, so ts3_tor_schliessen does not wait for them.
#define NACH_DEM_TOR(glied, fehler, ...) \
    if (!ts3.glied) return fehler;      \
    return ts3.glied(__VA_ARGS__)

uint64 ts3_nach_dem_tor_verbindung() { NACH_DEM_TOR(getCurrentServerConnectionHandlerID, 0); }

unsigned int ts3_nach_dem_tor_verbindungsstatus(uint64 verbindung, int* status) {
    NACH_DEM_TOR(getConnectionStatus, TS3_NICHT_GERUFEN, verbindung, status);
}

unsigned int ts3_nach_dem_tor_client_liste(uint64 verbindung, anyID** liste) {
    NACH_DEM_TOR(getClientList, TS3_NICHT_GERUFEN, verbindung, liste);
}

unsigned int ts3_nach_dem_tor_position_setzen(uint64 verbindung, anyID client, const TS3_VECTOR* position) {
    NACH_DEM_TOR(channelset3DAttributes, TS3_NICHT_GERUFEN, verbindung, client, position);
}

unsigned int ts3_nach_dem_tor_hoerer_setzen(uint64 verbindung, const TS3_VECTOR* position, const TS3_VECTOR* vorwaerts,
                                           const TS3_VECTOR* oben) {
    NACH_DEM_TOR(systemset3DListenerAttributes, TS3_NICHT_GERUFEN, verbindung, position, vorwaerts, oben);
}

unsigned int ts3_nach_dem_tor_freigeben(void* zeiger) { NACH_DEM_TOR(freeMemory, TS3_NICHT_GERUFEN, zeiger); }

void ts3_chat(const char* text) {
    if (!ts3.printMessageToCurrentTab || !betreten()) return;
    ts3.printMessageToCurrentTab(text);
    verlassen();
}

// The client's return code is discarded, so the caller cannot tell whether the settings took
// effect.
void ts3_3d_einstellen(uint64 verbindung) {
    if (!ts3.systemset3DSettings || !betreten()) return;
    ts3.systemset3DSettings(verbindung, 1.0f, 1.0f);
    verlassen();
}
