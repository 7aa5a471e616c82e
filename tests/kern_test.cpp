// Exporte, Start und Stopp, Statuszeile im Info-Feld, Verbindungsereignisse.
#include <gtest/gtest.h>

#include "kern/ts3_aufrufe.h"

#include <cstring>
#include <string>
#include <unistd.h>

#include "farnek_konfiguration.h"
#include "host/testhost.h"
#include "kern/text.h"
#include "kern/zustand.h"
#include "plattform/sim/sim_steuerung.h"
#include "tests/hilfen/plugin_direkt.h"
#include "tests/hilfen/plugin_test_basis.h"

using testhost::Aufruf;

// The exports are called without a fixture and without a start, so these texts have to be
// available before the plugin runs.
TEST(Kennung, ExporteLiefernDieFestenTexte) {
    EXPECT_STREQ(ts3plugin_name(), "Farnek-Voice");
    EXPECT_STREQ(ts3plugin_version(), "1.25-test");
    EXPECT_EQ(ts3plugin_apiVersion(), 26);
    EXPECT_STREQ(ts3plugin_author(), "Quellmark");
    EXPECT_STREQ(ts3plugin_infoTitle(), "Farnek-Voice");
    EXPECT_STREQ(ts3plugin_commandKeyword(), "farnek");
    EXPECT_EQ(ts3plugin_requestAutoload(), 0);
    // The expected text is put together from a fixed part and the configured server address, so
    // another address in the configuration needs no change here. The escapes are the UTF-8 bytes
    // of the umlauts and the dash, which keeps the comparison independent of the source file's
    // encoding.
    std::string erwartet =
        "Abstandston f\xC3\xBCr The Isle: Wer n\xC3\xA4her kommt, wird lauter \xE2\x80\x94 und du "
        "h\xC3\xB6rst, aus welcher Richtung. Braucht einen Zugangscode von ";
    erwartet += FARNEK_SERVER_ADRESSE;
    erwartet += "/voicechat/";
    EXPECT_EQ(std::string(ts3plugin_description()), erwartet);
}

TEST_F(PluginTest, StartOhneDateiMeldetFehlendenCode) {
    starten();
    EXPECT_EQ(info_text(), "kein Zugangscode \xE2\x80\x94 /farnek code <deincode>");
    auto logs = testhost::logzeilen();
    // The ASSERT ends the test on an empty log, because back() on an empty vector is undefined.
    // The start message has to be the newest line, so anything logged after it would fail here.
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().text, "Farnek-Voice gestartet");
    EXPECT_EQ(logs.back().stufe, 4);
    EXPECT_EQ(logs.back().kanal, "Farnek-Voice");
    EXPECT_EQ(logs.back().logId, 0u);
}

TEST_F(PluginTest, StartMitCodeMeldetGestartet) {
    // The file is written before the start, because the start picks the first status line by
    // whether a code is there.
    code_datei_schreiben("abc123");
    starten();
    EXPECT_EQ(info_text(), "gestartet");
}

TEST_F(PluginTest, InfoFeldNurFuerClients) {
    starten();
    // istNull tells a null pointer from an empty text, as info_text returns "" for both. It begins
    // as false, so the first check proves that it was set; the call with type 2 has to put it back
    // to false.
    bool istNull = false;
    EXPECT_EQ(info_text(0, &istNull), "");
    EXPECT_TRUE(istNull);
    EXPECT_EQ(info_text(1, &istNull), "");
    EXPECT_TRUE(istNull);
    EXPECT_EQ(info_text(2, &istNull), "kein Zugangscode \xE2\x80\x94 /farnek code <deincode>");
    EXPECT_FALSE(istNull);
}

