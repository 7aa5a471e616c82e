// Anlegen und Abbauen der vier Overlay-Fenster in ihrer festen Reihenfolge:
// Plakette, Karte mit ihrem Bild, Lagerstreifen, Lager-Menü. Die Fenster selbst
// gehören ihren Teilen; hier steht nur, wer wann drankommt. Alles auf dem
// Arbeiterfaden.
#pragma once

#include "plattform/plattform.h"

// Das eigene Modul, Instanz jeder Klasse und jedes Fensters.
extern ModulGriff overlayInstanz;

// 1, wenn Plakette und Karte stehen; 0, wenn eines davon fehlt (dann steht
// keines von beiden, und die Lagerfenster werden gar nicht erst versucht). Die
// Lagerfenster ändern das Ergebnis nicht.
int overlay_starten();

// Das Ende des Arbeiters: Menü, Streifen und Karte zerstören, das Bild löschen,
// die Plakette zerstören, die vier Klassen abmelden.
void overlay_beenden();
