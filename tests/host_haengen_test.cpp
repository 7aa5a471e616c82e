// Der Testhost lässt Aufrufe hängen: nur Fäden des Plugins, aufgezeichnet bei der
// Ankunft, frei erst durch loesen() oder ein anderes Verhalten.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/testhost.h"

namespace {

using testhost::anyID;
using testhost::uint64;
using testhost::Verhalten;

// Checks when calls that the host holds back return, and what they leave behind. tafel_holen gets
// the host's function table by value, als turns a slot into a typed function, and the tests of a
// held call run it on a second thread. The main thread waits in warten_bis_haengend until the call
// hangs or has returned. It then frees the call through loesen, a change of behaviour or
// zuruecksetzen, and this must come before the join, which would otherwise wait forever. The host
// keeps its state between calls, so the fixture resets it around each test.
struct Tafel {
    void* platz[230];
};
Tafel gefangen;
void tafel_fangen(Tafel t) { gefangen = t; }
Tafel tafel_holen() {
    // The fill makes a slot that the host did not write non-null, so a null slot in the result was
    // really put there by the host.
    std::memset(&gefangen, 0xAB, sizeof gefangen);
    testhost::Exporte e;
    e.setFunctionPointers = reinterpret_cast<void*>(&tafel_fangen);
    testhost::tafel_uebergeben(e);
    return gefangen;
}
template <typename F>
F als(const Tafel& t, int platz) {
    return reinterpret_cast<F>(t.platz[platz]);
}
typedef unsigned int (*Status)(uint64, int*);
typedef void (*Drucken)(const char*);
const uint64 VB = 3;
void welt() {
    testhost::Verbindung v;
    v.id = VB;
    // The tests preset -1, 0 or 999, so a 4 can only come from a call that ran to its end.
    v.status = 4;
    v.eigeneId = 11;
    v.clients = {{11, "eigen=", 100}};
    testhost::welt_setzen({v}, VB);
}

// ---- ab hier die neuen Tests

class TesthostHaengen : public ::testing::Test {
protected:
    void SetUp() override {
        testhost::zuruecksetzen();
        welt();
    }
    void TearDown() override { testhost::zuruecksetzen(); }
};

// Bis n Aufrufe hängen, oder, wenn nichts hält, alle schon zurück sind.
void warten_bis_haengend(size_t n, const std::atomic<int>& zurueck) {
    while (testhost::haengende_glieder().size() < n && zurueck.load() == 0) std::this_thread::yield();
}

TEST_F(TesthostHaengen, HaengenderAufrufKehrtErstNachLoesenZurueck) {
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::haengt);
    Tafel t = tafel_holen();
    ASSERT_NE(t.platz[101], nullptr);  // hängen heißt nicht fehlen
    std::atomic<int> zurueck{0};
    int status = -1;
    // 99 is neither the 0 of success nor the 1 of an error, so an untouched code would show up.
    unsigned int code = 99;
    std::thread faden([&] {
        code = als<Status>(t, 101)(VB, &status);
        zurueck.store(1);
    });
    warten_bis_haengend(1, zurueck);
    EXPECT_EQ(zurueck.load(), 0);
    EXPECT_EQ(testhost::haengende_glieder(), std::vector<std::string>{"getConnectionStatus"});
    // Schon bei der Ankunft aufgezeichnet.
    ASSERT_EQ(testhost::aufrufe().size(), 1u);
    EXPECT_EQ(testhost::aufrufe()[0].glied, "getConnectionStatus");
    // loesen returns how many calls it freed: 0 for a name under which nothing hangs, then 1 for
    // the right one.
    EXPECT_EQ(testhost::loesen("printMessageToCurrentTab"), 0);
    EXPECT_EQ(zurueck.load(), 0);
    EXPECT_EQ(testhost::loesen("getConnectionStatus"), 1);
    // code and status are plain variables written by the thread, so they may be read only after
    // this join.
    faden.join();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(status, 4);
    EXPECT_TRUE(testhost::haengende_glieder().empty());
    EXPECT_EQ(testhost::aufrufe().size(), 1u);
}

