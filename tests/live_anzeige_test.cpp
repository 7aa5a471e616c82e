// Die Live-Ansicht des Testhosts und die beiden Haken des simulierten Backends,
// die sie speisen: der Bericht der Anzeige (Format, Abschneiden, Steuerzeichen),
// sein Lesen und Ordnen zu Bildzeilen, was zwischen zwei Rahmen gemeldet wird,
// die Punkte der Karte aus den Ellipsen ihrer Zeichnung, geplante Tasten, der
// Umbruch, der Rahmen in der Größe des Terminals und die Folge fürs Neuzeichnen
// am Terminal. Dazu,
// dass das gebaute native Plugin genau die Haken zusätzlich exportiert.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/live_anzeige.h"
#include "host/testhost.h"
#include "map/beute.h"
#include "map/karte.h"
#include "map/karten_zustand.h"
#include "plattform/sim/sim_steuerung.h"
#include "plattform/sim/sim_vorfuehrung.h"
#include "storage/lager.h"
#include "storage/lager_aktionen.h"
#include "storage/lager_eingabe.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "worker/overlay_start.h"

namespace {

// Asks the hook twice: the first call with a null buffer and size 0 yields the length n without
// the closing 0, the second fills n + 1 bytes and must report the same n. The state must therefore
// not change between the two calls. The resize cuts off the closing 0 so that comparisons see the
// text alone.
std::string bericht() {
    size_t n = farnek_sim_anzeige(nullptr, 0);
    std::string b(n + 1, '\0');
    EXPECT_EQ(farnek_sim_anzeige(&b[0], b.size()), n);
    b.resize(n);
    return b;
}

// Compares the readable name, not the window class, and takes the first match. The pointer leads
// into the vector passed in, so callers keep that vector in a variable for as long as they use the
// result. A name that is not there gives nullptr, which tests check before reading through it.
const live::Fenster* finden(const std::vector<live::Fenster>& fenster, const std::string& name) {
    for (const live::Fenster& f : fenster)
        if (live::fenster_name(f.klasse) == name) return &f;
    return nullptr;
}

// The text count is taken from the list itself, so a window built here never claims more or fewer
// texts than it holds. Reports where the two differ are written out as raw text in the LiveBericht
// tests.
live::Fenster fenster_mit(const char* klasse, bool sichtbar, int deckkraft, std::vector<live::Text> texte) {
    live::Fenster f;
    f.klasse = klasse;
    f.sichtbar = sichtbar;
    f.deckkraft = deckkraft;
    f.texte = static_cast<int>(texte.size());
    f.zeilen = texte;
    return f;
}

// Right and bottom follow from a fixed size of 100 by 20. The tests using this helper depend on
// the left and top edges, which decide the grouping and order of texts.
live::Text text_bei(int links, int oben, const char* t) {
    live::Text x;
    x.links = links;
    x.oben = oben;
    x.rechts = links + 100;
    x.unten = oben + 20;
    x.text = t;
    return x;
}

const char* const STREIFEN = "FarnekVoiceStall_1_25_Test";
const char* const MENU = "FarnekVoiceStallMenu_1_25_Test";

}  // namespace

// ---------------------------------------------------------------- die Haken

class LiveHaken : public FensterTest {
protected:
    // The base comes first, then the network target, which must be in place before overlay_starten
    // runs. If the overlay does not start, the fatal check ends the setup and GoogleTest skips the
    // test body.
    void SetUp() override {
        FensterTest::SetUp();
        sim_netz_ziel_setzen("127.0.0.1:9");
        ASSERT_EQ(overlay_starten(), 1);
        lager_zuruecksetzen();
    }
    // Undone in reverse order: first the storage state, then the base. The storage is also reset
    // at the start, so each test begins without a leftover countdown or error.
    void TearDown() override {
        lager_zuruecksetzen();
        FensterTest::TearDown();
    }
    // Der Streifen im Countdown des Einlagerns, noch rest ms, gezeichnet wie vom Takt.
    void countdown_zeigen(uint32_t jetzt, int32_t rest) {
        // The clock is set first, because the expiry below is an absolute tick on the same clock.
        // With jetzt = 50000 and rest = 2500 it expires at 52500, and the drawing then reads "in 3
        // s".
        sim_uhr_setzen(jetzt);
        lager.stallAktion = AKTION_EINLAGERN;
        lager.stallAktionNr = 0;
        lager.stallZaehlerGesamtMs = 5000;
        lager.stallAblaufTick = jetzt + static_cast<uint32_t>(rest);
        // The mode changes after the action, total and expiry are filled in, and before the strip
        // is shown, so the drawing finds a complete countdown.
        lager.stallModus.exchange(STALL_COUNTDOWN);
        stall_zeigen();
        // The report carries the texts of a drawing. The outstanding paint has to run here, before
        // a test fetches the report.
        sim_malen_ausstehend();
    }
};

// Starting the overlay creates all four windows without showing them. The report must list them
// anyway, in order of creation, with a text count of 0.
TEST_F(LiveHaken, VerborgeneFensterOhneTexteInDerReihenfolgeDesAnlegens) {
    std::vector<live::Fenster> f = live::bericht_lesen(bericht());
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(live::fenster_name(f[0].klasse), "Plakette");
    EXPECT_EQ(live::fenster_name(f[1].klasse), "Karte");
    EXPECT_EQ(live::fenster_name(f[2].klasse), "Streifen");
    EXPECT_EQ(live::fenster_name(f[3].klasse), "Lager-Menü");
    for (const live::Fenster& x : f) {
        EXPECT_FALSE(x.sichtbar) << x.klasse;
        EXPECT_EQ(x.texte, 0) << x.klasse;
        EXPECT_TRUE(x.zeilen.empty()) << x.klasse;
    }
    // Searches the raw report as well, since the parser could have dropped a text line without the
    // checks above noticing.
    EXPECT_EQ(bericht().find("text\t"), std::string::npos);
}

TEST_F(LiveHaken, CountdownDesStreifensByteGenauInDerAnsicht) {
    countdown_zeigen(50000, 2500);
    std::vector<live::Fenster> f = live::bericht_lesen(bericht());
    const live::Fenster* s = finden(f, "Streifen");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->sichtbar);
    EXPECT_EQ(s->deckkraft, 0);  // eben gezeigt, der Takt blendet erst ein
    EXPECT_EQ(s->texte, 2);
    const std::vector<std::string> erwartet = {
        "Nicht bewegen!  Einlagern in 3 s - die Figur stirbt dabei und wird gesichert.",
        "Abbrechen: F4 oder Numpad 0"};
    EXPECT_EQ(live::bildzeilen(*s), erwartet);
    // The position is checked on the parsed texts, because the joined image lines no longer carry
    // coordinates.
    ASSERT_EQ(s->zeilen.size(), 2u);
    EXPECT_EQ(s->zeilen[0].links, 48);
    EXPECT_EQ(s->zeilen[0].oben, 14);

    // A visible window gets a line with its state and its texts indented beneath it. The hidden
    // ones share a single last line, in the order of the report, even though three of them were
    // created around the visible one.
    const std::vector<std::string> block = live::anzeige_block(f);
    const std::vector<std::string> blockErwartet = {
        "  Streifen     sichtbar, Deckkraft 0",
        "               Nicht bewegen!  Einlagern in 3 s - die Figur stirbt dabei und wird gesichert.",
        "               Abbrechen: F4 oder Numpad 0",
        "  verborgen    Plakette, Karte, Lager-Menü",
    };
    EXPECT_EQ(block, blockErwartet);
}

