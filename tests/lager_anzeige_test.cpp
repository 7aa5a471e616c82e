// Die Anzeige des Dino-Lagers: Platz und Verbergen des Hinweisstreifens, seine
// Zeichnung je Zustand, die Zeichnung des Menüs mit ihren Klickzielen.
//
// Die Fenster kommen aus overlay_starten; gezeichnet wird ausdrücklich mit
// sim_fenster_malen. Alle erwarteten Werte sind von Hand aus dem beschriebenen
// Verhalten gerechnet.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "farnek_konfiguration.h"
#include "kern/zugangscode.h"
#include "plattform/sim/sim_steuerung.h"
#include "plugin/chatbefehl.h"
#include "storage/lager.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "worker/overlay_start.h"

namespace {

// Der Mittelpunkt zwischen zwei Angaben, byte-genau.
#define PUNKT " \xC2\xB7 "  // " · "

// Turns a recorded drawing into one line per operation, in drawing order, so that a comparison of
// two lists checks content, order and count at once. A null pointer gives an empty list: a drawing
// that did not happen then fails as a mismatch instead of crashing the test.
std::vector<std::string> beschreiben(const SimMalen* m) {
    std::vector<std::string> aus;
    if (!m) return aus;
    for (int i = 0; i < m->opAnzahl; ++i) aus.push_back(op_beschreiben(m->ops[i]));
    return aus;
}

// Builds a rectangle in the spelling that op_beschreiben uses, since the tests compare text. r4(0,
// 87, 883, 88) gives "(0,87,883,88)"; a blank after a comma would already make the lines differ.
std::string r4(int l, int o, int r, int u) {
    return "(" + std::to_string(l) + "," + std::to_string(o) + "," + std::to_string(r) + "," + std::to_string(u) +
           ")";
}

// Expected line for a filled area. The colour comes in as ready text, so fuellen(0, 87, 883, 88,
// "150,160,155") becomes "fuellen (0,87,883,88) rgb(150,160,155)".
std::string fuellen(int l, int o, int r, int u, const char* rgb) {
    return "fuellen " + r4(l, o, r, u) + " rgb(" + rgb + ")";
}

// Expected line for one text operation. The flags are compared as spelled, in lower-case hex
// without leading zeros; the rectangle is the box given to the drawing, not the space the letters
// fill.
std::string text(int l, int o, int r, int u, const char* rgb, const std::string& t, const char* schrift,
                 const char* flags) {
    return "text " + r4(l, o, r, u) + " rgb(" + rgb + ") \"" + t + "\" " + schrift + " flags " + flags;
}

// A and B are the strip's main and second line; T, M and S are the menu's title, its normal lines
// and its small lines. B and S have the same value but serve different windows, so a new font in
// one of them changes only its own constant.
const char* const A = "Segoe UI Semilight 23/300";
const char* const B = "Segoe UI 14/400";
const char* const T = "Segoe UI Semilight 24/300";
const char* const M = "Segoe UI Semilight 19/300";
const char* const S = "Segoe UI 14/400";
// L, L… und R; beim Streifen oben links mit Umbruch bzw. einzeilig, beide mit Auslassung.
const char* const L = "0x24";
// LK is L plus 0x8000, the bit for the ellipsis, which the strip's flags 0x8010 and 0x8020 carry
// too. Texts of variable length such as species or reasons take LK, short fixed labels take L.
const char* const LK = "0x8024";
const char* const R = "0x26";

// Compares the four edges one by one. The order in Rechteck is left, top, right, bottom, so {460,
// 44, 696, 66} is an area 236 wide and 22 high, not one of 696 by 66.
bool rechteck_gleich(const Rechteck& a, const Rechteck& b) {
    return a.links == b.links && a.oben == b.oben && a.rechts == b.rechts && a.unten == b.unten;
}

}  // namespace

// Fixture for strip and menu. Each test starts the overlay, writes straight into the global lager
// state, has a window drawn and compares the recorded operations. That state outlives a single
// test, so it is reset on the way in and on the way out.
class LagerAnzeigeTest : public FensterTest {
protected:
    void SetUp() override {
        FensterTest::SetUp();
        // The target is set before the overlay starts, so whatever the start sets going already
        // finds this local address.
        sim_netz_ziel_setzen("127.0.0.1:9");
        // A failed ASSERT in SetUp makes gtest skip the test body, so the tests may use both
        // window handles without checking them again.
        ASSERT_EQ(overlay_starten(), 1);
        ASSERT_NE(stallFenster, nullptr);
        ASSERT_NE(stallMenuFenster, nullptr);
        // The reset has to come before the data flag below is set; the other way round it could
        // wipe the flag, and the tests would draw the menu without data.
        lager_zuruecksetzen();
        // Die Zeichnungen hier zeigen gelesene Menüdaten; ohne sie siehe MenuOhneDaten.
        lager.stallMenuDaten = LAGER_DATEN_DA;
    }
    // Undoes SetUp in reverse order: first the state of the Lager, then the base class. gtest also
    // runs this after a failed SetUp.
    void TearDown() override {
        lager_zuruecksetzen();
        FensterTest::TearDown();
    }
    const SimFenster* streifen() { return sim_fenster(stallFenster); }

    // Zeichnet den Streifen in der Größe 883 × 96, zur Zeit jetzt.
    std::vector<std::string> streifen_malen(uint32_t jetzt) {
        // The clock is set before drawing because the remaining time and the bar are computed from
        // it while drawing. The window is shown directly through the platform and not through
        // stall_zeigen, so stallSichtbar, stallAlpha and the other marks stay as the test set
        // them.
        sim_uhr_setzen(jetzt);
        plattform_fenster_zeigen(stallFenster, 0, 324, 883, 96);
        sim_fenster_malen(stallFenster);
        return beschreiben(sim_letztes_malen(stallFenster));
    }
    // Draws the menu at a chosen width; the top edge 434 is 324 + 110, its place on a 1920 × 1080
    // screen. The drawing also writes the click targets into lager, so checks on stallMenuKnopf…
    // fields belong after this call. The result can be null and is checked by the caller.
    const SimMalen* menu_malen(int breite) {
        plattform_fenster_zeigen(stallMenuFenster, 0, 434, breite, 332);
        sim_fenster_malen(stallMenuFenster);
        return sim_letztes_malen(stallMenuFenster);
    }
};

// ---------------------------------------------------------------- Streifen: Platz

struct StreifenPlatzFall {
    // One screen and the place expected on it. The name becomes part of the test name and must be
    // unique within the table.
    const char* name;
    // Edges in desktop coordinates, not a size: left and top may be negative, and the width is
    // rechts − links.
    Rechteck monitor;
    int x, y, breite;
};

