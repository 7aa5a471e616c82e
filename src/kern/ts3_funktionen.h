// Unsere eigenen Deklarationen der Schnittstelle des Sprach-Clients (Plugin-API 26):
// Typen, Konstanten und die Funktionstafel, deren 14 genutzte Einträge an festen
// Plätzen stehen müssen. Geschrieben aus den Fakten der Client-ABI, nicht aus einem
// Kopf des Clients; der Testhost baut seine Tafel unabhängig davon aus seiner
// eigenen Datendatei, so fällt ein falscher Platz hier auf.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Describes the client's binary interface as plain C types and one struct of function pointers, so
// that a call reaches its function through a member at a fixed offset. Filler arrays take up the
// slots between the used entries. The assertions at the end tie each used entry to its index and
// the struct to its full size, so a wrong filler length stops the build instead of calling a
// different client function at run time.
typedef uint64_t uint64;
typedef uint16_t anyID;

struct TS3_VECTOR {
    float x;
    float y;
    float z;
};

enum {
    LogLevel_CRITICAL = 0,
    LogLevel_ERROR = 1,
    LogLevel_WARNING = 2,
    LogLevel_DEBUG = 3,
    LogLevel_INFO = 4,
    LogLevel_DEVEL = 5,
};

enum {
    PLUGIN_SERVER = 0,
    PLUGIN_CHANNEL = 1,
    PLUGIN_CLIENT = 2,
};

enum {
    STATUS_DISCONNECTED = 0,
    STATUS_CONNECTING = 1,
    STATUS_CONNECTED = 2,
    STATUS_CONNECTION_ESTABLISHING = 3,
    STATUS_CONNECTION_ESTABLISHED = 4,
};

// The fixed base type gives the enumerator the same width as the merkmal parameter of the variable
// getters.
enum : size_t {
    CLIENT_UNIQUE_IDENTIFIER = 0,
};

// Die ganze Tafel: 230 Zeiger. Die ungenutzten Plätze sind Platzhalter gleicher
// Größe, damit jeder genutzte Eintrag an seinem Index liegt.
struct TS3Functions {
    // A filler's name holds its first and last index, and its length is last - first + 1: 0 to 4
    // is five slots, so the next member lands on 5.
    void* frei_0_4[5];
    // Strings and lists that the client hands out through char** and anyID** are its own
    // allocations and go back through this entry, not through free().
    unsigned int (*freeMemory)(void* zeiger);                                      // 5
    unsigned int (*logMessage)(const char* text, int stufe, const char* kanal,
                               uint64 logId);                                      // 6
    void* frei_7_41[35];
    unsigned int (*systemset3DListenerAttributes)(uint64 verbindung, const TS3_VECTOR* position,
                                                  const TS3_VECTOR* vorwaerts,
                                                  const TS3_VECTOR* oben);         // 42
    void* frei_43[1];
    unsigned int (*systemset3DSettings)(uint64 verbindung, float abstandsFaktor,
                                        float abfallMass);                         // 44
    unsigned int (*channelset3DAttributes)(uint64 verbindung, anyID client,
                                           const TS3_VECTOR* position);            // 45
    void* frei_46_72[27];
    unsigned int (*getClientID)(uint64 verbindung, anyID* eigeneId);               // 73
    void* frei_74[1];
    unsigned int (*getClientSelfVariableAsString)(uint64 verbindung, size_t merkmal,
                                                  char** text);                    // 75
    void* frei_76_80[5];
    unsigned int (*getClientVariableAsString)(uint64 verbindung, anyID client,
                                              size_t merkmal, char** text);        // 81
    // The client allocates the array and ends it with an ID of 0; no count is returned.
    unsigned int (*getClientList)(uint64 verbindung, anyID** liste);               // 82
    unsigned int (*getChannelOfClient)(uint64 verbindung, anyID client,
                                       uint64* kanal);                             // 83
    void* frei_84_93[10];
    unsigned int (*getChannelClientList)(uint64 verbindung, uint64 kanal,
                                         anyID** liste);                           // 94
    void* frei_95_100[6];
    unsigned int (*getConnectionStatus)(uint64 verbindung, int* status);           // 101
    void* frei_102_182[81];
    // Returns the connection handle itself, not an error code as the entries with out parameters
    // do.
    uint64 (*getCurrentServerConnectionHandlerID)();                               // 183
    void* frei_184[1];
    void (*printMessageToCurrentTab)(const char* text);                            // 185
    void* frei_186_229[44];
};

// offsetof counts bytes, so the index is scaled by the pointer size: index 42 is byte 336 with
// 8-byte pointers and 168 with 4-byte ones.
#define TS3_PLATZ_PRUEFEN(glied, index) \
    static_assert(offsetof(TS3Functions, glied) == (index) * sizeof(void*), #glied " liegt falsch")

TS3_PLATZ_PRUEFEN(freeMemory, 5);
TS3_PLATZ_PRUEFEN(logMessage, 6);
TS3_PLATZ_PRUEFEN(systemset3DListenerAttributes, 42);
TS3_PLATZ_PRUEFEN(systemset3DSettings, 44);
TS3_PLATZ_PRUEFEN(channelset3DAttributes, 45);
TS3_PLATZ_PRUEFEN(getClientID, 73);
TS3_PLATZ_PRUEFEN(getClientSelfVariableAsString, 75);
TS3_PLATZ_PRUEFEN(getClientVariableAsString, 81);
TS3_PLATZ_PRUEFEN(getClientList, 82);
TS3_PLATZ_PRUEFEN(getChannelOfClient, 83);
TS3_PLATZ_PRUEFEN(getChannelClientList, 94);
TS3_PLATZ_PRUEFEN(getConnectionStatus, 101);
TS3_PLATZ_PRUEFEN(getCurrentServerConnectionHandlerID, 183);
TS3_PLATZ_PRUEFEN(printMessageToCurrentTab, 185);
// The last offset check ends at index 185, so only this one notices a wrong length of the final
// filler (186 + 44 = 230).
static_assert(sizeof(TS3Functions) == 230 * sizeof(void*), "die Tafel hat 230 Plätze");

#undef TS3_PLATZ_PRUEFEN
