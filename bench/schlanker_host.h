// Ein Host, der fast nichts kostet: die Tafel mit den Gliedern, die die Runde
// ruft, beantwortet aus festen Feldern, ohne Aufzeichnung, ohne Sperre, ohne
// Speicher (freeMemory tut nichts, die Texte liegen fest). So bleibt von der
// CPU-Zeit einer Runde fast nur die des Plugins.
#pragma once

#include <string>
#include <vector>

#include "kern/ts3_funktionen.h"

namespace schlank {

// Eine aufgebaute Verbindung 1; der eigene Client hat die Id 1, alle Clients
// stehen in Kanal 10, in der Reihenfolge von kennungen (Id = Platz + 1).
void welt_setzen(const std::vector<std::string>& kennungen);
// Übergibt die Tafel dem mitgelinkten Plugin.
void tafel_uebergeben();

// Was die letzte Runde setzte: Zahl der Clients weit weg und an einer Position.
struct Zaehler {
    int fern = 0;
    int platziert = 0;
    int hoerer = 0;
};
Zaehler zaehler();
void zaehler_leeren();

}  // namespace schlank