TEST_F(LiveHaken, SteuerzeichenImTextWerdenLeerzeichen) {
    sim_uhr_setzen(50000);
    lager.stallAktion = AKTION_EINLAGERN;
    // Tab separates the fields of the report and newline its lines. Copied unchanged, the first
    // would cut the text short and the second would start a line of its own, so the hook has to
    // replace them, and the carriage return too.
    snprintf(lager.stallGrund, sizeof lager.stallGrund, "%s", "erste\tzweite\nfehler 1 2\rx");
    // The message is due until 54000, four seconds after the clock set above, so it has not run
    // out when the strip is drawn.
    lager.stallAnzeigeBis = 54000;
    lager.stallModus.exchange(STALL_FEHLER);
    stall_zeigen();
    sim_malen_ausstehend();
    const std::string b = bericht();
    // The leading tab and the closing newline are part of the search: the whole message must be
    // the last field of one single line.
    EXPECT_NE(b.find("\tGing nicht: erste zweite fehler 1 2 x\n"), std::string::npos) << b;
    const std::vector<live::Fenster> f = live::bericht_lesen(b);
    const live::Fenster* s = finden(f, "Streifen");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(live::bildzeilen(*s), std::vector<std::string>{"Ging nicht: erste zweite fehler 1 2 x"});
}

TEST_F(LiveHaken, ZuKleinerPufferHaeltDenAnfangUndNenntDieGanzeLaenge) {
    countdown_zeigen(50000, 4000);
    const std::string ganz = bericht();
    // Makes sure that the small buffer below really is too small; with a shorter report the
    // truncation would go untested.
    ASSERT_GT(ganz.size(), 40u);
    // 17 bytes hold 16 characters and the closing 0. The array is filled with 'x' beforehand, so a
    // 0 found at the end must come from the hook.
    char klein[17];
    memset(klein, 'x', sizeof klein);
    // The return value is the full length even when the text was cut. A caller sees from a result
    // of at least the buffer size that something is missing and how much room it needs.
    EXPECT_EQ(farnek_sim_anzeige(klein, sizeof klein), ganz.size());
    EXPECT_EQ(std::string(klein), ganz.substr(0, 16));
    // Genau passend: alles und die 0.
    std::string passend(ganz.size() + 1, 'x');
    EXPECT_EQ(farnek_sim_anzeige(&passend[0], passend.size()), ganz.size());
    EXPECT_EQ(passend.c_str(), ganz);
}

// The countdown is drawn first so that there are texts which could linger. Cancelling hides the
// strip, and its entry must then come without them.
TEST_F(LiveHaken, VerborgenerStreifenZeigtKeineAltenTexte) {
    countdown_zeigen(50000, 4000);
    lager_abbrechen();
    const std::vector<live::Fenster> f = live::bericht_lesen(bericht());
    const live::Fenster* s = finden(f, "Streifen");
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->sichtbar);
    EXPECT_TRUE(s->zeilen.empty());
}

TEST_F(LiveHaken, TasteWirktWieSimTasteSetzen) {
    // 0x8001 combines the bit for a held key (0x8000) with the one for a tap (0x0001). The first
    // read returns both, and the second just 0x8000 because reading uses up the tap.
    farnek_sim_taste(TASTE_F4, 0x8001);
    EXPECT_EQ(plattform_taste(TASTE_F4), 0x8001);
    EXPECT_EQ(plattform_taste(TASTE_F4), 0x8000);  // das Tipp-Bit gilt einmal
    farnek_sim_taste(TASTE_F4, 0);
    EXPECT_EQ(plattform_taste(TASTE_F4), 0);
    // A tap without the held bit must arrive as well: a short press can be over before the state
    // is read.
    farnek_sim_taste(TASTE_NUM1, 0x0001);
    EXPECT_EQ(plattform_taste(TASTE_NUM1), 0x0001);
    farnek_sim_taste(300, 0x8000);  // kein Tastencode: nichts
    EXPECT_EQ(plattform_taste(300), 0);
}

// Die echte Zeichnung der Karte: der eigene Punkt an der Stelle, die die
// Umrechnung der Kartenzahlen ergibt, und die Plätze nach der Farbe ihrer Art.
class LiveKarte : public LiveHaken {
protected:
    // The map is reset before the storage and the base, so loot, position and visibility do not
    // carry over into the next test.
    void TearDown() override {
        karte_zuruecksetzen();
        LiveHaken::TearDown();
    }
    // 5 Fische, 4 Krabben, 3 Schildkröten, jede an einer eigenen Stelle.
    void beute_legen(int32_t ebene) {
        // The kinds repeat as 0, 1, 2 except at the end, where a further 0 replaces the 2. That
        // gives five, four and three entries, so a mix-up of two kinds shows in the counts.
        const int arten[12] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 0};
        for (int i = 0; i < 12; ++i) {
            karte.beute[i].art = arten[i];
            // x runs from -500 to 380 and y from -400 to 370, inside the area the map displays.
            // The steps of 80 and 70 keep the places apart, so each is an ellipse of its own.
            karte.beute[i].x = -500.0f + 80.0f * i;
            karte.beute[i].y = -400.0f + 70.0f * i;
        }
        karte.beuteAnzahl = 12;
        // The level is stored after the entries and their count. In the tests below, 2 draws all
        // three kinds, 1 the fish alone and 0 no loot.
        karte.beuteEbene.store(ebene);
    }
    // Returns a string rather than the window, because the parsed report ends with this function.
    // A missing map is recorded as a failure, but EXPECT does not stop the test, hence the
    // substitute text instead of reading through a null pointer.
    std::string karte_jetzt() {
        const live::Fenster* k = nullptr;
        std::vector<live::Fenster> f = live::bericht_lesen(bericht());
        k = finden(f, "Karte");
        EXPECT_NE(k, nullptr);
        return k ? live::karten_punkte(*k) : std::string("(keine Karte)");
    }
};

