// Die Sprachweiten-Plakette: eine runde Scheibe mit Ring, Name und Abstand der
// Sprachweite, zwei Sekunden lang nach F1. Alles auf dem Arbeiterfaden.
#pragma once

#include <stdint.h>

#include "plattform/plattform.h"

enum { PLAKETTE_GROESSE = 180, PLAKETTE_DAUER_MS = 2000 };

// Tickzeit, bis zu der die Plakette sichtbar bleibt.
extern uint32_t overlayBis;

// Setzt die Plakette auf den Bildschirm des Vordergrundfensters (waagrecht
// mittig, 270 Pixel über dessen Unterkante), zeichnet sie sofort und gibt ihr
// 2000 ms. Ohne Fenster oder ohne Bildschirm bleibt sie, wie sie ist.
void reichweite_zeigen();

// Schritt 8 des Takts: verbirgt die Plakette, wenn ihre Zeit um ist.
void reichweite_verbergen_wenn_faellig(uint32_t jetzt);

// Das Zeichnen der Plakette (WM_PAINT von overlay_prozedur); liest `sprachmodus`.
void reichweite_malen(MalGriff m);
