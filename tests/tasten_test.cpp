// Die Tasten: Flankenregeln je Takt, F2 und F3 mit Karte und Beute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/karte.h"
#include "map/karten_zustand.h"
#include "plattform/sim/sim_steuerung.h"
#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"
#include "map/kartenbild.h"
#include "storage/lager.h"
#include "storage/lager_zustand.h"
#include "voice/reichweite_anzeige.h"
#include "voice/sprach_zustand.h"
#include "worker/overlay_start.h"
#include "worker/tasten.h"

// Eine Folge von Tastenwerten, je Takt einer, und welche Takte als gedrückt zählen.
struct FlankenFall {
    const char* name;
    int vk;
    int platz;
    std::vector<uint16_t> werte;
    std::vector<int> gedrueckt;
};

class TastenFlanken : public ::testing::TestWithParam<FlankenFall> {
protected:
    void SetUp() override {
        sim_tasten_loesen();
        tasten_zuruecksetzen();
    }
    void TearDown() override { sim_tasten_loesen(); }
};

TEST_P(TastenFlanken, GedruecktJeTakt) {
    const FlankenFall& f = GetParam();
    ASSERT_EQ(f.werte.size(), f.gedrueckt.size());
    for (size_t i = 0; i < f.werte.size(); ++i) {
        sim_taste_setzen(f.vk, f.werte[i]);
        tasten_abtasten();
        EXPECT_EQ(taste_gedrueckt(f.platz), f.gedrueckt[i]) << "Takt " << i;
    }
}

// 0x8000 gehalten, 0x0001 seit der letzten Abfrage angetippt.
INSTANTIATE_TEST_SUITE_P(
    Faelle, TastenFlanken,
    ::testing::Values(
        FlankenFall{"f1_lange_gehalten", TASTE_F1, TASTE_PLATZ_F1,
                    {0x8001, 0x8000, 0x8000, 0x8000, 0x8000, 0, 0x8001}, {1, 0, 0, 0, 0, 0, 1}},
        FlankenFall{"f4_lange_gehalten", TASTE_F4, TASTE_PLATZ_F4, {0x8000, 0x8000, 0x8000, 0, 0x8000},
                    {1, 0, 0, 0, 1}},
        // Ein F-Tipp zwischen zwei Abtastungen bleibt ungesehen.
        FlankenFall{"f2_kurzer_tipp", TASTE_F2, TASTE_PLATZ_F2, {0x0001, 0, 0x0001}, {0, 0, 0}},
        // Der Ziffernblock fängt den kurzen Tipp über das Tipp-Bit auf, genau einmal.
        FlankenFall{"num1_kurzer_tipp", TASTE_NUM1, TASTE_PLATZ_NUM1, {0x0001, 0, 0, 0x0001}, {1, 0, 0, 1}},
        FlankenFall{"num0_lange_gehalten", TASTE_NUM0, TASTE_PLATZ_NUM0, {0x8001, 0x8000, 0x8000, 0x8000, 0},
                    {1, 0, 0, 0, 0}},
        // Losgelassen und im selben Zwischenraum wieder getippt: der vorige Takt hielt sie, also nicht.
        FlankenFall{"num3_gehalten_dann_tipp", TASTE_NUM3, TASTE_PLATZ_NUM3, {0x8000, 0x0001, 0x0001},
                    {1, 0, 1}}),
    [](const ::testing::TestParamInfo<FlankenFall>& i) { return std::string(i.param.name); });

TEST(TastenAbfrage, TippBitGiltNurEinmal) {
    sim_tasten_loesen();
    tasten_zuruecksetzen();
    sim_taste_setzen(TASTE_NUM2, 0x0001);
    tasten_abtasten();
    EXPECT_EQ(taste_gedrueckt(TASTE_PLATZ_NUM2), 1);
    // Niemand setzt die Taste neu: das Tipp-Bit ist mit der ersten Abfrage weg.
    tasten_abtasten();
    EXPECT_EQ(taste_gedrueckt(TASTE_PLATZ_NUM2), 0);
    EXPECT_EQ(taste_gedrueckt(-1), 0);
    EXPECT_EQ(taste_gedrueckt(TASTEN_ANZAHL), 0);
}

