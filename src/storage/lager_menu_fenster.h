// Das Fenster des Lager-Menüs: die Zeichnung mit Punkten, Figur, Tastenhilfe,
// Plätzen und Knöpfen; sie hält fest, wo die Knöpfe stehen, damit ein Klick an
// dem gemessen wird, was der Spieler zuletzt sah. Dazu der Satz, mit dem Menü
// und Chat sagen, warum das Menü keine Daten zeigt.
#pragma once

#include <stddef.h>

#include "plattform/plattform.h"

enum { STALL_MENU_HOEHE = 332 };

// Das Zeichnen des Menüs (WM_PAINT seines Fensters).
void stall_menu_malen(MalGriff m);

// Warum das Menü keine Daten zeigt, als Satz ohne Punkt (strich trennt den Grund
// vom "dein Lager ist unbekannt"): für Menü und Chat derselbe Grund. Nur für
// Zustände außer LAGER_DATEN_UNBEKANNT und LAGER_DATEN_DA.
void lager_ohne_daten_satz(char* aus, size_t groesse, const char* strich);
