// Gesteuerter Lauf des Testhosts: ein Testskript schickt auf stdin eine Zeile je
// Befehl und bekommt auf stdout genau eine Antwortzeile "@@ {json}" zurück. So
// kann es zwischen zwei Schritten den Spielserver umstellen, das Plugin mehrmals
// laden, starten und stoppen, Tasten drücken und Fenster ansehen.
#pragma once

#include <string>

#include "testhost.h"

// Führt Befehle aus, bis "ende" oder stdin zu Ende ist. Rückgabe wie das
// Programm: 0 ohne Befund in der Schlussbilanz, 1 sonst.
int szenario_ausfuehren(const std::string& plugin, const testhost::Verbindung& welt);
