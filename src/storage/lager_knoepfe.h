// Die Klickziele der letzten Zeichnung des Lager-Menüs (Fensterkoordinaten):
// die Zeichnung schreibt sie, der Klick misst an ihnen. Ein Ziel zählt nur,
// solange sein Merker 1 ist.
#pragma once

#include <stdint.h>

#include "plattform/plattform.h"
#include "storage/lager_zustand.h"

extern int32_t stallMenuHatKnopfEinparken;
extern Rechteck stallMenuKnopfEinparken;
extern int32_t stallMenuHatKnopfTeamHilfe;
extern Rechteck stallMenuKnopfTeamHilfe;
extern int32_t stallMenuHatKnopfRausholen[STALL_PLAETZE];
extern Rechteck stallMenuKnopfRausholen[STALL_PLAETZE];
extern int32_t stallMenuHatKnopfHilfe[STALL_PLAETZE];   // die Löschen-Knöpfe
extern Rechteck stallMenuKnopfHilfe[STALL_PLAETZE];

// Keine Zeichnung, kein Ziel.
void lager_knoepfe_zuruecksetzen();
