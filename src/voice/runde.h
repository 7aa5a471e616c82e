// Die Umgebungsrunde: fragt den Spielserver, wo der Spieler steht und wer in
// Hörweite ist, und gibt das an den 3D-Klang des Clients. Nur auf dem Arbeiter,
// alle 300 ms; blockiert für die Dauer der Anfrage.
#pragma once

#include "kern/ts3_funktionen.h"
#include "voice/umgebung_lesen.h"

// Holen, Lesen, Anwenden; ohne Antwort nur die Statuszeile.
void runde();

// Der Teil der Runde nach dem Holen: setzt Hörer und Clients der Verbindung nach
// der gelesenen Antwort, gibt der Karte Position und Beute-Erlaubnis und
// schreibt die Statuszeile. Ruft den Client nur, wenn die Tafel alle Glieder der
// Runde hat.
void runde_anwenden(uint64 verbindung, const UmgebungAntwort* antwort);

// Weiter Platz für alle, die niemand hören soll.
#define RUNDE_FERN_X 100000.0f