// The base class already brings the gtest fixture, so only WithParamInterface is added here.
// TestWithParam would bring in ::testing::Test a second time.
class LagerStreifenPlatz : public LagerAnzeigeTest, public ::testing::WithParamInterface<StreifenPlatzFall> {};

TEST_P(LagerStreifenPlatz, LinksDreissigProzentVonObenUnsichtbar) {
    const StreifenPlatzFall& p = GetParam();
    sim_monitor_setzen(p.monitor);
    // Leftovers of an earlier fade-out, set on purpose: the zeros expected further down then prove
    // that stall_zeigen resets both values for a strip that was not visible.
    lager.stallAlpha = 120;
    lager.stallAusblenden = 1;
    stall_zeigen();

    const SimFenster* f = streifen();
    EXPECT_EQ(f->sichtbar, 1);
    EXPECT_EQ(f->x, p.x);
    EXPECT_EQ(f->y, p.y);
    EXPECT_EQ(f->breite, p.breite);
    EXPECT_EQ(f->hoehe, 96);
    EXPECT_EQ(f->obenauf, 1);
    EXPECT_EQ(f->zeigenAufrufe, 1);
    // Es beginnt unsichtbar; lager_takt blendet ein.
    EXPECT_EQ(f->alpha, 0);
    EXPECT_EQ(f->hatSchluessel, 0);
    EXPECT_EQ(lager.stallAlpha, 0);
    EXPECT_EQ(lager.stallSichtbar, 1);
    EXPECT_EQ(lager.stallAusblenden, 0);
    // Sofort einmal gezeichnet, danach noch einmal mit Löschen für ungültig erklärt.
    EXPECT_EQ(f->malZaehler, 1);
    EXPECT_EQ(f->ungueltig, 1);
    EXPECT_EQ(f->ungueltigLoeschen, 1);
    // lager_breite takes the width of the screen, not its right edge. In the case "versetzt" the
    // right edge is 0, but 0 − (−2560) = 2560 goes in and 1150 comes out.
    EXPECT_EQ(lager_breite(p.monitor.rechts - p.monitor.links), p.breite);

    // F4: das Menü auf demselben Bildschirm, 110 Pixel unter dem Streifen.
    code_setzen("geheim");
    // All four digit entries are 0, so F4 alone is what opens the menu here.
    const int keineZiffer[4] = {0, 0, 0, 0};
    lager_tasten(lager_modus(), 1, keineZiffer);
    ASSERT_EQ(lager_menu_offen(), 1);
    const SimFenster* menu = sim_fenster(stallMenuFenster);
    EXPECT_EQ(menu->sichtbar, 1);
    EXPECT_EQ(menu->x, p.x);
    // For "hd" this is 324 + 110 = 434, for "versetzt" 32 + 110 = 142; the menu takes over left
    // edge and width of the strip unchanged.
    EXPECT_EQ(menu->y, p.y + 110);
    EXPECT_EQ(menu->breite, p.breite);
    EXPECT_EQ(menu->hoehe, 332);
}

// The cases cover both limits of the width, 720 and 1150, and values between them. The edges of
// the screen are added after the percentage: "dazwischen" begins at 50, so its top is 50 + 300 =
// 350 and its left edge is 100.
INSTANTIATE_TEST_SUITE_P(
    LagerFaelle, LagerStreifenPlatz,
    ::testing::Values(
        // 1920 · 46 / 100 = 883,2 → 883; 1080 · 30 / 100 = 324.
        StreifenPlatzFall{"hd", {0, 0, 1920, 1080}, 0, 324, 883},
        // 1280 · 0,46 = 588 → mindestens 720; 720 · 0,3 = 216.
        StreifenPlatzFall{"klein", {0, 0, 1280, 720}, 0, 216, 720},
        // 3840 · 0,46 = 1766 → höchstens 1150; 2160 · 0,3 = 648.
        StreifenPlatzFall{"uhd", {0, 0, 3840, 2160}, 0, 648, 1150},
        // Zweiter Bildschirm links oberhalb: 2560 · 0,46 = 1177 → 1150; −400 + 1440 · 0,3 = 32.
        StreifenPlatzFall{"versetzt", {-2560, -400, 0, 1040}, -2560, 32, 1150},
        // 1600 · 0,46 = 736; 1000 · 0,3 = 300.
        StreifenPlatzFall{"dazwischen", {100, 50, 1700, 1050}, 100, 350, 736}),
    [](const ::testing::TestParamInfo<StreifenPlatzFall>& i) { return std::string(i.param.name); });

// A strip that is still visible is not placed again, it only stops fading out. Had the place been
// recomputed for the 1280 × 720 screen, the top would be 216 and the width 720 instead of the 324
// and 883 expected below.
TEST_F(LagerAnzeigeTest, ZeigenWaehrendDesAusblendensBehaeltPlatzUndDeckkraft) {
    stall_zeigen();
    // Mitten im Ausblenden, inzwischen auf einem anderen Bildschirm.
    lager.stallAusblenden = 1;
    lager.stallAlpha = 90;
    // The window itself gets the 90 as well. stall_zeigen left it at 0, and the check on f->alpha
    // below would otherwise not tell a kept opacity from a reset one.
    plattform_fenster_deckkraft(stallFenster, 90, 0, 0);
    sim_monitor_setzen(Rechteck{0, 0, 1280, 720});
    // This drawing uses up the invalidation left by the first stall_zeigen, so that ungueltig = 1
    // at the end can only come from the second call.
    sim_fenster_malen(stallFenster);
    // The counters are noted only now, after all preparations, so the comparisons below measure
    // the second stall_zeigen alone.
    const int zeigen = streifen()->zeigenAufrufe;
    const int deckkraft = streifen()->deckkraftAufrufe;
    const int ungueltig = streifen()->ungueltigAufrufe;
    const int gemalt = streifen()->malZaehler;
    ASSERT_EQ(streifen()->ungueltig, 0);

    stall_zeigen();

    const SimFenster* f = streifen();
    EXPECT_EQ(lager.stallAusblenden, 0);
    EXPECT_EQ(lager.stallAlpha, 90);
    EXPECT_EQ(lager.stallSichtbar, 1);
    EXPECT_EQ(f->alpha, 90);
    EXPECT_EQ(f->deckkraftAufrufe, deckkraft);
    EXPECT_EQ(f->zeigenAufrufe, zeigen);
    EXPECT_EQ(f->x, 0);
    EXPECT_EQ(f->y, 324);
    EXPECT_EQ(f->breite, 883);
    EXPECT_EQ(f->ungueltig, 1);
    EXPECT_EQ(f->ungueltigLoeschen, 1);
    EXPECT_EQ(f->ungueltigAufrufe, ungueltig + 1);
    // Kein sofortiges Zeichnen: der neue Stand kommt mit der nächsten Zeichnung.
    EXPECT_EQ(f->malZaehler, gemalt);
}

