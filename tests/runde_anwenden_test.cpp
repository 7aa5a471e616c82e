// Der Anwendungsschritt der Umgebungsrunde ohne Netz: eine von Hand gebaute
// Antwort geht an runde_anwenden, der Testhost zeichnet auf, was beim Client
// ankommt. Die Wege mit Holen und Lesen prüft runde_test.cpp gegen einen Server.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "host/testhost.h"
#include "kern/zustand.h"
#include "map/karten_zustand.h"
#include "plattform/sim/sim_steuerung.h"
#include "tests/hilfen/plugin_direkt.h"
#include "tests/hilfen/plugin_test_basis.h"
#include "voice/runde.h"
#include "voice/sprach_zustand.h"

using testhost::anyID;
using testhost::Vektor;

namespace {

const std::string LAEUFT = "l\xC3\xA4uft \xE2\x80\x94 ";
const std::string IN_HOERWEITE = " in H\xC3\xB6rweite | ";
const std::string KEINE_POSITION = "keine Position \xE2\x80\x94 bist du im Spiel?";

// Zwei Verbindungen, aktuell ist 1. Eigener Client 1, alle in Kanal 10 außer
// Client 3; nur Verbindung 2 hat auch Client 6.
enum : anyID { EIGEN = 1, NAH_A = 2, ANDERER_KANAL = 3, FERN = 4, NAH_D = 5, NUR_IN_ZWEI = 6 };

std::vector<anyID> alle(testhost::uint64 verbindung) {
    std::vector<anyID> ids = {EIGEN, NAH_A, ANDERER_KANAL, FERN, NAH_D};
    if (verbindung == 2) ids.push_back(NUR_IN_ZWEI);
    return ids;
}

testhost::Verbindung verbindung(testhost::uint64 id) {
    testhost::Verbindung v;
    v.id = id;
    v.status = 4;
    v.eigeneId = EIGEN;
    v.clients = {{EIGEN, "Eigen+/=", 10},
                 {NAH_A, "Nah-A", 10},
                 {ANDERER_KANAL, "Anders-B", 20},
                 {FERN, "Fern-C", 10},
                 {NAH_D, "Nah-D", 10}};
    if (id == 2) v.clients.push_back({NUR_IN_ZWEI, "Nur-Zwei", 10});
    return v;
}

void nah_dazu(UmgebungAntwort* a, const char* kennung, TS3_VECTOR p) {
    NahSpieler& n = a->nah[a->nahAnzahl++];
    snprintf(n.kennung, sizeof n.kennung, "%s", kennung);
    n.position = p;
}

// Fünf "nah "-Zeilen: zwei Clients des Kanals, einer aus dem anderen Kanal, der
// eigene Client und eine Kennung, die mit der eines fernen Clients nur beginnt.
void nahe_dazu(UmgebungAntwort* a) {
    nah_dazu(a, "Nah-A", {125.0f, 3.0f, -80.0f});
    nah_dazu(a, "Anders-B", {1.0f, 2.0f, 3.0f});
    nah_dazu(a, "Eigen+/=", {7.0f, 7.0f, 7.0f});
    nah_dazu(a, "Fern-CX", {9.0f, 9.0f, 9.0f});
    nah_dazu(a, "Nah-D", {-0.5f, 0.0f, 99999.5f});
}

UmgebungAntwort leere_antwort() {
    UmgebungAntwort a;
    memset(&a, 0, sizeof a);
    return a;
}

std::string status() {
    char t[MELDUNG_GROESSE];
    meldung_kopieren(t, sizeof t);
    return t;
}

// Genau genug, dass jede Änderung eines float auffällt.
std::string text(const Vektor& v) {
    char t[96];
    snprintf(t, sizeof t, "(%.9g, %.9g, %.9g)", v.x, v.y, v.z);
    return t;
}

// Letzte gesetzte Position des Clients als Text, "-" wenn keine.
std::string position(testhost::uint64 verbindung, anyID client) {
    Vektor v;
    return testhost::position_von(verbindung, client, &v) ? text(v) : "-";
}

// Jeder Aufruf des Schritts gilt der Verbindung, die er bekam; auch die aktuelle
// fragt er nicht nach.
void erwarte_nur_verbindung(testhost::uint64 verbindung) {
    for (const auto& a : testhost::aufrufe()) {
        if (a.glied != "freeMemory") {
            EXPECT_EQ(a.verbindung, verbindung) << a.glied;
        }
    }
}

std::vector<testhost::Aufruf> aufrufe_von(const std::string& glied) {
    std::vector<testhost::Aufruf> aus;
    for (const auto& a : testhost::aufrufe())
        if (a.glied == glied) aus.push_back(a);
    return aus;
}

class RundeAnwenden : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        testhost::welt_setzen({verbindung(1), verbindung(2)}, 1);
        // Gestartet ohne Arbeiterfaden: das Tor zum Client ist offen, der
        // Lauf-Merker gesetzt, und die Takte treibt niemand.
        starten(false);
        // Zustand, den der Schritt überschreiben oder stehen lassen muss.
        karte.hatKartenPosition = 1;
        karte.kartenX = 7.0f;
        karte.kartenY = 8.0f;
        karte.beuteEbene.store(2);
        testhost::aufzeichnung_leeren();
        sim_netz_zaehler_zuruecksetzen();
    }
    void TearDown() override {
        EXPECT_EQ(sim_netz_anfragen(), 0);  // der Schritt fragt nie selbst
        EXPECT_EQ(testhost::offene_bloecke(), 0);
        EXPECT_TRUE(testhost::speicherfehler().empty());
        PluginTest::TearDown();
    }
};

