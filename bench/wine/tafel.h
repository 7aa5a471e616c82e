// Der schlanke Host der Wine-Messung: eine aufgebaute Verbindung, 100 Clients in
// einem Kanal mit ihren Kennungen, die Tafel nach Index aus host-tabelle.tsv.
// Er zeichnet nur auf, was die Messung braucht: die Ränder jeder Runde (erster
// und letzter Aufruf des Hosts), die 3D-Aufrufe mit Zeitstempel und Aufrufe nach
// dem Stopp. Keine Sperre, kein Speicher: die Texte und Listen liegen fest,
// freeMemory tut nichts außer hinzusehen.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "haken.h"
#include "uhren.h"

namespace tafel {

// Die Kennungen: Platz 0 ist der eigene Client (Id 1), alle stehen in Kanal 10.
void welt_setzen(const std::vector<std::string>& kennungen);
// Übergibt die Tafel (230 Zeiger als Wert) an ts3plugin_setFunctionPointers.
void uebergeben(void* setFunctionPointers);

// Eine Runde vom ersten Aufruf (getCurrentServerConnectionHandlerID) bis zum
// letzten (die Rückgabe der Kanalliste oder ein 3D-Aufruf danach).
struct Runde {
    haken::Aufnahme anfang, ende;
    uint64_t letzter3D = 0;     // tsc
    uint64_t letztesLesen = 0;  // tsc, aus dem Haken von InternetReadFile
    int dreiD = 0;              // channelset3DAttributes
    int nah = 0;                // davon nicht an den weiten Platz
    bool fertig = false;        // die Kanalliste kam zurück
    // Gleich nach dem Ende (außerhalb aller Fenster der CPU): tsc und
    // CLOCK_MONOTONIC, damit die tsc-Werte der Runde auf die Uhr des Servers kommen.
    uhr::Paar endePaar;
};
// Runden seit dem Laden; nur fertige sind vollständig.
int runden_anzahl();
int fertige_runden();
const Runde& runde(int i);

// Ab hier gilt jeder Aufruf aus einem anderen als dem Client-Faden als spät.
void gestoppt(bool ja);
int spaete_aufrufe();
// Aufrufe aus dem Faden, der uebergeben rief (der Client-Faden des Programms).
int client_aufrufe();
std::string letzte_chatzeile();
// Wie viele Logzeilen "[Farnek-Voice] Sprachweite: …" (F1) kamen, und wann die
// letzte (uhr::qpc_us).
int sprachweiten_zeilen();
int64_t letzte_sprachweite_us();

// Dasselbe Muster von Aufrufen wie eine Runde, ohne Plugin: was der Host allein
// kostet (CPU ns), zum Vergleich.
int64_t host_allein_ns();

}  // namespace tafel