TEST_F(PluginTest, InfoFeldIstEinFrischerBlockVon320Bytes) {
    starten();
    testhost::Exporte e = plugin_direkt();
    char* a = nullptr;
    char* b = nullptr;
    // The two calls differ only in the second argument. Each has to hand out a block of its own,
    // otherwise the second call would overwrite a text the host still holds.
    e.infoData(1, 1, 2, &a);
    e.infoData(1, 2, 2, &b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Der ganze Block gehört dem Plugin-Speicher; Schreiben bis Byte 319 muss gehen.
    std::memset(a, 'x', 320);
    // The blocks go back through the plugin's own freeMemory, since the plugin allocated them and
    // the host's allocator need not match.
    e.freeMemory(a);
    e.freeMemory(b);
}

TEST_F(PluginTest, VerbindungsereignisseSetzenDie3DEinstellungen) {
    starten();
    testhost::Exporte e = plugin_direkt();
    // The recording is cleared after the start, so calls made while starting do not count in the
    // checks below.
    testhost::aufzeichnung_leeren();
    // Status 4 is missing from this list on purpose; it is the one value that triggers the
    // settings. The -1 covers a value outside the normal range, and connection 0 in the next call
    // must not trigger anything either.
    for (int status : {0, 1, 2, 3, 5, -1}) e.onConnectStatusChangeEvent(7, status, 0);
    e.currentServerConnectionChanged(0);
    EXPECT_TRUE(testhost::aufrufe().empty());

    // The third argument is nonzero here and must not keep the settings from being made.
    e.onConnectStatusChangeEvent(7, 4, 1234);
    e.currentServerConnectionChanged(9);
    auto aufrufe = testhost::aufrufe();
    ASSERT_EQ(aufrufe.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(aufrufe[i].glied, "systemset3DSettings");
        EXPECT_EQ(aufrufe[i].faktor, 1.0f);
        EXPECT_EQ(aufrufe[i].abfall, 1.0f);
    }
    // The order of the recording shows where each connection number came from: 7 from the status
    // event, 9 from the change of the current connection.
    EXPECT_EQ(aufrufe[0].verbindung, 7u);
    EXPECT_EQ(aufrufe[1].verbindung, 9u);
}

TEST_F(PluginTest, FehlendeGliederWerdenUebersprungen) {
    // The members are taken away before the start, because the start itself already wants to log.
    // Every later step then has to test for the missing member before calling it.
    for (const char* glied : {"logMessage", "printMessageToCurrentTab", "systemset3DSettings"}) {
        testhost::verhalten_setzen(glied, testhost::Verhalten::fehlt);
    }
    starten();
    testhost::Exporte e = plugin_direkt();
    e.onConnectStatusChangeEvent(1, 4, 0);
    e.currentServerConnectionChanged(1);
    // Both commands would normally answer in the chat. With the print member missing nothing
    // arrives, and the call still has to return.
    EXPECT_TRUE(befehl("status").empty());
    EXPECT_TRUE(befehl("").empty());
    // The stop belongs to the test as well, since it writes a log line of its own when the member
    // is there.
    stoppen();
    EXPECT_TRUE(testhost::logzeilen().empty());
    for (const auto& a : testhost::aufrufe()) {
        EXPECT_NE(a.glied, "systemset3DSettings");
        EXPECT_NE(a.glied, "logMessage");
        EXPECT_NE(a.glied, "printMessageToCurrentTab");
    }
}

TEST_F(PluginTest, StoppLogtBeendetUndGibtAllesZurueck) {
    starten(true);
    testhost::Exporte e = plugin_direkt();
    // An ID is registered so that whatever the plugin keeps for it is included in the count of
    // open blocks after the stop.
    e.registerPluginID("farnek_voice_win64-1");
    stoppen();
    auto logs = testhost::logzeilen();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().text, "Farnek-Voice beendet");
    // With the worker running, this proves that the stop lets no further call through to the host;
    // the next two checks cover memory not returned and memory returned wrongly.
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
    EXPECT_TRUE(testhost::speicherfehler().empty());
}

TEST_F(PluginTest, OhneArbeiterfadenLaufenBefehlUndInfoFeld) {
    starten(false);
    EXPECT_EQ(info_text(), "kein Zugangscode \xE2\x80\x94 /farnek code <deincode>");
    // Without a worker the command has to be handled on the calling thread, and it gives exactly
    // one line of answer.
    auto zeilen = befehl("code neu");
    ASSERT_EQ(zeilen.size(), 1u);
    stoppen();
    EXPECT_EQ(testhost::logzeilen().back().text, "Farnek-Voice beendet");
}

