// Die Sprachweiten-Plakette: Zeichnung je Sprachweite, Platz auf dem Bildschirm,
// F1 und das Verbergen nach 2000 ms.
#include <gtest/gtest.h>

#include <string>

#include "host/testhost.h"
#include "plattform/sim/sim_steuerung.h"
#include "kern/zustand.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "tests/hilfen/plugin_direkt.h"
#include "voice/reichweite_anzeige.h"
#include "voice/sprach_zustand.h"
#include "worker/arbeiter.h"
#include "map/karte.h"
#include "map/kartenbild.h"
#include "storage/lager.h"
#include "storage/lager_zustand.h"
#include "worker/overlay_start.h"

// Presses F1 in a simulated window system and checks what follows: the new value in
// sprache.sprachmodus, the log line, and how the overlay window is painted, placed and hidden.
// SetUp starts the overlay and then empties the recording, so a test body sees only what it caused
// itself. Time is driven by hand, since tippen and takt take the clock value in milliseconds.
// Results are read back from the simulator: plakette() gives the window, sim_letztes_malen its
// last drawing. Two derived fixtures run one body over a table of modes and a table of monitors.
class ReichweiteTest : public FensterTest {
protected:
    void SetUp() override {
        FensterTest::SetUp();
        sim_netz_ziel_setzen("127.0.0.1:9");
        // A fatal failure here makes gtest skip the test body, so no test runs on without a
        // started overlay.
        ASSERT_EQ(overlay_starten(), 1);
        testhost::aufzeichnung_leeren();
    }
    const SimFenster* plakette() { return sim_fenster(overlayFenster); }
    // Picks the lines by their text and checks level, channel and logId of each on the way. A
    // mismatch is reported but the line is still returned, so the callers' counts stay meaningful.
    std::vector<std::string> f1_logs() {
        std::vector<std::string> aus;
        for (const auto& z : logs()) {
            if (z.text.find("Sprachweite") != std::string::npos) {
                EXPECT_EQ(z.stufe, 4);
                EXPECT_EQ(z.kanal, "Farnek-Voice");
                EXPECT_EQ(z.logId, 0u);
                aus.push_back(z.text);
            }
        }
        return aus;
    }
};

struct PlaketteFall {
    int32_t modus;
    // Written as 0x00BBGGRR: RGB(52, 152, 219) is 34, 98, DB in hex and becomes 0x00DB9834.
    Farbe scheibe;
    const char* name;
    const char* abstand;
};

class PlaketteMalen : public ReichweiteTest, public ::testing::WithParamInterface<PlaketteFall> {};

// Stores the mode and paints directly, without F1. That way 7 and -1 can be tested too, which the
// key's cycle 2, 0, 1 does not reach; both must look like mode 1.
TEST_P(PlaketteMalen, ScheibeRingUndTexte) {
    const PlaketteFall& p = GetParam();
    sprache.sprachmodus.store(p.modus);
    sim_fenster_malen(overlayFenster);
    const SimMalen* m = sim_letztes_malen(overlayFenster);
    ASSERT_NE(m, nullptr);
    // Must be fatal, because the fixed indexes 0 to 3 below rely on it. The order counts as well:
    // background, disc with ring, name, distance.
    ASSERT_EQ(m->opAnzahl, 4);
    // Hintergrund im Farbschlüssel: außerhalb des Rings durchsichtig.
    EXPECT_EQ(op_beschreiben(m->ops[0]), "fuellen (0,0,180,180) rgb(1,0,1)");
    const SimOp& s = m->ops[1];
    EXPECT_EQ(s.art, SIM_OP_ELLIPSE);
    EXPECT_EQ(op_beschreiben(s), op_beschreiben(SimOp{SIM_OP_ELLIPSE, {7, 7, 173, 173}, p.scheibe, 0x00F5F5F5u, 6,
                                                      "", 0, 0, 0, "", 0, 0, 0, 0}));
    EXPECT_EQ(s.stiftFarbe, 0x00F5F5F5u);  // RGB(245, 245, 245)
    EXPECT_EQ(s.stiftBreite, 6);
    const SimOp& n = m->ops[2];
    EXPECT_EQ(n.art, SIM_OP_TEXT);
    EXPECT_STREQ(n.text, p.name);
    // 12 to 168 leaves 12 pixels on either side of the 180 wide window, so centred text sits on
    // the middle of the disc.
    EXPECT_EQ(n.r.links, 12);
    EXPECT_EQ(n.r.oben, 48);
    EXPECT_EQ(n.r.rechts, 168);
    EXPECT_EQ(n.r.unten, 83);
    EXPECT_STREQ(n.schrift, "Segoe UI");
    EXPECT_EQ(n.schriftHoehe, 23);
    EXPECT_EQ(n.schriftGewicht, 700);
    EXPECT_EQ(n.flags, 0x25u);  // DT_CENTER | DT_VCENTER | DT_SINGLELINE
    EXPECT_EQ(n.farbe, 0x00FFFFFFu);
    const SimOp& a = m->ops[3];
    EXPECT_EQ(a.art, SIM_OP_TEXT);
    EXPECT_STREQ(a.text, p.abstand);
    EXPECT_EQ(a.r.links, 12);
    EXPECT_EQ(a.r.oben, 82);
    EXPECT_EQ(a.r.rechts, 168);
    EXPECT_EQ(a.r.unten, 132);
    EXPECT_STREQ(a.schrift, "Segoe UI");
    EXPECT_EQ(a.schriftHoehe, 34);
    EXPECT_EQ(a.schriftGewicht, 700);
    EXPECT_EQ(a.flags, 0x25u);
    EXPECT_EQ(a.farbe, 0x00FFFFFFu);
}

