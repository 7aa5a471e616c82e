// Was der Spieler im Dino-Lager tut: die Tasten, die Platzwahl und die Klicks
// ins Menü.
#pragma once

#include <stdint.h>

#include "storage/lager_zustand.h"

// Ziffernblock 0 bis 3 im offenen Menü.
void stall_menu_taste(int32_t taste);

// Rausholen (2) oder Löschen (jede andere Aktion) des Platzes: Countdown oder
// der Grund, warum nicht, in den Chat.
void stall_menu_platz_aktion(int32_t aktion, const StallPlatz* platz);

// Schließt das offene Menü und startet den Countdown der Aktion mit ihrer Länge
// und ihrem Chat-Text aus der Tafel (lager_aktion): Einlagern, Rausholen des
// Platzes, Löschen des Platzes (jede andere Aktion). Ob er starten darf,
// entscheidet lager_countdown_starten.
void lager_aus_menu_starten(int32_t aktion, int32_t nr);

// Die Lagertasten eines Takts nach dessen Schnappschuss von `stallModus`: im
// Countdown brechen F4 und Ziffernblock 0 ab, während einer Anfrage wirkt
// nichts, sonst schaltet F4 das Menü und im offenen Menü wirkt die erste
// gedrückte Ziffer 0 bis 3.
void lager_tasten_behandeln(int32_t modus, int f4, const int ziffern[4]);

// Ein Linksklick ins Menü (Fensterkoordinaten, beide vorzeichenbehaftet).
void stall_menu_klick(int x, int y);