TEST_F(PluginTest, ZweiterStartImSelbenProzess) {
    // Real clock and real sleep are needed because the test waits for another thread to make
    // progress.
    sim_uhr_echt();
    sim_schlafen_echt(1);
    starten(true);
    stoppen();
    code_datei_schreiben("zweiter");
    starten(true);
    // Auch der zweite Arbeiter läuft: seine Runde ersetzt den Starttext (der
    // Server hinter Port 9 ist nicht erreichbar).
    std::string text;
    // Waits at most 500 times 10 ms, about 5 seconds. The assignment inside the condition keeps
    // the last text read, so a failure below shows what the line really said.
    for (int i = 0; i < 500 && (text = info_text()) != "Server nicht erreichbar"; ++i) usleep(10000);
    EXPECT_EQ(text, "Server nicht erreichbar");
    stoppen();
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0);
    int gestartet = 0;
    // The comparison adds 0 or 1 per line. The log is not emptied between the starts, so two
    // starts give 2.
    for (const auto& z : testhost::logzeilen()) gestartet += z.text == "Farnek-Voice gestartet";
    EXPECT_EQ(gestartet, 2);
}

// Endet der Arbeiter im Stopp nicht (hier hält der Host ihn in einem Aufruf fest),
// kehrt der Stopp trotzdem zurück, lässt die Sperre stehen, und ein neuer Start
// legt keinen zweiten Arbeiter neben den alten.
TEST_F(PluginTest, HaengenderArbeiterBekommtKeinenZweiten) {
    sim_uhr_echt();
    sim_schlafen_echt(1);
    // The hold is set before the start, so the worker runs into it on its first call of this
    // member.
    testhost::glied_anhalten("getCurrentServerConnectionHandlerID");
    starten(true);
    // Waits up to about 5 seconds until the worker really sits in the call; a stop before that
    // would test an ordinary end instead.
    for (int i = 0; i < 500 && testhost::wartende_glieder().empty(); ++i) usleep(10000);
    ASSERT_EQ(testhost::wartende_glieder().size(), 1u);
    stoppen();
    EXPECT_EQ(testhost::logzeilen().back().text, "Farnek-Voice beendet");

    starten(true);
    // Der alte Arbeiter hält noch; ein neuer hätte inzwischen selbst gerufen.
    usleep(300000);
    // A second worker would have stopped in the same member and made this 2.
    EXPECT_EQ(testhost::wartende_glieder().size(), 1u);
    // The hold has to be lifted before the second stop, so that the worker that stop waits for is
    // able to end.
    testhost::glied_anhalten("");
    // Der alte Arbeiter läuft jetzt weiter, sieht laeuft = 0 und endet; der zweite
    // Stopp wartet auf ihn, danach ruft niemand mehr.
    stoppen();
    // The count is taken right after the stop and compared 300 ms later, so a worker still running
    // would show up as a growing number.
    size_t nachZweitemStopp = testhost::aufrufe().size();
    usleep(300000);
    EXPECT_EQ(testhost::aufrufe().size(), nachZweitemStopp);
    int gestartet = 0;
    for (const auto& z : testhost::logzeilen()) gestartet += z.text == "Farnek-Voice gestartet";
    // Both starts log their message, even though the second one created no worker.
    EXPECT_EQ(gestartet, 2);
}

// Die Statuszeile nimmt nur gültiges UTF-8 ohne Steuerzeichen auf.
struct SaeuberFall {
    // The name becomes part of the test name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    std::string ein;
    std::string aus;
};

class TextSaeubern : public ::testing::TestWithParam<SaeuberFall> {};

TEST_P(TextSaeubern, Ergebnis) {
    // 64 bytes are more than any of the cases needs, so shortening plays no part here.
    char aus[64];
    size_t n = text_saeubern(GetParam().ein.c_str(), aus, sizeof aus);
    EXPECT_EQ(std::string(aus), GetParam().aus);
    // The return value is the length written, without the terminating zero.
    EXPECT_EQ(n, GetParam().aus.size());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, TextSaeubern,
    ::testing::Values(
        SaeuberFall{"gueltig_bleibt", "l\xC3\xA4uft \xE2\x80\x94 ok \xF0\x9F\xA6\x96", "l\xC3\xA4uft \xE2\x80\x94 ok \xF0\x9F\xA6\x96"},
        SaeuberFall{"steuerzeichen", "a\nb\rc\td\x1B" "e\x7F" "f", "a b c d e f"},
        SaeuberFall{"c1_steuerzeichen", "x\xC2\x85y\xC2\x9Fz", "x y z"},
        SaeuberFall{"einzelnes_folgebyte", "a\x80" "b", "a?b"},
        SaeuberFall{"abgebrochene_folge", "a\xE2\x80" "b", "a??b"},
        SaeuberFall{"ueberlang", "\xC0\xAF\xE0\x80\xAF", "?????"},
        SaeuberFall{"surrogat", "\xED\xA0\x80", "???"},
        SaeuberFall{"ueber_10ffff", "\xF4\x90\x80\x80", "????"},
        SaeuberFall{"ff_byte", "\xFF\xFE", "??"},
        SaeuberFall{"folge_am_ende", "ab\xC3", "ab?"},
        // Die Grenzen der Startbytes: 0xDF ist das letzte zweier, 0xEF das letzte
        // dreier Folgen, 0xF4 das letzte gültige überhaupt.
        SaeuberFall{"grenzen_der_startbytes", "\xDF\xBF|\xE0\xA0\x80|\xEF\xBF\xBD|\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF",
                    "\xDF\xBF|\xE0\xA0\x80|\xEF\xBF\xBD|\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF"},
        SaeuberFall{"startbyte_ohne_folge", "\xDF|\xEF\xBF|\xF5\x80\x80\x80", "?|??|????"}),
    [](const ::testing::TestParamInfo<SaeuberFall>& i) { return std::string(i.param.name); });

