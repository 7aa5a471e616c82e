// Die vier Overlay-Fenster: Klassen anmelden, Fenster verborgen anlegen, das
// Kartenbild bei jedem Start holen und laden; am Ende des Arbeiters alles wieder
// abbauen. Alles hier gehört dem Arbeiterfaden.
#pragma once

#include <stdint.h>

#include "plattform/plattform.h"

#define KLASSE_OVERLAY "FarnekVoiceOverlay_1_25_Test"
#define KLASSE_KARTE "FarnekVoiceMap_1_25_Test"
#define KLASSE_STALL "FarnekVoiceStall_1_25_Test"
#define KLASSE_STALL_MENU "FarnekVoiceStallMenu_1_25_Test"

// Jeder Nutzer prüft den Griff, bevor er ihn braucht: jedes Fenster kann fehlen.
extern ModulGriff overlayInstanz;
extern FensterGriff overlayFenster;
extern FensterGriff kartenFenster;
extern FensterGriff stallFenster;
extern FensterGriff stallMenuFenster;
// Das Kartenbild; null zeigt die Koordinatenansicht.
extern BildGriff kartenBild;

enum { KARTEN_PFAD_GROESSE = 260 };

// 1, wenn Plakette und Karte stehen; 0, wenn eines davon fehlt (dann steht
// keines von beiden). Die Lagerfenster ändern das Ergebnis nicht.
int overlay_starten();

// Ordner und Datei des Kartenbilds: "%s\FarnekVoice" mit LOCALAPPDATA oder ".",
// darin "gateway-map.bmp". 0, wenn ein Pfad nicht in 260 Bytes passt: ein
// abgeschnittener Pfad nennte eine andere Datei.
int karten_pfade(char ordner[KARTEN_PFAD_GROESSE], char datei[KARTEN_PFAD_GROESSE]);

// Das Ende des Arbeiters: Menü, Streifen und Karte zerstören, das Bild löschen,
// die Plakette zerstören, die vier Klassen abmelden.
void overlay_beenden();