// Außerhalb der acht Plätze ist nie eine Taste gedrückt, auch wenn alle acht gehalten werden.
TEST(TastenAbfrage, NurDieAchtPlaetze) {
    const int vk[TASTEN_ANZAHL] = {TASTE_F1,   TASTE_F2,   TASTE_F3,   TASTE_F4,
                                   TASTE_NUM0, TASTE_NUM1, TASTE_NUM2, TASTE_NUM3};
    sim_tasten_loesen();
    tasten_zuruecksetzen();
    for (int v : vk) sim_taste_setzen(v, 0x8000);
    tasten_abtasten();
    for (int platz = 0; platz < TASTEN_ANZAHL; ++platz) EXPECT_EQ(taste_gedrueckt(platz), 1) << platz;
    for (int platz : {-1, (int)TASTEN_ANZAHL, (int)TASTEN_ANZAHL + 1}) EXPECT_EQ(taste_gedrueckt(platz), 0) << platz;
    sim_tasten_loesen();
}

class TastenTest : public FensterTest {
protected:
    void SetUp() override {
        FensterTest::SetUp();
        ASSERT_TRUE(server.starten_und_umleiten());
        ASSERT_EQ(overlay_starten(), 1);
        server.anfragen_loeschen();
        server.antwort_setzen("/ts/umgebung", TestAntwort::text(200, "aus\n"));
    }
    void TearDown() override {
        FensterTest::TearDown();
        server.beenden();
    }
    size_t beute_anfragen() {
        size_t n = 0;
        for (const auto& a : server.anfragen()) n += a.ziel.rfind("/ts/beute", 0) == 0;
        return n;
    }
    // Der Hinweis, wie die Karte ihn nach den Takten zeigt: ihre letzte
    // Zeichnung, vom Zeigen oder von der Nachrichtenpumpe des Takts.
    std::string hinweis() {
        const SimMalen* m = sim_letztes_malen(kartenFenster);
        if (!m || m->opAnzahl < 4) return "(keine Zeichnung)";
        return m->ops[3].text;
    }
    const SimFenster* karte() { return sim_fenster(kartenFenster); }
    UmgeleiteterServer server;
};

TEST_F(TastenTest, F1LangeGehaltenWirktEinmal) {
    sim_taste_setzen(TASTE_F1, 0x8001);
    for (uint32_t t = 2000; t < 4000; t += 25) takt(t);
    EXPECT_EQ(sprache.sprachmodus.load(), 2);
    sim_taste_setzen(TASTE_F1, 0);
    takt(4000);
    sim_taste_setzen(TASTE_F1, 0x8001);
    takt(4025);
    EXPECT_EQ(sprache.sprachmodus.load(), 0);
}

TEST_F(TastenTest, F2ZweimalZeigtUndVerbirgt) {
    tippen(TASTE_F2, 2000);
    EXPECT_EQ(::karte.karteSichtbar, 1);
    EXPECT_TRUE(karte()->sichtbar);
    tippen(TASTE_F2, 2100);
    EXPECT_EQ(::karte.karteSichtbar, 0);
    EXPECT_FALSE(karte()->sichtbar);
}

TEST_F(TastenTest, F3OhneCodeBleibtAusUndZeigtDieKarte) {
    tippen(TASTE_F3, 2000);
    EXPECT_EQ(::karte.beuteEbene.load(), 0);
    EXPECT_STREQ(::karte.beuteMeldung, "kein Zugangscode");
    EXPECT_EQ(beute_anfragen(), 0u);
    EXPECT_EQ(::karte.karteSichtbar, 1);
    EXPECT_TRUE(karte()->sichtbar);
    EXPECT_EQ(hinweis(), "F2 schlie\xC3\x9F" "en | F3 Beute: kein Zugangscode");
}

