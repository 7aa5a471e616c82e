// Zugangscode aus der Datei, der Chat-Befehl und seine Texte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "farnek_konfiguration.h"
#include "host/testhost.h"
#include "kern/zugangscode.h"
#include "tests/hilfen/dateien.h"
#include "tests/hilfen/plugin_test_basis.h"

// Checks the /farnek chat commands against up to three places: the reply in chat, the
// configuration file on disk and the code held in memory. Loading is tested by writing the file
// first and then calling starten(), because the code is read during the start. Setting a code goes
// the other way, with befehl() after starten() and then a look at the reply, the file and the copy
// from geladener_code(). Environment, folders and working directory are arranged before the call
// that depends on them.
static const std::string KEIN_CODE = "kein Zugangscode \xE2\x80\x94 /farnek code <deincode>";

// Builds the whole expected line, so a status test also fails on a changed separator or order, not
// just on a wrong field.
static std::string status_zeile(const std::string& meldung, const char* code, const char* weite) {
    return "[Farnek-Voice] " + meldung + " | Code: " + code + " | Sprachweite: " + weite;
}

// Den Code selbst zeigt das Plugin nie; seine Länge verrät die Bestätigung. So
// lässt sich der geladene Code über "code " + Leerzeichen nicht prüfen, wohl aber
// über die Kopie, die jede Anfrage bekommt.
static std::string geladener_code() {
    char code[CODE_GROESSE];
    // The buffer becomes a string up to its first zero byte, so the comparison covers exactly the
    // bytes that a request would get as its code.
    code_kopieren(code);
    return code;
}

// The name becomes part of the test name, so it must be unique and may hold only letters, digits
// and underscores.
struct DateiFall {
    const char* name;
    std::string inhalt;
    std::string erwartet;
};

// PluginTest already is a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CodeDatei : public PluginTest, public ::testing::WithParamInterface<DateiFall> {};

TEST_P(CodeDatei, WirdBeimStartGeladenUndBeschnitten) {
    code_datei_schreiben(GetParam().inhalt);
    // Must come before starten(), otherwise earlier lines would count towards the number of chat
    // lines expected below.
    testhost::aufzeichnung_leeren();
    starten();
    EXPECT_EQ(geladener_code(), GetParam().erwartet);
    EXPECT_EQ(info_text(), GetParam().erwartet.empty() ? KEIN_CODE : "gestartet");
    // Die Zeile ohne Code kommt nur, wenn keiner gespeichert ist.
    EXPECT_EQ(testhost::chatzeilen().size(), GetParam().erwartet.empty() ? 1u : 0u);
}

// Only the first line counts, it is cut to 127 bytes, and then blanks and tabs are dropped at its
// end. Leading blanks stay, and so do vertical tab and form feed. In the last case "abc" plus 200
// blanks is cut to "abc" plus 124 blanks, which leaves "abc".
INSTANTIATE_TEST_SUITE_P(
    Faelle, CodeDatei,
    ::testing::Values(DateiFall{"einfach", "abc", "abc"},
                      DateiFall{"crlf_und_zweite_zeile", "geheim42\r\nzweite Zeile\n", "geheim42"},
                      DateiFall{"blanks_tabs_hinten", "code \t \r\n", "code"},
                      DateiFall{"vorne_bleibt", "  vorne", "  vorne"},
                      DateiFall{"vt_und_ff_bleiben", "x\v\f", "x\v\f"},
                      DateiFall{"leer", "", ""},
                      DateiFall{"nur_zeilenende", "\n", ""},
                      DateiFall{"lang_200", std::string(200, 'q'), std::string(127, 'q')},
                      // Auf 127 Bytes gekürzt, dann hinten beschnitten: die Blanks darin fallen weg.
                      DateiFall{"lang_mit_blanks", "abc" + std::string(200, ' ') + "\n", "abc"}),
    [](const ::testing::TestParamInfo<DateiFall>& i) { return std::string(i.param.name); });

