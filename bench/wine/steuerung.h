// Steuerung des Referenz-Spielservers (/steuerung/...) über einen eigenen
// Winsock-Sockel: nicht über WinINet, dessen zwei Verbindungen je Server sonst
// hinter einer hängenden Anfrage des Plugins warten könnten.
#pragma once

#include <string>

namespace steuerung {

// "127.0.0.1:47997"
bool einrichten(const std::string& adresse);
// POST /steuerung/<befehl> mit JSON-Körper; true bei "ok": true.
bool senden(const std::string& befehl, const std::string& json, std::string* antwort = nullptr);
// Ein GET an einen Spiel-Endpunkt, der Körper der Antwort.
std::string holen(const std::string& ziel);

}  // namespace steuerung
