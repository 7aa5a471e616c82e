// Die Tafel des Clients und die Aufrufe, die fehlen dürfen.
#include "kern/ts3_aufrufe.h"


TS3Functions ts3;

void ts3_log(const char* text, int stufe) {
    if (ts3.logMessage) ts3.logMessage(text, stufe, "Farnek-Voice", 0);
}

void ts3_chat(const char* text) {
    if (ts3.printMessageToCurrentTab) ts3.printMessageToCurrentTab(text);
}

void ts3_3d_einstellen(uint64 verbindung) {
    if (ts3.systemset3DSettings) ts3.systemset3DSettings(verbindung, 1.0f, 1.0f);
}