// COLORREF: Rot im untersten Byte.
INSTANTIATE_TEST_SUITE_P(Faelle, PlaketteMalen,
                         ::testing::Values(PlaketteFall{0, 0x00DB9834u, "FLUESTERN", "5 m"},   // RGB(52, 152, 219)
                                           PlaketteFall{1, 0x0071CC2Eu, "NORMAL", "15 m"},     // RGB(46, 204, 113)
                                           PlaketteFall{2, 0x00129CF3u, "RUFEN", "100 m"},     // RGB(243, 156, 18)
                                           PlaketteFall{7, 0x0071CC2Eu, "NORMAL", "15 m"},
                                           PlaketteFall{-1, 0x0071CC2Eu, "NORMAL", "15 m"}));

TEST_F(ReichweiteTest, F1DreimalRundherum) {
    // Log name, badge name and distance per key press. The log has the umlaut as UTF-8, the badge
    // spells it UE. A hex escape swallows every hex digit after it; \xBC ends correctly only
    // because an s follows.
    const char* erwartet[3][3] = {{"Rufen (100 m)", "RUFEN", "100 m"},
                                  {"Fl\xC3\xBCstern (5 m)", "FLUESTERN", "5 m"},
                                  {"Normal (15 m)", "NORMAL", "15 m"}};
    // One press from the starting mode gives 2, then the cycle wraps to 0 and returns to 1.
    const int32_t modi[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Copied before the key press, so that the comparison demands exactly one new painting per
        // press.
        int vorher = plakette()->malZaehler;
        tippen(TASTE_F1, 2000 + 100 * (uint32_t)i);
        EXPECT_EQ(sprache.sprachmodus.load(), modi[i]);
        // Sofort gezeichnet, mit der neuen Sprachweite.
        EXPECT_EQ(plakette()->malZaehler, vorher + 1);
        const SimMalen* m = sim_letztes_malen(overlayFenster);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->opAnzahl, 4);
        EXPECT_STREQ(m->ops[2].text, erwartet[i][1]);
        EXPECT_STREQ(m->ops[3].text, erwartet[i][2]);
    }
    std::vector<std::string> zeilen = f1_logs();
    ASSERT_EQ(zeilen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zeilen[i], std::string("[Farnek-Voice] Sprachweite: ") + erwartet[i][0] + " | F1 zum Wechseln");
    }
    EXPECT_TRUE(testhost::chatzeilen().empty());
}

struct PlatzFall {
    // Given as left, top, right, bottom. Expected are x = left + (width - 180) / 2 and y = bottom
    // - 270, which leaves 90 pixels below the badge: 810 + 180 = 990 of 1080.
    Rechteck monitor;
    int x, y;
};

class PlakettePlatz : public ReichweiteTest, public ::testing::WithParamInterface<PlatzFall> {};

TEST_P(PlakettePlatz, MittigUeberDemUnterrand) {
    // The window already exists since SetUp, so the position has to be worked out on F1 and not
    // when the window is created.
    sim_monitor_setzen(GetParam().monitor);
    tippen(TASTE_F1, 2000);
    const SimFenster* f = plakette();
    EXPECT_TRUE(f->sichtbar);
    EXPECT_TRUE(f->obenauf);
    EXPECT_EQ(f->x, GetParam().x);
    EXPECT_EQ(f->y, GetParam().y);
    EXPECT_EQ(f->breite, 180);
    EXPECT_EQ(f->hoehe, 180);
    EXPECT_TRUE(f->ungueltigLoeschen);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, PlakettePlatz,
    ::testing::Values(PlatzFall{{0, 0, 1920, 1080}, 870, 810},          // (1920 − 180) / 2, 1080 − 270
                      PlatzFall{{1920, 0, 3200, 1024}, 2470, 754},      // 1920 + 1100 / 2
                      PlatzFall{{-1280, -200, 0, 824}, -730, 554},      // −1280 + 550
                      PlatzFall{{0, 0, 1281, 720}, 550, 450},           // 1101 / 2 abgeschnitten
                      PlatzFall{{0, 0, 101, 300}, -39, 30}));           // −79 / 2 gegen null: −39

TEST_F(ReichweiteTest, VerschwindetNach2000Ms) {
    tippen(TASTE_F1, 5000);  // sprache.overlayBis = 7000
    takt(6999);
    EXPECT_TRUE(plakette()->sichtbar);
    // The deadline itself already counts as expired: visible at 6999, hidden at 7000.
    takt(7000);
    EXPECT_FALSE(plakette()->sichtbar);
}

