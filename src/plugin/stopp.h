// Der sichere Stopp: nach der Rückkehr von ts3plugin_shutdown läuft kein Faden des
// Plugins mehr und keine Funktion des Clients wird mehr gerufen.
#pragma once

#include "plattform/plattform.h"

enum {
    STOPP_WARTEN_MS = 2000,      // die gewöhnliche Wartezeit auf den Arbeiter
    STOPP_NACHFRIST_MS = 500,    // Reserve, falls eine Anfrage ihre Zeitgrenze ausschöpft
    STOPP_TOR_MS = 50,           // wie lange das Schließen des Tors auf einen Aufruf im Client wartet
};

// Bricht laufende Anfragen ab und wartet auf das Ende des Arbeiters (laeuft ist
// schon 0), der an seinem Ende auf die Bahnen des Lagers wartet. 1, wenn der
// Arbeiter beendet ist.
int stopp_arbeiter_abwarten(PlattformFadenGriff faden);

// Beim Start: lebt noch ein Arbeiter eines früheren Laufs, wartet sie wie der
// Stopp auf ihn. 1, wenn er danach immer noch lebt.
int stopp_alten_arbeiter_abwarten();

// Gibt der aktuellen Verbindung den gewöhnlichen, ortlosen Klang zurück: jeder
// Client auf (0, 0, 0), der Hörer auf (0, 0, 0) mit Blick (0, 0, 1) und oben
// (0, 1, 0). Sonst blieben weit weg gesetzte Spieler bis zum Neustart des
// Clients stumm. Nur auf dem Faden des Clients, nachdem der Arbeiter beendet ist.
void stopp_stimmen_zuruecksetzen();
