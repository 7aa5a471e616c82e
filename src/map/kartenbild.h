// Das Kartenbild: Pfade des Zwischenspeichers unter LOCALAPPDATA, der Abruf bei
// jedem Start und das Laden als Bitmap.
#pragma once

#include <stdint.h>

enum {
    KARTEN_PFAD_GROESSE = 260,
    // So lange wartet der Start höchstens auf den Abruf, ehe die Schleife beginnt
    // (ohne eigenen Faden: so lange darf der Abruf höchstens dauern).
    KARTE_START_MS = 2500,
    // So lange wartet das Ende des Arbeiters höchstens auf einen laufenden Abruf;
    // abgebrochen endet er in wenigen Millisekunden.
    KARTE_ENDE_MS = 500,
};

// Ordner und Datei des Kartenbilds: "%s\FarnekVoice" mit LOCALAPPDATA oder ".",
// darin "gateway-map.bmp". 0, wenn ein Pfad nicht in 260 Bytes passt: ein
// abgeschnittener Pfad nennte eine andere Datei. Auch Datei + ".neu" passt dann.
int karten_pfade(char ordner[KARTEN_PFAD_GROESSE], char datei[KARTEN_PFAD_GROESSE]);

// Beim Start des Arbeiters: lädt das Bild aus dem Zwischenspeicher nach
// `kartenBild` und holt es neu, auf einem eigenen Faden nach Datei + ".neu".
// Wartet darauf höchstens KARTE_START_MS (und nur, solange `laeuft`); was danach
// fertig wird, übernimmt kartenbild_takt. Nur ein Bild, das lädt, ersetzt die
// Datei des Zwischenspeichers; sonst bleiben sie und das alte Bild. Ohne ladbares
// Bild, wenn kein Abruf mehr aussteht: die Warnung ins Log, `kartenBild` bleibt,
// wie es war.
void kartenbild_holen();

// Im Takt des Arbeiters: übernimmt einen fertigen Abruf (prüfen, umbenennen,
// laden, neu zeichnen). Ohne fertigen Abruf kostet es einen atomaren Blick.
void kartenbild_takt();

// Am Ende des Arbeiters, vor dem Abbau der Karte: wartet höchstens KARTE_ENDE_MS
// auf einen laufenden Abruf und verwirft, was er geholt hat; kein ".neu" bleibt.
void kartenbild_beenden();
