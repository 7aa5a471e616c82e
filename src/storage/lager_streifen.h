// Der Hinweisstreifen des Dino-Lagers: Countdown, laufende Anfrage und Ergebnis,
// halb durchsichtig über dem Spiel, ohne Maus und Fokus. Ein- und Ausblenden
// macht stall_takt; hier stehen Zeigen, Verbergen, Platz und Zeichnung.
#pragma once

#include <stdint.h>

#include "plattform/plattform.h"

enum { STALL_STREIFEN_HOEHE = 96 };

// Breite des Streifens und des Menüs auf einem Bildschirm dieser Breite: 46 %,
// mindestens 720 und höchstens 1150 Pixel.
int32_t lager_breite(int32_t monitorBreite);

// Bringt den Streifen hoch oder frischt ihn auf: hebt ein Ausblenden auf; war er
// verborgen, beginnt er mit Deckkraft 0 am linken Rand des Bildschirms des
// Vordergrundfensters, 30 % von oben. Ohne Fenster nichts.
void stall_zeigen();

// Verbirgt den Streifen sofort und setzt Sichtbarkeit, Ausblenden und Deckkraft
// auf 0 (auch ohne Fenster die drei Merker).
void stall_verbergen();

// Das Zeichnen des Streifens (WM_PAINT von stall_prozedur).
void stall_malen(MalGriff m);