// stall_zeigen sets stallSichtbar even when the screen query fails, and that mark decides what the
// next call does: while it is 1, the call treats the strip as already shown and does not place it.
// stall_verbergen clears the mark and so opens the way for a real show.
TEST_F(LagerAnzeigeTest, OhneBildschirmSichtbarGemerktAberNichtGezeigtDannVerbergen) {
    sim_monitor_verweigern(1);
    stall_zeigen();
    EXPECT_EQ(lager.stallSichtbar, 1);
    EXPECT_EQ(streifen()->sichtbar, 0);
    EXPECT_EQ(streifen()->zeigenAufrufe, 0);
    EXPECT_EQ(streifen()->ungueltig, 1);
    sim_monitor_verweigern(0);

    // Erst nach dem Zurücksetzen der Merker versucht ein Zeigen es wieder.
    stall_zeigen();
    EXPECT_EQ(streifen()->zeigenAufrufe, 0);
    stall_verbergen();
    EXPECT_EQ(lager.stallSichtbar, 0);
    stall_zeigen();
    EXPECT_EQ(streifen()->sichtbar, 1);
    EXPECT_EQ(streifen()->zeigenAufrufe, 1);

    // Voll eingeblendet und beim Ausblenden: Verbergen setzt alles auf 0.
    lager.stallAlpha = 180;
    lager.stallAusblenden = 1;
    // State and window both stand at 180 here, with the fade-out running, so each zero expected
    // after stall_verbergen is a real change.
    plattform_fenster_deckkraft(stallFenster, 180, 0, 0);
    stall_verbergen();
    EXPECT_EQ(streifen()->sichtbar, 0);
    EXPECT_EQ(streifen()->alpha, 0);
    EXPECT_EQ(lager.stallSichtbar, 0);
    EXPECT_EQ(lager.stallAusblenden, 0);
    EXPECT_EQ(lager.stallAlpha, 0);
}

TEST_F(LagerAnzeigeTest, OhneFensterNurDieMerker) {
    overlay_beenden();
    ASSERT_EQ(stallFenster, nullptr);
    stall_zeigen();
    // Without a window the mark stays 0, unlike the case without a screen above, where it becomes
    // 1.
    EXPECT_EQ(lager.stallSichtbar, 0);
    // The marks are set by hand because stall_zeigen does not set them without a window.
    // stall_verbergen has to clear them all the same, or a strip that no longer exists would still
    // count as visible.
    lager.stallSichtbar = lager.stallAusblenden = 1;
    lager.stallAlpha = 60;
    stall_verbergen();
    EXPECT_EQ(lager.stallSichtbar, 0);
    EXPECT_EQ(lager.stallAusblenden, 0);
    EXPECT_EQ(lager.stallAlpha, 0);
}

// ---------------------------------------------------------------- Streifen: Zeichnung

struct StreifenFall {
    // One state of the Lager and the drawing expected from it. Points in time are given as
    // distances from jetzt, which lets a case sit right at the overflow of the tick counter.
    const char* name;
    // aktionNr is the place the countdown names, platz the one the result names. "rausholen_1" has
    // 2 and 0 and shows "Platz 2", "eingelagert" has 0 and 2 and also shows "Platz 2".
    int32_t modus, aktion, aktionNr, platz;
    const char* art;
    int32_t wachstum;
    const char* grund;
    uint32_t jetzt;
    // May be negative when the deadline has passed: −40 at jetzt 50000 gives the tick 49960, and
    // the strip shows 0 s.
    int32_t ablaufIn;   // lager.stallAblaufTick − jetzt
    // Divisor for the bar during the countdown. With 0 the bar stays empty while the seconds are
    // still shown, as in "gesamt_null".
    int32_t gesamt;     // lager.stallZaehlerGesamtMs
    // Drives the bar once a result or an error is shown, measured against 8000 ms; the countdown
    // cases leave it at 0.
    int32_t anzeigeIn;  // lager.stallAnzeigeBis − jetzt
    std::string haupt;
    // True for the countdown cases: only there is the line about cancelling drawn, and the main
    // text has to make room for it.
    bool mitZweiter;
    // The fraction is cut off, not rounded: 706,6 gives 706, and 1 ms of 8000 gives 0.
    int balken;         // rechte Kante des Balkens bei 883 Pixeln Breite
    const char* farbe;
};

class LagerStreifenMalen : public LagerAnzeigeTest, public ::testing::WithParamInterface<StreifenFall> {};

TEST_P(LagerStreifenMalen, TexteUndBalken) {
    const StreifenFall& p = GetParam();
    lager.stallModus.exchange(p.modus);
    lager.stallAktion = p.aktion;
    lager.stallAktionNr = p.aktionNr;
    lager.stallPlatz = p.platz;
    snprintf(lager.stallArt, sizeof lager.stallArt, "%s", p.art);
    lager.stallWachstum.exchange(p.wachstum);
    snprintf(lager.stallGrund, sizeof lager.stallGrund, "%s", p.grund);
    // The cast turns a negative distance into its value modulo 2^32, so the addition still lands
    // before jetzt. In the case "ueberlauf" 0xFFFFFF00 + 2500 wraps round to 2244, and the strip
    // must still see 2500 ms left.
    lager.stallAblaufTick = p.jetzt + (uint32_t)p.ablaufIn;
    lager.stallZaehlerGesamtMs = p.gesamt;
    lager.stallAnzeigeBis = p.jetzt + (uint32_t)p.anzeigeIn;

    std::vector<std::string> erwartet = {fuellen(0, 0, 883, 96, "8,10,10")};
    if (p.mitZweiter) {
        // With the second line at 58 to 80 the main text ends at 56, otherwise it may reach down
        // to 74. The right edge 859 is the width 883 less 24.
        erwartet.push_back(text(48, 14, 859, 56, "228,234,228", p.haupt, A, "0x8010"));
        erwartet.push_back(text(48, 58, 859, 80, "165,178,170", "Abbrechen: F4 oder Numpad 0", B, "0x8020"));
    } else {
        erwartet.push_back(text(48, 14, 859, 74, "228,234,228", p.haupt, A, "0x8010"));
    }
    erwartet.push_back(fuellen(0, 87, 883, 88, "150,160,155"));
    // The bar covers rows 86 to 88 and the thin line only row 87, so the bar must be drawn after
    // the line. To the right of the bar the line stays visible.
    erwartet.push_back(fuellen(0, 86, p.balken, 89, p.farbe));
    EXPECT_EQ(streifen_malen(p.jetzt), erwartet);
}

// One colour per phase: orange for the countdown, yellow while the server works, green for a
// result, red for an error.
static const char* const ORANGE_BALKEN = "240,150,60";
static const char* const GELB = "210,175,60";
static const char* const GRUEN = "140,200,120";
static const char* const ROT = "220,100,90";