TEST_F(PluginTest, CodeBefehlSpeichertOhneBlanksUndZaehltBytes) {
    starten();
    auto zeilen = befehl("code geheim  ");
    ASSERT_EQ(zeilen.size(), 1u);
    // The count is taken after trimming: "geheim" has 6 bytes, the two blanks behind it are gone.
    EXPECT_EQ(zeilen[0], "[Farnek-Voice] Zugangscode gespeichert (6 Zeichen). Er gilt sofort.");
    EXPECT_EQ(datei_lesen(code_datei()), "geheim");
    EXPECT_EQ(geladener_code(), "geheim");
    // Kein "kein Zugangscode | Code: hinterlegt": bis die nächste Runde ihr
    // Ergebnis hat, verbindet das Plugin.
    EXPECT_EQ(befehl("status")[0],
              status_zeile("verbinde mit dem Spielserver \xE2\x80\xA6", "hinterlegt", "Normal (15 m)"));
}

TEST_F(PluginTest, CodeBefehlOhneBlanksVorneUndZaehltUmlauteAlsBytes) {
    starten();
    // Unlike in the file, blanks and tabs in front are dropped here too. The umlaut takes two
    // bytes in UTF-8, so with the "x" the reply says 3.
    auto zeilen = befehl("code \t \xC3\xA4x ");
    EXPECT_EQ(zeilen[0], "[Farnek-Voice] Zugangscode gespeichert (3 Zeichen). Er gilt sofort.");
    EXPECT_EQ(datei_lesen(code_datei()), "\xC3\xA4x");
    EXPECT_EQ(geladener_code(), "\xC3\xA4x");
}

TEST_F(PluginTest, CodeBefehlMitNurBlanksLeertDenCode) {
    code_datei_schreiben("alt");
    starten();
    // The blank after "code" makes this a set command with an empty code; "code" without it only
    // shows the help and changes nothing.
    auto zeilen = befehl("code    ");
    EXPECT_EQ(zeilen[0], "[Farnek-Voice] Zugangscode gespeichert (0 Zeichen). Er gilt sofort.");
    EXPECT_EQ(datei_lesen(code_datei()), "");
    EXPECT_EQ(befehl("status")[0], status_zeile(KEIN_CODE, "FEHLT", "Normal (15 m)"));
}

TEST_F(PluginTest, CodeVon200BytesWirdAuf127Gekuerzt) {
    starten();
    auto zeilen = befehl("code " + std::string(200, 'z'));
    // The reply names the length that was kept, 127, not the 200 bytes typed.
    EXPECT_EQ(zeilen[0], "[Farnek-Voice] Zugangscode gespeichert (127 Zeichen). Er gilt sofort.");
    EXPECT_EQ(datei_lesen(code_datei()), std::string(127, 'z'));
}

TEST_F(PluginTest, CodeDateiNurFuerDenEigentuemer) {
    starten();
    befehl("code abc");
    struct stat st;
    // ASSERT, because st would hold no valid data after a failed stat.
    ASSERT_EQ(stat(code_datei().c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: read and write for the
    // owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PluginTest, NichtSchreibbareDateiGiltNurFuerDiesenLauf) {
    std::error_code fehler;
    // Without the TS3Client folder the file cannot be created. The code must still reach memory,
    // so that requests work until the plugin ends.
    std::filesystem::remove_all(ordner + "/TS3Client", fehler);
    ASSERT_FALSE(fehler) << fehler.message();
    ASSERT_FALSE(datei_da(ordner + "/TS3Client"));
    starten();
    auto zeilen = befehl("code nurjetzt");
    EXPECT_EQ(zeilen[0], "[Farnek-Voice] Zugangscode gespeichert (8 Zeichen). Er gilt sofort.");
    EXPECT_EQ(geladener_code(), "nurjetzt");
}

TEST_F(PluginTest, StatusBeimStartOhneCode) {
    testhost::aufzeichnung_leeren();
    starten();
    // Eine Zeile sagt, wie der Code hineinkommt und woher er kommt.
    EXPECT_EQ(testhost::chatzeilen(),
              std::vector<std::string>{"[Farnek-Voice] Kein Zugangscode gespeichert: hol dir deinen unter " +
                                       std::string(FARNEK_SERVER_ADRESSE) +
                                       "/voicechat/ und gib dann /farnek code <deincode> ein."});
    auto zeilen = befehl("status");
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0], status_zeile(KEIN_CODE, "FEHLT", "Normal (15 m)"));
    // Weitere Buchstaben nach "status" stören nicht.
    EXPECT_EQ(befehl("statusXYZ")[0], zeilen[0]);
}

