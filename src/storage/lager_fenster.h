// Die beiden Fenster des Dino-Lagers: der Hinweisstreifen und das Menü. Beide
// sind freiwillig; ohne sie läuft das Lager ohne Anzeige.
#pragma once

#include "storage/lager_zustand.h"

// Streifen (900 × 96, Deckkraft 240) und Menü (900 × 332, Deckkraft 190)
// verborgen anlegen. Fehlt der Streifen, steht die Warnung
// "Farnek-Voice: Stall-Erinnerung konnte nicht gestartet werden" im Log; fehlt
// das Menü, sagt niemand etwas. Eine Klasse ohne ihr Fenster ist wieder abgemeldet.
void lager_fenster_anlegen(ModulGriff modul);
// Zerstört Menü und Streifen, in dieser Reihenfolge, wo es sie gibt.
void lager_fenster_abbauen();
// Meldet die Klassen von Menü und Streifen ab, in dieser Reihenfolge.
void lager_klassen_abmelden(ModulGriff modul);
