// Die 17 Funktionen, die der Sprach-Client beim Plugin nach Namen sucht.
// C-Namen ohne Verzierung, aus der DLL (bzw. dem .so) sichtbar.
#pragma once

#include "kern/ts3_funktionen.h"

#if defined(_WIN32)
#define FARNEK_EXPORT __declspec(dllexport)
#else
#define FARNEK_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
FARNEK_EXPORT const char* ts3plugin_name();
FARNEK_EXPORT const char* ts3plugin_version();
FARNEK_EXPORT int ts3plugin_apiVersion();
FARNEK_EXPORT const char* ts3plugin_author();
FARNEK_EXPORT const char* ts3plugin_description();
FARNEK_EXPORT void ts3plugin_setFunctionPointers(const struct TS3Functions funcs);
// Returns 0 even when no worker could be started, so loading still counts as successful.
FARNEK_EXPORT int ts3plugin_init();
FARNEK_EXPORT void ts3plugin_shutdown();
// Keeps its own copy and frees the previous one; null leaves the old copy in place.
FARNEK_EXPORT void ts3plugin_registerPluginID(const char* id);
FARNEK_EXPORT const char* ts3plugin_commandKeyword();
FARNEK_EXPORT int ts3plugin_processCommand(uint64 serverConnectionHandlerID, const char* command);
FARNEK_EXPORT void ts3plugin_currentServerConnectionChanged(uint64 serverConnectionHandlerID);
FARNEK_EXPORT const char* ts3plugin_infoTitle();
// Only PLUGIN_CLIENT gets text, in a malloc block of 320 bytes that the client hands back through
// ts3plugin_freeMemory; other types or a failed malloc set *data to null.
FARNEK_EXPORT void ts3plugin_infoData(uint64 serverConnectionHandlerID, uint64 id, int type,
                                      char** data);
FARNEK_EXPORT void ts3plugin_freeMemory(void* data);
FARNEK_EXPORT int ts3plugin_requestAutoload();
// Acts only on STATUS_CONNECTION_ESTABLISHED; errorNumber is ignored.
FARNEK_EXPORT void ts3plugin_onConnectStatusChangeEvent(uint64 serverConnectionHandlerID,
                                                        int newStatus, unsigned int errorNumber);
}
