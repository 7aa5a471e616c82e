// Die Beuteplätze: der reine Leser der Antwort von "/ts/beute" und das Laden.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "farnek_konfiguration.h"
#include "map/beute.h"
#include "map/beute_lesen.h"
#include "map/karten_zustand.h"
#include "plattform/sim/sim_steuerung.h"
#include "kern/zugangscode.h"
#include "tests/hilfen/bahnen_abwarten.h"
#include "tests/hilfen/plugin_test_basis.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"

namespace {

// Holds one parse result by value: the places are copied out of the buffer that lesen() shares
// between its calls, so two results can be compared without the second overwriting the first.
struct Gelesen {
    int ergebnis;
    std::vector<BeutePlatz> plaetze;
    std::string meldung;  // wie beute_meldung sie behielte
};

// Runs the reader on a text and then passes its message through beute_meldung(), so the tests see
// the text as karte keeps it. The copy into g has to come before the second beute_meldung(), which
// empties the global state again for the next caller.
Gelesen lesen(const std::string& antwort) {
    static BeutePlatz plaetze[BEUTE_MAX];
    // Starts at -1 so that a reader that leaves the count alone yields an empty list below, not
    // leftover entries of the static buffer.
    int32_t anzahl = -1;
    const char* meldung = nullptr;
    Gelesen g;
    g.ergebnis = beute_lesen(antwort.c_str(), plaetze, BEUTE_MAX, &anzahl, &meldung);
    g.plaetze.assign(plaetze, plaetze + (anzahl > 0 ? anzahl : 0));
    beute_meldung(meldung);
    g.meldung = karte.beuteMeldung;
    beute_meldung("");
    return g;
}

}  // namespace

// Fixes the numbering of the kinds: fisch is 0, krabbe 1, schildkroete 2. The coordinates are sums
// of powers of two, so the exact float comparison holds.
TEST(BeuteLesen, ListeMitAllenDreiArten) {
    Gelesen g = lesen("ok\nfisch -120.5 44.0\nkrabbe 310.25 -87.5\nschildkroete 12.0 501.75\n");
    EXPECT_EQ(g.ergebnis, 1);
    EXPECT_EQ(g.meldung, "");
    ASSERT_EQ(g.plaetze.size(), 3u);
    EXPECT_EQ(g.plaetze[0].art, 0);
    EXPECT_EQ(g.plaetze[0].x, -120.5f);
    EXPECT_EQ(g.plaetze[0].y, 44.0f);
    EXPECT_EQ(g.plaetze[1].art, 1);
    EXPECT_EQ(g.plaetze[1].x, 310.25f);
    EXPECT_EQ(g.plaetze[1].y, -87.5f);
    EXPECT_EQ(g.plaetze[2].art, 2);
    EXPECT_EQ(g.plaetze[2].x, 12.0f);
    EXPECT_EQ(g.plaetze[2].y, 501.75f);
}

TEST(BeuteLesen, NurGenaueWoerterMitZweiZahlen) {
    // Each rejected line breaks one rule: capital letter, missing second number, unknown word, a
    // longer word that merely begins with "fisch", an empty line, a letter in place of a number.
    // Bad lines are skipped without ending the list, so 5 6 and 7 8 remain.
    Gelesen g = lesen("ok\nFisch 1 2\nfisch 1\nhai 1 2\nfisch 5 6\nfischer 1 2\n\nkrabbe x 2\nfisch 7 8");
    ASSERT_EQ(g.plaetze.size(), 2u);
    EXPECT_EQ(g.plaetze[0].x, 5.0f);
    EXPECT_EQ(g.plaetze[1].x, 7.0f);  // letzte Zeile ohne LF zählt auch
    EXPECT_EQ(g.ergebnis, 1);
}

TEST(BeuteLesen, NichtEndlicheZahlenMachenDieZeileKaputt) {
    // 1e39 is finite as a double but above the float maximum of about 3.4e38, so it counts as not
    // finite here. Only the last line survives.
    Gelesen g = lesen("ok\nfisch nan 2\nkrabbe 1 inf\nschildkroete 1e39 0\nfisch -inf -inf\nkrabbe 3 4\n");
    ASSERT_EQ(g.plaetze.size(), 1u);
    EXPECT_EQ(g.plaetze[0].art, 1);
    EXPECT_FLOAT_EQ(g.plaetze[0].x, 3.0f);
    EXPECT_FLOAT_EQ(g.plaetze[0].y, 4.0f);
}

