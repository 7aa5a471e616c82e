// Das Kartenbild: Pfade des Zwischenspeichers unter LOCALAPPDATA, der Abruf bei
// jedem Start und das Laden als Bitmap.
#pragma once

enum { KARTEN_PFAD_GROESSE = 260 };

// Ordner und Datei des Kartenbilds: "%s\FarnekVoice" mit LOCALAPPDATA oder ".",
// darin "gateway-map.bmp". 0, wenn ein Pfad nicht in 260 Bytes passt: ein
// abgeschnittener Pfad nennte eine andere Datei.
int karten_pfade(char ordner[KARTEN_PFAD_GROESSE], char datei[KARTEN_PFAD_GROESSE]);

// Holt das Bild neu in den Zwischenspeicher und lädt es nach `kartenBild`;
// scheitert der Abruf, bleibt die alte Datei und mit ihr das alte Bild. Ohne
// ladbares Bild die Warnung ins Log, `kartenBild` bleibt, wie es war.
void kartenbild_holen();
