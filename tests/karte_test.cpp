// Das Kartenfenster: Umrechnung, Zeichnung in ihrer Reihenfolge, Zeigen und
// Verbergen, Neuzeichnen durch die Umgebungsrunde.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "map/karte.h"
#include "map/karten_zustand.h"
#include "plattform/sim/sim_steuerung.h"
#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "tests/hilfen/bahnen_abwarten.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"
#include "voice/runde.h"
#include "map/kartenbild.h"
#include "storage/lager.h"
#include "storage/lager_zustand.h"
#include "voice/reichweite_anzeige.h"
#include "worker/arbeiter.h"
#include "worker/overlay_start.h"

static const float NAN_F = std::numeric_limits<float>::quiet_NaN();
static const float UNENDLICH = std::numeric_limits<float>::infinity();

// erste runs down the map and zweite runs to the right, so erste determines y and zweite
// determines x. The case "weit_oben_rechts" shows it: erste -1.0e6 gives the top edge, zweite
// 1.0e6 the right one.
struct PunktFall {
    const char* name;
    float erste, zweite;
    Rechteck r;
    int x, y;
};

class KartenPunktTabelle : public ::testing::TestWithParam<PunktFall> {};

TEST_P(KartenPunktTabelle, Pixel) {
    const PunktFall& p = GetParam();
    KartenPunkt k = karten_punkt(p.erste, p.zweite, p.r.links, p.r.oben, p.r.rechts, p.r.unten);
    EXPECT_EQ(k.x, p.x);
    EXPECT_EQ(k.y, p.y);
}

// A square of 332 by 332 pixels (346 - 14 and 390 - 58), the same one the window tests below
// expect as the map surface.
static const Rechteck FLAECHE = {14, 58, 346, 390};

// Both axes span 1232 units: erste from -614.4 to 617.6, zweite from -549.6 to 682.4. The pixel is
// the truncated share of the side plus the edge, so the origin lands on 14 + 148 = 162 and 58 +
// 165 = 223. Values outside, infinities included, are held at the nearest edge; NaN goes to the
// top left corner.
INSTANTIATE_TEST_SUITE_P(
    Faelle, KartenPunktTabelle,
    ::testing::Values(
        PunktFall{"ecke_oben_links", -614.4f, -549.6f, FLAECHE, 14, 58},
        PunktFall{"ecke_unten_rechts", 617.6f, 682.4f, FLAECHE, 346, 390},
        // 549.6 / 1232 · 332 = 148.1 → 148; 614.4 / 1232 · 332 = 165.6 → 165
        PunktFall{"nullpunkt", 0.0f, 0.0f, FLAECHE, 162, 223},
        PunktFall{"weit_unten_links", 1.0e6f, -1.0e6f, FLAECHE, 14, 390},
        PunktFall{"weit_oben_rechts", -1.0e6f, 1.0e6f, FLAECHE, 346, 58},
        PunktFall{"riesig", 1.0e38f, 1.0e38f, FLAECHE, 346, 390},
        PunktFall{"nan", NAN_F, NAN_F, FLAECHE, 14, 58},
        PunktFall{"unendlich", -UNENDLICH, UNENDLICH, FLAECHE, 346, 58},
        // Ein anderes Rechteck: 1232 Pixel breit, also 549.6 → 549 und 614.4 → 614.
        PunktFall{"anderes_rechteck", 0.0f, 0.0f, Rechteck{100, 200, 1332, 1432}, 649, 814}),
    [](const ::testing::TestParamInfo<PunktFall>& i) { return std::string(i.param.name); });

// Base for all window tests: starts the overlay and lets a test paint the map window and read back
// the recorded drawing commands.
class KarteTest : public FensterTest {
protected:
    void SetUp() override {
        FensterTest::SetUp();
        // Set before the overlay starts, so that no round can reach a server. Tests that need one
        // redirect the target afterwards.
        sim_netz_ziel_setzen("127.0.0.1:9");
        ASSERT_EQ(overlay_starten(), 1);
        // Without a loaded picture the drawing has no "bild" command. The fixed indices and the
        // eleven opening commands used below rely on that.
        ASSERT_EQ(kartenBild, nullptr);
    }
    // Forces a fresh paint, so changes a test made directly in karte show up without waiting for a
    // round.
    const SimMalen* malen() {
        sim_fenster_malen(kartenFenster);
        return sim_letztes_malen(kartenFenster);
    }
    std::vector<std::string> ops(const SimMalen* m) {
        std::vector<std::string> aus;
        for (int i = 0; i < m->opAnzahl; ++i) aus.push_back(op_beschreiben(m->ops[i]));
        return aus;
    }
};