TEST_F(LiveKarte, EigenerPunktUndBeuteplaetzeNachArt) {
    // Kartenzahlen tausendfach: erste −306 → (−306 + 614,4) / 1232 · 332 = 83,1 → 58 + 83;
    // zweite 66 → (66 + 549,6) / 1232 · 332 = 165,9 → 14 + 165.
    karte_position_setzen(-306000.0f, 66000.0f, 1);
    beute_legen(2);
    karte_umschalten();
    ASSERT_EQ(karte.karteSichtbar, 1);
    // The axes swap on the way to the image: the second map number runs across and the first runs
    // down. So 14 + 165 = 179 comes first in the pair and 58 + 83 = 141 second.
    EXPECT_EQ(karte_jetzt(),
              "eigener Punkt bei (179, 141) im Bild; Beutepl\xC3\xA4tze: 12 (Fische 5, Krabben 4, "
              "Schildkr\xC3\xB6ten 3)");

    // Nur Fische: die anderen Arten malt die Karte nicht.
    karte.beuteEbene.store(1);
    // Changing the level leaves the stored drawing as it is. The map must be painted again before
    // the report can show the smaller set of places.
    sim_fenster_malen(kartenFenster);
    EXPECT_EQ(karte_jetzt(),
              "eigener Punkt bei (179, 141) im Bild; Beutepl\xC3\xA4tze: 5 (Fische 5, Krabben 0, "
              "Schildkr\xC3\xB6ten 0)");

    // Ohne Position und ohne Beute: kein Punkt, und die Ansicht sagt es unter den Texten.
    karte.beuteEbene.store(0);
    karte_ohne_position();
    sim_fenster_malen(kartenFenster);
    const std::vector<live::Fenster> f = live::bericht_lesen(bericht());
    const live::Fenster* k = finden(f, "Karte");
    ASSERT_NE(k, nullptr);
    // No ellipse is left, yet fenster_zeilen still ends with a sentence saying so. A visible map
    // without points is thus told apart from a hidden one, for which karten_punkte returns an
    // empty string.
    EXPECT_TRUE(k->ellipsen.empty());
    const std::vector<std::string> zeilen = live::fenster_zeilen(*k);
    ASSERT_FALSE(zeilen.empty());
    EXPECT_EQ(zeilen.front(), "GATEWAY KARTE");
    EXPECT_EQ(zeilen.back(), "kein eigener Punkt; keine Beutepl\xC3\xA4tze");

    // Verborgen: keine Punkte mehr im Bericht.
    karte_umschalten();
    EXPECT_EQ(karte_jetzt(), "");
    EXPECT_EQ(bericht().find("ellipse\t"), std::string::npos);
}

TEST_F(LiveKarte, BerichtNenntRechteckUndFuellungDerEllipsen) {
    // Kartenzahlen (0, 0) liegen bei (162, 223) (siehe Tabelle der Kartenpunkte);
    // der Punkt reicht 8 Pixel nach oben links und 9 nach unten rechts.
    karte_position_setzen(0.0f, 0.0f, 1);
    karte_umschalten();
    const std::string b = bericht();
    // From the centre (162, 223), minus 8 gives 154 and 215, plus 9 gives 171 and 232. The order
    // is left, top, right, bottom, then the fill as six hex digits for red, green and blue.
    EXPECT_NE(b.find("\nellipse\t154\t215\t171\t232\tFF4993\n"), std::string::npos) << b;
}

// ---------------------------------------------------------------- Rahmen am Terminal

namespace {

// The distance is handed in, not computed from the coordinates, so the test data must keep the two
// consistent.
live::ClientLage client(const char* kennung, live::Lage lage, double x, double y, double z, double abstand,
                        bool andererKanal = false) {
    live::ClientLage c;
    c.kennung = kennung;
    c.lage = lage;
    c.x = x;
    c.y = y;
    c.z = z;
    c.abstand = abstand;
    c.andererKanal = andererKanal;
    return c;
}

// Every line gets a newline, the last one too. Tests can therefore search for "\n...\n" and match
// a complete line, except for the first, which has no newline before it.
std::string alles(const std::vector<std::string>& bild) {
    std::string aus;
    for (const std::string& z : bild) aus += z + "\n";
    return aus;
}

// Die Ereigniszeilen der Vorführung bis 19,5 s, wie der Host sie sammelt.
const std::vector<std::string> EREIGNISSE = {
    "  taste> F4 (0.5 s)",
    "  taste> NUM1 (2.5 s)",
    "  chat> [Farnek-Voice] Einlagern in 5 s - NICHT bewegen! Abbrechen: F4 oder Numpad 0",
    "  chat> [Farnek-Voice] Einlagern: ok Sarcosuchus mit 40 % in Platz 2 eingelagert - jetzt im Spawn-Men\xC3\xBC "
    "ein neues Tier w\xC3\xA4hlen.",
    "  log [Info, \"Farnek-Voice\", 0]> [Farnek-Voice] Einlagern: ok Sarcosuchus mit 40 % in Platz 2 eingelagert - "
    "jetzt im Spawn-Men\xC3\xBC ein neues Tier w\xC3\xA4hlen.",
    "  anzeige> Streifen blendet aus, Deckkraft 150 (16.1 s)",
    "  taste> F2 (16.5 s)",
    "  taste> F3 (17.5 s)",
    "  taste> F4 (18.5 s)",
    "  taste> F3 (19.5 s)",
};

}  // namespace