// Seconds are rounded up and the bar is rounded down: 2500 of 5000 ms show "3 s" and 441 pixels.
// So the text reaches 0 s only when the deadline is there. In the working phase the bar is full
// whatever the deadline says.
INSTANTIATE_TEST_SUITE_P(
    LagerFaelle, LagerStreifenMalen,
    ::testing::Values(
        // 4001 ms → 5 s; 883 · 4001 / 5000 = 706,6 → 706.
        StreifenFall{"einlagern_4001", STALL_COUNTDOWN, AKTION_EINLAGERN, 0, 0, "", 0, "", 50000, 4001, 5000, 0,
                     "Nicht bewegen!  Einlagern in 5 s - die Figur stirbt dabei und wird gesichert.", true, 706,
                     ORANGE_BALKEN},
        // 1 ms → 1 s; 883 / 3000 → 0.
        StreifenFall{"rausholen_1", STALL_COUNTDOWN, AKTION_RAUSHOLEN, 2, 0, "", 0, "", 50000, 1, 3000, 0,
                     "Nicht bewegen!  Platz 2 wird in 1 s zur\xC3\xBC" "ckgeholt.", true, 0, ORANGE_BALKEN},
        // Vorbei, aber noch im Countdown: 0 s, leerer Balken.
        StreifenFall{"loeschen_vorbei", STALL_COUNTDOWN, AKTION_LOESCHEN, 3, 0, "", 0, "", 50000, -40, 5000, 0,
                     "Platz 3 wird in 0 s gel\xC3\xB6scht - endg\xC3\xBCltig.", true, 0, ORANGE_BALKEN},
        // Über den Überlauf des Tickzählers: 2500 ms → 3 s, 441,5 → 441.
        StreifenFall{"ueberlauf", STALL_COUNTDOWN, AKTION_LOESCHEN, 1, 0, "", 0, "", 0xFFFFFF00u, 2500, 5000, 0,
                     "Platz 1 wird in 3 s gel\xC3\xB6scht - endg\xC3\xBCltig.", true, 441, ORANGE_BALKEN},
        // Gesamtlänge 0: Sekunden ja, Balken leer.
        StreifenFall{"gesamt_null", STALL_COUNTDOWN, AKTION_EINLAGERN, 0, 0, "", 0, "", 50000, 1000, 0, 0,
                     "Nicht bewegen!  Einlagern in 1 s - die Figur stirbt dabei und wird gesichert.", true, 0,
                     ORANGE_BALKEN},
        StreifenFall{"arbeitet_einlagern", STALL_ARBEITET, AKTION_EINLAGERN, 0, 0, "", 0, "", 50000, -10, 5000, 0,
                     "Nicht bewegen - der Server lagert dein Tier ein. Die Figur stirbt gleich, das ist gewollt.",
                     false, 883, GELB},
        StreifenFall{"arbeitet_rausholen", STALL_ARBEITET, AKTION_RAUSHOLEN, 2, 0, "", 0, "", 50000, 0, 3000, 0,
                     "Nicht bewegen - der Server setzt dein Tier auf den gespeicherten Stand.", false, 883, GELB},
        StreifenFall{"arbeitet_loeschen", STALL_ARBEITET, AKTION_LOESCHEN, 3, 0, "", 0, "", 50000, 0, 5000, 0,
                     "Der Server l\xC3\xB6scht den Platz ...", false, 883, GELB},
        // 6000 / 8000 · 883 = 662,25 → 662.
        StreifenFall{"eingelagert", STALL_EINGELAGERT, AKTION_EINLAGERN, 0, 2, "Stegosaurus", 75, "ok", 50000, 0, 5000,
                     6000,
                     "Stegosaurus mit 75 % eingelagert (Platz 2). Jetzt im Spawn-Men\xC3\xBC ein neues Tier "
                     "w\xC3\xA4hlen.",
                     false, 662, GRUEN},
        // Der Text folgt der Aktion, nicht dem Zustand; mehr als 8000 ms bleiben ein voller Balken.
        StreifenFall{"zurueckgeholt", STALL_EINGELAGERT, AKTION_RAUSHOLEN, 1, 1, "Utahraptor", 100, "", 50000, 0,
                     3000, 9000,
                     "Utahraptor mit 100 % zur\xC3\xBC" "ckgeholt - Leben voll, Platz 1 ist wieder frei. Viel "
                     "Spa\xC3\x9F!",
                     false, 883, GRUEN},
        // 2000 / 8000 · 883 = 220,75 → 220.
        StreifenFall{"geloescht", STALL_ERLEDIGT, AKTION_LOESCHEN, 3, 3, "Pteranodon", 40, "", 50000, 0, 5000, 2000,
                     "Platz 3 gel\xC3\xB6scht: Pteranodon (40 %) ist endg\xC3\xBCltig weg.", false, 220, GRUEN},
        // Ohne Art die Meldung des Servers; die Anzeigezeit ist um (es blendet aus): leerer Balken.
        StreifenFall{"ohne_art_meldung", STALL_EINGELAGERT, AKTION_EINLAGERN, 0, 1, "", 0,
                     "Eingelagert, schau ins Men\xC3\xBC.", 50000, 0, 5000, -1,
                     "Eingelagert, schau ins Men\xC3\xBC.", false, 0, GRUEN},
        StreifenFall{"ohne_art_erledigt", STALL_ERLEDIGT, AKTION_RAUSHOLEN, 2, 2, "", 0, "", 50000, 0, 3000, 8000,
                     "Erledigt.", false, 883, GRUEN},
        // 4000 / 8000 · 883 = 441,5 → 441.
        StreifenFall{"fehler_ohne_grund", STALL_FEHLER, AKTION_EINLAGERN, 0, 0, "", 0, "", 50000, 0, 5000, 4000,
                     "Ging nicht: Keine Antwort vom Server.", false, 441, ROT},
        StreifenFall{"fehler_mit_grund", STALL_FEHLER, AKTION_RAUSHOLEN, 2, 2, "Utahraptor", 0,
                     "Du stehst nicht als Utahraptor im Spiel.", 50000, 0, 3000, 1,
                     "Ging nicht: Du stehst nicht als Utahraptor im Spiel.", false, 0, ROT}),
    [](const ::testing::TestParamInfo<StreifenFall>& i) { return std::string(i.param.name); });

