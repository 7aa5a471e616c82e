// Das Kartenbild: Pfade des Zwischenspeichers unter LOCALAPPDATA, der Abruf bei
// jedem Start und das Laden als Bitmap.
#pragma once

#include <stdint.h>

enum {
    KARTEN_PFAD_GROESSE = 260,
    // So lange darf der Abruf höchstens dauern, wenn ihn der Arbeiter selbst
    // holen muss (kein eigener Faden).
    KARTE_OHNE_FADEN_MS = 2500,
};

// Ordner und Datei des Kartenbilds: "%s\FarnekVoice" mit LOCALAPPDATA oder ".",
// darin "gateway-map.bmp". 0, wenn ein Pfad nicht in 260 Bytes passt: ein
// abgeschnittener Pfad nennte eine andere Datei. Auch Datei + ".neu" passt dann.
int karten_pfade(char ordner[KARTEN_PFAD_GROESSE], char datei[KARTEN_PFAD_GROESSE]);

// Beim Start des Arbeiters: lädt das Bild aus dem Zwischenspeicher nach
// `kartenBild` und gibt den Abruf des neuen nach Datei + ".neu" der Kartenbahn;
// der Arbeiter wartet nicht darauf. Die Antwort (bahnen_uebernehmen) ersetzt
// Datei und Bild nur, wenn das neue Bild lädt; sonst bleiben sie. Ohne ladbares
// Bild, wenn kein Abruf mehr aussteht: die Warnung ins Log, `kartenBild` bleibt,
// wie es war.
void kartenbild_holen();