// Rahmen, Titel, Hinweis, Fläche, Gitter: bei jeder Zeichnung dieselben ersten elf Befehle.
static std::vector<std::string> kopf(const std::string& hinweis) {
    // The order is part of the contract: other tests read ops[3] as the hint and ops[4] as the
    // surface. The grid divides the 332 pixels into quarters of 83, which gives x = 97, 180, 263
    // and y = 141, 224, 307, with vertical and horizontal lines alternating.
    return {
        "fuellen (0,0,360,404) rgb(8,15,22)",
        "rahmen (1,1,359,403) rgb(63,216,238) stift 2",
        "text (12,8,348,34) rgb(235,249,252) \"GATEWAY KARTE\" Segoe UI 20/700 flags 0x24",
        "text (12,32,348,53) rgb(132,181,192) \"" + hinweis + "\" Segoe UI 12/400 flags 0x24",
        "fuellen (14,58,346,390) rgb(15,30,39)",
        "linie (97,58,97,390) rgb(31,65,75) stift 1",
        "linie (14,141,346,141) rgb(31,65,75) stift 1",
        "linie (180,58,180,390) rgb(31,65,75) stift 1",
        "linie (14,224,346,224) rgb(31,65,75) stift 1",
        "linie (263,58,263,390) rgb(31,65,75) stift 1",
        "linie (14,307,346,307) rgb(31,65,75) stift 1",
    };
}

// The literal is split after \x9F because a hex escape takes every hex digit that follows; the 'e'
// of "en" would otherwise become part of it.
static const std::string AUS = "F2 schlie\xC3\x9F" "en | F3 Beute: aus";

// Compares the complete list, so any further command, such as a stray point, fails too.
TEST_F(KarteTest, OhnePositionDieKoordinatenansicht) {
    std::vector<std::string> erwartet = kopf(AUS);
    erwartet.push_back(
        "text (14,58,346,390) rgb(255,184,79) \"KEINE POSITION - IM SPIEL SPAWNEN\" Segoe UI 12/400 flags 0x25");
    EXPECT_EQ(ops(malen()), erwartet);
}

// x and y are in the unit of karte.kartenX and kartenY, a thousand times finer than the one
// karten_punkt takes: -614400 here is -614.4 there. mx and my are the expected centre pixel.
struct PositionFall {
    float x, y;
    int mx, my;
};

class KartePosition : public KarteTest, public ::testing::WithParamInterface<PositionFall> {};