// Ein Rahmen mit dem Inhalt der Vorführung, wenn sie am meisten zeigt: die Karte
// mit allen Beuteplätzen und das Menü mit drei Plätzen, dazu der Streifen im
// Countdown; gezeichnet vom Plugin und gelesen wie im Host. Die Clients der
// Vorführung: drei hörbar, drei stumm (einer im Nachbarkanal), einer noch nicht
// platziert.
class LiveRahmen : public LiveKarte {
protected:
    // Fills the map, the menu and the strip one after another and draws each of them, then fetches
    // the report once at the end. A window changed after that point would not appear in the view
    // the tests use.
    void SetUp() override {
        LiveKarte::SetUp();
        karte_position_setzen(-306000.0f, 66000.0f, 1);
        beute_legen(2);
        karte_umschalten();
        lager.stallMenuDaten = LAGER_DATEN_DA;
        lager.punkteStand = 1234;
        lager.punkteRest = 79;
        snprintf(lager.punkteRang, sizeof lager.punkteRang, "%s", "Alpha J\xC3\xA4ger");
        snprintf(lager.stallMenuFigurArt, sizeof lager.stallMenuFigurArt, "%s", "Sarcosuchus");
        lager.stallMenuFigurWachstum = 10;
        lager.stallMenuFigurLeben = 100;
        // The values belong together: all three places are taken, so storing is not possible and
        // the reason text explains it. The menu needs both the flag and the reason.
        lager.stallMenuEinparkenMoeglich = 0;
        snprintf(lager.stallMenuEinparkenGrund, sizeof lager.stallMenuEinparkenGrund, "%s",
                 "Alle 3 Pl\xC3\xA4tze sind belegt - erst einen l\xC3\xB6schen.");
        lager.stallMenuAnzahlPlaetze = 3;
        const char* arten[3] = {"Tyrannosaurus", "Sarcosuchus", "Sarcosuchus"};
        const int32_t wachstum[3] = {62, 40, 75};
        for (int i = 0; i < 3; ++i) {
            StallPlatz& p = lager.stallMenuPlaetze[i];
            p.nr = i + 1;
            snprintf(p.art, sizeof p.art, "%s", arten[i]);
            p.wachstum = wachstum[i];
            snprintf(p.zustand, sizeof p.zustand, "%s", "eingeparkt");
            // The first place cannot be taken out and carries a reason; the other two can and have
            // an empty one. This puts both kinds of row into the drawing.
            p.rausholbar = i > 0;
            snprintf(p.grund, sizeof p.grund, "%s", i > 0 ? "" : "du spielst gerade Sarcosuchus");
        }
        plattform_fenster_zeigen(stallMenuFenster, 0, 434, 900, 332);
        sim_fenster_malen(stallMenuFenster);
        // Comes after the menu because it also sets the clock and runs the outstanding paints.
        // With it the third window is visible too.
        countdown_zeigen(50000, 2500);

        a.sekunde = 19.5;
        a.gesamt = 36;
        a.status = "l\xC3\xA4uft \xE2\x80\x94 3 in H\xC3\xB6rweite | Normal (15 m)";
        a.hoerer = "  H\xC3\xB6rer   (  -120.0,    2.0,     40.0)  Blick (0.00, 0.00, 1.00)";
        // The distances match the listener at (-120, 2, 40): the first client is 10 and 5 away on
        // two axes, and the root of 125 is 11.18. The second is 16.2 away on one axis, the fifth
        // 90.
        a.clients = {client("DemoLand+Zwei/Kennung=", live::LAGE_HOERBAR, -110, 2, 45, 11.18),
                     client("Bot-Rex", live::LAGE_HOERBAR, -103.8, 2, 40, 16.2),
                     client("Bot+Ptera/1=", live::LAGE_STUMM, 100000, 0, 0, 0),
                     client("Bot_Stego~3", live::LAGE_STUMM, 100000, 0, 0, 0),
                     client("Fern+Rufer/9=", live::LAGE_HOERBAR, -120, 2, 130, 90),
                     client("Schlaefer.5", live::LAGE_OFFEN, 0, 0, 0, 0),
                     client("Gast-im-Nachbarkanal", live::LAGE_STUMM, 100000, 0, 0, 0, true)};
        a.mitFenster = true;
        a.fenster = live::bericht_lesen(bericht());
    }
    live::Ansicht a;
};

