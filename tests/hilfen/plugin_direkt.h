// Das im Testprogramm mitgelinkte Plugin als Exporte für den Testhost.
#pragma once

#include "host/testhost.h"
#include "plugin/exporte.h"

// Fills the host's table with the plugin functions linked into the test program, so tests reach
// them without loading a library. Each call builds a fresh table and leaves the plugin's state
// alone.
inline testhost::Exporte plugin_direkt() {
    testhost::Exporte e;
    e.name = &ts3plugin_name;
    e.version = &ts3plugin_version;
    e.apiVersion = &ts3plugin_apiVersion;
    e.author = &ts3plugin_author;
    e.description = &ts3plugin_description;
    // This member takes a void*, hence the cast; the others are assigned as they are, so the
    // compiler catches a changed signature.
    e.setFunctionPointers = reinterpret_cast<void*>(&ts3plugin_setFunctionPointers);
    e.init = &ts3plugin_init;
    e.shutdown = &ts3plugin_shutdown;
    e.registerPluginID = &ts3plugin_registerPluginID;
    e.commandKeyword = &ts3plugin_commandKeyword;
    e.processCommand = &ts3plugin_processCommand;
    e.currentServerConnectionChanged = &ts3plugin_currentServerConnectionChanged;
    e.infoTitle = &ts3plugin_infoTitle;
    e.infoData = &ts3plugin_infoData;
    e.freeMemory = &ts3plugin_freeMemory;
    e.requestAutoload = &ts3plugin_requestAutoload;
    e.onConnectStatusChangeEvent = &ts3plugin_onConnectStatusChangeEvent;
    return e;
}
