// Grundlage der Plugin-Tests: ein frischer Ordner als APPDATA/LOCALAPPDATA, ein
// zurückgesetzter Testhost mit einer aufgebauten Verbindung, das Plugin im Prozess.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testhost.h"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Tafel übergeben und ts3plugin_init auf dem Client-Faden; mitArbeiter = 0
    // lässt den Faden nicht anlegen (Takte treibt dann der Test selbst).
    void starten(bool mitArbeiter = false);
    void stoppen();
    // Führt den Chat-Befehl aus und gibt die Chat-Zeilen zurück, die er erzeugte.
    std::vector<std::string> befehl(const std::string& text);
    std::string info_text(int typ = 2, bool* istNull = nullptr);

    // Pfad der Konfigurationsdatei in diesem Test.
    std::string code_datei() const;
    void code_datei_schreiben(const std::string& inhalt);

    std::string ordner;
    bool gestartet = false;
};