// Die Zeichnung nimmt die Zeit selbst von der Uhr, nicht vom letzten Takt.
TEST_F(LagerAnzeigeTest, StreifenZaehltMitDerUhrHerunter) {
    // The state is set once and only the clock moves between the four drawings. 15000 leaves 5000
    // ms and shows 5 s, 19999 leaves 1 ms and still shows 1 s, 20000 leaves nothing and shows 0 s.
    lager.stallModus.exchange(STALL_COUNTDOWN);
    lager.stallAktion = AKTION_EINLAGERN;
    lager.stallZaehlerGesamtMs = 5000;
    lager.stallAblaufTick = 20000;
    const char* erwartet[] = {"5 s", "4 s", "1 s", "0 s"};
    const uint32_t zeiten[] = {15000, 16000, 19999, 20000};
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> ops = streifen_malen(zeiten[i]);
        // Background, main text, second line, thin line and bar make five operations; the main
        // text is at index 1. The ASSERT also guards that index.
        ASSERT_EQ(ops.size(), 5u);
        EXPECT_NE(ops[1].find(std::string("Einlagern in ") + erwartet[i]), std::string::npos) << ops[1];
    }
}

// ---------------------------------------------------------------- Menü

namespace {

// Fills one row of the menu. i is the row counted from 0, nr the number shown to the player, and
// the two may differ. The row is drawn only if stallMenuAnzahlPlaetze covers it, which the caller
// sets. i is not checked and must be below STALL_PLAETZE.
void platz_setzen(int i, int32_t nr, const char* art, int32_t wachstum, const char* zustand, int32_t rausholbar,
                  const char* grund) {
    StallPlatz& p = lager.stallMenuPlaetze[i];
    p.nr = nr;
    snprintf(p.art, sizeof p.art, "%s", art);
    p.wachstum = wachstum;
    snprintf(p.zustand, sizeof p.zustand, "%s", zustand);
    p.rausholbar = rausholbar;
    snprintf(p.grund, sizeof p.grund, "%s", grund);
}

// Sets the marks as if an earlier drawing had left buttons in each row. After the reset in SetUp,
// a drawing that forgets to clear them would otherwise go unnoticed.
void alle_knopfmerker_setzen() {
    for (int i = 0; i < STALL_PLAETZE; ++i) lager.stallMenuHatKnopfRausholen[i] = lager.stallMenuHatKnopfHilfe[i] = 1;
}

// Put together from adjacent string literals at compile time, so PUNKT and FARNEK_SERVER_ADRESSE
// must both be literals; a variable in their place would not compile.
const std::string FUSS = "Numpad 0 oder F4 schlie\xC3\x9Ft" PUNKT "NumLock nicht vergessen" PUNKT
                         "Punkte ausgeben: " FARNEK_SERVER_ADRESSE "/shop/";

// Die vier Zeilen der Tastenhilfe in der Hauptansicht, bei Breite w.
std::vector<std::string> hauptlegende(int w) {
    // The rows are 22 high and begin at 98, so the fourth runs from 164 to 186 and ends just above
    // the dividing line at 190. The key column is fixed at 48 to 158, only the right edge of the
    // texts follows the width, as w − 24.
    const char* tasten[] = {"Numpad 1", "Numpad 2", "Numpad 3", "Numpad 0"};
    // The literal is split after \x9F because a hex escape takes in all hex digits that follow,
    // and the "e" of "en" is one.
    const char* texte[] = {"Tier einlagern (Figur stirbt und wird gesichert)",
                           "Tier rausholen (vorher als gleiche Art spawnen)",
                           "Platz l\xC3\xB6schen (endg\xC3\xBCltig weg)",
                           "schlie\xC3\x9F" "en, bricht auch einen Countdown ab"};
    std::vector<std::string> aus;
    for (int k = 0; k < 4; ++k) {
        aus.push_back(text(48, 98 + 22 * k, 158, 120 + 22 * k, "165,220,230", tasten[k], M, L));
        aus.push_back(text(166, 98 + 22 * k, w - 24, 120 + 22 * k, "228,234,228", texte[k], M, LK));
    }
    return aus;
}

// Appends at the end, since the position in the list is the expected drawing order.
void anhaengen(std::vector<std::string>* ziel, const std::vector<std::string>& teil) {
    ziel->insert(ziel->end(), teil.begin(), teil.end());
}

}  // namespace

