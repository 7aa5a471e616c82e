// Die paar Teile der Naht, die der Chat-Befehl braucht, ohne Platte und ohne
// Fäden: die Konfigurationsdatei lässt sich nie anlegen (so bleibt der Fuzzer
// schnell und schreibt nichts), APPDATA ist ein fester Ordner.
#include <string.h>

#include "plattform/plattform.h"

extern "C" {
void plattform_schloss_anlegen() {}
void plattform_schloss_nehmen() {}
void plattform_schloss_freigeben() {}
void plattform_schloss_loeschen() {}
void plattform_schlafen(uint32_t) {}
FILE* plattform_datei_anlegen(const char*) { return nullptr; }
int plattform_umgebung(const char* name, char* puffer, size_t groesse) {
    if (groesse == 0) return 0;
    if (strcmp(name, "APPDATA") != 0) {
        puffer[0] = 0;
        return 0;
    }
    strncpy(puffer, "/nicht/da/appdata", groesse - 1);
    puffer[groesse - 1] = 0;
    return 1;
}
}
