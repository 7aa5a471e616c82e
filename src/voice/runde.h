// Die Umgebungsrunde: fragt den Spielserver, wo der Spieler steht und wer in
// Hörweite ist, und gibt das an den 3D-Klang des Clients. Nur auf dem Arbeiter,
// alle 300 ms. Die Anfrage läuft auf der Positionsbahn; ihre Antwort wendet der
// Arbeiter an, sobald sie da ist (bahnen_uebernehmen).
#pragma once

#include "kern/ts3_funktionen.h"
#include "voice/umgebung_lesen.h"

// 1, wenn keine Anfrage der Runde mehr unterwegs ist: erst dann beginnt eine neue.
int runde_bereit();
// Fragt den Client nach Verbindung und eigener Kennung und gibt die Anfrage der
// Positionsbahn; ohne Verbindung oder Code nur die Statuszeile. Ist noch eine
// unterwegs, nichts. Die Antwort liest und wendet an, wer bahnen_uebernehmen
// ruft; ohne Antwort nur die Statuszeile.
void runde_beginnen();

// Der Teil der Runde nach dem Holen: setzt Hörer und Clients der Verbindung nach
// der gelesenen Antwort, gibt der Karte Position und Beute-Erlaubnis und
// schreibt die Statuszeile. Ruft den Client nur, wenn die Tafel alle Glieder der
// Runde hat.
void runde_anwenden(uint64 verbindung, const UmgebungAntwort* antwort);

// Die Statuszeile nach einer Anfrage, die den Server erreichte, aber keine ganze
// Antwort bekam (Stillstand, Zeitgrenze, abgerissen).
#define RUNDE_ANTWORTET_NICHT_TEXT "Server antwortet nicht \xE2\x80\x94 es geht weiter, sobald er antwortet"

// Weiter Platz für alle, die niemand hören soll.
#define RUNDE_FERN_X 100000.0f