TEST_F(LagerAnzeigeTest, MenuHauptansichtBeiBreite720) {
    lager.punkteStand = 12;
    // Seconds until the next point: 125 becomes "2:05" in the points line.
    lager.punkteRest = 125;
    snprintf(lager.punkteRang, sizeof lager.punkteRang, "%s", "Veteran");
    snprintf(lager.stallMenuFigurArt, sizeof lager.stallMenuFigurArt, "%s", "Stegosaurus");
    lager.stallMenuFigurWachstum = 80;
    lager.stallMenuFigurLeben = 95;
    lager.stallMenuEinparkenMoeglich = 1;
    // Three rows for three kinds: one that can be taken out, one that cannot and gives its reason,
    // and one whose state is not "eingeparkt".
    lager.stallMenuAnzahlPlaetze = 3;
    platz_setzen(0, 1, "Utahraptor", 100, "eingeparkt", 1, "");
    platz_setzen(1, 2, "Pteranodon", 40, "eingeparkt", 0, "erst als Pteranodon spawnen");
    // Nicht eingeparkt: nur Art und Wachstum, keine Knöpfe, auch mit Grund und rausholbar.
    platz_setzen(2, 3, "Tenontosaurus", 60, "unterwegs", 1, "wird gerade gebracht");
    alle_knopfmerker_setzen();

    const SimMalen* m = menu_malen(720);
    ASSERT_NE(m, nullptr);

    // Horizontal edges are counted from the right margin, 720 − 24 = 696. The Einlagern button is
    // 236 wide and begins at 460, and the text beside it ends 10 earlier at 450. In the rows,
    // Rausholen is 136 wide (560 to 696) and Löschen 110 (440 to 550), again with gaps of 10,
    // which leaves 430 for the description.
    std::vector<std::string> erwartet = {
        fuellen(0, 0, 720, 332, "8,10,10"),
        text(48, 10, 460, 40, "228,234,228", "Dino-Lager", T, L),
        text(380, 10, 696, 40, "240,195,106", "12 Punkte" PUNKT "Veteran" PUNKT "n\xC3\xA4" "chste in 2:05", M, R),
        text(48, 44, 450, 66, "228,234,228", "Aktuell: Stegosaurus" PUNKT "80 % Wachstum" PUNKT "95 % Leben", M, LK),
        text(460, 44, 696, 66, "165,220,230", "Einlagern   [Numpad 1]", M, R),
        text(48, 68, 696, 88, "150,163,156", "Einlagern = 5 s Countdown, dann stirbt die Figur und wird gesichert.",
             S, LK),
        fuellen(48, 92, 696, 93, "58,66,62"),
    };
    anhaengen(&erwartet, hauptlegende(720));
    // Rows are 26 high and 30 apart: 196, 226, 256. An empty reason together with rausholbar = 1
    // gives the fixed text about the matching species, while a place that cannot be taken out
    // shows its own reason and a grey Rausholen.
    anhaengen(&erwartet, {
        fuellen(48, 190, 696, 191, "58,66,62"),
        text(48, 196, 158, 222, "165,220,230", "Platz 1", M, L),
        text(166, 196, 430, 222, "228,234,228", "Utahraptor" PUNKT "100 %   -   du stehst als diese Art im Spiel", M,
             LK),
        text(440, 196, 550, 222, "165,220,230", "L\xC3\xB6schen [3]", M, R),
        text(560, 196, 696, 222, "165,220,230", "Rausholen [2]", M, R),
        text(48, 226, 158, 252, "165,220,230", "Platz 2", M, L),
        text(166, 226, 430, 252, "228,234,228", "Pteranodon" PUNKT "40 %   -   erst als Pteranodon spawnen", M, LK),
        text(440, 226, 550, 252, "165,220,230", "L\xC3\xB6schen [3]", M, R),
        text(560, 226, 696, 252, "105,116,112", "Rausholen [2]", M, R),
        text(48, 256, 158, 282, "165,220,230", "Platz 3", M, L),
        text(166, 256, 430, 282, "228,234,228", "Tenontosaurus" PUNKT "60 %", M, LK),
        fuellen(48, 288, 696, 289, "58,66,62"),
        text(48, 296, 258, 320, "165,220,230", "Team um Hilfe bitten", M, L),
        text(278, 296, 696, 320, "150,163,156", FUSS, S, LK),
        fuellen(0, 323, 720, 324, "150,160,155"),
    });
    EXPECT_EQ(beschreiben(m), erwartet);

    // Die Klickziele sind genau die gezeichneten Knöpfe.
    EXPECT_EQ(lager.stallMenuHatKnopfEinparken, 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfEinparken, Rechteck{460, 44, 696, 66}));
    EXPECT_EQ(lager.stallMenuHatKnopfTeamHilfe, 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfTeamHilfe, Rechteck{48, 296, 258, 320}));
    // The fields with Hilfe in their name hold the Löschen button of the row: the rectangle 440 to
    // 550 is where "Löschen [3]" is drawn. The request to the team has its own fields with
    // TeamHilfe.
    EXPECT_EQ(lager.stallMenuHatKnopfHilfe[0], 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfHilfe[0], Rechteck{440, 196, 550, 222}));
    EXPECT_EQ(lager.stallMenuHatKnopfRausholen[0], 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfRausholen[0], Rechteck{560, 196, 696, 222}));
    EXPECT_EQ(lager.stallMenuHatKnopfHilfe[1], 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfHilfe[1], Rechteck{440, 226, 550, 252}));
    // Auch ein grauer Rausholen-Knopf ist ein Klickziel; der Klick entscheidet.
    EXPECT_EQ(lager.stallMenuHatKnopfRausholen[1], 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfRausholen[1], Rechteck{560, 226, 696, 252}));
    // Both marks were 1 before the drawing. A row that is not "eingeparkt" must clear them, or a
    // click would hit a button nobody sees.
    EXPECT_EQ(lager.stallMenuHatKnopfHilfe[2], 0);
    EXPECT_EQ(lager.stallMenuHatKnopfRausholen[2], 0);
}

// Die festen Texte, die die Länge eines Countdowns nennen (Chat beim Start,
// Hinweis im Menü, Hilfe), sagen, was die Tafel der Aktionen zählt: wer die ms
// einer Aktion ändert und nicht ihre Texte, fällt hier auf.
TEST_F(LagerAnzeigeTest, CountdownTexteNennenDieLaengeAusDerTafel) {
    char erwartet[64];
    for (int32_t aktion : {AKTION_EINLAGERN, AKTION_RAUSHOLEN, AKTION_LOESCHEN}) {
        const LagerAktion& a = lager_aktion(aktion);
        // The division below cuts off: 5500 ms would become 5 and the comparison would pass with a
        // wrong text. Hence whole seconds are required first.
        ASSERT_EQ(a.countdownMs % 1000, 0) << a.wort << ": die Texte nennen ganze Sekunden";
        const int sekunden = a.countdownMs / 1000;
        char chat[256];
        // chatText is itself the format string and gets 2 as the place number. If a text has no
        // placeholder, snprintf ignores the extra argument.
        snprintf(chat, sizeof chat, a.chatText, 2);
        // The blanks on both sides belong to the search: " in 5 s " is not found in " in 15 s ".
        snprintf(erwartet, sizeof erwartet, " in %d s ", sekunden);
        EXPECT_NE(strstr(chat, erwartet), nullptr) << chat;
    }
    const int einlagern = lager_aktion(AKTION_EINLAGERN).countdownMs / 1000;
    snprintf(erwartet, sizeof erwartet, "Tier einlagern (%d s Countdown, nicht bewegen)\n", einlagern);
    EXPECT_NE(strstr(HILFETEXT, erwartet), nullptr) << HILFETEXT;

    // Without this mark the menu shows the reason for the refusal in the hint line, and the
    // sentence with the countdown would be missing.
    lager.stallMenuEinparkenMoeglich = 1;
    const SimMalen* m = menu_malen(720);
    ASSERT_NE(m, nullptr);
    // The quote at the front is the one op_beschreiben puts around the text, so the match must lie
    // at its beginning.
    snprintf(erwartet, sizeof erwartet, "\"Einlagern = %d s Countdown, dann", einlagern);
    int gefunden = 0;
    for (const std::string& op : beschreiben(m)) gefunden += op.find(erwartet) != std::string::npos;
    EXPECT_EQ(gefunden, 1) << erwartet;
}