// ---------------------------------------------------------------- mit eigener Position

struct AnwendenFall {
    const char* name;
    testhost::uint64 verbindung;
    int32_t modus;
    int32_t hatKarte;
    float karteX, karteY;
    int32_t beute;
    std::string status;
    int32_t beuteEbeneDanach;
};

class RundeAnwendenPosition : public RundeAnwenden, public ::testing::WithParamInterface<AnwendenFall> {};

TEST_P(RundeAnwendenPosition, HoererNaheFerneUndKarte) {
    const AnwendenFall& p = GetParam();
    sprache.sprachmodus.store(p.modus);
    UmgebungAntwort a = leere_antwort();
    a.hatSelbst = 1;
    a.position = {120.5f, 3.0f, -88.25f};
    a.vorwaerts = {-1.0f, 0.0f, 0.0f};
    a.hatKarte = p.hatKarte;
    a.karteX = p.karteX;
    a.karteY = p.karteY;
    a.beute = p.beute;
    nahe_dazu(&a);

    runde_anwenden(p.verbindung, &a);

    std::vector<testhost::Aufruf> hoerer = aufrufe_von("systemset3DListenerAttributes");
    ASSERT_EQ(hoerer.size(), 1u);
    EXPECT_EQ(hoerer[0].verbindung, p.verbindung);
    EXPECT_EQ(text(hoerer[0].position), "(120.5, 3, -88.25)");
    EXPECT_EQ(text(hoerer[0].vorwaerts), "(-1, 0, 0)");
    EXPECT_EQ(text(hoerer[0].oben), "(0, 1, 0)");

    // Der eigene Client und der im anderen Kanal bleiben unberührt, auch wenn eine
    // "nah "-Zeile sie nennt; eine Kennung zählt nur ganz, nicht als Anfang.
    EXPECT_EQ(position(p.verbindung, EIGEN), "-");
    EXPECT_EQ(position(p.verbindung, NAH_A), "(125, 3, -80)");
    EXPECT_EQ(position(p.verbindung, ANDERER_KANAL), "-");
    EXPECT_EQ(position(p.verbindung, FERN), "(100000, 0, 0)");
    EXPECT_EQ(position(p.verbindung, NAH_D), "(-0.5, 0, 99999.5)");
    if (p.verbindung == 2) {
        EXPECT_EQ(position(2, NUR_IN_ZWEI), "(100000, 0, 0)");
    }
    for (const auto& c : aufrufe_von("channelset3DAttributes")) EXPECT_NE(c.client, EIGEN);
    erwarte_nur_verbindung(p.verbindung);
    // Jeder andere Client des Kanals genau einmal.
    EXPECT_EQ(aufrufe_von("channelset3DAttributes").size(), p.verbindung == 2 ? 4u : 3u);
    const testhost::uint64 andere = p.verbindung == 1 ? 2 : 1;
    for (anyID c : alle(andere)) EXPECT_EQ(position(andere, c), "-") << c;

    // Die Zahl der Hörweite ist die der "nah "-Zeilen, nicht die der gesetzten Clients.
    EXPECT_EQ(status(), p.status);
    EXPECT_EQ(karte.hatKartenPosition, p.hatKarte);
    // Auch ohne Kartenzeile: die Karte übernimmt die Zahlen der Antwort (dann 0 und
    // 0), nicht die vorigen 7 und 8.
    EXPECT_EQ(karte.kartenX, p.karteX);
    EXPECT_EQ(karte.kartenY, p.karteY);
    EXPECT_EQ(karte.beuteEbene.load(), p.beuteEbeneDanach);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, RundeAnwendenPosition,
    ::testing::Values(
        AnwendenFall{"aktuelle_verbindung", 1, 1, 1, -254000.0f, 112500.5f, BEUTE_ERLAUBT,
                     LAEUFT + "5" + IN_HOERWEITE + "Normal (15 m)", 2},
        AnwendenFall{"andere_verbindung_rufen_ohne_karte", 2, 2, 0, 0.0f, 0.0f, BEUTE_UNGESAGT,
                     LAEUFT + "5" + IN_HOERWEITE + "Rufen (100 m)", 2},
        AnwendenFall{"beute_verboten_fluestern", 1, 0, 1, 0.25f, -3.0f, BEUTE_VERBOTEN,
                     LAEUFT + "5" + IN_HOERWEITE + "Fl\xC3\xBCstern (5 m)", 0}),
    [](const ::testing::TestParamInfo<AnwendenFall>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- ohne eigene Position

struct OhneFall {
    const char* name;
    testhost::uint64 verbindung;
    const char* grund;
    std::string status;
};

class RundeAnwendenOhnePosition : public RundeAnwenden, public ::testing::WithParamInterface<OhneFall> {};

TEST_P(RundeAnwendenOhnePosition, JederClientDerVerbindungWeitWeg) {
    const OhneFall& p = GetParam();
    UmgebungAntwort a = leere_antwort();
    snprintf(a.grund, sizeof a.grund, "%s", p.grund);
    a.hatKarte = 1;  // ohne "selbst " zählen Karte und Nahe nicht
    a.karteX = 1.0f;
    a.karteY = 2.0f;
    nahe_dazu(&a);

    runde_anwenden(p.verbindung, &a);

    EXPECT_TRUE(aufrufe_von("systemset3DListenerAttributes").empty());
    // Alle, der eigene Client und der andere Kanal eingeschlossen.
    for (anyID c : alle(p.verbindung)) EXPECT_EQ(position(p.verbindung, c), "(100000, 0, 0)") << c;
    erwarte_nur_verbindung(p.verbindung);
    const testhost::uint64 andere = p.verbindung == 1 ? 2 : 1;
    for (anyID c : alle(andere)) EXPECT_EQ(position(andere, c), "-") << c;
    EXPECT_EQ(status(), p.status);
    // Die Karte zeigt den Hinweis; ihre letzten Koordinaten bleiben stehen.
    EXPECT_EQ(karte.hatKartenPosition, 0);
    EXPECT_EQ(karte.kartenX, 7.0f);
    EXPECT_EQ(karte.kartenY, 8.0f);
    EXPECT_EQ(karte.beuteEbene.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, RundeAnwendenOhnePosition,
    ::testing::Values(OhneFall{"ohne_grund", 1, "", KEINE_POSITION},
                      OhneFall{"mit_grund_andere_verbindung", 2, " Spieler ist tot", "keine Position Spieler ist tot"}),
    [](const ::testing::TestParamInfo<OhneFall>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- unvollständige Tafel

TEST_F(RundeAnwenden, OhneEinGliedDerTafelAendertSichNichts) {
    for (bool mitPosition : {true, false}) {
        SCOPED_TRACE(mitPosition);
        testhost::verhalten_setzen("getChannelClientList", testhost::Verhalten::fehlt);
        testhost::tafel_uebergeben(plugin_direkt());
        testhost::aufzeichnung_leeren();
        meldung_setzen("vorher");
        UmgebungAntwort a = leere_antwort();
        a.hatSelbst = mitPosition;
        a.hatKarte = 1;
        nahe_dazu(&a);
        runde_anwenden(1, &a);
        EXPECT_TRUE(testhost::aufrufe().empty());
        EXPECT_EQ(status(), "vorher");
        EXPECT_EQ(karte.hatKartenPosition, 1);
        EXPECT_EQ(karte.kartenX, 7.0f);
    }
}

}  // namespace

// ---------------------------------------------------------------- viele ähnliche Kennungen

// 300 Clients, deren Kennungen die ersten 20 Bytes teilen, 63 davon nah, dazu
// eine Kennung doppelt in der vollen Nahliste (64 Zeilen): jeder bekommt genau seine Position, der
// doppelte die seiner ersten Zeile, alle übrigen den fernen Platz.
TEST_F(PluginTest, VieleKennungenMitGleichemAnfangFindenIhrePosition) {
    const std::string anfang = "GleicherAnfang-20Byt";
    ASSERT_EQ(anfang.size(), 20u);
    testhost::Verbindung v;
    v.id = 1;
    v.status = 4;
    v.eigeneId = 1;
    v.clients.push_back({1, "Eigen", 10});
    for (anyID c = 2; c < 302; ++c) v.clients.push_back({c, anfang + std::to_string(c * 7919 % 1000), 10});
    testhost::welt_setzen({v}, 1);
    starten(false);
    UmgebungAntwort a = leere_antwort();
    a.hatSelbst = 1;
    for (anyID c = 2; c < 65; ++c) {
        std::string k = anfang + std::to_string(c * 7919 % 1000);
        nah_dazu(&a, k.c_str(), {(float)c, (float)(c * 2), (float)(c * 3)});
    }
    // Die Kennung von Client 2 noch einmal, mit anderer Position.
    nah_dazu(&a, (anfang + std::to_string(2 * 7919 % 1000)).c_str(), {-1.0f, -1.0f, -1.0f});
    ASSERT_EQ(a.nahAnzahl, NAH_MAX);
    testhost::aufzeichnung_leeren();
    runde_anwenden(1, &a);
    for (anyID c = 2; c < 302; ++c) {
        char soll[96];
        if (c < 65)
            snprintf(soll, sizeof soll, "(%.9g, %.9g, %.9g)", (double)c, (double)(c * 2), (double)(c * 3));
        else
            snprintf(soll, sizeof soll, "(%.9g, %.9g, %.9g)", 100000.0, 0.0, 0.0);
        ASSERT_EQ(position(1, c), soll) << "Client " << c;
    }
    EXPECT_EQ(testhost::offene_bloecke(), 0);
}
