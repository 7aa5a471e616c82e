// Die Funktionstafel des Clients und die Aufrufe, die fehlen dürfen: Chat, Log
// und 3D-Einstellungen werden übersprungen, wenn die Tafel sie nicht hat. Nie
// unter `schloss` rufen.
#pragma once

#include "kern/ts3_funktionen.h"

// Kopie der Funktionstafel des Clients (ts3plugin_setFunctionPointers).
extern TS3Functions ts3;

// Eine Zeile ins Log des Clients, Kanal "Farnek-Voice", Log-ID 0.
void ts3_log(const char* text, int stufe);
// Ein Text in den Chat-Reiter der aktuellen Verbindung (nur für diesen Benutzer).
void ts3_chat(const char* text);
// Abstandsfaktor 1.0 und Abfallmaß 1.0 für die Verbindung.
void ts3_3d_einstellen(uint64 verbindung);