TEST(BeuteLesen, CrLfUndTabs) {
    Gelesen g = lesen("ok\r\nfisch\t1.5\t-2\r\nkrabbe 3 4\r\n");
    ASSERT_EQ(g.plaetze.size(), 2u);
    EXPECT_EQ(g.plaetze[0].y, -2.0f);
    EXPECT_EQ(g.plaetze[1].art, 1);
}

TEST(BeuteLesen, Hoechstens512InIhrerReihenfolge) {
    std::string a = "ok\n";
    // Even i gives fisch and odd i krabbe, so the kind must equal i % 2 and x must equal i. That
    // shows the first 512 of the 600 lines are kept in order, and that 512 to 599 are the ones
    // dropped.
    for (int i = 0; i < 600; ++i) a += (i % 2 ? "krabbe " : "fisch ") + std::to_string(i) + " " + std::to_string(-i) + "\n";
    Gelesen g = lesen(a);
    EXPECT_EQ(g.ergebnis, 1);
    ASSERT_EQ(g.plaetze.size(), 512u);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(g.plaetze[i].x, (float)i);
        ASSERT_EQ(g.plaetze[i].art, i % 2);
    }
}

TEST(BeuteLesen, NurDieErsten159BytesEinerZeile) {
    // "fisch 1" hat 7 Bytes; die zweite Zahl steht in Byte 159 (gezählt ab 1) bzw. 160.
    std::string drin = "fisch 1" + std::string(151, ' ') + "2";
    // Cut after 159 bytes, this line is "fisch 1" followed by blanks. It then has one number only
    // and is dropped like any incomplete line.
    std::string draussen = "fisch 1" + std::string(152, ' ') + "3";
    ASSERT_EQ(drin.size(), 159u);
    ASSERT_EQ(draussen.size(), 160u);
    Gelesen g = lesen("ok\n" + drin + "\n" + draussen + "\nkrabbe 9 9\n");
    ASSERT_EQ(g.plaetze.size(), 2u);
    EXPECT_EQ(g.plaetze[0].y, 2.0f);
    EXPECT_EQ(g.plaetze[1].art, 1);  // die Zeile nach der langen wird wieder gelesen
}

// An accepted answer without a usable place also returns 0. The empty message is what tells it
// apart from a refusal, which returns 0 with a reason.
TEST(BeuteLesen, OkOhnePlatz) {
    for (const char* a : {"ok", "ok\n", "ok\nhai 1 2\n", "ok\n\n\n"}) {
        Gelesen g = lesen(a);
        EXPECT_EQ(g.ergebnis, 0) << a;
        EXPECT_TRUE(g.plaetze.empty()) << a;
        EXPECT_EQ(g.meldung, "") << a;
    }
}

// One refused answer and the message expected for it. The name becomes part of the test name, so
// it may hold only letters, digits and underscores and must be unique in the table.
struct MeldungFall {
    const char* name;
    std::string antwort;
    std::string meldung;
};

class BeuteMeldungTabelle : public ::testing::TestWithParam<MeldungFall> {};

TEST_P(BeuteMeldungTabelle, ErgebnisNullUndGrund) {
    Gelesen g = lesen(GetParam().antwort);
    EXPECT_EQ(g.ergebnis, 0);
    EXPECT_TRUE(g.plaetze.empty());
    EXPECT_EQ(g.meldung, GetParam().meldung);
}

// 10 digits, 52 letters and 2 signs make 64 characters, one more than a message keeps. The
// expected text therefore ends in "-", and the "+" is lost.
static const std::string LANG64 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+";

// Three paths lead to the message. After "aus", dashes and blanks are skipped and the rest of that
// line is the reason. If nothing is left, it is "verweigert". A text that starts with neither
// status word supplies its own first line, or "verweigert" if that is empty.
INSTANTIATE_TEST_SUITE_P(
    Faelle, BeuteMeldungTabelle,
    ::testing::Values(
        MeldungFall{"aus_mit_grund", "aus - nur f\xC3\xBCr Wassertiere\n", "nur f\xC3\xBCr Wassertiere"},
        MeldungFall{"aus_viele_striche", "aus -- - -Grund hier", "Grund hier"},
        MeldungFall{"nur_aus", "aus", "verweigert"},
        MeldungFall{"aus_nur_striche", "aus - - -  ", "verweigert"},
        // Mit Zeilenende bliebe nach dem Schnitt nichts: auch das ist "verweigert".
        MeldungFall{"aus_mit_lf", "aus\n", "verweigert"},
        MeldungFall{"aus_striche_crlf", "aus - \r\n", "verweigert"},
        MeldungFall{"fehlerseite", "<html>\n<body>404</body>\n</html>\n", "<html>"},
        MeldungFall{"leer", "", "verweigert"},
        MeldungFall{"erste_zeile_leer", "\nzweite Zeile", "verweigert"},
        MeldungFall{"zeile_ueber_63", LANG64 + "rest\nnoch was", LANG64.substr(0, 63)},
        MeldungFall{"nein", "nein danke\r\n", "nein danke"}),
    [](const ::testing::TestParamInfo<MeldungFall>& i) { return std::string(i.param.name); });

