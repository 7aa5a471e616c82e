// Alles, was im Prozess über einen Lauf des Plugins hinaus lebt, auf den Stand
// nach dem Laden: Statuszeile, Zugangscode, je Teil sein Satz (die Karte mit der
// Beute, die Stimme mit Sprachweite, Plakette und Runde, das Lager), die Bahnen
// und die Fristen und Tasten des Arbeiters. Nur, wenn kein Arbeiter läuft; für
// Tests, die viele Läufe in einem Prozess fahren.
#pragma once

void plugin_zuruecksetzen();