TEST_F(PluginTest, HilfeFuerAllesAndere) {
    starten();
    // Some literals are split after a hex escape on purpose: \xBC followed directly by "c", or
    // \x9F by "e", would be read as one longer escape, since both letters are hex digits.
    std::string hilfe =
        "[Farnek-Voice] /farnek code <deincode>  \xE2\x80\x94  Zugangscode setzen\n"
        "[Farnek-Voice] /farnek status           \xE2\x80\x94  Zustand anzeigen\n"
        "[Farnek-Voice] F1                       \xE2\x80\x94  Sprachweite wechseln\n"
        "[Farnek-Voice] F2                       \xE2\x80\x94  Gateway-Karte ein/aus\n"
        "[Farnek-Voice] F3                       \xE2\x80\x94  Beutepl\xC3\xA4tze (nur Wassertiere): aus / "
        "Fische / alles\n"
        "[Farnek-Voice] F4                       \xE2\x80\x94  Dino-Lager-Men\xC3\xBC auf/zu (NumLock an!)\n"
        "[Farnek-Voice]   Numpad 1               \xE2\x80\x94  Tier einlagern (5 s Countdown, nicht bewegen)\n"
        "[Farnek-Voice]   Numpad 2 / 3           \xE2\x80\x94  Platz rausholen / l\xC3\xB6schen, danach "
        "Platznummer per Numpad 1-3\n"
        "[Farnek-Voice]   Numpad 0               \xE2\x80\x94  zur\xC3\xBC"
        "ck / schlie\xC3\x9F"
        "en; w\xC3\xA4hrend eines Countdowns: abbrechen (auch F4)\n"
        "[Farnek-Voice] Dino-Lager               \xE2\x80\x94  gleiches Lager wie in Discord "
        "(Dino-Lager-Tafel) und im Spielchat (!einlagern / !ausparken)\n"
        "[Farnek-Voice] Punkte                   \xE2\x80\x94  im F4-Menue oben rechts, im Spielchat mit "
        "!punkte, in Discord mit /punkte\n"
        "[Farnek-Voice] Code holen: " FARNEK_SERVER_ADRESSE "/voicechat/";
    // The commands are matched from the first character and with case, so "Status" and " status"
    // miss. "code" needs a blank behind it, which rules out "code" alone and "codex", whereas
    // "status" tolerates a suffix.
    for (const char* eingabe : {"", "code", "hilfe", "Status", " status", "codex"}) {
        auto zeilen = befehl(eingabe);
        ASSERT_EQ(zeilen.size(), 1u) << eingabe;
        EXPECT_EQ(zeilen[0], hilfe) << eingabe;
    }
    // Die ersten elf Zeilen: genau 40 Zeichen vor dem Gedankenstrich.
    std::stringstream s(hilfe);
    std::string zeile;
    for (int i = 0; i < 11 && std::getline(s, zeile); ++i) {
        // find() counts bytes, which equals columns here because everything before the dash is
        // ASCII.
        EXPECT_EQ(zeile.find("\xE2\x80\x94"), 40u) << zeile;
        EXPECT_EQ(zeile[39], ' ');
        // The dash takes three bytes, 40 to 42, so the two blanks start at 43.
        EXPECT_EQ(zeile.substr(43, 2), "  ");
    }
}

TEST_F(PluginTest, CodeOhneBlankLaesstDenCodeUnveraendert) {
    code_datei_schreiben("bleibt");
    starten();
    befehl("code");
    EXPECT_EQ(geladener_code(), "bleibt");
    EXPECT_EQ(datei_lesen(code_datei()), "bleibt");
}

TEST_F(PluginTest, OhneAppdataLiegtDieDateiUnterDemArbeitsordner) {
    unsetenv("APPDATA");
    char alt[4096];
    ASSERT_NE(getcwd(alt, sizeof alt), nullptr);
    // With APPDATA unset the path is relative, so the test moves into its own folder first to keep
    // the file there.
    ASSERT_EQ(chdir(ordner.c_str()), 0);
    starten();
    befehl("code hier");
    EXPECT_EQ(datei_lesen(ordner + "/TS3Client/farnek_voice.cfg"), "hier");
    // The working directory belongs to the whole process; later tests would otherwise run in this
    // test's folder.
    ASSERT_EQ(chdir(alt), 0);
}

