// Der Stopp unter Last: die Fäden des Hosts rufen Chat-Befehl, Status und
// Infofeld in einer Schleife, während der Arbeiter Runden fährt; der Stopp kommt
// zu zufälligen Zeitpunkten. Danach darf kein Aufruf den Client erreichen, kein
// Block des Hosts offen sein, und der nächste Start muss gehen. Unter TSan zeigt
// derselbe Lauf jeden Wettlauf um geteilten Zustand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/testhost.h"
#include "plattform/sim/sim_steuerung.h"
#include "tests/hilfen/plugin_direkt.h"
#include "tests/hilfen/plugin_test_basis.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"
#include "worker/arbeiter.h"

namespace {

const char UMGEBUNG[] =
    "selbst 1 2 3 0 0 1\nkarte 100 200\nbeute ja\nnah Nachbar-A 4 5 6\naus\n";

class StoppUnterLast : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        ASSERT_TRUE(server.starten_und_umleiten());
        server.antwort_setzen("/ts/umgebung", TestAntwort::text(200, UMGEBUNG));
        server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\n"));
        server.antwort_setzen("/download/", TestAntwort::text(404, "nein"));
        sim_uhr_echt();
        sim_schlafen_echt(1);
        code_datei_schreiben("geheim");
    }
    void TearDown() override {
        sim_schlafen_echt(0);
        server.beenden();
        PluginTest::TearDown();
    }
    UmgeleiteterServer server;
};

}  // namespace

TEST_F(StoppUnterLast, ZufaelligeStoppsMitBefehlenAusFremdenFaeden) {
    testhost::Exporte e = plugin_direkt();
    std::mt19937 zufall(20261224);
    std::uniform_int_distribution<int> wartezeit(0, 400);
    for (int runde = 0; runde < 12; ++runde) {
        testhost::aufzeichnung_leeren();
        starten(true);
        std::atomic<bool> weiter{true};
        std::vector<std::thread> faeden;
        for (int f = 0; f < 3; ++f) {
            faeden.emplace_back([&, f] {
                int i = 0;
                while (weiter.load()) {
                    switch ((f + i++) % 3) {
                    case 0:
                        e.processCommand(1, "status");
                        break;
                    case 1:
                        e.processCommand(1, (i % 2) ? "code geheim" : "code anders");
                        break;
                    default: {
                        char* text = nullptr;
                        e.infoData(1, 2, 2, &text);
                        if (text) e.freeMemory(text);
                        break;
                    }
                    }
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wartezeit(zufall)));
        // Wie im Client: die Befehle enden, bevor der Stopp kommt.
        weiter.store(false);
        for (auto& t : faeden) t.join();
        stoppen();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0) << "Runde " << runde;
        EXPECT_EQ(testhost::offene_bloecke(), 0) << "Runde " << runde;
        EXPECT_TRUE(testhost::speicherfehler().empty()) << "Runde " << runde;
        EXPECT_FALSE(testhost::ueber_stopp_gehangen()) << "Runde " << runde;
    }
}

// Hängt ein Aufruf des Arbeiters im Client, während der Stopp läuft, kehrt der
// Stopp trotzdem zurück, und wenn der Aufruf danach freikommt, erreicht kein
// weiterer Aufruf des Arbeiters den Client.
class HaengenderAufruf : public StoppUnterLast, public ::testing::WithParamInterface<const char*> {};

TEST_P(HaengenderAufruf, WaehrendDesStoppsKeinWeitererAufruf) {
    const char* glied = GetParam();
    starten(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    testhost::verhalten_setzen(glied, testhost::Verhalten::haengt);
    for (int i = 0; i < 200 && testhost::haengende_glieder().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(testhost::haengende_glieder().empty());
    stoppen();
    // Jetzt kommt der Aufruf frei; der Arbeiter macht weiter, aber nichts von
    // ihm darf mehr beim Client ankommen.
    testhost::verhalten_setzen(glied, testhost::Verhalten::normal);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0);
    for (const auto& a : testhost::aufrufe()) EXPECT_FALSE(a.nachStopp) << a.glied;
    // Der alte Arbeiter endet nun von selbst; erst danach darf der nächste Test
    // den Zustand zurücksetzen.
    for (int i = 0; i < 500 && arbeiter_lebt(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(arbeiter_lebt());
}

INSTANTIATE_TEST_SUITE_P(Glieder, HaengenderAufruf,
                         ::testing::Values("getConnectionStatus", "getChannelClientList",
                                           "getClientVariableAsString", "channelset3DAttributes"));
