// Ein Testserver, auf den das simulierte Netz jede Anfrage des Plugins umleitet:
// die Grundlage aller Tests, die das Plugin gegen feste Antworten laufen lassen.
#pragma once

#include "plattform/sim/sim_steuerung.h"
#include "tests/hilfen/testserver.h"

class UmgeleiteterServer : public TestServer {
public:
    // Startet den Server und leitet das Netz auf ihn um; false, wenn er nicht startet.
    bool starten_und_umleiten() {
        if (!starten()) return false;
        sim_netz_ziel_setzen(adresse().c_str());
        return true;
    }
    // Danach geht keine Anfrage mehr an einen Port, der gleich ein anderer sein kann.
    ~UmgeleiteterServer() { sim_netz_ziel_setzen(""); }
};
