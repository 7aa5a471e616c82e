// Steuerung des Referenz-Spielservers (/steuerung/...) über einen eigenen
// Winsock-Sockel: nicht über WinINet, dessen zwei Verbindungen je Server sonst
// hinter einer hängenden Anfrage des Plugins warten könnten.
#pragma once

#include <string>

namespace steuerung {

// Zwei Server kennt sie: Platz 0 (der der Messung) und Platz 1 (der über
// https, dessen Steuerung auf der Rückschleife Klartext bleibt).
enum { PLAETZE = 2 };

// "127.0.0.1:47997"
bool einrichten(const std::string& adresse, int platz = 0);
// POST /steuerung/<befehl> mit JSON-Körper; true bei "ok": true.
bool senden(const std::string& befehl, const std::string& json, std::string* antwort = nullptr, int platz = 0);
// Ein GET an einen Spiel-Endpunkt, der Körper der Antwort.
std::string holen(const std::string& ziel);

}  // namespace steuerung
