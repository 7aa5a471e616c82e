// Ereignisse des Lagers, die anderswo geschahen (Discord, Spielchat): alle
// 3000 ms abgefragt, neue im Streifen angekündigt wie ein eigenes Ergebnis.
#pragma once

#include "net/bahn.h"

// Eine Abfrage von "/ts/lager/ereignisse" mit dem neuesten gesehenen Ereignis,
// auf der Abfragebahn (vorgemerkt, wenn die Bahn belegt ist; läuft die vorige
// Abfrage noch, nichts). Die erste erfolgreiche lernt nur den Startpunkt.
void lager_ereignisse_pruefen();

// Gibt eine vorgemerkte Abfrage der Bahn, wenn sie frei ist. 1, wenn gesendet.
int lager_ereignisse_anstossen();

// Die Abfragebahn ist mit den Ereignissen fertig: Echos eigener Aktionen und
// Ereignisse während eines Countdowns oder einer Anfrage zählen als gesehen,
// werden aber nicht gezeigt.
void lager_ereignisse_uebernehmen(const BahnErgebnis& e);