TEST_P(KartePosition, RosaPunktObenauf) {
    karte.hatKartenPosition = 1;
    // kartenX moves the point vertically and kartenY horizontally. The last case shows it: x =
    // 5.0e9 ends at the bottom edge 390, y = -5.0e9 at the left edge 14.
    karte.kartenX = GetParam().x;
    karte.kartenY = GetParam().y;
    std::vector<std::string> erwartet = kopf(AUS);
    int mx = GetParam().mx, my = GetParam().my;
    // The box reaches from 8 before the pixel to 9 after it. For the origin at 162, 223 that is
    // (154,215,171,232), the box many tests below expect. As the whole list is compared, the hint
    // about a missing position must be gone.
    erwartet.push_back("ellipse (" + std::to_string(mx - 8) + "," + std::to_string(my - 8) + "," +
                       std::to_string(mx + 9) + "," + std::to_string(my + 9) +
                       ") rgb(255,73,147) stift 3 rgb(255,255,255)");
    EXPECT_EQ(ops(malen()), erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, KartePosition,
                         ::testing::Values(PositionFall{-614400.0f, -549600.0f, 14, 58},
                                           PositionFall{617600.0f, 682400.0f, 346, 390},
                                           PositionFall{0.0f, 0.0f, 162, 223},
                                           PositionFall{5.0e9f, -5.0e9f, 14, 390}));

// Pairs a level and a message with the hint they must produce together.
struct HinweisFall {
    int32_t ebene;
    const char* meldung;
    std::string hinweis;
};

class KarteHinweis : public KarteTest, public ::testing::WithParamInterface<HinweisFall> {};

TEST_P(KarteHinweis, BeuteWort) {
    // The message counts only at level 0, where an empty one reads "aus". At level 1 "egal" must
    // not appear, because the word for the level takes its place.
    karte.beuteEbene.store(GetParam().ebene);
    beute_meldung(GetParam().meldung);
    const SimMalen* m = malen();
    ASSERT_GE(m->opAnzahl, 4);
    EXPECT_EQ(std::string(m->ops[3].text), GetParam().hinweis);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, KarteHinweis,
    ::testing::Values(HinweisFall{0, "", AUS},
                      HinweisFall{0, "nur f\xC3\xBCr Wassertiere",
                                  "F2 schlie\xC3\x9F" "en | F3 Beute: nur f\xC3\xBCr Wassertiere"},
                      HinweisFall{1, "egal", "F2 schlie\xC3\x9F" "en | F3 Beute: Fische"},
                      HinweisFall{2, "", "F2 schlie\xC3\x9F" "en | F3 Beute: Fische+Krabben+Schildkr\xC3\xB6ten"}));

// Guards the whole way of the text from beute_meldung to the recorded command: a buffer too short
// anywhere on it would cut the message and give fewer than 89 bytes.
TEST_F(KarteTest, LaengsteMeldungPasstGanzInDenHinweis) {
    // 63 Bytes Meldung: "F2 schließen | F3 Beute: " hat 26 Bytes, zusammen 89, passt.
    std::string meldung(63, 'm');
    beute_meldung(meldung.c_str());
    EXPECT_EQ(std::string(malen()->ops[3].text).size(), 26u + 63u);
}

// Die Beutepunkte: Ebene 1 nur Fische, Ebene 2 alle, Ebene 0 keine.
class KarteBeute : public KarteTest {
protected:
    void SetUp() override {
        KarteTest::SetUp();
        // The first value is the kind: 0 fish, 1 crab, 2 turtle. The coordinates use the unit of
        // karten_punkt, without the factor 1000 of kartenX and kartenY.
        karte.beute[0] = BeutePlatz{0, -614.4f, -549.6f};  // Fisch in der Ecke oben links
        karte.beute[1] = BeutePlatz{1, 0.0f, 0.0f};        // Krabbe im Nullpunkt
        karte.beute[2] = BeutePlatz{2, 617.6f, 682.4f};    // Schildkröte unten rechts
        // A second fish on the very spot of the crab. It shows that points are drawn in array
        // order, not grouped by kind.
        karte.beute[3] = BeutePlatz{0, 0.0f, 0.0f};
        karte.beuteAnzahl = 4;
    }
    // Paints anew on each call and keeps only the ellipses, in drawing order. The player's own
    // point is an ellipse as well and appears here once a position is set.
    std::vector<std::string> punkte() {
        std::vector<std::string> aus;
        for (const SimOp& op : ops_der_art(malen(), SIM_OP_ELLIPSE)) aus.push_back(op_beschreiben(op));
        return aus;
    }
};

// Sets no level, so it also pins down that the map starts at level 0 although four places are
// filled.
TEST_F(KarteBeute, EbeneNullZeichntKeine) {
    EXPECT_TRUE(punkte().empty());
}

TEST_F(KarteBeute, EbeneEinsNurFische) {
    karte.beuteEbene.store(1);
    // Loot points are smaller than the player's own: the box runs from 3 before to 4 after the
    // pixel. The corner 14, 58 gives (11,55,18,62), the origin 162, 223 gives (159,220,166,227).
    EXPECT_EQ(punkte(), (std::vector<std::string>{"ellipse (11,55,18,62) rgb(70,200,255) stift 1 rgb(255,255,255)",
                                                  "ellipse (159,220,166,227) rgb(70,200,255) stift 1 rgb(255,255,255)"}));
}

// Own point, crab and second fish all share the pixel 162, 223. What is drawn last lies on top, so
// only the order keeps the own point visible.
TEST_F(KarteBeute, EbeneZweiAlleUndDerEigenePunktZuletzt) {
    karte.beuteEbene.store(2);
    karte.hatKartenPosition = 1;
    EXPECT_EQ(punkte(), (std::vector<std::string>{
                            "ellipse (11,55,18,62) rgb(70,200,255) stift 1 rgb(255,255,255)",
                            "ellipse (159,220,166,227) rgb(255,150,40) stift 1 rgb(255,255,255)",
                            "ellipse (343,387,350,394) rgb(120,230,120) stift 1 rgb(255,255,255)",
                            "ellipse (159,220,166,227) rgb(70,200,255) stift 1 rgb(255,255,255)",
                            "ellipse (154,215,171,232) rgb(255,73,147) stift 3 rgb(255,255,255)",
                        }));
}

// Loot does not depend on the player's position: all four points are drawn, and the hint still
// follows as the last command.
TEST_F(KarteBeute, PunkteAuchOhneEigenePosition) {
    karte.beuteEbene.store(2);
    const SimMalen* m = malen();
    EXPECT_EQ(ops_der_art(m, SIM_OP_ELLIPSE).size(), 4u);
    EXPECT_EQ(std::string(m->ops[m->opAnzahl - 1].text), "KEINE POSITION - IM SPIEL SPAWNEN");
}

TEST_F(KarteBeute, VollerSpeicherPasstInEineZeichnung) {
    // i % 3 mixes all three kinds, so level 2 has to draw every place of the full array.
    for (int i = 0; i < BEUTE_MAX; ++i) karte.beute[i] = BeutePlatz{i % 3, (float)i, (float)-i};
    karte.beuteAnzahl = BEUTE_MAX;
    karte.beuteEbene.store(2);
    const SimMalen* m = malen();
    // Both counters of the drawing must agree before the ellipses in ops are counted.
    EXPECT_EQ(m->opGesamt, m->opAnzahl);
    EXPECT_EQ(ops_der_art(m, SIM_OP_ELLIPSE).size(), (size_t)BEUTE_MAX);
}

// The picture covers the whole surface. Drawn after the grid it would hide the lines, drawn before
// the fill it would be hidden itself.
TEST_F(KarteTest, BildZwischenFlaecheUndGitter) {
    std::string pfad = ordner + "/bild.bmp";
    datei_schreiben(pfad, bmp_24(2, 3));
    kartenBild = plattform_bild_laden(pfad.c_str());
    ASSERT_NE(kartenBild, nullptr);
    const SimMalen* m = malen();
    // Stops the test before ops[6] is read from a drawing that is too short.
    ASSERT_GE(m->opAnzahl, 7);
    EXPECT_EQ(op_beschreiben(m->ops[4]), "fuellen (14,58,346,390) rgb(15,30,39)");
    EXPECT_EQ(op_beschreiben(m->ops[5]), "bild (14,58,346,390) rgb(0,0,0) bild 1 2x3");
    EXPECT_EQ(m->ops[6].art, SIM_OP_LINIE);
}

TEST_F(KarteTest, F2ZeigtUndVerbirgt) {
    // A second screen to the right with a negative top edge. The window must stand 24 pixels
    // inside its corner: 1920 + 24 = 1944 and -100 + 24 = -76.
    sim_monitor_setzen(Rechteck{1920, -100, 3840, 980});
    karte_umschalten();
    const SimFenster* f = sim_fenster(kartenFenster);
    EXPECT_EQ(karte.karteSichtbar, 1);
    EXPECT_TRUE(f->sichtbar);
    EXPECT_TRUE(f->obenauf);
    EXPECT_EQ(f->x, 1944);
    EXPECT_EQ(f->y, -76);
    EXPECT_EQ(f->breite, 360);
    EXPECT_EQ(f->hoehe, 404);
    EXPECT_EQ(f->malZaehler, 1);  // sofort gezeichnet
    // Showing asks for the background to be erased; the redraw after a round, tested further down,
    // does not.
    EXPECT_TRUE(f->ungueltigLoeschen);
    karte_umschalten();
    EXPECT_EQ(karte.karteSichtbar, 0);
    EXPECT_FALSE(f->sichtbar);
    // Wieder gezeigt: auf dem Bildschirm, der jetzt vorne ist.
    sim_monitor_setzen(Rechteck{0, 0, 1920, 1080});
    karte_umschalten();
    EXPECT_EQ(f->x, 24);
    EXPECT_EQ(f->y, 24);
    // Two showings make two paints, so hiding in between painted nothing.
    EXPECT_EQ(f->malZaehler, 2);
}

// karteSichtbar and the real window must not drift apart: if the window cannot be placed, the flag
// stays 0 as well, and the next key press is again an attempt to show it.
TEST_F(KarteTest, OhneBildschirmBleibtSieVerborgen) {
    sim_monitor_verweigern(1);
    karte_umschalten();
    EXPECT_EQ(karte.karteSichtbar, 0);
    EXPECT_FALSE(sim_fenster(kartenFenster)->sichtbar);
}

// After overlay_beenden there is no map window. The toggle must cope with that and leave the flag
// at 0.
TEST_F(KarteTest, OhneFensterNichts) {
    overlay_beenden();
    karte_umschalten();
    EXPECT_EQ(karte.karteSichtbar, 0);
}

TEST_F(KarteTest, DieMausGehtDurch) {
    EXPECT_TRUE(sim_fenster(kartenFenster)->exStil & 0x20u);  // WS_EX_TRANSPARENT
}

// Die Umgebungsrunde lässt die gezeigte Karte nach jeder Antwort neu zeichnen.
class KarteRunde : public KarteTest {
protected:
    // The order matters: KarteTest::SetUp points the network at a target without a server, and
    // only then may the test server redirect it to itself. The code has to be set because a round
    // without one ends in its own message instead of a position.
    void SetUp() override {
        KarteTest::SetUp();
        ASSERT_TRUE(server.starten_und_umleiten());
        code_setzen("geheim");
    }
    void TearDown() override {
        // Taken down in reverse order, so the server is still there while the base class cleans
        // up.
        KarteTest::TearDown();
        server.beenden();
    }
    // The reply stays in place for the following rounds until it is replaced; tests use that to
    // send the same answer twice.
    void antwort(const std::string& text) { server.antwort_setzen("/ts/umgebung", TestAntwort::text(200, text)); }
    // Ein Takt, in dem die Runde fällig ist, und der nächste, der ihre Antwort
    // anwendet und pumpt. Gibt die Zahl der neuen Zeichnungen der Karte.
    int takt_mit_runde() {
        const SimFenster* f = sim_fenster(kartenFenster);
        // malZaehler counts all paints of the window, so only the difference belongs to this
        // round.
        int vorher = f->malZaehler;
        takt(rundeUm);       // die Runde beginnt; takt wartet auf ihre Bahn
        takt(rundeUm + 25);  // ihre Antwort wird angewandt, dann gepumpt
        // Keeps the test clock in step with the worker: the first call uses 1000 and 1025, the
        // next one 1000 + RUNDE_ABSTAND_MS and 25 more.
        rundeUm += RUNDE_ABSTAND_MS;
        return f->malZaehler - vorher;
    }
    UmgeleiteterServer server;
    uint32_t rundeUm = 1000;  // FensterTest beginnt den Arbeiter bei 1000
};

TEST_F(KarteRunde, GezeigtWirdSieNeuGezeichnetOhneLoeschen) {
    // The map has to be shown first, since a hidden one requests no redraw. This also paints once,
    // which is why vorher is read only afterwards.
    karte_umschalten();
    const SimFenster* f = sim_fenster(kartenFenster);
    int vorher = f->ungueltigAufrufe;
    antwort("selbst 0 0 0 0 0 1\nkarte 0 0\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    EXPECT_GT(f->ungueltigAufrufe, vorher);
    EXPECT_FALSE(f->ungueltigLoeschen);
    // The request was already served by a paint within the same beat, so nothing is left pending.
    EXPECT_FALSE(f->ungueltig);
    std::vector<SimOp> punkte = ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_ELLIPSE);
    ASSERT_EQ(punkte.size(), 1u);
    EXPECT_EQ(op_beschreiben(punkte[0]), "ellipse (154,215,171,232) rgb(255,73,147) stift 3 rgb(255,255,255)");
}

TEST_F(KarteRunde, OhnePositionAuchNeuGezeichnet) {
    karte_umschalten();
    antwort("selbst 0 0 0 0 0 1\nkarte 0 0\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    const SimFenster* f = sim_fenster(kartenFenster);
    int vorher = f->ungueltigAufrufe;
    // This answer takes the position away. The point disappears and the hint appears, which is a
    // visible change and therefore exactly one paint.
    antwort("aus\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    EXPECT_GT(f->ungueltigAufrufe, vorher);
    const SimMalen* m = sim_letztes_malen(kartenFenster);
    EXPECT_EQ(std::string(m->ops[m->opAnzahl - 1].text), "KEINE POSITION - IM SPIEL SPAWNEN");
    // Nennt der Server einen Grund, nennt ihn die Karte wie die Statuszeile (ein
    // falscher Code ist kein "im Spiel spawnen"), gesäubert; ein anderer Grund
    // zeichnet neu.
    antwort("aus \xE2\x80\x94 Zugangscode\x07 unbekannt\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    m = sim_letztes_malen(kartenFenster);
    // The control character \x07 becomes a space, and with the one already there two stand before
    // "unbekannt". The status line below carries the same cleaned reason and differs only in the
    // spelling of its beginning.
    EXPECT_EQ(std::string(m->ops[m->opAnzahl - 1].text), "KEINE POSITION \xE2\x80\x94 Zugangscode  unbekannt");
    char status[MELDUNG_GROESSE];
    meldung_kopieren(status, sizeof status);
    EXPECT_STREQ(status, "keine Position \xE2\x80\x94 Zugangscode  unbekannt");
}

// Bekommt die Runde keine Antwort, sagt die Karte das (und neu gezeichnet wird
// sie dafür); der letzte bekannte Punkt bleibt, wo er war. Eine fehlende Antwort
// ist kein "nicht im Spiel".
TEST_F(KarteRunde, OhneAntwortSagtSieWarum) {
    // First a regular answer, so that there is a known point which the failed round must leave
    // alone.
    karte_umschalten();
    antwort("selbst 0 0 0 0 0 1\nkarte 0 0\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    sim_netz_ziel_setzen("127.0.0.1:9");
    ASSERT_EQ(takt_mit_runde(), 1);
    const SimMalen* m = sim_letztes_malen(kartenFenster);
    EXPECT_EQ(op_beschreiben(m->ops[m->opAnzahl - 1]),
              "text (14,58,346,390) rgb(255,184,79) \"SERVER NICHT ERREICHBAR\" Segoe UI 12/400 flags 0x25");
    std::vector<SimOp> punkte = ops_der_art(m, SIM_OP_ELLIPSE);
    ASSERT_EQ(punkte.size(), 1u);
    EXPECT_EQ(op_beschreiben(punkte[0]), "ellipse (154,215,171,232) rgb(255,73,147) stift 3 rgb(255,255,255)");
    // Jeder Grund ohne Antwort hat seinen Satz, wie die Statuszeile; ohne
    // Position und ohne Antwort steht nur er da.
    karte.hatKartenPosition = 0;
    // Back to the running test server. The cases below vary its reply or the code, not whether it
    // can be reached.
    sim_netz_ziel_setzen(server.adresse().c_str());
    // The cases run one after another on the same server and the same state, so each preparation
    // stays in effect for the next case.
    struct Fall {
        std::function<void()> vorbereiten;
        const char* text;
    };
    const Fall faelle[] = {
        {[this] { server.antwort_setzen("/ts/umgebung", TestAntwort::text(503, "Wartung\n")); },
         "SERVER MELDET FEHLER 503"},
        {[this] { server.antwort_setzen("/ts/umgebung", TestAntwort::mit_art(TestArt::teil_und_schluss, 200,
                                                                            "selbst 1 2 3 0 0 1\n")); },
         "SERVER ANTWORTET NICHT"},
        {[] { code_setzen(""); }, "KEIN ZUGANGSCODE - /farnek code <deincode>"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        f.vorbereiten();
        takt_mit_runde();
        // The number of paints in the round is not checked here. The position was cleared directly
        // in karte, and this explicit paint makes sure the drawing reflects it.
        sim_fenster_malen(kartenFenster);
        m = sim_letztes_malen(kartenFenster);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(std::string(m->ops[m->opAnzahl - 1].text), f.text);
        EXPECT_TRUE(ops_der_art(m, SIM_OP_ELLIPSE).empty());
    }
    // The last case emptied the code and must be undone, or the next round would end in the same
    // message again. Then an ordinary "aus" has to replace the error text.
    code_setzen("geheim");
    antwort("aus\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    m = sim_letztes_malen(kartenFenster);
    EXPECT_EQ(std::string(m->ops[m->opAnzahl - 1].text), "KEINE POSITION - IM SPIEL SPAWNEN");
}

// Neu gezeichnet wird, was sich zeigt: eine Antwort, die den Punkt auf seinem
// Bildpunkt lässt, zeichnet nicht; ein Schritt auf einen anderen Bildpunkt schon.
// 20 m nach rechts sind 20 / 1232 * 332 = 5,4 Bildpunkte (569,6 / 1232 * 332 =
// 153,5 statt 148,1), 0,1 m sind 0,03.
TEST_F(KarteRunde, NeuGezeichnetNurWennSichDerPunktBewegt) {
    karte_umschalten();
    antwort("selbst 0 0 0 0 0 1\nkarte 0 0\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    EXPECT_EQ(takt_mit_runde(), 0);  // dieselbe Antwort noch einmal
    antwort("selbst 0 0 0 0 0 1\nkarte 100 100\n");
    EXPECT_EQ(takt_mit_runde(), 0);
    // What is saved is the painting, not the update: the new coordinates are stored even when the
    // pixel stays the same.
    EXPECT_EQ(karte.kartenX, 100.0f);  // die Zahlen gelten trotzdem
    antwort("selbst 0 0 0 0 0 1\nkarte 100 20000\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    std::vector<SimOp> punkte = ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_ELLIPSE);
    ASSERT_EQ(punkte.size(), 1u);
    // 14 + 153 = 167, so the box runs from 159 to 176. Vertically nothing changes: 100 adds about
    // 0.03 to 165.6, which still truncates to 165.
    EXPECT_EQ(op_beschreiben(punkte[0]), "ellipse (159,215,176,232) rgb(255,73,147) stift 3 rgb(255,255,255)");
    // Ohne Position erscheint der Hinweis einmal; eine zweite Antwort ohne zeichnet nicht.
    antwort("aus tot\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    // Hint and reason are the same as in the round before, so nothing visible has changed.
    EXPECT_EQ(takt_mit_runde(), 0);
    // Dieselbe Stelle wie vor dem Hinweis: der Punkt erscheint wieder.
    antwort("selbst 0 0 0 0 0 1\nkarte 100 20000\n");
    EXPECT_EQ(takt_mit_runde(), 1);
}

// Both answers would redraw a shown map, the first by its point and the second by the hint. The
// counter must still be 0, counted from the creation of the window.
TEST_F(KarteRunde, VerborgenWirdNichtsAngefordert) {
    antwort("selbst 0 0 0 0 0 1\nkarte 0 0\n");
    runde_ganz();
    antwort("aus tot\n");
    runde_ganz();
    EXPECT_EQ(sim_fenster(kartenFenster)->ungueltigAufrufe, 0);
}

TEST_F(KarteRunde, WassertierRegelSchaltetAusUndZeichnetNeu) {
    karte.beuteEbene.store(2);
    // Three places are marked as filled so that the check at the end means something: if the level
    // stayed at 2, their ellipses would be drawn beside the own point.
    karte.beuteAnzahl = 3;
    karte_umschalten();
    antwort("selbst 0 0 0 0 0 1\nkarte 0 0\nbeute nein\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    EXPECT_EQ(karte.beuteEbene.load(), 0);
    const SimMalen* m = sim_letztes_malen(kartenFenster);
    EXPECT_EQ(std::string(m->ops[3].text), "F2 schlie\xC3\x9F" "en | F3 Beute: nur f\xC3\xBCr Wassertiere");
    EXPECT_EQ(ops_der_art(m, SIM_OP_ELLIPSE).size(), 1u);  // nur noch der eigene Punkt
}

// Eine Antwort mit eigener Position, aber ohne Kartenzeile: kein rosa Punkt an der
// alten Stelle, sondern der Hinweis.
TEST_F(KarteRunde, OhneKartenzeileKeinPunkt) {
    // Starts in the far corner, away from the origin. A point left standing and a point wrongly
    // drawn at 0, 0 would then both be noticed.
    karte_umschalten();
    antwort("selbst 0 0 0 0 0 1\nkarte 617600 682400\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    std::vector<SimOp> punkte = ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_ELLIPSE);
    ASSERT_EQ(punkte.size(), 1u);
    EXPECT_EQ(op_beschreiben(punkte[0]), "ellipse (338,382,355,399) rgb(255,73,147) stift 3 rgb(255,255,255)");

    antwort("selbst 0 0 0 0 0 1\n");
    ASSERT_EQ(takt_mit_runde(), 1);
    const SimMalen* m = sim_letztes_malen(kartenFenster);
    EXPECT_TRUE(ops_der_art(m, SIM_OP_ELLIPSE).empty());
    EXPECT_EQ(std::string(m->ops[m->opAnzahl - 1].text), "KEINE POSITION - IM SPIEL SPAWNEN");
    // The old coordinates are cleared too, not just hidden behind hatKartenPosition.
    EXPECT_EQ(karte.kartenX, 0.0f);
    EXPECT_EQ(karte.kartenY, 0.0f);
}

// Unsinnige Kartenzahlen landen als Punkt auf dem Rand, ohne Absturz.
struct UnsinnFall {
    const char* name;
    const char* zeile;
    // The expected ellipse. Empty means the line must be rejected as a whole and no position may
    // result.
    std::string punkt;
};

class KarteUnsinn : public KarteRunde, public ::testing::WithParamInterface<UnsinnFall> {};

TEST_P(KarteUnsinn, PunktAmRand) {
    karte_umschalten();
    antwort(std::string("selbst 0 0 0 0 0 1\n") + GetParam().zeile + "\n");
    // Showing the map has already painted once. takt_mit_runde counts from there, so 0 means the
    // drawing read below is still the one from the showing.
    int gezeichnet = takt_mit_runde();
    std::vector<SimOp> punkte = ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_ELLIPSE);
    if (GetParam().punkt.empty()) {
        // Nicht endliche Zahlen machen die Zeile kaputt: keine Kartenposition. Der
        // Hinweis stand schon beim Zeigen da; neu gezeichnet wird dafür nicht.
        EXPECT_EQ(gezeichnet, 0);
        EXPECT_EQ(karte.hatKartenPosition, 0);
        EXPECT_TRUE(punkte.empty());
        bool hinweis = false;
        for (const SimOp& op : ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_TEXT))
            hinweis |= std::string(op.text) == "KEINE POSITION - IM SPIEL SPAWNEN";
        EXPECT_TRUE(hinweis);
        return;
    }
    // A finite number, however large, is a valid position: it replaces the hint by a point and so
    // causes one paint.
    ASSERT_EQ(gezeichnet, 1);
    ASSERT_EQ(karte.hatKartenPosition, 1);
    ASSERT_EQ(punkte.size(), 1u);
    EXPECT_EQ(op_beschreiben(punkte[0]), GetParam().punkt);
}

// 1e38 still fits into a float and is held at the edge: 346, 390 gives (338,382,355,399), and
// -1e38 at 14, 58 gives (6,50,23,67). 1e39 exceeds the float range and is rejected like inf. In
// "gemischt" a single nan is enough to spoil the line, although the other number is finite.
INSTANTIATE_TEST_SUITE_P(
    Faelle, KarteUnsinn,
    ::testing::Values(
        UnsinnFall{"nan", "karte nan nan", ""},
        UnsinnFall{"riesig", "karte 1e38 1e38", "ellipse (338,382,355,399) rgb(255,73,147) stift 3 rgb(255,255,255)"},
        UnsinnFall{"winzig", "karte -1e38 -1e38", "ellipse (6,50,23,67) rgb(255,73,147) stift 3 rgb(255,255,255)"},
        UnsinnFall{"gemischt", "karte -1e38 nan", ""},
        UnsinnFall{"ueber_float", "karte 1e39 0", ""},
        UnsinnFall{"unendlich", "karte inf -inf", ""}),
    [](const ::testing::TestParamInfo<UnsinnFall>& i) { return std::string(i.param.name); });