TEST_F(LiveRahmen, DieVolleAnsichtZeilenWieInDerDatei) {
    // Die Fenster sind da, wie der Rahmen sie braucht.
    for (const char* name : {"Karte", "Lager-Men\xC3\xBC", "Streifen"}) {
        // Checks the starting point first: if one of the three windows were missing, the frame
        // tests would have less to fit in and could pass for the wrong reason.
        const live::Fenster* f = finden(a.fenster, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_TRUE(f->sichtbar) << name;
    }
    // Die Zeilen der Clients, wie der Host sie vor der Ansicht als Baustein schrieb.
    const std::vector<std::string> zeilen = live::ansicht_zeilen(a);
    // One status line, one listener line and seven clients make nine. The fatal check protects the
    // fixed indices below.
    ASSERT_GE(zeilen.size(), 9u);
    EXPECT_EQ(zeilen[0], "[ 19.5 s] Status: " + a.status);
    EXPECT_EQ(zeilen[1], a.hoerer);
    // The stored 11.18 is printed with one decimal as 11.2, and the coordinates are padded so that
    // the columns of the clients line up.
    EXPECT_EQ(zeilen[2], "  DemoLand+Zwei/Kennung=       h\xC3\xB6rbar   (  -110.0,    2.0,     45.0)    11.2 m");
    EXPECT_EQ(zeilen[6], "  Fern+Rufer/9=                h\xC3\xB6rbar   (  -120.0,    2.0,    130.0)    90.0 m");
    EXPECT_EQ(zeilen[7], "  Schlaefer.5                  noch nicht platziert");
    EXPECT_EQ(zeilen[8], "  Gast-im-Nachbarkanal         stumm    weit weg (100000, 0, 0) [anderer Kanal]");
    // The first nine lines are copied from the result itself, so the comparison below tests what
    // follows them: exactly the window block, with nothing before, between or after.
    std::vector<std::string> erwartet(zeilen.begin(), zeilen.begin() + 9);
    for (const std::string& z : live::anzeige_block(a.fenster)) erwartet.push_back(z);
    EXPECT_EQ(zeilen, erwartet);
    // Ohne den Haken der Anzeige keine Fenster.
    live::Ansicht ohne = a;
    // The windows stay in the copy; the flag alone must keep them out, which leaves the nine lines
    // of status, listener and clients.
    ohne.mitFenster = false;
    EXPECT_EQ(live::ansicht_zeilen(ohne).size(), 9u);
}

// Jede Größe: kein Rahmen höher als reihen − 1, keine Zeile breiter als spalten − 1.
TEST_F(LiveRahmen, JederRahmenPasstInsTerminal) {
    // Besides ordinary sizes the table holds extremes: very flat, very narrow, and 1 x 1 and 0 x
    // 0, where taking one away would leave nothing or go negative.
    const struct {
        int spalten, reihen;
    } GROESSEN[] = {{80, 24}, {80, 25}, {81, 24}, {100, 30}, {100, 40}, {120, 50}, {132, 43}, {200, 60},
                    {60, 20}, {50, 16}, {40, 12}, {30, 10}, {21, 8},  {20, 8},   {12, 6},   {5, 3},
                    {1, 1},   {0, 0},   {300, 4}, {24, 80},  {20, 40},  {15, 60},  {21, 60},
                    {8, 60},  {3, 60}};
    for (const auto& g : GROESSEN) {
        // Run with and without events, because the events compete with the clients and windows for
        // the same rows.
        for (bool mitEreignissen : {false, true}) {
            const std::vector<std::string> ereignisse = mitEreignissen ? EREIGNISSE : std::vector<std::string>{};
            const std::vector<std::string> bild = live::rahmen_bauen(a, ereignisse, g.spalten, g.reihen);
            // One row stays free because rahmen_folge ends each line with a newline, which would
            // scroll the terminal on the last row. 80 x 24 thus allows 23 lines of 79 characters.
            // For 0 or 1 the limit is 1, so even then a frame has one line.
            const size_t hoehe = static_cast<size_t>(std::max(g.reihen - 1, 1));
            const size_t breite = static_cast<size_t>(std::max(g.spalten - 1, 1));
            ASSERT_FALSE(bild.empty());
            EXPECT_LE(bild.size(), hoehe) << g.spalten << " x " << g.reihen << "\n" << alles(bild);
            for (const std::string& z : bild) {
                // Width is counted in characters, not bytes. The byte check further down rejects a
                // line ending in a UTF-8 lead byte: ü is C3 BC, so a line ending in BC is whole
                // and one ending in C3 was cut.
                EXPECT_LE(live::zeichen(z), breite) << g.spalten << " x " << g.reihen << ": " << z;
                EXPECT_EQ(z.find('\n'), std::string::npos) << z;
                // Kein Schnitt mitten in einem Zeichen.
                EXPECT_NE(static_cast<unsigned char>(z.empty() ? 'x' : z.back()) & 0xC0, 0xC0) << z;
            }
        }
    }
}

// Ab 80 × 24 fehlt nichts Wesentliches: die Statuszeile, jeder Client mit
// seiner Lage, für die hörbaren Position und Abstand, jedes sichtbare Fenster mit
// seiner ersten Zeile, die drei Plätze des Menüs, die Punkte der Karte und das
// jüngste Ereignis; nichts abgeschnitten.
TEST_F(LiveRahmen, AbAchtzigMalVierundzwanzigBleibtDasWesentliche) {
    const struct {
        int spalten, reihen;
    } GROESSEN[] = {{80, 24}, {81, 25}, {90, 24}, {100, 30}, {120, 40}, {200, 60}};
    for (const auto& g : GROESSEN) {
        const std::string bild = alles(live::rahmen_bauen(a, EREIGNISSE, g.spalten, g.reihen));
        // Goes with each failed check, so the output shows the size and the entire frame in which
        // something was missing.
        const std::string wo = std::to_string(g.spalten) + " x " + std::to_string(g.reihen) + "\n" + bild;
        EXPECT_NE(bild.find("Status: " + a.status), std::string::npos) << wo;
        EXPECT_NE(bild.find("H\xC3\xB6rer   (  -120.0,    2.0,     40.0)"), std::string::npos) << wo;
        for (const live::ClientLage& c : a.clients) EXPECT_NE(bild.find(c.kennung), std::string::npos) << wo;
        // Coordinates are searched in pieces because the full view pads them into columns and the
        // tight one does not. "-110.0," and "45.0)" occur in both forms.
        for (const char* lage : {"-110.0,", "45.0)", "11.2 m", "-103.8,", "16.2 m", "130.0)", "90.0 m", "stumm",
                                 "noch nicht platziert", "[anderer Kanal]"})
            EXPECT_NE(bild.find(lage), std::string::npos) << lage << " bei " << wo;
        for (const char* fenster : {"Karte", "GATEWAY KARTE", "Lager-Men\xC3\xBC", "Dino-Lager | 1234 Punkte",
                                    "Streifen", "Nicht bewegen!  Einlagern in 3 s", "Platz 1 | Tyrannosaurus",
                                    "Platz 2 | Sarcosuchus", "Platz 3 | Sarcosuchus",
                                    "eigener Punkt bei (179, 141) im Bild; Beutepl\xC3\xA4tze: 12",
                                    "verborgen", "Plakette"})
            EXPECT_NE(bild.find(fenster), std::string::npos) << fenster << " bei " << wo;
        EXPECT_NE(bild.find("taste> F3 (19.5 s)"), std::string::npos) << wo;
        // Rules out a note about further lines being left off, which could otherwise stand in for
        // clients or windows that no longer fitted.
        EXPECT_EQ(bild.find("Zeilen mehr"), std::string::npos) << wo;
    }
}

// Wo die volle Ansicht mit ein paar Ereignissen passt, ist der Rahmen genau sie:
// der Kopf, die Zeilen der Datei, darunter die Ereignisse.
TEST_F(LiveRahmen, GrossesTerminalZeigtDieVolleAnsicht) {
    // At 200 x 60 nothing has to be shortened, so the whole frame is compared line by line,
    // including the "Zuletzt:" heading before the ten events.
    const std::vector<std::string> bild = live::rahmen_bauen(a, EREIGNISSE, 200, 60);
    std::vector<std::string> erwartet = {"Farnek-Voice live, 19.5 von 36 s"};
    for (const std::string& z : live::ansicht_zeilen(a)) erwartet.push_back(z);
    erwartet.push_back("Zuletzt:");
    for (const std::string& z : EREIGNISSE) erwartet.push_back(z);
    EXPECT_EQ(bild, erwartet);
    a.endlos = true;
    // Without a fixed end the header drops the total and names the key combination that stops the
    // run.
    EXPECT_EQ(live::rahmen_bauen(a, {}, 200, 60)[0], "Farnek-Voice live, 19.5 s, Strg+C beendet");
}

// Bei 80 × 24 knapp: Kopf und Status in einer Zeile, die Stummen in einer, die
// Mitte des Menüs (seine Tastenhilfe) ausgelassen, die Ereignisse je eine Zeile.
TEST_F(LiveRahmen, AchtzigMalVierundzwanzigKnapp) {
    const std::vector<std::string> bild = live::rahmen_bauen(a, EREIGNISSE, 80, 24);
    // Setting LIVE_ZEIGEN in the environment prints the frame for viewing. The checks do not
    // depend on it.
    if (getenv("LIVE_ZEIGEN")) printf("%s", alles(bild).c_str());
    ASSERT_FALSE(bild.empty());
    EXPECT_EQ(bild[0], "[19.5 von 36 s] Status: " + a.status);
    const std::string text = alles(bild);
    // The newlines on both sides demand that the silent clients fill exactly one line. The note
    // about the other channel stays with the name it belongs to.
    EXPECT_NE(text.find("\n  stumm: Bot+Ptera/1=, Bot_Stego~3, Gast-im-Nachbarkanal [anderer Kanal]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  noch nicht platziert: Schlaefer.5\n"), std::string::npos) << text;
    // The tight form puts the distance before the position and drops the padding, unlike the line
    // for a client in the full view.
    EXPECT_NE(text.find("\n  Bot-Rex               h\xC3\xB6rbar   16.2 m  (-103.8, 2.0, 40.0)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n  Lager-Men\xC3\xBC (190) Dino-Lager | 1234 Punkte"), std::string::npos) << text;
    // The gap in the menu is announced with the number of lines left out, while the check after it
    // confirms that the key help is what had to go.
    EXPECT_NE(text.find(" Zeilen ausgelassen\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Numpad 1 | Tier einlagern"), std::string::npos) << text;
    EXPECT_NE(text.find("\nZuletzt:\n"), std::string::npos) << text;
    // Das jüngste Ereignis zuletzt; ein langes gekürzt auf eine Zeile (78 Zeichen und "…").
    EXPECT_EQ(bild.back(), "  taste> F3 (19.5 s)");
    // The first five events end with the long log line. As the newest it must come last and be cut
    // to 79 characters, the width allowed in 80 columns.
    const std::vector<std::string> bisLog(EREIGNISSE.begin(), EREIGNISSE.begin() + 5);
    const std::vector<std::string> mitLog = live::rahmen_bauen(a, bisLog, 80, 24);
    EXPECT_EQ(mitLog.back(),
              "  log [Info, \"Farnek-Voice\", 0]> [Farnek-Voice] Einlagern: ok Sarcosuchus mit \xE2\x80\xA6");
    // Mit einer Zeile mehr im Terminal: nie weniger zu sehen.
    EXPECT_GE(live::rahmen_bauen(a, EREIGNISSE, 80, 25).size(), bild.size());
    // Bis Strg+C: die Zeit ohne Ende.
    a.endlos = true;
    EXPECT_EQ(live::rahmen_bauen(a, EREIGNISSE, 80, 24)[0], "[19.5 s, Strg+C beendet] Status: " + a.status);
}

// The width counts characters, and the ellipsis takes one of them. "Lager-Menü (190)" at 11 keeps
// ten characters, including the two-byte ü; at 10 it keeps nine and drops the ü whole. Text that
// fits stays unchanged, width 1 leaves just the ellipsis and width 0 nothing.
TEST(LiveTerminal, KuerzenZeigtDasFehlendeMitAuslassung) {
    const struct {
        const char* text;
        size_t breite;
        const char* erwartet;
    } FAELLE[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abcdef", 4, "abc\xE2\x80\xA6"},
        {"Lager-Men\xC3\xBC (190)", 10, "Lager-Men\xE2\x80\xA6"},
        {"Lager-Men\xC3\xBC (190)", 11, "Lager-Men\xC3\xBC\xE2\x80\xA6"},
        {"\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 3, "\xC3\xBC\xC3\xBC\xE2\x80\xA6"},
        {"abc", 1, "\xE2\x80\xA6"},
        {"abc", 0, ""},
        {"", 0, ""},
    };
    for (const auto& f : FAELLE) EXPECT_EQ(live::kuerzen(f.text, f.breite), f.erwartet) << f.text << " " << f.breite;
}

// Das gebaute Plugin: die Haken sind zu finden, die Steuerung dahinter nicht.
TEST(LivePlugin, NativesPluginExportiertDieHakenUndSonstNichtsDerSimulation) {
    testhost::Exporte e;
    std::string fehler;
    // A load failure ends the test with the loader's message, since every lookup below would
    // otherwise fail without saying why.
    ASSERT_TRUE(testhost::plugin_laden(FARNEK_PLUGIN_DATEI, &e, &fehler)) << fehler;
    EXPECT_NE(testhost::plugin_symbol("farnek_sim_taste"), nullptr);
    EXPECT_NE(testhost::plugin_symbol("farnek_sim_anzeige"), nullptr);
    EXPECT_EQ(testhost::plugin_symbol("sim_taste_setzen"), nullptr);
    EXPECT_EQ(testhost::plugin_symbol("sim_letztes_malen"), nullptr);
    // A made-up name confirms that the lookup answers an unknown symbol with nullptr, which is
    // what the two checks above rely on.
    EXPECT_EQ(testhost::plugin_symbol("gibt_es_nicht"), nullptr);
    testhost::plugin_entladen();
    // After unloading, a name found earlier must no longer resolve; an address kept from before
    // would point into a library that is gone.
    EXPECT_EQ(testhost::plugin_symbol("farnek_sim_taste"), nullptr);
}

// ---------------------------------------------------------------- Lesen und Ordnen

TEST(LiveBericht, LiestFensterUndTexteUndUebergehtFremdes) {
    // Mixes valid lines with broken ones. Dropped are a text before any window, one with a letter
    // as coordinate, an unknown keyword and a window with too few fields. An empty text is valid
    // and stays.
    const std::string b =
        "text\t1\t2\t3\t4\tvor jedem Fenster\n"
        "fenster\tA_1\t1\t180\t2\n"
        "text\t48\t14\t859\t56\tHaupttext mit | Strich\n"
        "text\tx\t14\t859\t56\tkaputt\n"
        "quatsch\n"
        "text\t48\t58\t859\t80\t\n"
        "fenster\tB_2\t0\t-1\t0\n"
        "fenster\tC_3\t1\t-1\t-1\n"
        "fenster\tzu wenig\t1\n";
    std::vector<live::Fenster> f = live::bericht_lesen(b);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].klasse, "A_1");
    EXPECT_TRUE(f[0].sichtbar);
    EXPECT_EQ(f[0].deckkraft, 180);
    // The announced count and the number of parsed texts are separate values. They agree here
    // because, of the three text lines under A_1, the broken one is dropped and the empty one
    // counts.
    EXPECT_EQ(f[0].texte, 2);
    ASSERT_EQ(f[0].zeilen.size(), 2u);
    EXPECT_EQ(f[0].zeilen[0].text, "Haupttext mit | Strich");
    EXPECT_EQ(f[0].zeilen[0].rechts, 859);
    EXPECT_EQ(f[0].zeilen[0].unten, 56);
    EXPECT_EQ(f[0].zeilen[1].text, "");
    EXPECT_EQ(f[1].klasse, "B_2");
    EXPECT_FALSE(f[1].sichtbar);
    EXPECT_EQ(f[1].deckkraft, -1);
    // A count of -1 is not the same as 0: the window is visible but its drawing is no longer kept,
    // and the view says so instead of showing an empty window.
    EXPECT_EQ(f[2].texte, -1);
    EXPECT_EQ(live::anzeige_block({f[2]})[1], "               (keine Zeichnung mehr aufgehoben)");
}

