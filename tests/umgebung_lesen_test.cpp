// Leser der Umgebungsantwort: Zeilenregeln, Schlüsselwörter, Grenzen.
#include <gtest/gtest.h>

#include <string>

#include "voice/umgebung_lesen.h"

static UmgebungAntwort lies(const std::string& text) {
    static UmgebungAntwort a;
    umgebung_lesen(text.c_str(), text.size(), &a);
    return a;
}

TEST(UmgebungLesen, VollstaendigeAntwort) {
    UmgebungAntwort a = lies(
        "selbst 120.5 3.0 -88.25 0.0 0.0 1.0\n"
        "karte -254000 112500\n"
        "beute ja\n"
        "nah AbCd+EfGh/IjKl= 125.0 3.0 -80.0\n");
    ASSERT_TRUE(a.hatSelbst);
    EXPECT_FLOAT_EQ(a.position.x, 120.5f);
    EXPECT_FLOAT_EQ(a.position.y, 3.0f);
    EXPECT_FLOAT_EQ(a.position.z, -88.25f);
    EXPECT_FLOAT_EQ(a.vorwaerts.z, 1.0f);
    ASSERT_TRUE(a.hatKarte);
    EXPECT_FLOAT_EQ(a.karteX, -254000.0f);
    EXPECT_FLOAT_EQ(a.karteY, 112500.0f);
    EXPECT_EQ(a.beute, BEUTE_ERLAUBT);
    ASSERT_EQ(a.nahAnzahl, 1);
    EXPECT_STREQ(a.nah[0].kennung, "AbCd+EfGh/IjKl=");
    EXPECT_FLOAT_EQ(a.nah[0].position.x, 125.0f);
    EXPECT_FLOAT_EQ(a.nah[0].position.z, -80.0f);
    EXPECT_STREQ(a.grund, "");
}

struct SelbstFall {
    const char* name;
    std::string text;
    bool gueltig;
    float x;  // erwartetes x, wenn gültig
};

class Selbst : public ::testing::TestWithParam<SelbstFall> {};

