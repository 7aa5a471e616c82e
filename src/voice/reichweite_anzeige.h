// Die Sprachweiten-Plakette: eine runde Scheibe mit Ring, Name und Abstand der
// Sprachweite, zwei Sekunden lang nach F1. Das Fenster und seine Klasse gehören
// hierher, die Anzeigefrist in den Satz der Stimme (voice/sprach_zustand.h);
// alles läuft auf dem Arbeiterfaden.
#pragma once

#include <stdint.h>

#include "farnek_konfiguration.h"
#include "plattform/plattform.h"

#define KLASSE_OVERLAY "FarnekVoiceOverlay" FARNEK_KLASSEN_ZUSATZ

enum { PLAKETTE_GROESSE = 180, PLAKETTE_DAUER_MS = 2000 };

// Das Fenster der Plakette; null, solange es nicht angelegt ist.
extern FensterGriff overlayFenster;

// Klasse anmelden und das Fenster verborgen anlegen (180 × 180, Farbschlüssel
// RGB(1, 0, 1) und Deckkraft 235). 1 bei Erfolg; scheitert das Fenster, ist die
// Klasse wieder abgemeldet und das Ergebnis 0.
int reichweite_anlegen(ModulGriff modul);
// Zerstört das Fenster, wenn es eines gibt.
void reichweite_abbauen();
void reichweite_klasse_abmelden(ModulGriff modul);

// F1: die nächste Sprachweite (Normal → Rufen → Flüstern → Normal), die Plakette
// zeigen und die Zeile "[Farnek-Voice] Sprachweite: … | F1 zum Wechseln" ins Log.
void reichweite_wechseln();

// Setzt die Plakette auf den Bildschirm des Vordergrundfensters (waagrecht
// mittig, 270 Pixel über dessen Unterkante), zeichnet sie sofort und gibt ihr
// 2000 ms. Ohne Fenster oder ohne Bildschirm bleibt sie, wie sie ist.
void reichweite_zeigen();

// Verbirgt die Plakette, wenn ihre Zeit um ist.
void reichweite_verbergen_wenn_faellig(uint32_t jetzt);

// Das Zeichnen der Plakette (WM_PAINT ihres Fensters); liest `sprache.sprachmodus`.
void reichweite_malen(MalGriff m);
