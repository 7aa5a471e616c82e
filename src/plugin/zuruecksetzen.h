// Alles, was im Prozess über einen Lauf des Plugins hinaus lebt, auf den Stand
// nach dem Laden: Sprachweite, Statuszeile, Zugangscode, Karte, Beute,
// Plakette, Lager, Tasten. Nur, wenn kein Arbeiter läuft; für Tests, die viele
// Läufe in einem Prozess fahren.
#pragma once

void plugin_zuruecksetzen();