TEST(BeuteLesen, Muell32KiBOhneAbsturz) {
    // Feste Folge statt Zufall: das Ergebnis ist jedes Mal dasselbe.
    uint32_t z = 12345;
    std::string muell;
    for (int i = 0; i < 32767; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same
        // everywhere. The byte is taken from bits 16 to 23 because the low bits of such a
        // generator repeat after short periods.
        z = z * 1103515245u + 12345u;
        char c = (char)((z >> 16) & 0xFF);
        // lesen() hands over a C string, so a zero byte would end the input early. It becomes a
        // line feed, which also creates more line starts.
        muell.push_back(c ? c : '\n');
    }
    // The same bytes go down all three paths: unknown start, list and refusal. substr(3) makes
    // room for the prefix, so the length stays at 32767.
    for (const std::string& a : {muell, "ok\n" + muell.substr(3), "aus" + muell.substr(3)}) {
        Gelesen g = lesen(a);
        EXPECT_LE(g.plaetze.size(), 512u);
        for (const BeutePlatz& p : g.plaetze) EXPECT_TRUE(p.art >= 0 && p.art <= 2);
        EXPECT_LE(g.meldung.size(), 63u);
        EXPECT_EQ(g.meldung.find_first_of("\r\n"), std::string::npos);
    }
    // Dieselbe Bytefolge, in die gültige Zeilen gestreut sind: die werden gelesen.
    Gelesen g = lesen("ok\n" + muell.substr(0, 1000) + "\nfisch 1 2\n" + muell.substr(1000, 1000) + "\nkrabbe 3 4\n");
    // At least two, not exactly two, since the noise might form a valid line by chance. The krabbe
    // line comes last in the text, so it must be the last place.
    ASSERT_GE(g.plaetze.size(), 2u);
    EXPECT_EQ(g.plaetze[g.plaetze.size() - 1].art, 1);
    EXPECT_EQ(g.plaetze[g.plaetze.size() - 1].x, 3.0f);
}

// Das Laden gegen einen Server auf Loopback.
class BeuteLaden : public PluginTest {
protected:
    // The server has to be up and the network redirected before starten(). Count and message are
    // cleared afterwards, so every test begins with an empty list. If an ASSERT fails here,
    // GoogleTest skips the test body but still runs TearDown().
    void SetUp() override {
        PluginTest::SetUp();
        ASSERT_TRUE(server.starten_und_umleiten());
        starten(false);
        karte.beuteAnzahl = 0;
        beute_meldung("");
    }
    void TearDown() override {
        stoppen();
        server.beenden();
        PluginTest::TearDown();
    }
    UmgeleiteterServer server;
};

TEST_F(BeuteLaden, OhneCodeKeineAnfrage) {
    // Stands for a list loaded earlier. A failed load must reset the count even when no request
    // goes out.
    karte.beuteAnzahl = 7;
    EXPECT_EQ(beute_laden_ganz(), 0);
    EXPECT_EQ(karte.beuteAnzahl, 0);
    EXPECT_STREQ(karte.beuteMeldung, "kein Zugangscode");
    EXPECT_EQ(server.anfragen_zahl(), 0u);
}

TEST_F(BeuteLaden, ServerNichtErreichbar) {
    code_setzen("geheim");
    karte.beuteAnzahl = 7;
    // Relies on nothing listening on port 9 of the loopback address, so the connection itself
    // fails.
    sim_netz_ziel_setzen("127.0.0.1:9");
    EXPECT_EQ(beute_laden_ganz(), 0);
    EXPECT_EQ(karte.beuteAnzahl, 0);
    EXPECT_STREQ(karte.beuteMeldung, "Server nicht erreichbar");
    // Erreicht, aber die Antwort bricht ab: das ist kein "nicht erreichbar".
    sim_netz_ziel_setzen(server.adresse().c_str());
    TestAntwort halb = TestAntwort::mit_art(TestArt::teil_und_schluss, 200, "ok\nfisch 1 2\nfisch 3 4\n");
    halb.teil_bytes = 5;
    server.antwort_setzen("/ts/beute", halb);
    EXPECT_EQ(beute_laden_ganz(), 0);
    EXPECT_EQ(karte.beuteAnzahl, 0);
    EXPECT_STREQ(karte.beuteMeldung, "Server antwortet nicht");
}