TEST(LiveBericht, PunkteDerKarteAusDenEllipsenIhrerZeichnung) {
    // The literal with ß is split before "en" because a hex escape in C++ takes in every hex digit
    // that follows, and e is one.
    const std::string b =
        "fenster\tFarnekVoiceOverlay_1_25_Test\t1\t235\t1\n"
        "ellipse\t7\t7\t173\t173\t2ECC71\n"
        "text\t12\t48\t168\t83\tNORMAL\n"
        "fenster\tFarnekVoiceMap_1_25_Test\t1\t232\t2\n"
        "text\t12\t8\t348\t34\tGATEWAY KARTE\n"
        "ellipse\t97\t47\t104\t54\t46C8FF\n"
        "ellipse\t17\t27\t24\t34\t46C8FF\n"
        "ellipse\t37\t27\t44\t34\tFF9628\n"
        "ellipse\t57\t27\t64\t34\t78E678\n"
        "ellipse\t77\t27\t84\t34\t123456\n"
        "ellipse\t77\t27\t84\t34\tXYZ123\n"
        "ellipse\t77\t27\t84\t34\n"
        "ellipse\t40\t50\t57\t67\tFF4993\n"
        "text\t12\t32\t348\t53\tF2 schlie\xC3\x9F" "en | F3 Beute: Fische+Krabben+Schildkr\xC3\xB6ten\n";
    const std::vector<live::Fenster> f = live::bericht_lesen(b);
    ASSERT_EQ(f.size(), 2u);
    // Eight ellipse lines follow the map. The one with an invalid colour and the one without a
    // colour are dropped, which leaves six in the order of the report, so the own point is the
    // last at index 5.
    ASSERT_EQ(f[1].ellipsen.size(), 6u);  // die kaputten Zeilen fehlen
    EXPECT_EQ(f[1].ellipsen[0].rot, 0x46);
    EXPECT_EQ(f[1].ellipsen[0].gruen, 0xC8);
    EXPECT_EQ(f[1].ellipsen[0].blau, 0xFF);
    EXPECT_EQ(f[1].ellipsen[5].links, 40);
    EXPECT_EQ(f[1].ellipsen[5].unten, 67);
    // Die Plakette hat eine Ellipse, aber keine Punkte.
    EXPECT_EQ(live::karten_punkte(f[0]), "");
    // The own point is the middle of its ellipse: (40 + 57) / 2 and (50 + 67) / 2, rounded down to
    // 48 and 58. The colour decides the kind; 123456 belongs to none and is counted under further
    // points, not among the four loot places.
    const std::vector<std::string> erwartet = {
        "  Plakette     sichtbar, Deckkraft 235",
        "               NORMAL",
        "  Karte        sichtbar, Deckkraft 232",
        "               GATEWAY KARTE",
        "               F2 schlie\xC3\x9F" "en | F3 Beute: Fische+Krabben+Schildkr\xC3\xB6ten",
        "               eigener Punkt bei (48, 58) im Bild; Beutepl\xC3\xA4tze: 4 (Fische 2, Krabben 1, "
        "Schildkr\xC3\xB6ten 1); weitere Punkte: 1",
    };
    EXPECT_EQ(live::anzeige_block(f), erwartet);

    // Ändern sich nur die Punkte zwischen zwei Rahmen, meldet der Verlauf den
    // Stand, den kein Rahmen zeigte.
    live::Verlauf v;
    bool geaendert = false;
    v.neuer_stand(f, &geaendert);
    v.gezeigt();
    // Removes the first ellipse, a fish. Replacing the state already shown reports nothing; when
    // the old state returns, the version with one fish less was never in a frame and is reported
    // with 3 places.
    std::vector<live::Fenster> ohneFisch = f;
    ohneFisch[1].ellipsen.erase(ohneFisch[1].ellipsen.begin());
    EXPECT_TRUE(v.neuer_stand(ohneFisch, &geaendert).empty());
    EXPECT_TRUE(geaendert);
    const std::vector<std::string> meldung = v.neuer_stand(f, &geaendert);
    ASSERT_EQ(meldung.size(), 1u);
    EXPECT_NE(meldung[0].find("zwischendurch Karte: "), std::string::npos) << meldung[0];
    EXPECT_NE(meldung[0].find("Beutepl\xC3\xA4tze: 3 (Fische 1,"), std::string::npos) << meldung[0];
}