// Ohne gelesene Daten sagt das Menü, was es weiß: dass das Lager noch geladen
// wird, oder dass der Server nicht antwortete. Kein "nicht im Spiel", kein leeres
// Lager, kein Knopf außer der Bitte ans Team; auch alte Plätze bleiben weg.
TEST_F(LagerAnzeigeTest, MenuOhneDaten) {
    struct Fall {
        int32_t daten;
        const char* text;
    };
    const Fall faelle[] = {
        {LAGER_DATEN_UNBEKANNT, "Lager wird geladen \xE2\x80\xA6"},
        {LAGER_DATEN_OHNE_ANTWORT, "Server nicht erreichbar \xE2\x80\x94 dein Lager ist unbekannt"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        lager.stallMenuDaten = f.daten;
        // From here the state is filled as if a place, its buttons and the Einlagern action were
        // available. The drawing has to ignore all of it because stallMenuDaten says that nothing
        // was read.
        lager.stallMenuAnzahlPlaetze = 1;
        platz_setzen(0, 1, "Utahraptor", 100, "eingeparkt", 1, "");
        lager.stallMenuEinparkenMoeglich = 1;
        alle_knopfmerker_setzen();
        const SimMalen* m = menu_malen(900);
        ASSERT_NE(m, nullptr);
        // The status text runs over the full width to 876 because no Einlagern button stands
        // beside it, and the hint line is missing too. The grey points line comes from the reset
        // state, as this test sets no points.
        std::vector<std::string> erwartet = {
            fuellen(0, 0, 900, 332, "8,10,10"),
            text(48, 10, 640, 40, "228,234,228", "Dino-Lager", T, L),
            text(560, 10, 876, 40, "150,163,156", "Punkte werden geholt \xE2\x80\xA6", M, R),
            text(48, 44, 876, 66, "240,150,60", f.text, M, LK),
            fuellen(48, 92, 876, 93, "58,66,62"),
        };
        anhaengen(&erwartet, hauptlegende(900));
        anhaengen(&erwartet, {
            fuellen(48, 190, 876, 191, "58,66,62"),
            fuellen(48, 288, 876, 289, "58,66,62"),
            text(48, 296, 258, 320, "165,220,230", "Team um Hilfe bitten", M, L),
            text(278, 296, 876, 320, "150,163,156", FUSS, S, LK),
            fuellen(0, 323, 900, 324, "150,160,155"),
        });
        EXPECT_EQ(beschreiben(m), erwartet);
        EXPECT_EQ(lager.stallMenuHatKnopfEinparken, 0);
        EXPECT_EQ(lager.stallMenuHatKnopfTeamHilfe, 1);
        for (int i = 0; i < STALL_PLAETZE; ++i) {
            EXPECT_EQ(lager.stallMenuHatKnopfRausholen[i], 0) << i;
            EXPECT_EQ(lager.stallMenuHatKnopfHilfe[i], 0) << i;
        }
    }
}

struct MenuPunkteFall {
    const char* name;
    // A stand of −1 means not fetched yet and hides rest and rang; 0 is a real score and is shown.
    // rest counts seconds.
    int32_t stand, rest;
    // An empty rank and exactly "Standard" are left out of the line. The comparison covers the
    // whole word, so "Standard+" is shown.
    const char* rang;
    std::string zeile;
    const char* farbe;
};

class LagerMenuPunkte : public LagerAnzeigeTest, public ::testing::WithParamInterface<MenuPunkteFall> {};

TEST_P(LagerMenuPunkte, Zeile) {
    const MenuPunkteFall& p = GetParam();
    lager.punkteStand = p.stand;
    lager.punkteRest = p.rest;
    snprintf(lager.punkteRang, sizeof lager.punkteRang, "%s", p.rang);
    const SimMalen* m = menu_malen(720);
    ASSERT_NE(m, nullptr);
    // Index 2 is the points line, after background and title; the check keeps the access within
    // the recorded operations.
    ASSERT_GT(m->opAnzahl, 2);
    EXPECT_EQ(op_beschreiben(m->ops[2]), text(380, 10, 696, 40, p.farbe, p.zeile, M, R));
}

// Minutes are not turned into hours, so 3600 gives "60:00", and seconds have two digits, so 60
// gives "1:00".
INSTANTIATE_TEST_SUITE_P(
    LagerFaelle, LagerMenuPunkte,
    ::testing::Values(
        MenuPunkteFall{"noch_nicht", -1, 125, "Veteran", "Punkte werden geholt \xE2\x80\xA6", "150,163,156"},
        MenuPunkteFall{"null_punkte_59", 0, 59, "", "0 Punkte" PUNKT "n\xC3\xA4" "chste in 0:59", "240,195,106"},
        MenuPunkteFall{"standard_ohne_rang", 40, 125, "Standard", "40 Punkte" PUNKT "n\xC3\xA4" "chste in 2:05",
                   "240,195,106"},
        MenuPunkteFall{"fast_standard", 3, 60, "Standard+", "3 Punkte" PUNKT "Standard+" PUNKT "n\xC3\xA4" "chste in 1:00",
                   "240,195,106"},
        MenuPunkteFall{"stunde", 7, 3600, "Ranger", "7 Punkte" PUNKT "Ranger" PUNKT "n\xC3\xA4" "chste in 60:00",
                   "240,195,106"}),
    [](const ::testing::TestParamInfo<MenuPunkteFall>& i) { return std::string(i.param.name); });

// Ein Grund, der sein Feld füllt: gezeigt bis zum letzten Byte davor.
const std::string LANGER_GRUND(STALL_FIGUR_GRUND_GROESSE - 1, 'g');

struct EinlagernFall {
    const char* name;
    int32_t moeglich;
    // Only a pointer is kept. LANGER_GRUND.c_str() may be stored here because that string is a
    // constant at file level and lives until the program ends.
    const char* grund;
    const char* farbe;
    const char* hinweis;
};

class LagerMenuEinlagern : public LagerAnzeigeTest, public ::testing::WithParamInterface<EinlagernFall> {};

TEST_P(LagerMenuEinlagern, KnopfImmerGezeichnetUndFestgehalten) {
    const EinlagernFall& p = GetParam();
    lager.stallMenuEinparkenMoeglich = p.moeglich;
    snprintf(lager.stallMenuEinparkenGrund, sizeof lager.stallMenuEinparkenGrund, "%s", p.grund);
    // Ein altes Rechteck wird überschrieben.
    lager.stallMenuKnopfEinparken = Rechteck{1, 2, 3, 4};
    const SimMalen* m = menu_malen(800);
    ASSERT_NE(m, nullptr);
    ASSERT_GT(m->opAnzahl, 5);
    // Operations 0 to 3 are background, title, points and current figure; 4 is the button and 5
    // the hint. At width 800 the right edge is 776 and the button begins at 776 − 236 = 540.
    EXPECT_EQ(op_beschreiben(m->ops[4]), text(540, 44, 776, 66, p.farbe, "Einlagern   [Numpad 1]", M, R));
    EXPECT_EQ(op_beschreiben(m->ops[5]), text(48, 68, 776, 88, "150,163,156", p.hinweis, S, LK));
    // The target is recorded for moeglich = 0 as well, where the button is only drawn grey.
    EXPECT_EQ(lager.stallMenuHatKnopfEinparken, 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfEinparken, Rechteck{540, 44, 776, 66}));
}

// With moeglich = 1 a reason still in the field is ignored in favour of the fixed sentence.
// LANGER_GRUND plus its terminating 0 fills the field exactly, so snprintf cuts nothing and the
// whole text must appear.
INSTANTIATE_TEST_SUITE_P(
    LagerFaelle, LagerMenuEinlagern,
    ::testing::Values(
        EinlagernFall{"moeglich", 1, "wird nicht gezeigt", "165,220,230",
                      "Einlagern = 5 s Countdown, dann stirbt die Figur und wird gesichert."},
        EinlagernFall{"mit_grund", 0, "Du bist gerade im Kampf.", "105,116,112", "Du bist gerade im Kampf."},
        EinlagernFall{"ohne_grund", 0, "", "105,116,112", ""},
        EinlagernFall{"grund_fuellt_das_feld", 0, LANGER_GRUND.c_str(), "105,116,112", LANGER_GRUND.c_str()}),
    [](const ::testing::TestParamInfo<EinlagernFall>& i) { return std::string(i.param.name); });