TEST_F(BeuteLaden, ListeMitUrlUndCode) {
    code_setzen("geheim");
    beute_meldung("alt");
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, "ok\nfisch -614.4 -549.6\nschildkroete 1 2\n"));
    EXPECT_EQ(beute_laden_ganz(), 1);
    EXPECT_EQ(karte.beuteAnzahl, 2);
    EXPECT_STREQ(karte.beuteMeldung, "");
    EXPECT_EQ(karte.beute[0].art, 0);
    // -614.4 has no exact float form. The comparison holds because reader and literal round to the
    // same nearest float.
    EXPECT_EQ(karte.beute[0].x, -614.4f);
    EXPECT_EQ(karte.beute[1].art, 2);
    ASSERT_EQ(server.anfragen_zahl(), 1u);
    EXPECT_EQ(server.anfragen()[0].ziel, "/ts/beute?code=geheim");
    // The server behind the redirection sees only path and query. The host can be checked only on
    // the URL the simulation recorded.
    EXPECT_EQ(std::string(sim_netz_letzte_url()), std::string("http://") + FARNEK_SERVER_ADRESSE + "/ts/beute?code=geheim");
}

TEST_F(BeuteLaden, VerweigerungLaesstKeinenAltenPlatz) {
    code_setzen("geheim");
    karte.beuteAnzahl = 5;
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, "aus - du bist nicht im Spiel\n"));
    EXPECT_EQ(beute_laden_ganz(), 0);
    EXPECT_EQ(karte.beuteAnzahl, 0);
    EXPECT_STREQ(karte.beuteMeldung, "du bist nicht im Spiel");
}

// Ein leerer Körper ist eine Antwort (ohne "ok": keine Beute), keine fehlende.
TEST_F(BeuteLaden, LeererKoerperIstEineAntwort) {
    code_setzen("geheim");
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, ""));
    EXPECT_EQ(beute_laden_ganz(), 0);
    // Ohne "ok" und ohne Grund: die Beute ist verweigert, der Server war da.
    EXPECT_STREQ(karte.beuteMeldung, "verweigert");
    EXPECT_EQ(server.anfragen_zahl(), 1u);
}

TEST_F(BeuteLaden, FehlerseiteDesWebservers) {
    code_setzen("geheim");
    karte.beuteAnzahl = 5;
    // The body contains "ok", but not at its start, so it is no status word and the status 502
    // decides the message.
    server.antwort_setzen("/ts/beute", TestAntwort::text(502, "<html>ok Bad Gateway</html>\n"));
    EXPECT_EQ(beute_laden_ganz(), 0);
    EXPECT_EQ(karte.beuteAnzahl, 0);
    EXPECT_STREQ(karte.beuteMeldung, "Server meldet Fehler 502");
}

// Beginnt der Körper mit einem Statuswort der Beute, gilt er nach seinem Inhalt,
// welcher Status auch kam.
TEST_F(BeuteLaden, StatuswortGiltAuchMitFehlerstatus) {
    code_setzen("geheim");
    server.antwort_setzen("/ts/beute", TestAntwort::text(403, "aus nur f\xC3\xBCr Wassertiere\n"));
    EXPECT_EQ(beute_laden_ganz(), 0);
    EXPECT_STREQ(karte.beuteMeldung, "nur f\xC3\xBCr Wassertiere");
    server.antwort_setzen("/ts/beute", TestAntwort::text(500, "ok\nfisch 1 2\n"));
    EXPECT_EQ(beute_laden_ganz(), 1);
    EXPECT_EQ(karte.beuteAnzahl, 1);
}

TEST_F(BeuteLaden, GrosseAntwortWirdBei32767BytesAbgeschnitten) {
    code_setzen("geheim");
    // 700 Zeilen zu je 48 Bytes: über 32 KiB, aber die 512 ersten Plätze passen hinein.
    std::string a = "ok\n";
    // 700 lines make 33603 bytes, past the limit, while the first 512 places end at byte 24579.
    // The limit on places therefore takes effect well before the cut.
    for (int i = 0; i < 700; ++i) {
        char zeile[64];
        snprintf(zeile, sizeof zeile, "fisch %20d.5 %18d\n", i, -i);
        a += zeile;
    }
    ASSERT_GT(a.size(), 32768u);
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, a));
    EXPECT_EQ(beute_laden_ganz(), 1);
    EXPECT_EQ(karte.beuteAnzahl, 512);
    EXPECT_EQ(karte.beute[511].x, 511.5f);
}