TEST(LiveBericht, GleicheOberkanteEineZeileVonLinksNachRechts) {
    // The texts arrive out of order. They are grouped by top edge (10, then 196) and sorted by
    // left edge within a group, so 48, 166, 500, 600 become one line joined with " | ". The empty
    // text at 68 yields no line.
    live::Fenster f = fenster_mit(MENU, true, 190,
                                  {text_bei(48, 196, "Platz 1"), text_bei(48, 10, "Dino-Lager"),
                                   text_bei(600, 196, "Rausholen [2]"), text_bei(500, 196, "Löschen [3]"),
                                   text_bei(166, 196, "Tyrannosaurus · 62 %"), text_bei(48, 68, ""),
                                   text_bei(700, 10, "1234 Punkte")});
    const std::vector<std::string> erwartet = {"Dino-Lager | 1234 Punkte",
                                               "Platz 1 | Tyrannosaurus · 62 % | Löschen [3] | Rausholen [2]"};
    EXPECT_EQ(live::bildzeilen(f), erwartet);
}

TEST(LiveBericht, NamenDerFenster) {
    // The class of the strip begins with the same letters as that of the menu. A lookup by the
    // shorter prefix alone would call the menu "Streifen" as well.
    EXPECT_EQ(live::fenster_name("FarnekVoiceStallMenu_1_25_Test"), "Lager-Menü");
    EXPECT_EQ(live::fenster_name("FarnekVoiceStall_1_25_Test"), "Streifen");
    EXPECT_EQ(live::fenster_name("FarnekVoiceOverlay_1_25_Test"), "Plakette");
    EXPECT_EQ(live::fenster_name("FarnekVoiceMap_1_25_Test"), "Karte");
    // An unknown class keeps its own name, so a new window still appears in the view.
    EXPECT_EQ(live::fenster_name("Fremd"), "Fremd");
    EXPECT_EQ(live::anzeige_block({}), std::vector<std::string>{"  Fenster      keine angelegt"});
}

// ---------------------------------------------------------------- zwischen zwei Rahmen

TEST(LiveVerlauf, MeldetNurWasKeinRahmenZeigte) {
    live::Verlauf v;
    bool geaendert = false;
    // Each call hands over a complete state with a single window, and geaendert is rewritten each
    // time. The order of the calls below is the test: the result depends on what was last seen and
    // what gezeigt marked.
    auto stand = [&](const char* text, int deckkraft) {
        return v.neuer_stand({fenster_mit(STREIFEN, true, deckkraft, {text_bei(48, 14, text)})}, &geaendert);
    };
    EXPECT_TRUE(stand("in 3 s", 180).empty());
    EXPECT_TRUE(geaendert);
    v.gezeigt();  // der Rahmen zeigte "in 3 s"
    EXPECT_TRUE(stand("in 3 s", 180).empty());
    EXPECT_FALSE(geaendert);
    EXPECT_TRUE(stand("Anfrage", 180).empty());  // gezeigtes verschwindet: nichts zu melden
    EXPECT_TRUE(geaendert);
    // "Anfrage" came and went without a call to gezeigt, so it is reported at the moment it is
    // replaced. "in 3 s" had been in a frame and vanished silently.
    EXPECT_EQ(stand("Ergebnis", 180), std::vector<std::string>{"zwischendurch Streifen: Anfrage"});
    v.gezeigt();
    // Ausblenden: einmal gemeldet, die Deckkraft allein ist kein neuer Inhalt.
    EXPECT_EQ(stand("Ergebnis", 150), std::vector<std::string>{"Streifen blendet aus, Deckkraft 150"});
    EXPECT_FALSE(geaendert);
    // The fade was already reported at 150, so a further drop to 120 stays silent.
    EXPECT_TRUE(stand("Ergebnis", 120).empty());
    // Verborgen, dann wieder eingeblendet und wieder aus: das Ausblenden zählt neu.
    EXPECT_TRUE(v.neuer_stand({fenster_mit(STREIFEN, false, 0, {})}, &geaendert).empty());
    EXPECT_TRUE(geaendert);
    // Rising from hidden through 30 to 180 is fading in and reports nothing. After that the drop
    // to 150 counts as a new fade.
    EXPECT_TRUE(stand("Ergebnis", 30).empty());
    EXPECT_TRUE(stand("Ergebnis", 180).empty());
    v.gezeigt();
    EXPECT_EQ(stand("Ergebnis", 150).size(), 1u);
}

