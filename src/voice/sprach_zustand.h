// Der Zustand der Stimme an einer Stelle: die Sprachweite, die Anzeigefrist der
// Plakette und was die Umgebungsrunde über ihre Antworten weiß. Alles in einem
// Satz `sprache`, der dem Arbeiter gehört, bis auf `sprachmodus`: den liest auch
// der Chatbefehl auf dem Faden des Clients, darum ist er atomar. Zurückgesetzt
// wird der Satz mit einer Zuweisung (sprache_zuruecksetzen).
//
// Nicht im Satz: das Fenster der Plakette (reichweite_anzeige.h; es lebt vom
// Anlegen bis zum Abbauen, über jedes Zurücksetzen hinweg), die Positionsbahn
// mit ihrem Puffer und die Tafel der Nahen, die jede Runde neu baut.
#pragma once

#include <stdint.h>

#include "kern/atomar.h"
#include "kern/ts3_funktionen.h"
#include "kern/zustand.h"

struct SprachZustand {
    // Sprachweite: 0 Flüstern, 1 Normal (Start), 2 Rufen. Nur F1 schreibt sie.
    AtomareZahl sprachmodus{SPRACHMODUS_START};

    // Plakette: Tickzeit, bis zu der sie sichtbar bleibt, und 1, seit
    // reichweite_zeigen sie zeigte, bis sie wieder verborgen ist (so fragt der
    // Takt nicht jedes Mal das Fenstersystem, ob sie sichtbar ist).
    uint32_t overlayBis = 0;
    int32_t plaketteGezeigt = 0;

    // Umgebungsrunde: die Verbindung der Anfrage unterwegs, die Nummer der
    // zuletzt angewandten Antwort (eine ältere wird nie angewandt; vor der ersten
    // gilt keine als angewandt) und der letzte Ausgang "nicht gesendet" (0: die
    // letzte Runde kam an).
    uint64 rundeVerbindung = 0;
    uint32_t angewandt = 0;
    int32_t angewandtGesetzt = 0;
    int32_t zuletztNichtGesendet = 0;
};

extern SprachZustand sprache;

// Der Satz wie beim Laden; das Fenster baut reichweite_abbauen ab.
void sprache_zuruecksetzen();
