// Ereignisse des Lagers, die anderswo geschahen (Discord, Spielchat): alle
// 3000 ms abgefragt, neue im Streifen angekündigt wie ein eigenes Ergebnis.
#pragma once

// Eine Abfrage von "/ts/lager/ereignisse" mit dem neuesten gesehenen Ereignis.
// Die erste erfolgreiche lernt nur den Startpunkt; Echos eigener Aktionen und
// Ereignisse während eines Countdowns oder einer Anfrage zählen als gesehen,
// werden aber nicht gezeigt.
void lager_ereignisse_pruefen();
