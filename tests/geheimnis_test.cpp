// Der Zugangscode ist ein Geheimnis: er geht nur in die URLs der Anfragen und in
// die Konfigurationsdatei. Dieser Lauf fährt jeden Weg des Plugins mit einem
// unverwechselbaren Code (Runde, Beute, Karte, Lager mit Menü, Aktionen,
// Ereignissen und Hilfe, Chat-Befehle, Störungen, Stopp) und sucht ihn in jeder
// Chat- und Logzeile, im Infofeld, in jedem gezeichneten Text und in jeder
// Datei, die das Plugin schreibt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/testhost.h"
#include "kern/zustand.h"
#include "map/beute.h"
#include "map/karte.h"
#include "plattform/sim/sim_steuerung.h"
#include "storage/lager.h"
#include "storage/lager_aktionen.h"
#include "storage/lager_eingabe.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_zustand.h"
#include "tests/hilfen/dateien.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"
#include "voice/reichweite_anzeige.h"
#include "worker/arbeiter.h"
#include "worker/overlay_start.h"

namespace {

// Unreserviert, damit er auch in den URLs wörtlich steht: dort muss er sein.
const std::string CODE = "Geheim-7f3a9c_Zx";

class Geheimnis : public FensterTest {
protected:
    void SetUp() override {
        FensterTest::SetUp();
        ASSERT_TRUE(server.starten_und_umleiten());
        server.antwort_setzen("/ts/umgebung", TestAntwort::text(200, "selbst 1 2 3 0 0 1\nkarte 5 6\nbeute ja\n"));
        server.antwort_setzen("/ts/beute", TestAntwort::text(200, "ok\nfisch 1 2\n"));
        server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nfigur Rex|50|90|1|\nplatz 1|Rex|50|eingeparkt|1|\n"
                                                                   "platz 2|Stego|20|eingeparkt|0|nein\n"));
        server.antwort_setzen("/ts/punkte", TestAntwort::text(200, "ok 3 70 Jaeger"));
        server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\njetzt 5\nereignis 6 stored 1 9 Ptera\n"));
        server.antwort_setzen("/ts/lager/einlagern", TestAntwort::text(200, "ok gut\nwerte Rex|50|3\n"));
        server.antwort_setzen("/ts/lager/ausparken", TestAntwort::text(200, "nein geht nicht\n"));
        server.antwort_setzen("/ts/lager/l", TestAntwort::text(200, "aus gesperrt\n"));
        server.antwort_setzen("/ts/lager/hilfe", TestAntwort::text(200, "ok Team kommt\r\n"));
        server.antwort_setzen("/download/", TestAntwort::text(200, bmp_24(8, 8)));
    }
    void TearDown() override {
        FensterTest::TearDown();
        server.beenden();
    }

    void texte_sammeln() {
        for (FensterGriff f : {overlayFenster, kartenFenster, stallFenster, stallMenuFenster}) {
            if (!f) continue;
            sim_fenster_malen(f);
            const SimMalen* m = sim_letztes_malen(f);
            for (int i = 0; m && i < m->opAnzahl; ++i)
                if (m->ops[i].art == SIM_OP_TEXT) gesehen.push_back(std::string("Fenster: ") + m->ops[i].text);
        }
        char meldung[MELDUNG_GROESSE];
        meldung_kopieren(meldung, sizeof meldung);
        gesehen.push_back(std::string("Status: ") + meldung);
        gesehen.push_back("Info: " + info_text());
    }
    void takte(uint32_t von, uint32_t bis) {
        for (uint32_t t = von; t < bis; t += 25) takt(t);
    }

    UmgeleiteterServer server;
    std::vector<std::string> gesehen;
};

}  // namespace

TEST_F(Geheimnis, StehtNurInDenUrlsUndDerKonfiguration) {
    befehl("code " + CODE);
    befehl("status");
    befehl("");
    ASSERT_EQ(overlay_starten(), 1);  // mit dem Abruf des Kartenbilds
    takte(2000, 2400);                // Runden
    tippen(TASTE_F1, 2400);
    tippen(TASTE_F2, 2500);
    tippen(TASTE_F3, 2600);
    texte_sammeln();
    tippen(TASTE_F4, 3000);           // Menü mit Punkten und Lager
    texte_sammeln();
    sim_fenster_malen(stallMenuFenster);
    stall_menu_klick(50, 300);        // Hilfe ans Team
    tippen(TASTE_NUM1, 3200);         // Einlagern
    takte(3250, 8400);
    texte_sammeln();
    takte(8400, 12000);               // Ereignisse
    lager_aus_menu_starten(AKTION_RAUSHOLEN, 1);
    takte(12000, 15200);
    texte_sammeln();
    lager_aus_menu_starten(AKTION_LOESCHEN, 2);
    takte(15200, 20400);
    texte_sammeln();
    // Störungen: schweigender Server, abgewiesene Verbindung, halbe Antworten.
    server.antwort_setzen("/ts/", TestAntwort::mit_art(TestArt::teil_und_schluss, 200, "selbst 1 2"));
    takte(20400, 21000);
    texte_sammeln();
    sim_netz_ziel_setzen("127.0.0.1:9");
    takte(21000, 21400);
    lager_aus_menu_starten(AKTION_EINLAGERN, 0);
    takte(21400, 27000);
    tippen(TASTE_F4, 27000);
    texte_sammeln();
    sim_netz_ziel_setzen(server.adresse().c_str());
    stoppen();

    ASSERT_GT(server.anfragen_zahl(), 10u);
    size_t mitCode = 0;
    for (const auto& a : server.anfragen()) mitCode += a.ziel.find(CODE) != std::string::npos;
    EXPECT_GT(mitCode, 10u);  // sonst prüfte dieser Lauf nichts

    for (const std::string& z : testhost::chatzeilen()) gesehen.push_back("Chat: " + z);
    for (const auto& l : testhost::logzeilen()) gesehen.push_back("Log: " + l.text);
    for (const auto& a : testhost::aufrufe()) gesehen.push_back("Aufruf " + a.glied + ": " + a.text);
    ASSERT_GT(gesehen.size(), 30u);
    for (const std::string& g : gesehen) EXPECT_EQ(g.find(CODE), std::string::npos) << g;

    size_t dateien = 0;
    std::string konfiguration = std::filesystem::canonical(code_datei()).string();
    for (const auto& eintrag : std::filesystem::recursive_directory_iterator(ordner)) {
        if (!eintrag.is_regular_file()) continue;
        if (std::filesystem::canonical(eintrag.path()).string() == konfiguration) continue;
        ++dateien;
        EXPECT_EQ(datei_lesen(eintrag.path().string()).find(CODE), std::string::npos) << eintrag.path();
    }
    EXPECT_GE(dateien, 1u);  // das Kartenbild
    EXPECT_EQ(datei_lesen(code_datei()), CODE);
}