TEST_F(ReichweiteTest, ErneutesF1StartetDieZeitNeu) {
    tippen(TASTE_F1, 5000);
    tippen(TASTE_F1, 6500);  // sprache.overlayBis = 8500
    // The first press would have ended here; the second one has replaced its deadline instead of
    // adding to it.
    takt(7000);
    EXPECT_TRUE(plakette()->sichtbar);
    takt(8499);
    EXPECT_TRUE(plakette()->sichtbar);
    takt(8500);
    EXPECT_FALSE(plakette()->sichtbar);
}

TEST_F(ReichweiteTest, VerbergenUeberDenUeberlaufHinweg) {
    arbeiter_beginnen(0xFFFFF000u);
    tippen(TASTE_F1, 0xFFFFFC00u);  // sprache.overlayBis = 0x000003D0 nach dem Überlauf
    // As a plain number this time is larger than the deadline 0x3D0, so a direct comparison would
    // hide the badge too early. The wrapped difference 0x3D0 - 0xFFFFFFF0 is 0x3E0, so 992 ms are
    // left.
    takt(0xFFFFFFF0u);
    EXPECT_TRUE(plakette()->sichtbar);
    takt(0x000003CFu);
    EXPECT_TRUE(plakette()->sichtbar);
    takt(0x000003D0u);
    EXPECT_FALSE(plakette()->sichtbar);
}

TEST_F(ReichweiteTest, OhneBildschirmWechseltNurDieWeite) {
    sim_monitor_verweigern(1);
    tippen(TASTE_F1, 2000);
    EXPECT_EQ(sprache.sprachmodus.load(), 2);
    EXPECT_FALSE(plakette()->sichtbar);
    // Zero also means that starting the overlay has not painted anything yet.
    EXPECT_EQ(plakette()->malZaehler, 0);
    EXPECT_EQ(f1_logs().size(), 1u);
}

TEST_F(ReichweiteTest, OhneFensterWechseltNurDieWeite) {
    overlay_beenden();
    tippen(TASTE_F1, 2000);
    EXPECT_EQ(sprache.sprachmodus.load(), 2);
    EXPECT_EQ(f1_logs().size(), 1u);
}

TEST_F(ReichweiteTest, OhneLogDesClientsWechseltDieWeiteTrotzdem) {
    testhost::verhalten_setzen("logMessage", testhost::Verhalten::fehlt);
    // The behaviour is set first and the table handed over afterwards, so that the plugin works
    // with a table lacking logMessage.
    testhost::tafel_uebergeben(plugin_direkt());
    tippen(TASTE_F1, 2000);
    EXPECT_EQ(sprache.sprachmodus.load(), 2);
    EXPECT_TRUE(plakette()->sichtbar);
    EXPECT_TRUE(logs().empty());
}

TEST_F(ReichweiteTest, SpaeteZeichnungZeigtDieAktuelleWeite) {
    tippen(TASTE_F1, 2000);
    ASSERT_STREQ(sim_letztes_malen(overlayFenster)->ops[2].text, "RUFEN");
    // Changes the mode behind the key's back. The painting must read it when it draws and not keep
    // the value from the F1 press.
    sprache.sprachmodus.store(0);
    plattform_fenster_ungueltig(overlayFenster, 0);
    // Taken after the invalidation, so the one extra painting must come from the takt.
    int vorher = plakette()->malZaehler;
    takt(2100);  // die Nachrichtenpumpe des Takts zeichnet
    EXPECT_EQ(plakette()->malZaehler, vorher + 1);
    const SimMalen* m = sim_letztes_malen(overlayFenster);
    EXPECT_STREQ(m->ops[2].text, "FLUESTERN");
    EXPECT_EQ(m->ops[1].farbe, 0x00DB9834u);
}

// Der Takt zeichnet, was gezeigt wird und wartet, genau einmal; eine verborgene
// Plakette wartet, bis sie wieder gezeigt wird.
TEST_F(ReichweiteTest, TaktZeichnetNurDieGezeigtePlakette) {
    tippen(TASTE_F1, 2000);  // gezeigt bis 4000
    plattform_fenster_ungueltig(overlayFenster, 0);
    int vorher = plakette()->malZaehler;
    takt(2100);
    // Nothing is waiting any more, so this second takt must not paint again.
    takt(2125);
    EXPECT_EQ(plakette()->malZaehler, vorher + 1);
    takt(4000);
    // Fatal, since the rest proves something only for a hidden badge.
    ASSERT_FALSE(plakette()->sichtbar);
    plattform_fenster_ungueltig(overlayFenster, 0);
    takt(4025);
    EXPECT_EQ(plakette()->malZaehler, vorher + 1);
    // The request is kept rather than dropped: the count stood still, but the window is still
    // marked as needing paint.
    EXPECT_TRUE(plakette()->ungueltig);
}