TEST_F(TesthostHaengen, StoppLoestNichtUndDerHaengendeZaehltNichtNachDemStopp) {
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::haengt);
    Tafel t = tafel_holen();
    std::atomic<int> zurueck{0};
    std::thread faden([&] {
        int status = 0;
        als<Status>(t, 101)(VB, &status);
        zurueck.store(1);
    });
    warten_bis_haengend(1, zurueck);
    EXPECT_FALSE(testhost::ueber_stopp_gehangen());
    testhost::stopp_markieren(true);
    EXPECT_EQ(zurueck.load(), 0);
    EXPECT_EQ(testhost::haengende_glieder().size(), 1u);
    EXPECT_TRUE(testhost::ueber_stopp_gehangen());
    EXPECT_EQ(testhost::loesen(""), 1);
    faden.join();
    // The call arrived before the mark. Its return after the mark does not move it into the count.
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0);
    // Was danach kommt, zählt schon bei der Ankunft, auch wenn es wieder hängt.
    std::atomic<int> spaetZurueck{0};
    std::thread spaet([&] {
        int status = 0;
        als<Status>(t, 101)(VB, &status);
        spaetZurueck.store(1);
    });
    warten_bis_haengend(1, spaetZurueck);
    EXPECT_EQ(spaetZurueck.load(), 0);
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 1);
    EXPECT_EQ(testhost::loesen(""), 1);
    spaet.join();
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 1);
}

TEST_F(TesthostHaengen, SpaetererAufrufHaengtWieder) {
    testhost::verhalten_setzen("printMessageToCurrentTab", Verhalten::haengt);
    Tafel t = tafel_holen();
    std::atomic<int> zurueck{0};
    std::thread erster([&] {
        als<Drucken>(t, 185)("eins");
        zurueck.fetch_add(1);
    });
    // Needed before the release, because loesen only frees calls that have already arrived.
    warten_bis_haengend(1, zurueck);
    EXPECT_EQ(testhost::loesen("printMessageToCurrentTab"), 1);
    erster.join();
    EXPECT_EQ(zurueck.load(), 1);
    // zurueck already stands at 1 here, so warten_bis_haengend would return at once. The loop
    // below therefore compares with 1 instead of 0.
    std::thread zweiter([&] {
        als<Drucken>(t, 185)("zwei");
        zurueck.fetch_add(1);
    });
    while (testhost::haengende_glieder().empty() && zurueck.load() == 1) std::this_thread::yield();
    EXPECT_EQ(zurueck.load(), 1);
    // A hanging call holds back its effect too: "zwei" reaches the chat only after the release.
    EXPECT_EQ(testhost::chatzeilen(), std::vector<std::string>{"eins"});
    EXPECT_EQ(testhost::loesen(""), 1);
    zweiter.join();
    EXPECT_EQ(testhost::chatzeilen(), (std::vector<std::string>{"eins", "zwei"}));
}

TEST_F(TesthostHaengen, WechselAufFehlerGibtFreiMitDemNeuenVerhalten) {
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::haengt);
    Tafel t = tafel_holen();
    std::atomic<int> zurueck{0};
    int status = 999;
    unsigned int code = 99;
    std::thread faden([&] {
        code = als<Status>(t, 101)(VB, &status);
        zurueck.store(1);
    });
    warten_bis_haengend(1, zurueck);
    EXPECT_EQ(zurueck.load(), 0);
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::fehler);
    // verhalten_setzen kehrt erst zurück, wenn der Aufruf den Host verlassen hat.
    EXPECT_TRUE(testhost::haengende_glieder().empty());
    faden.join();
    // The call arrived under haengt but finishes under fehler: code 1, and status keeps its 999.
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(status, 999);
    EXPECT_EQ(testhost::verhalten_lesen("getConnectionStatus"), Verhalten::fehler);
}

TEST_F(TesthostHaengen, ClientFadenHaengtNie) {
    testhost::verhalten_setzen("printMessageToCurrentTab", Verhalten::haengt);
    Tafel t = tafel_holen();
    // im_client_faden waits for the task, so this line would not return if the call hung.
    testhost::im_client_faden([&] { als<Drucken>(t, 185)("vom Client"); });
    EXPECT_EQ(testhost::chatzeilen(), std::vector<std::string>{"vom Client"});
    EXPECT_TRUE(testhost::haengende_glieder().empty());
}

TEST_F(TesthostHaengen, ZuruecksetzenGibtHaengendeFrei) {
    testhost::verhalten_setzen("getConnectionStatus", Verhalten::haengt);
    Tafel t = tafel_holen();
    std::atomic<int> zurueck{0};
    std::thread faden([&] {
        int status = 0;
        als<Status>(t, 101)(VB, &status);
        zurueck.store(1);
    });
    warten_bis_haengend(1, zurueck);
    // With a call hanging across the mark, the reset has a stop state to clear as well as a thread
    // to free.
    testhost::stopp_markieren(true);
    testhost::zuruecksetzen();
    faden.join();
    EXPECT_TRUE(testhost::haengende_glieder().empty());
    EXPECT_FALSE(testhost::ueber_stopp_gehangen());
    EXPECT_EQ(testhost::verhalten_lesen("getConnectionStatus"), Verhalten::normal);
}

}  // namespace