// Ein Steuerzeichen mitten im Code: abgelehnt, der bisherige Code bleibt, und
// die Datei bleibt, wie sie war (beim nächsten Laden zählte nur die erste Zeile).
TEST_F(PluginTest, CodeMitSteuerzeichenWirdAbgelehnt) {
    starten();
    // A known code in memory and file, against which every rejected input below is compared.
    befehl("code alt");
    // 0x7F at the end is not trimmed like a tab or line end, so it is rejected. "\x01" stands
    // apart from "abc" because a, b and c would extend the escape.
    for (const std::string& code : {std::string("abc\ndef"), std::string("a\tb"), std::string("x\ry"),
                                   std::string("ab\x7F"), std::string("\x01" "abc")}) {
        auto zeilen = befehl("code " + code);
        ASSERT_EQ(zeilen.size(), 1u);
        EXPECT_EQ(zeilen[0],
                  "[Farnek-Voice] Zugangscode abgelehnt: er enth\xC3\xA4lt ein Steuerzeichen (etwa einen "
                  "Zeilenumbruch). Der bisherige Code bleibt.");
        EXPECT_EQ(geladener_code(), "alt");
        EXPECT_EQ(datei_lesen(code_datei()), "alt");
    }
    // Hinten abgeschnittene Zeilenenden und Tabs sind keine Steuerzeichen im Code.
    auto zeilen = befehl("code neu\t\r\n");
    // Trimming comes before the check for control characters: "neu\t\r\n" shrinks to "neu", 3
    // bytes, and passes.
    EXPECT_EQ(zeilen[0], "[Farnek-Voice] Zugangscode gespeichert (3 Zeichen). Er gilt sofort.");
    EXPECT_EQ(datei_lesen(code_datei()), "neu");
}

// Passt der Pfad der Konfigurationsdatei nicht in 260 Bytes, wird weder eine
// Datei mit abgeschnittenem Namen geschrieben noch gelesen; der Chat sagt es.
TEST_F(PluginTest, ZuLangerAppdataPfadSchreibtNichts) {
    // Mit "/TS3Client/farnek_voice.cfg" (27 Bytes) genau 260 Bytes: eins zu viel.
    std::string lang = ordner + "/" + std::string(260 - 27 - ordner.size() - 1, 'a');
    // Guards the arithmetic above: with a 20-byte ordner, 212 letters and the slash give 233
    // bytes, plus 27 makes 260. That leaves no room for the terminating zero.
    ASSERT_EQ(lang.size() + 27, 260u);
    // The folder has to exist, otherwise a write under the shortened name would fail by itself and
    // the test would prove nothing.
    std::filesystem::create_directories(lang + "/TS3Client");
    // Was ein abgeschnittener Name treffen würde: eine Datei ohne ihr letztes Byte.
    std::string abgeschnitten = lang + "/TS3Client/farnek_voice.cf";
    // A bait for both directions: if read, "falsch" would turn up as the loaded code; if written,
    // its content would change.
    datei_schreiben(abgeschnitten, "falsch");
    setenv("APPDATA", lang.c_str(), 1);
    starten();
    EXPECT_EQ(geladener_code(), "");
    auto zeilen = befehl("code geheim");
    ASSERT_EQ(zeilen.size(), 1u);
    EXPECT_EQ(zeilen[0],
              "[Farnek-Voice] Zugangscode gesetzt (6 Zeichen), aber nicht gespeichert: der Pfad der "
              "Konfigurationsdatei ist zu lang. Er gilt nur bis zum Neustart.");
    EXPECT_EQ(geladener_code(), "geheim");
    EXPECT_EQ(datei_lesen(abgeschnitten), "falsch");
    EXPECT_FALSE(datei_da(lang + "/TS3Client/farnek_voice.cfg"));

    // Ein Byte kürzer passt: gelesen und geschrieben.
    std::string passt = lang.substr(0, lang.size() - 1);
    // Now 232 + 27 = 259 bytes, and the terminating zero fills the 260th.
    std::filesystem::create_directories(passt + "/TS3Client");
    // Changed while the plugin is running and without a new starten(): the command has to pick up
    // the current APPDATA when it saves.
    setenv("APPDATA", passt.c_str(), 1);
    zeilen = befehl("code geheim");
    EXPECT_EQ(zeilen[0], "[Farnek-Voice] Zugangscode gespeichert (6 Zeichen). Er gilt sofort.");
    EXPECT_EQ(datei_lesen(passt + "/TS3Client/farnek_voice.cfg"), "geheim");
}
