// Das Fenster des Lager-Menüs: die Zeichnung mit Punkten, Figur, Tastenhilfe,
// Plätzen und Knöpfen; sie hält fest, wo die Knöpfe stehen, damit ein Klick an
// dem gemessen wird, was der Spieler zuletzt sah.
#pragma once

#include "plattform/plattform.h"

enum { STALL_MENU_HOEHE = 332 };

// Das Zeichnen des Menüs (WM_PAINT seines Fensters).
void stall_menu_malen(MalGriff m);