TEST_F(TastenTest, F3DurchAlleEbenen) {
    code_setzen("geheim");
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, "ok\nfisch 1 2\nkrabbe 3 4\n"));
    tippen(TASTE_F3, 2000);
    EXPECT_EQ(::karte.beuteEbene.load(), 1);
    EXPECT_EQ(::karte.beuteAnzahl, 2);
    EXPECT_EQ(beute_anfragen(), 1u);
    EXPECT_TRUE(karte()->sichtbar);
    EXPECT_EQ(hinweis(), "F2 schlie\xC3\x9F" "en | F3 Beute: Fische");

    // Gezeigt: nur neu zeichnen, ohne Löschen; kein neuer Abruf.
    int vorher = karte()->ungueltigAufrufe;
    tippen(TASTE_F3, 2100);
    EXPECT_EQ(::karte.beuteEbene.load(), 2);
    EXPECT_EQ(beute_anfragen(), 1u);
    EXPECT_GT(karte()->ungueltigAufrufe, vorher);
    EXPECT_FALSE(karte()->ungueltigLoeschen);
    EXPECT_TRUE(karte()->sichtbar);

    tippen(TASTE_F3, 2200);
    EXPECT_EQ(::karte.beuteEbene.load(), 0);
    EXPECT_EQ(::karte.beuteAnzahl, 2);  // bleiben liegen, werden aber nicht gezeichnet
    EXPECT_TRUE(karte()->sichtbar);
    EXPECT_EQ(hinweis(), "F2 schlie\xC3\x9F" "en | F3 Beute: aus");

    // Von 0 aus wird neu geholt.
    tippen(TASTE_F3, 2300);
    EXPECT_EQ(::karte.beuteEbene.load(), 1);
    EXPECT_EQ(beute_anfragen(), 2u);
}

TEST_F(TastenTest, F3VonZweiAufNullLeertDieMeldungUndZeigtDieKarte) {
    ::karte.beuteEbene.store(2);
    beute_meldung("alte Meldung");
    ASSERT_EQ(::karte.karteSichtbar, 0);
    tippen(TASTE_F3, 2000);
    EXPECT_EQ(::karte.beuteEbene.load(), 0);
    EXPECT_STREQ(::karte.beuteMeldung, "");
    EXPECT_EQ(::karte.karteSichtbar, 1);
    EXPECT_TRUE(karte()->sichtbar);
    EXPECT_EQ(beute_anfragen(), 0u);
}

TEST_F(TastenTest, F3MitVerweigerungZeigtDenGrund) {
    code_setzen("geheim");
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, "aus - nur f\xC3\xBCr Wassertiere\n"));
    tippen(TASTE_F3, 2000);
    EXPECT_EQ(::karte.beuteEbene.load(), 0);
    EXPECT_EQ(hinweis(), "F2 schlie\xC3\x9F" "en | F3 Beute: nur f\xC3\xBCr Wassertiere");
}

TEST_F(TastenTest, FTastenOhneFensterStuerzenNicht) {
    overlay_beenden();
    tippen(TASTE_F1, 2000);
    tippen(TASTE_F2, 2100);
    tippen(TASTE_F3, 2200);
    EXPECT_EQ(sprache.sprachmodus.load(), 2);
    EXPECT_EQ(::karte.karteSichtbar, 0);
    EXPECT_STREQ(::karte.beuteMeldung, "kein Zugangscode");
}

// So fand der Prozess die Beute vor, bevor irgendein Test sie anfasste: der Stand
// nach dem Laden des Plugins (der Client ruft kein Zurücksetzen). Die Werte sind
// konstant initialisiert und stehen darum schon vor jedem dynamischen Anfang fest.
static const int32_t EBENE_BEIM_LADEN = ::karte.beuteEbene.load();
static const int32_t ANZAHL_BEIM_LADEN = ::karte.beuteAnzahl;
static const std::string MELDUNG_BEIM_LADEN = ::karte.beuteMeldung;

TEST(BeuteBeimLaden, EbeneNullOhnePlaetzeUndMeldung) {
    EXPECT_EQ(EBENE_BEIM_LADEN, 0);
    EXPECT_EQ(ANZAHL_BEIM_LADEN, 0);
    EXPECT_EQ(MELDUNG_BEIM_LADEN, "");
}

// Vom Stand nach dem Laden aus holt das erste F3 die Plätze und zeigt die Fische.
TEST_F(TastenTest, ErstesF3HoltDiePlaetze) {
    ASSERT_EQ(::karte.beuteEbene.load(), EBENE_BEIM_LADEN);
    code_setzen("geheim");
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, "ok\nfisch 1 2\n"));
    tippen(TASTE_F3, 2000);
    EXPECT_EQ(beute_anfragen(), 1u);
    EXPECT_EQ(::karte.beuteEbene.load(), 1);
    EXPECT_EQ(hinweis(), "F2 schlie\xC3\x9F" "en | F3 Beute: Fische");
}
