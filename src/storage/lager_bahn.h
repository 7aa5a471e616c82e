// Die Bahnen des Dino-Lagers (net/bahn.h): die Abfragen (Ereignisse, Menüdaten,
// Punkte), die Aktionen (Einlagern, Rausholen, Löschen) und die Bitte ans Team,
// je eine, damit eine Aktion nie hinter einer langsamen Abfrage oder einer
// Bitte wartet.
#pragma once

#include "net/bahn.h"

extern Bahn lagerAbfrageBahn;
extern Bahn lagerAktionsBahn;
extern Bahn lagerHilfeBahn;