// Die Antwort fasst 32767 Bytes (Puffer 32768). Eine echte große Liste: 300
// Plätze, dann Zeilen ohne Platz, bis die Zeile "krabbe 5 6789" so liegt, dass
// der Schnitt hinter einer ihrer Ziffern fällt. Die abgeschnittene Zeile zählt
// nicht (sonst stünde die Krabbe bei 6, 67 oder 678 statt 6789); die Zeile danach
// liest niemand.
struct BeuteSchnittFall {
    const char* name;
    size_t ziffernDavor;  // so viele Ziffern von "6789" liegen in den 32767 Bytes
    // The y a reader would get from the digits before the cut. It only appears in the failure
    // text.
    float y;
};

// BeuteLaden already derives from the GoogleTest base class, so only the parameter interface is
// added. TestWithParam would bring in that base a second time.
class BeuteSchnitt : public BeuteLaden, public ::testing::WithParamInterface<BeuteSchnittFall> {};

TEST_P(BeuteSchnitt, AbgeschnitteneZeileZaehltNicht) {
    code_setzen("geheim");
    std::string a = "ok\n";
    for (int i = 0; i < 300; ++i) a += "schildkroete " + std::to_string(i) + ".25 " + std::to_string(-i) + ".5\n";
    const std::string vorne = "krabbe 5 ";
    // With one digit before the cut: the list so far has 7882 bytes and "krabbe 5 " has 9, so
    // 32767 - 1 - 9 - 7882 = 24875 bytes of filler put the "6" on the last byte kept.
    size_t fuellung = 32767 - GetParam().ziffernDavor - vorne.size() - a.size();
    while (fuellung > 0) {
        size_t n = fuellung < 150 ? fuellung : 150;
        // Filler lines are at most 150 bytes with their line feed, below the 159 bytes read per
        // line. n is at least 1, so n - 1 cannot wrap; at 1 the line is just a line feed.
        a += std::string(n - 1, '#') + "\n";
        fuellung -= n;
    }
    a += vorne;
    a += "6789\nfisch 1 2\n";
    // Checks the arithmetic above before loading: a shifted line would let the test pass without
    // the cut falling inside the number.
    ASSERT_EQ(a.substr(32767 - GetParam().ziffernDavor - vorne.size(), vorne.size()), vorne);
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, a));

    EXPECT_EQ(beute_laden_ganz(), 1);
    ASSERT_EQ(karte.beuteAnzahl, 300);
    EXPECT_EQ(karte.beute[299].art, 2);
    EXPECT_EQ(karte.beute[299].x, 299.25f);
    for (int i = 0; i < karte.beuteAnzahl; ++i)
        EXPECT_NE(karte.beute[i].art, 1) << "die abgeschnittene Krabbe bei " << GetParam().y;
}

INSTANTIATE_TEST_SUITE_P(Faelle, BeuteSchnitt,
                         ::testing::Values(BeuteSchnittFall{"nach_einer_ziffer", 1, 6.0f},
                                           BeuteSchnittFall{"nach_zwei_ziffern", 2, 67.0f},
                                           BeuteSchnittFall{"nach_drei_ziffern", 3, 678.0f}),
                         [](const ::testing::TestParamInfo<BeuteSchnittFall>& i) { return std::string(i.param.name); });

TEST_F(BeuteLaden, SchnittVorDerLetztenZahlVerliertDenPlatz) {
    code_setzen("geheim");
    // Der Schnitt fällt direkt hinter "krabbe 5 ": eine Zahl fehlt, die Zeile zählt nicht.
    std::string a = "ok\nfisch 1 2\n";
    const std::string vorne = "krabbe 5 ";
    // 13 bytes of list, 32744 filler characters, a line feed and the 9 bytes of "krabbe 5 " make
    // exactly 32767. The 6 is the first byte lost.
    a += std::string(32767 - a.size() - vorne.size() - 1, '#') + "\n" + vorne + "6\nfisch 3 4\n";
    server.antwort_setzen("/ts/beute", TestAntwort::text(200, a));
    EXPECT_EQ(beute_laden_ganz(), 1);
    ASSERT_EQ(karte.beuteAnzahl, 1);
    EXPECT_EQ(karte.beute[0].art, 0);
    EXPECT_EQ(karte.beute[0].y, 2.0f);
}