TEST_F(LagerAnzeigeTest, MenuSchrumpfendeListeNimmtKnoepfeWeg) {
    platz_setzen(0, 1, "Utahraptor", 100, "eingeparkt", 1, "");
    platz_setzen(1, 2, "Pteranodon", 40, "eingeparkt", 0, "");
    platz_setzen(2, 3, "Stegosaurus", 70, "eingeparkt", 1, "");
    // Anzahl → erwartete Merker je Zeile (Rausholen und Löschen gleich).
    const int32_t anzahl[] = {3, 2, 1, 3, 0};
    // The count also grows back from 1 to 3, so the marks must be worked out anew in each drawing
    // and not merely cleared. The table has three columns for the loop over STALL_PLAETZE; more
    // places need more columns.
    const int erwartet[][3] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}, {0, 0, 0}};
    for (int s = 0; s < 5; ++s) {
        lager.stallMenuAnzahlPlaetze = anzahl[s];
        const SimMalen* m = menu_malen(900);
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < STALL_PLAETZE; ++i) {
            EXPECT_EQ(lager.stallMenuHatKnopfRausholen[i], erwartet[s][i]) << "Schritt " << s << " Zeile " << i;
            EXPECT_EQ(lager.stallMenuHatKnopfHilfe[i], erwartet[s][i]) << "Schritt " << s << " Zeile " << i;
        }
        // Je gezeichneter Zeile vier Texte (Name, Beschreibung, zwei Knöpfe), sonst ein Hinweis.
        int texte = (int)ops_der_art(m, SIM_OP_TEXT).size();
        // Five texts in the head, eight in the key legend (four rows of two) and two in the foot
        // are fixed. Three rows add 12 and make 27, an empty Lager adds one hint and makes 16.
        EXPECT_EQ(texte, 5 + 8 + 2 + (anzahl[s] ? 4 * anzahl[s] : 1)) << "Schritt " << s;
    }
    // Eine vierte Zeile gibt es nicht, auch wenn die Anzahl mehr sagt.
    lager.stallMenuAnzahlPlaetze = 5;
    // 12 is three rows of four texts: the drawing limits the count to the rows that exist, so a 5
    // does not read past the array.
    EXPECT_EQ((int)ops_der_art(menu_malen(900), SIM_OP_TEXT).size(), 5 + 8 + 2 + 12);
}

// The parameter is the value of stallMenuWahl while the menu waits for a place: 2 for taking out,
// 3 for deleting, the same digits as the keys in the main view.
class LagerMenuWahl : public LagerAnzeigeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LagerMenuWahl, FragtNachDemPlatzUndKnoepfeBleiben) {
    lager.stallMenuWahl = GetParam();
    lager.punkteStand = 5;
    lager.punkteRest = 5;
    lager.stallMenuAnzahlPlaetze = 1;
    // Row 0 carries number 2, so the expected label "Numpad 2" shows that the key follows nr and
    // not the position in the list.
    platz_setzen(0, 2, "Ceratosaurus", 55, "eingeparkt", 0, "");
    const SimMalen* m = menu_malen(900);
    ASSERT_NE(m, nullptr);
    // While choosing, three orientation rows replace the four of the main view, the places turn
    // orange and are named after their key, and the foot repeats what to press. No species is set,
    // hence "nicht im Spiel", and the empty reason is still drawn as an empty text, which keeps
    // the order of operations the same.
    std::vector<std::string> erwartet = {
        fuellen(0, 0, 900, 332, "8,10,10"),
        text(48, 10, 640, 40, "228,234,228", "Dino-Lager", T, L),
        text(560, 10, 876, 40, "240,195,106", "5 Punkte" PUNKT "n\xC3\xA4" "chste in 0:05", M, R),
        text(48, 44, 630, 66, "228,234,228", "Aktuell: nicht im Spiel", M, LK),
        text(640, 44, 876, 66, "105,116,112", "Einlagern   [Numpad 1]", M, R),
        text(48, 68, 876, 88, "150,163,156", "", S, LK),
        fuellen(48, 92, 876, 93, "58,66,62"),
        text(48, 98, 158, 120, "240,150,60", GetParam() == 2 ? "Rausholen" : "L\xC3\xB6schen", M, L),
        text(166, 98, 876, 120, "240,150,60", "welchen Platz?", M, LK),
        text(48, 120, 158, 142, "165,220,230", "Numpad 1-3", M, L),
        text(166, 120, 876, 142, "228,234,228", "Platz 1, 2 oder 3 w\xC3\xA4hlen", M, LK),
        text(48, 142, 158, 164, "165,220,230", "Numpad 0", M, L),
        text(166, 142, 876, 164, "228,234,228", "zur\xC3\xBC" "ck", M, LK),
        fuellen(48, 190, 876, 191, "58,66,62"),
        text(48, 196, 158, 222, "240,150,60", "Numpad 2", M, L),
        text(166, 196, 610, 222, "240,150,60", "Ceratosaurus" PUNKT "55 %", M, LK),
        text(620, 196, 730, 222, "165,220,230", "L\xC3\xB6schen [3]", M, R),
        text(740, 196, 876, 222, "105,116,112", "Rausholen [2]", M, R),
        fuellen(48, 288, 876, 289, "58,66,62"),
        text(48, 296, 258, 320, "165,220,230", "Team um Hilfe bitten", M, L),
        text(278, 296, 876, 320, "240,150,60", "Platz mit Numpad 1-3 w\xC3\xA4hlen, Numpad 0 = zur\xC3\xBC" "ck", S, LK),
        fuellen(0, 323, 900, 324, "150,160,155"),
    };
    EXPECT_EQ(beschreiben(m), erwartet);
    // The buttons of the row stay clickable during the choice, at the same places that the main
    // view computes for this width.
    EXPECT_EQ(lager.stallMenuHatKnopfHilfe[0], 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfHilfe[0], Rechteck{620, 196, 730, 222}));
    EXPECT_EQ(lager.stallMenuHatKnopfRausholen[0], 1);
    EXPECT_TRUE(rechteck_gleich(lager.stallMenuKnopfRausholen[0], Rechteck{740, 196, 876, 222}));
}

INSTANTIATE_TEST_SUITE_P(LagerFaelle, LagerMenuWahl, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int32_t>& i) {
                             return std::string(i.param == 2 ? "rausholen" : "loeschen");
                         });