TEST(TextSaeubern, KuerztVorEinerFolgeDieNichtPasst) {
    // Room for five bytes and the zero. "abc" plus the two bytes of "ä" therefore just fits, while
    // "abcd" plus "ä" does not.
    char aus[6];
    // "abcd" + "ä" bräuchte 6 Bytes und die 0: das ä fällt ganz weg.
    EXPECT_EQ(text_saeubern("abcd\xC3\xA4", aus, sizeof aus), 4u);
    EXPECT_STREQ(aus, "abcd");
    EXPECT_EQ(text_saeubern("abc\xC3\xA4", aus, sizeof aus), 5u);
    EXPECT_STREQ(aus, "abc\xC3\xA4");
    // A null text counts as empty and gives length 0.
    EXPECT_EQ(text_saeubern(nullptr, aus, sizeof aus), 0u);
}

TEST_F(PluginTest, StatuszeileOhneSteuerzeichenUndUngueltigesUtf8) {
    starten();
    meldung_setzen("keine Position \xE2\x80\x94 Grund\nmit\x07 Klingel \xFF und \xC3");
    EXPECT_EQ(info_text(), "keine Position \xE2\x80\x94 Grund mit  Klingel ? und ?");
    // 300 Bytes "ä": die Zeile endet vor dem Zeichen, das nicht mehr passt.
    std::string lang;
    for (int i = 0; i < 150; ++i) lang += "\xC3\xA4";
    meldung_setzen(lang.c_str());
    EXPECT_EQ(info_text(), lang.substr(0, 254));
    // Ein Text, der die Zeile füllt, endet nach 255 Bytes: im Infofeld (320 Bytes)
    // wie in einer Kopie, die genau die Zeile fasst (so liest sie "/farnek status").
    meldung_setzen(std::string(300, 'm').c_str());
    EXPECT_EQ(info_text(), std::string(255, 'm'));
    char kopie[MELDUNG_GROESSE + 8];
    std::memset(kopie, 'x', sizeof kopie);
    meldung_kopieren(kopie, MELDUNG_GROESSE);
    EXPECT_EQ(std::string(kopie, MELDUNG_GROESSE), std::string(255, 'm') + '\0');
}

// Nach dem Stopp ist das Tor zu: die Hüllen melden "nicht gerufen" (die
// Verbindung 0, also keine), und kein Aufruf erreicht den Client.
TEST_F(PluginTest, NachDemStoppRuftKeineHuelleDenClient) {
    starten(false);
    stoppen();
    // Start and stop make calls of their own, so the recording is emptied before the wrappers are
    // tried.
    testhost::aufzeichnung_leeren();
    EXPECT_EQ(ts3_aktuelle_verbindung(), 0u);
    int status = 0;
    EXPECT_EQ(ts3_verbindungsstatus(1, &status), TS3_NICHT_GERUFEN);
    anyID* liste = nullptr;
    EXPECT_EQ(ts3_client_liste(1, &liste), TS3_NICHT_GERUFEN);
    // A refused call leaves the output pointer as it was, so the caller finds no list that it
    // would have to free.
    EXPECT_EQ(liste, nullptr);
    ts3_chat("nach dem Stopp");
    EXPECT_TRUE(testhost::aufrufe().empty());
    EXPECT_TRUE(testhost::chatzeilen().empty());
}