TEST_P(Selbst, Gueltigkeit) {
    UmgebungAntwort a = lies(GetParam().text);
    EXPECT_EQ(a.hatSelbst != 0, GetParam().gueltig);
    if (GetParam().gueltig) {
        EXPECT_FLOAT_EQ(a.position.x, GetParam().x);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Selbst,
    ::testing::Values(
        SelbstFall{"fuenf_zahlen", "selbst 1 2 3 4 5\n", false, 0},
        SelbstFall{"crlf", "selbst 1 2 3 4 5 6\r\n", true, 1},
        SelbstFall{"blanks_hinten", "selbst 7 2 3 4 5 6   \n", true, 7},
        SelbstFall{"ohne_lf_am_ende", "selbst 8 2 3 4 5 6", true, 8},
        SelbstFall{"exponent_vorzeichen", "selbst -1.5e2 +2 .5 0 0 1\n", true, -150},
        SelbstFall{"ohne_blank_kein_schluesselwort", "selbst1 2 3 4 5 6 7\n", false, 0},
        SelbstFall{"grossschreibung", "Selbst 1 2 3 4 5 6\n", false, 0},
        SelbstFall{"spaeter_gewinnt", "selbst 1 2 3 4 5 6\nselbst 9 2 3 4 5 6\n", true, 9},
        // Eine spätere kaputte Zeile lässt die gültige Position stehen, auch ihre Zahlen.
        SelbstFall{"spaeter_kaputt", "selbst 1 2 3 4 5 6\nselbst 5 5 5\n", true, 1},
        SelbstFall{"leer", "", false, 0}),
    [](const ::testing::TestParamInfo<SelbstFall>& i) { return std::string(i.param.name); });

TEST(UmgebungLesen, KarteFehltOderKaputt) {
    UmgebungAntwort a = lies("selbst 1 2 3 4 5 6\n");
    EXPECT_FALSE(a.hatKarte);
    EXPECT_EQ(a.karteX, 0.0f);
    EXPECT_EQ(a.karteY, 0.0f);
    a = lies("karte 5\n");
    EXPECT_FALSE(a.hatKarte);
    a = lies("karte 10 20\nkarte 30\n");
    EXPECT_TRUE(a.hatKarte);
    EXPECT_FLOAT_EQ(a.karteX, 10.0f);
    EXPECT_FLOAT_EQ(a.karteY, 20.0f);
}

TEST(UmgebungLesen, BeuteWort) {
    EXPECT_EQ(lies("selbst 1 2 3 4 5 6\n").beute, BEUTE_UNGESAGT);
    EXPECT_EQ(lies("beute ja\n").beute, BEUTE_ERLAUBT);
    EXPECT_EQ(lies("beute nein\n").beute, BEUTE_VERBOTEN);
    EXPECT_EQ(lies("beute JA\n").beute, BEUTE_VERBOTEN);
    EXPECT_EQ(lies("beute j\n").beute, BEUTE_VERBOTEN);
    EXPECT_EQ(lies("beute \n").beute, BEUTE_UNGESAGT);  // "beute" ohne Blank nach dem Beschneiden
    EXPECT_EQ(lies("beute ja\nbeute nein\n").beute, BEUTE_VERBOTEN);
}

TEST(UmgebungLesen, AusGrund) {
    EXPECT_STREQ(lies("aus Spieler nicht im Spiel\n").grund, " Spieler nicht im Spiel");
    EXPECT_STREQ(lies("aus\n").grund, "");
    EXPECT_STREQ(lies("aus:kein Tier\r\n").grund, ":kein Tier");
    UmgebungAntwort a = lies("aus " + std::string(200, 'g') + "\n");
    EXPECT_EQ(std::string(a.grund), " " + std::string(126, 'g'));
}

TEST(UmgebungLesen, NahZeilenUndIhreGrenze) {
    std::string text = "selbst 0 0 0 0 0 1\n";
    text += "nah kaputt 1 2\n";             // nur drei Felder: zählt nicht
    for (int i = 0; i < 65; ++i) text += "nah id" + std::to_string(i) + " " + std::to_string(i) + " 0 0\n";
    UmgebungAntwort a = lies(text);
    ASSERT_EQ(a.nahAnzahl, 64);
    EXPECT_STREQ(a.nah[0].kennung, "id0");
    EXPECT_STREQ(a.nah[63].kennung, "id63");
    EXPECT_FLOAT_EQ(a.nah[63].position.x, 63.0f);
}

TEST(UmgebungLesen, NahKennungHoechstens63Zeichen) {
    UmgebungAntwort a = lies("nah " + std::string(63, 'k') + " 1 2 3\n");
    ASSERT_EQ(a.nahAnzahl, 1);
    EXPECT_EQ(std::string(a.nah[0].kennung), std::string(63, 'k'));
    a = lies("nah " + std::string(64, 'k') + " 1 2 3\n");
    EXPECT_EQ(a.nahAnzahl, 0);
}

TEST(UmgebungLesen, LangeZeileZaehltNurMitIhrenErsten255Bytes) {
    // Die Zahlen hinter Byte 255 gehen verloren; die nächste Zeile beginnt nach dem LF.
    std::string lang = "selbst 1 2 3 4 5" + std::string(240, ' ') + " 6\n";
    UmgebungAntwort a = lies(lang + "karte 1 2\n");
    EXPECT_FALSE(a.hatSelbst);
    EXPECT_TRUE(a.hatKarte);
}

TEST(UmgebungLesen, LeereZeilenUndUnbekanntes) {
    UmgebungAntwort a = lies("\n\nhallo welt\n\nselbst 1 2 3 4 5 6\n\n");
    EXPECT_TRUE(a.hatSelbst);
    // Die letzte Zeile ohne LF zählt mit.
    a = lies("selbst 1 2 3 4 5 6\nkarte 1 2");
    EXPECT_TRUE(a.hatKarte);
}

// NaN, Unendlich und Zahlen über float hinaus dürfen nie an den 3D-Klang: die
// Zeile gilt als kaputt und wird übersprungen, wie jede andere kaputte Zeile.
struct UnendlichFall {
    const char* name;
    std::string zeile;
};

class NichtEndlich : public ::testing::TestWithParam<UnendlichFall> {};

TEST_P(NichtEndlich, ZeileWirdUebersprungen) {
    const std::string& z = GetParam().zeile;
    UmgebungAntwort a = lies("selbst " + z + " 1 2 3 0 0 1\nkarte " + z + " 5\nnah A " + z + " 1 2\nnah B 1 2 3\n");
    EXPECT_FALSE(a.hatSelbst);
    EXPECT_FALSE(a.hatKarte);
    EXPECT_FLOAT_EQ(a.karteX, 0.0f);
    ASSERT_EQ(a.nahAnzahl, 1);
    EXPECT_STREQ(a.nah[0].kennung, "B");
    EXPECT_FLOAT_EQ(a.nah[0].position.z, 3.0f);
    // Die Zahl an jeder anderen Stelle der Zeile ebenso.
    UmgebungAntwort b = lies("selbst 1 2 3 0 0 " + z + "\nkarte 5 " + z + "\nnah C 1 2 " + z + "\n");
    EXPECT_FALSE(b.hatSelbst);
    EXPECT_FALSE(b.hatKarte);
    EXPECT_EQ(b.nahAnzahl, 0);
}

INSTANTIATE_TEST_SUITE_P(Faelle, NichtEndlich,
                         ::testing::Values(UnendlichFall{"nan", "nan"}, UnendlichFall{"minus_nan", "-nan"},
                                           UnendlichFall{"inf", "inf"}, UnendlichFall{"minus_unendlich", "-infinity"},
                                           UnendlichFall{"ueber_float", "1e39"},
                                           UnendlichFall{"weit_ueber_float", "-3.5e300"}),
                         [](const ::testing::TestParamInfo<UnendlichFall>& i) { return std::string(i.param.name); });

TEST(UmgebungLesen, GrosseEndlicheZahlenBleiben) {
    UmgebungAntwort a = lies("selbst 3.4e38 -3.4e38 1e-40 0 0 1\nnah A 1e38 0 0\n");
    ASSERT_TRUE(a.hatSelbst);
    EXPECT_FLOAT_EQ(a.position.x, 3.4e38f);
    EXPECT_FLOAT_EQ(a.position.y, -3.4e38f);
    ASSERT_EQ(a.nahAnzahl, 1);
}

// Jede der sechs Zahlen landet an ihrem eigenen Platz: Position x y z, dann die
// Blickrichtung fx fy fz. Lauter verschiedene Werte, damit eine vertauschte oder
// doppelt gelesene Stelle auffällt.
TEST(UmgebungLesen, SelbstJedeZahlAnIhremPlatz) {
    UmgebungAntwort a = lies("selbst 1.5 -2.5 3.25 -0.125 0.5 -0.75\n");
    ASSERT_TRUE(a.hatSelbst);
    EXPECT_EQ(a.position.x, 1.5f);
    EXPECT_EQ(a.position.y, -2.5f);
    EXPECT_EQ(a.position.z, 3.25f);
    EXPECT_EQ(a.vorwaerts.x, -0.125f);
    EXPECT_EQ(a.vorwaerts.y, 0.5f);
    EXPECT_EQ(a.vorwaerts.z, -0.75f);
    // Ebenso die drei Zahlen einer "nah "-Zeile und die zwei der Kartenzeile.
    a = lies("nah A 4.5 -5.5 6.5\nkarte 7.5 -8.5\n");
    ASSERT_EQ(a.nahAnzahl, 1);
    EXPECT_EQ(a.nah[0].position.x, 4.5f);
    EXPECT_EQ(a.nah[0].position.y, -5.5f);
    EXPECT_EQ(a.nah[0].position.z, 6.5f);
    EXPECT_EQ(a.karteX, 7.5f);
    EXPECT_EQ(a.karteY, -8.5f);
}

// Eine 0 in der Antwort beendet den Text, wie bei einem C-Text: was dahinter
// steht, zählt nicht, auch nicht in der gemeldeten Länge.
TEST(UmgebungLesen, NullBeendetDenText) {
    const std::string text("selbst 1 2 3 0 0 1\nnah a 1 2 3\n\0nah b 4 5 6\nkarte 7 8\n", 55);
    ASSERT_EQ(text.size(), 55u);
    UmgebungAntwort a = lies(text);
    EXPECT_TRUE(a.hatSelbst);
    ASSERT_EQ(a.nahAnzahl, 1);
    EXPECT_STREQ(a.nah[0].kennung, "a");
    EXPECT_FALSE(a.hatKarte);
    // Mitten in einer Zeile: die Zeile endet an der 0.
    UmgebungAntwort b = lies(std::string("nah c 1 2 3\0 9\nkarte 1 2", 25));
    ASSERT_EQ(b.nahAnzahl, 1);
    EXPECT_FLOAT_EQ(b.nah[0].position.z, 3.0f);
    EXPECT_FALSE(b.hatKarte);
    // Die Länge begrenzt, auch ohne 0 dahinter.
    static UmgebungAntwort c;
    const char* zwei = "nah d 1 2 3\nnah e 4 5 6\n";
    umgebung_lesen(zwei, 12, &c);
    EXPECT_EQ(c.nahAnzahl, 1);
    umgebung_lesen(zwei, 9, &c);  // "nah d 1 2": nur zwei Zahlen
    EXPECT_EQ(c.nahAnzahl, 0);
}