// A window absent from the new report is treated like one that was hidden. Its content had never
// been in a frame, so it is reported and the state counts as changed.
TEST(LiveVerlauf, FehlendesFensterGiltAlsVerborgen) {
    live::Verlauf v;
    bool geaendert = false;
    v.neuer_stand({fenster_mit(MENU, true, 190, {text_bei(48, 10, "Dino-Lager")})}, &geaendert);
    EXPECT_EQ(v.neuer_stand({}, &geaendert), std::vector<std::string>{"zwischendurch Lager-Menü: Dino-Lager"});
    EXPECT_TRUE(geaendert);
}

// ---------------------------------------------------------------- Tasten

struct TastenFall {
    // For rejected inputs the second and the key code are not compared; their zeros are
    // placeholders.
    const char* text;
    bool gut;
    double sekunde;
    int vk;
};

class LiveTaste : public ::testing::TestWithParam<TastenFall> {};

TEST_P(LiveTaste, Lesen) {
    const TastenFall& p = GetParam();
    live::Taste t;
    std::string fehler;
    EXPECT_EQ(live::taste_lesen(p.text, &t, &fehler), p.gut) << p.text;
    if (!p.gut) {
        // The message must name the option so that the user knows which argument was wrong. The
        // test ends here, as the fields of a rejected key have no meaning.
        EXPECT_NE(fehler.find("--taste"), std::string::npos);
        return;
    }
    EXPECT_DOUBLE_EQ(t.sekunde, p.sekunde);
    EXPECT_EQ(t.vk, p.vk);
    EXPECT_EQ(t.name, std::string(p.text).substr(std::string(p.text).find(':') + 1));
}

// F keys count from 0x70 for F1, so F4 is 0x70 + 3 = 0x73; the number pad runs from 0x60 to 0x69.
// Rejected are a missing or negative time, "nan", which number parsing can accept, F0, NUM without
// a digit and lower case.
INSTANTIATE_TEST_SUITE_P(Faelle, LiveTaste,
                         ::testing::Values(TastenFall{"2.5:NUM1", true, 2.5, 0x61}, TastenFall{"0:F4", true, 0, 0x73},
                                           TastenFall{"18:F1", true, 18, 0x70}, TastenFall{"1:NUM0", true, 1, 0x60},
                                           TastenFall{"1:NUM9", true, 1, 0x69}, TastenFall{"x:F4", false, 0, 0},
                                           TastenFall{":F4", false, 0, 0}, TastenFall{"-1:F4", false, 0, 0},
                                           TastenFall{"1:F0", false, 0, 0}, TastenFall{"1:NUM", false, 0, 0},
                                           TastenFall{"1:f4", false, 0, 0}, TastenFall{"1", false, 0, 0},
                                           TastenFall{"nan:F4", false, 0, 0}));

// ---------------------------------------------------------------- Terminal

TEST(LiveTerminal, UmbruchVerliertNurLeerzeichenAmUmbruch) {
    const std::string zeile =
        "  chat> [Farnek-Voice] Einlagern: ok Sarcosuchus mit 40 % in Platz 2 eingelagert - jetzt im Spawn-Menü "
        "ein neues Tier wählen.";
    // The narrow widths force many breaks and the wide ones few. Each must allow the original line
    // to be rebuilt.
    for (size_t breite : {20u, 33u, 60u, 79u}) {
        std::vector<std::string> teile = live::umbrechen(zeile, breite);
        ASSERT_GT(teile.size(), 1u) << breite;
        // The rebuilt length doubles as the byte position in the original. At each seam it tells
        // whether a space was swallowed there, which is put back before the next piece is added.
        std::string zusammen;
        for (size_t i = 0; i < teile.size(); ++i) {
            EXPECT_LE(live::zeichen(teile[i]), breite) << breite << ": " << teile[i];
            std::string stueck = teile[i];
            if (i > 0) {
                // Follow-up pieces are indented by four spaces, and these count towards the width:
                // at 20 they leave 16 characters for text.
                ASSERT_EQ(stueck.compare(0, 4, "    "), 0) << "Einzug: " << stueck;
                stueck = stueck.substr(4);
                // Am Leerzeichen gebrochen: es fehlt; hart gebrochen: nichts fehlt.
                if (zeile.compare(zusammen.size(), 1, " ") == 0) zusammen += ' ';
            }
            zusammen += stueck;
        }
        EXPECT_EQ(zusammen, zeile) << breite;
    }
    EXPECT_EQ(live::umbrechen("kurz", 79), std::vector<std::string>{"kurz"});
    EXPECT_EQ(live::zeichen("Lager-Menü · ü"), 14u);
}

TEST(LiveTerminal, UmbruchTeiltKeinZeichen) {
    // 60 x and 40 ü are 100 characters but 140 bytes, without a single space, so every break is a
    // hard one. Some of them fall among the two-byte characters.
    const std::string zeile(60, 'x');
    std::string umlaute;
    for (int i = 0; i < 40; ++i) umlaute += "\xC3\xBC";  // ü
    for (const std::string& z : live::umbrechen(zeile + umlaute, 25)) {
        EXPECT_LE(live::zeichen(z), 25u);
        // Kein Teil beginnt mit einem Folgebyte.
        const std::string ohneEinzug = z.substr(z.find_first_not_of(' '));
        // UTF-8 continuation bytes have the form 10xxxxxx, which the mask turns into 0x80. A piece
        // starting with BC, the second byte of ü, would be caught here.
        EXPECT_NE(static_cast<unsigned char>(ohneEinzug[0]) & 0xC0, 0x80) << z;
    }
}

TEST(LiveTerminal, FolgeErsetztDenVorigenRahmen) {
    // With no previous frame the cursor is not moved. Every line is followed by the sequence that
    // clears the rest of its row, and the end clears everything below.
    EXPECT_EQ(live::rahmen_folge(0, false, {"a", "b"}), "a\x1b[K\nb\x1b[K\n\x1b[J");
    // Goes back to the start of the row and up by the three old lines. The new frame has one, so
    // the final clearing removes the other two.
    EXPECT_EQ(live::rahmen_folge(3, false, {"a"}), "\r\x1b[3Aa\x1b[K\n\x1b[J");
    // With the flag set, the cursor goes to the top left and the whole screen is erased, so the
    // number of old lines no longer matters.
    EXPECT_EQ(live::rahmen_folge(3, true, {"a"}), "\x1b[H\x1b[2Ja\x1b[K\n\x1b[J");
}
