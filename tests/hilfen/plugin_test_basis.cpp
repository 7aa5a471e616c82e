/*
 * Gives each test its own surroundings: a temporary folder as APPDATA and LOCALAPPDATA, a test
 * host with one connection, and a plugin put back to its start. SetUp does not start the plugin;
 * starten hands over the function table and runs init, stoppen runs shutdown, and TearDown calls
 * stoppen if the plugin is still running.
 */
#include "tests/hilfen/plugin_test_basis.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "plattform/plattform.h"
#include "plattform/sim/sim_steuerung.h"
#include "plugin/zuruecksetzen.h"
#include "tests/hilfen/dateien.h"
#include "tests/hilfen/plugin_direkt.h"

void PluginTest::SetUp() {
    char vorlage[] = "/tmp/farnek-test-XXXXXX";
    ASSERT_NE(mkdtemp(vorlage), nullptr);
    ordner = vorlage;
    // The configuration file lives in this subfolder, and datei_schreiben creates no folders.
    mkdir((ordner + "/TS3Client").c_str(), 0700);
    setenv("APPDATA", ordner.c_str(), 1);
    setenv("LOCALAPPDATA", ordner.c_str(), 1);
    testhost::zuruecksetzen();
    testhost::Verbindung v;
    v.id = 1;
    v.status = 4;
    v.eigeneId = 1;
    v.clients = {{1, "EigeneKennung+/=", 10}, {2, "Nachbar-A", 10}, {3, "Fremd-B", 20}};
    testhost::welt_setzen({v}, 1);
    // Code, Sprachweite, Karte, Beute und Fristen leben im Prozess weiter; jeder
    // Test beginnt wie nach dem Laden.
    plugin_zuruecksetzen();
    sim_faden_verweigern(0);
    sim_netz_ziel_setzen("127.0.0.1:9");  // geschlossener Port, falls doch eine Anfrage losgeht
}

void PluginTest::TearDown() {
    if (gestartet) stoppen();
    // The refusal from starten and the network target below are process-wide settings, so they are
    // undone here.
    sim_faden_verweigern(0);
    sim_netz_ziel_setzen("");
    std::error_code fehler;
    std::filesystem::remove_all(ordner, fehler);
}

void PluginTest::starten(bool mitArbeiter) {
    testhost::Exporte e = plugin_direkt();
    testhost::tafel_uebergeben(e);
    // Set before init runs, so that init already meets the refusal.
    sim_faden_verweigern(mitArbeiter ? 0 : 1);
    testhost::stopp_markieren(false);
    testhost::im_client_faden([&] { e.init(); });
    gestartet = true;
}

void PluginTest::stoppen() {
    testhost::Exporte e = plugin_direkt();
    testhost::im_client_faden([&] { e.shutdown(); });
    testhost::stopp_markieren(true);
    gestartet = false;
}

std::vector<std::string> PluginTest::befehl(const std::string& text) {
    // Chat lines pile up in the host, so only those past the earlier count belong to this command:
    // with 3 before and 5 after, the last 2 are returned.
    size_t vorher = testhost::chatzeilen().size();
    testhost::Exporte e = plugin_direkt();
    int ergebnis = -1;
    testhost::im_client_faden([&] { ergebnis = e.processCommand(1, text.c_str()); });
    EXPECT_EQ(ergebnis, 0);
    std::vector<std::string> alle = testhost::chatzeilen();
    return std::vector<std::string>(alle.begin() + vorher, alle.end());
}

std::string PluginTest::info_text(int typ, bool* istNull) {
    testhost::Exporte e = plugin_direkt();
    char* daten = reinterpret_cast<char*>(0x1);  // muss überschrieben werden
    testhost::im_client_faden([&] { e.infoData(1, 7, typ, &daten); });
    if (istNull) *istNull = (daten == nullptr);
    if (!daten) return std::string();
    // The text is copied first, because the next line hands the buffer back to the plugin.
    std::string text(daten);
    e.freeMemory(daten);
    return text;
}

std::string PluginTest::code_datei() const { return ordner + "/TS3Client/farnek_voice.cfg"; }

void PluginTest::code_datei_schreiben(const std::string& inhalt) {
    ASSERT_TRUE(datei_schreiben(code_datei(), inhalt)) << code_datei();
}
