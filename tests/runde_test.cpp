// Die Umgebungsrunde im Testhost gegen feste Antworten auf Loopback.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "farnek_konfiguration.h"
#include "host/testhost.h"
#include "map/karte.h"
#include "map/karten_zustand.h"
#include "plattform/sim/sim_steuerung.h"
#include "kern/zugangscode.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zustand.h"
#include "tests/hilfen/bahnen_abwarten.h"
#include "tests/hilfen/plugin_direkt.h"
#include "tests/hilfen/plugin_test_basis.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"
#include "voice/runde.h"
#include "voice/sprach_zustand.h"
#include "worker/arbeiter.h"

using testhost::Vektor;

static const std::string DASH = "\xE2\x80\x94";
static const char* const ANTWORTET_NICHT = "Server antwortet nicht \xE2\x80\x94 es geht weiter, sobald er antwortet";

// Gives each test one connected client world, a redirected loopback server and a started plugin.
// The tests set an answer, call runde() themselves and then compare the status text, the recorded
// host calls and the shared map and loot state.
class RundeTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        testhost::Verbindung v;
        v.id = 1;
        v.status = 4;
        v.eigeneId = 1;
        // The last number is the channel: clients 1, 2 and 4 share channel 10, client 3 sits in
        // 20. The own identity holds +, / and = so that the URL test can see each of them
        // percent-encoded.
        v.clients = {{1, "ab+c/d=", 10}, {2, "Nachbar-A", 10}, {3, "Fremd-B", 20}, {4, "Weit-C", 10}};
        testhost::welt_setzen({v}, 1);
        // If this fails, the rest of SetUp is left out and gtest skips the test body, but TearDown
        // still runs.
        ASSERT_TRUE(server.starten_und_umleiten());
        starten(false);
        code_setzen("geheim");
        // Drops what the start recorded, so that the counts in the tests cover just the rounds
        // they run themselves.
        testhost::aufzeichnung_leeren();
    }
    void TearDown() override {
        // Takes things down in the reverse order of SetUp: the plugin stops while the server can
        // still answer, and the base class comes last.
        stoppen();
        server.beenden();
        PluginTest::TearDown();
    }

    // A later call replaces the earlier answer for the same path. Tests with several rounds rely
    // on this to change the reply between them.
    void antwort(const std::string& text) { server.antwort_setzen("/ts/umgebung", TestAntwort::text(200, text)); }

    std::string status() { return info_text(); }

    // False means the host holds no position for this client. The tests read that as proof that a
    // round left the client alone.
    static bool pos(testhost::anyID client, Vektor* v) { return testhost::position_von(1, client, v); }

    // Clients out of earshot are not muted but placed at x = 100000. The ASSERT only leaves this
    // helper, not the calling test, so a missing position fails the test without ending it.
    static void erwarte_fern(testhost::anyID client) {
        Vektor v;
        ASSERT_TRUE(pos(client, &v)) << "Client " << client;
        EXPECT_EQ(v.x, 100000.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }

    int listener_aufrufe() {
        int n = 0;
        // The comparison yields 0 or 1 and is added directly, so n ends up as the number of
        // matching calls in the record.
        for (const auto& a : testhost::aufrufe()) n += a.glied == "systemset3DListenerAttributes";
        return n;
    }

    UmgeleiteterServer server;
};

TEST_F(RundeTest, PositionenAusDerAntwort) {
    antwort("selbst 120.5 3.0 -88.25 0.0 0.0 1.0\nkarte -254000 112500\nbeute ja\n"
            "nah Nachbar-A 125.0 3.0 -80.0\nnah Fremd-B 1 2 3\n");
    runde_ganz();
    EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 2 in H\xC3\xB6rweite | Normal (15 m)");

    std::vector<testhost::Aufruf> aufrufe = testhost::aufrufe();
    int gefunden = 0;
    for (const auto& a : aufrufe) {
        if (a.glied != "systemset3DListenerAttributes") continue;
        ++gefunden;
        EXPECT_EQ(a.verbindung, 1u);
        EXPECT_FLOAT_EQ(a.position.x, 120.5f);
        EXPECT_FLOAT_EQ(a.position.y, 3.0f);
        EXPECT_FLOAT_EQ(a.position.z, -88.25f);
        EXPECT_FLOAT_EQ(a.vorwaerts.z, 1.0f);
        EXPECT_EQ(a.oben.x, 0.0f);
        EXPECT_EQ(a.oben.y, 1.0f);
        EXPECT_EQ(a.oben.z, 0.0f);
    }
    EXPECT_EQ(gefunden, 1);

    Vektor v;
    ASSERT_TRUE(pos(2, &v));
    EXPECT_FLOAT_EQ(v.x, 125.0f);
    EXPECT_FLOAT_EQ(v.z, -80.0f);
    erwarte_fern(4);
    // Der eigene Client und der Client im anderen Kanal bleiben unberührt,
    // auch wenn eine "nah "-Zeile den fremden nennt.
    EXPECT_FALSE(pos(1, &v));
    EXPECT_FALSE(pos(3, &v));

    EXPECT_EQ(karte.hatKartenPosition, 1);
    EXPECT_FLOAT_EQ(karte.kartenX, -254000.0f);
    EXPECT_FLOAT_EQ(karte.kartenY, 112500.0f);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
    EXPECT_TRUE(testhost::speicherfehler().empty());
}

TEST_F(RundeTest, UrlMitKodierterKennungUndModus) {
    antwort("selbst 0 0 0 0 0 1\n");
    sprache.sprachmodus.store(2);
    runde_ganz();
    std::string erwartet =
        std::string("http://") + FARNEK_SERVER_ADRESSE + "/ts/umgebung?code=geheim&kennung=ab%2Bc%2Fd%3D&modus=rufen";
    EXPECT_EQ(std::string(sim_netz_letzte_url()), erwartet);
    ASSERT_EQ(server.anfragen_zahl(), 1u);
    EXPECT_EQ(server.anfragen()[0].ziel, "/ts/umgebung?code=geheim&kennung=ab%2Bc%2Fd%3D&modus=rufen");
    EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 0 in H\xC3\xB6rweite | Rufen (100 m)");

    sprache.sprachmodus.store(0);
    runde_ganz();
    EXPECT_NE(std::string(sim_netz_letzte_url()).find("&modus=fluestern"), std::string::npos);
    sprache.sprachmodus.store(7);
    runde_ganz();
    EXPECT_NE(std::string(sim_netz_letzte_url()).find("&modus=normal"), std::string::npos);
    EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 0 in H\xC3\xB6rweite | Normal (15 m)");
}

TEST_F(RundeTest, OhneVerbindungOderNichtAufgebaut) {
    testhost::aktuelle_verbindung_setzen(0);
    runde_ganz();
    EXPECT_EQ(status(), "mit keinem TeamSpeak-Server verbunden");
    testhost::aktuelle_verbindung_setzen(1);
    testhost::status_setzen(1, 3);
    runde_ganz();
    EXPECT_EQ(status(), "TeamSpeak verbindet noch");
    testhost::status_setzen(1, 4);
    testhost::verhalten_setzen("getConnectionStatus", testhost::Verhalten::fehler);
    runde_ganz();
    EXPECT_EQ(status(), "TeamSpeak verbindet noch");
    EXPECT_EQ(server.anfragen_zahl(), 0u);
    Vektor v;
    EXPECT_FALSE(pos(2, &v));
}

// Ohne Code fragt die Runde nicht und sagt in jeder Runde, was fehlt: nie
// "nicht erreichbar", denn gefragt wurde niemand.
TEST_F(RundeTest, OhneCodeKeineAnfrageUndJedeRundeSagtEs) {
    code_setzen("");
    for (int i = 0; i < 2; ++i) {
        meldung_setzen("gestartet");
        runde_ganz();
        EXPECT_EQ(status(), "kein Zugangscode " + DASH + " /farnek code <deincode>");
        EXPECT_EQ(karte.karteLage, KARTE_LAGE_KEIN_CODE);
    }
    EXPECT_EQ(server.anfragen_zahl(), 0u);
    EXPECT_EQ(listener_aufrufe(), 0);
    code_setzen("geheim");
    antwort("selbst 1 2 3 0 0 1\n");
    runde_ganz();
    EXPECT_EQ(karte.karteLage, KARTE_LAGE_ANTWORT);
}

// Ohne Antwort ändert die Runde nichts: kein Server am Port, oder der Server
// schickt den Kopf und dann nichts mehr, bis die Stillstandsgrenze greift (das
// ist keine leere Antwort, die alle weit weg schickte).
// Keine Antwort des Spiels, auch eine Fehlerseite nicht: niemand wird
// verschoben, die Kartenposition bleibt, und die Karte sagt es, statt zum
// Spawnen aufzufordern. Die Statuszeile nennt einen Fehlerstatus.
TEST_F(RundeTest, ServerNichtErreichbarAendertNichts) {
    struct Fall {
        const char* name;
        std::function<void()> vorbereiten;
        const char* status;
        int32_t lage;
        int32_t fehler;
    };
    const Fall faelle[] = {
        {"kein Server", [] { sim_netz_ziel_setzen("127.0.0.1:9"); }, "Server nicht erreichbar",
         KARTE_LAGE_NICHT_ERREICHBAR, 0},
        // Der Name sagt, was zu prüfen ist: das DNS oder die Adresse, nicht der Server.
        {"Name ohne Adresse", [] { sim_netz_name_unbekannt(1); },
         "Server nicht erreichbar: sein Name l\xC3\xA4sst sich nicht aufl\xC3\xB6sen (DNS)",
         KARTE_LAGE_NICHT_ERREICHBAR, 0},
        {"Kopf, dann Stillstand", [this] {
             server.antwort_setzen("/ts/umgebung", TestAntwort::mit_art(TestArt::kopf_stillstand, 200,
                                                                        "selbst 1 2 3 0 0 1\nkarte 1 2\n"));
         }, ANTWORTET_NICHT, KARTE_LAGE_ANTWORTET_NICHT, 0},
        {"Fehlerseite eines Proxys", [this] {
             server.antwort_setzen("/ts/umgebung", TestAntwort::text(502, "<html>Bad Gateway</html>\n"));
         }, "Server meldet Fehler 502", KARTE_LAGE_FEHLER, 502},
        {"Fehlerstatus mit einem Körper, der wie eine Antwort aussieht", [this] {
             server.antwort_setzen("/ts/umgebung", TestAntwort::text(500, "selbst 1 2 3 0 0 1\nkarte 1 2\n"));
         }, "Server meldet Fehler 500", KARTE_LAGE_FEHLER, 500},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        testhost::aufzeichnung_leeren();
        sim_netz_ziel_setzen(server.adresse().c_str());
        meldung_setzen("gestartet");
        karte.hatKartenPosition = 1;
        karte.kartenX = 5;
        karte.karteLage = KARTE_LAGE_ANTWORT;
        f.vorbereiten();
        runde_ganz();
        sim_netz_name_unbekannt(0);
        EXPECT_EQ(status(), f.status);
        EXPECT_EQ(listener_aufrufe(), 0);
        Vektor v;
        EXPECT_FALSE(pos(2, &v));
        EXPECT_EQ(karte.hatKartenPosition, 1);
        EXPECT_EQ(karte.kartenX, 5.0f);
        EXPECT_EQ(karte.karteLage, f.lage);
        EXPECT_EQ(karte.karteFehlerStatus, f.fehler);
    }
    // Die nächste Antwort nimmt es zurück.
    antwort("aus\n");
    runde_ganz();
    EXPECT_EQ(karte.karteLage, KARTE_LAGE_ANTWORT);
}

struct OhnePositionFall {
    const char* name;
    std::string antwort;
    std::string status;
    int http = 200;
};

class RundeOhnePosition : public RundeTest, public ::testing::WithParamInterface<OhnePositionFall> {};

TEST_P(RundeOhnePosition, AlleWeitWegListenerUnberuehrt) {
    karte.hatKartenPosition = 1;
    karte.kartenX = 7;
    karte.kartenY = 8;
    server.antwort_setzen("/ts/umgebung", TestAntwort::text(GetParam().http, GetParam().antwort));
    runde_ganz();
    EXPECT_EQ(status(), GetParam().status);
    EXPECT_EQ(listener_aufrufe(), 0);
    for (testhost::anyID c : {1, 2, 3, 4}) erwarte_fern(c);  // der eigene und der fremde Kanal eingeschlossen
    EXPECT_EQ(karte.hatKartenPosition, 0);
    EXPECT_EQ(karte.kartenX, 7.0f);
    EXPECT_EQ(karte.kartenY, 8.0f);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, RundeOhnePosition,
    ::testing::Values(
        OhnePositionFall{"leer", "", "keine Position " + DASH + " bist du im Spiel?"},
        OhnePositionFall{"aus_mit_grund", "aus Spieler ist tot\n", "keine Position Spieler ist tot"},
        OhnePositionFall{"aus_ohne_grund", "aus\n", "keine Position " + DASH + " bist du im Spiel?"},
        OhnePositionFall{"fuenf_zahlen", "selbst 1 2 3 4 5\nkarte 1 2\nnah Nachbar-A 1 2 3\n",
                         "keine Position " + DASH + " bist du im Spiel?"},
        OhnePositionFall{"fehlerseite", "<html>404</html>", "keine Position " + DASH + " bist du im Spiel?"},
        // Eine Absage des Spiels mit Fehlerstatus gilt nach ihrem Inhalt.
        OhnePositionFall{"aus_mit_403", "aus Zugangscode unbekannt\n", "keine Position Zugangscode unbekannt",
                         403}),
    [](const ::testing::TestParamInfo<OhnePositionFall>& i) { return std::string(i.param.name); });

TEST_F(RundeTest, HoechstensVierundsechzigInHoerweite) {
    std::string text = "selbst 0 0 0 0 0 1\r\n";
    for (int i = 0; i < 64; ++i) text += "nah fuell" + std::to_string(i) + " 1 1 1  \r\n";
    text += "nah Nachbar-A 9 9 9\r\n";  // die 65. gültige Zeile zählt nicht
    antwort(text);
    runde_ganz();
    EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 64 in H\xC3\xB6rweite | Normal (15 m)");
    erwarte_fern(2);
}

TEST_F(RundeTest, WassertierRegel) {
    antwort("selbst 0 0 0 0 0 1\nbeute nein\n");
    karte.beuteEbene.store(2);
    karte.beuteAnzahl = 17;
    runde_ganz();
    EXPECT_EQ(karte.beuteEbene.load(), 0);
    EXPECT_EQ(karte.beuteAnzahl, 0);
    EXPECT_STREQ(karte.beuteMeldung, "nur f\xC3\xBCr Wassertiere");

    beute_meldung("");
    karte.beuteAnzahl = 5;
    runde_ganz();  // Ebene 0: nichts ändert sich
    EXPECT_EQ(karte.beuteAnzahl, 5);
    EXPECT_STREQ(karte.beuteMeldung, "");

    antwort("selbst 0 0 0 0 0 1\nbeute ja\n");
    runde_ganz();  // "ja" schaltet nie ein
    EXPECT_EQ(karte.beuteEbene.load(), 0);
    karte.beuteEbene.store(1);
    runde_ganz();
    EXPECT_EQ(karte.beuteEbene.load(), 1);
}

TEST_F(RundeTest, UnlesbareKennungBehaeltIhrePosition) {
    antwort("selbst 0 0 0 0 0 1\n");
    testhost::verhalten_setzen("getClientVariableAsString", testhost::Verhalten::leer);
    runde_ganz();
    Vektor v;
    EXPECT_FALSE(pos(2, &v));
    EXPECT_FALSE(pos(4, &v));
    EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 0 in H\xC3\xB6rweite | Normal (15 m)");
}

TEST_F(RundeTest, KanallisteFehltStatusBleibt) {
    antwort("selbst 0 0 0 0 0 1\n");
    runde_ganz();
    std::string vorher = status();
    antwort("selbst 0 0 0 0 0 1\nnah Nachbar-A 1 2 3\n");
    for (const char* glied : {"getClientID", "getChannelOfClient", "getChannelClientList"}) {
        testhost::zuruecksetzen();
        testhost::Verbindung v;
        v.id = 1;
        v.eigeneId = 1;
        v.clients = {{1, "ab+c/d=", 10}, {2, "Nachbar-A", 10}};
        testhost::welt_setzen({v}, 1);
        testhost::verhalten_setzen(glied, testhost::Verhalten::fehler);
        runde_ganz();
        EXPECT_EQ(status(), vorher) << glied;
        EXPECT_EQ(listener_aufrufe(), 1) << glied;
        Vektor p;
        EXPECT_FALSE(pos(2, &p)) << glied;
        EXPECT_EQ(testhost::offene_bloecke(), 0) << glied;
    }
}

TEST_F(RundeTest, EigeneKennungNichtLesbarSendetLeereKennung) {
    testhost::verhalten_setzen("getClientSelfVariableAsString", testhost::Verhalten::fehler);
    antwort("aus unbekannt\n");
    runde_ganz();
    EXPECT_NE(std::string(sim_netz_letzte_url()).find("&kennung=&modus=normal"), std::string::npos);
    EXPECT_EQ(status(), "keine Position unbekannt");
}

TEST_F(RundeTest, FehlendeGliederOhneAbsturz) {
    antwort("selbst 0 0 0 0 0 1\n");
    testhost::verhalten_setzen("channelset3DAttributes", testhost::Verhalten::fehlt);
    testhost::tafel_uebergeben(plugin_direkt());
    runde_ganz();
    EXPECT_EQ(server.anfragen_zahl(), 0u);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
}

// Die Taktung hängt nur an jetzt: erste Runde im ersten Takt, dann alle 300 ms,
// eine langsame Runde wird nicht nachgeholt, und der Überlauf stört nicht.
TEST(Taktung, DreihundertMillisekunden) {
    // The empty braces zero the whole table, so every function pointer in it is null.
    const TS3Functions leer{};
    ts3_tafel_setzen(&leer);  // ohne Tafel bleibt die Runde still
    struct Fall {
        uint32_t start;
    };
    // The second start lies 256 ms before the 32-bit counter wraps, so the tick at t = 275 already
    // has a small value. The third lies 16 ms before the top bit flips, which would upset a signed
    // comparison.
    for (Fall f : {Fall{0}, Fall{0xFFFFFF00u}, Fall{0x7FFFFFF0u}}) {
        arbeiter_beginnen(f.start);
        std::vector<uint32_t> laeufe;
        for (uint32_t t = 0; t <= 1000; t += 25) {
            // The result is a bit mask, so only the bit for a completed round is tested. The
            // unsigned sum may wrap, which is intended here.
            if (arbeiter_takt(f.start + t) & TAKT_LIEF_RUNDE) laeufe.push_back(t);
        }
        EXPECT_EQ(laeufe, (std::vector<uint32_t>{0, 300, 600, 900})) << f.start;
    }
}

TEST(Taktung, LangsameRundeFolgtImNaechstenTakt) {
    const TS3Functions leer{};
    ts3_tafel_setzen(&leer);
    arbeiter_beginnen(1000);
    EXPECT_TRUE(arbeiter_takt(1000) & TAKT_LIEF_RUNDE);
    // Die Runde dauerte 500 ms, dazu 25 ms Schlaf: der nächste Takt läuft sofort.
    EXPECT_TRUE(arbeiter_takt(1525) & TAKT_LIEF_RUNDE);
    // The interval counts from the last actual run at 1525, not from a fixed grid. At 1824 only
    // 299 ms have passed, at 1825 it is 300. A grid from 1000 would have fired at 1600.
    EXPECT_FALSE(arbeiter_takt(1550) & TAKT_LIEF_RUNDE);
    EXPECT_FALSE(arbeiter_takt(1824) & TAKT_LIEF_RUNDE);
    EXPECT_TRUE(arbeiter_takt(1825) & TAKT_LIEF_RUNDE);
}

// Mit einem langsamen Server und der Bahn auf ihrem Faden: höchstens eine Anfrage
// unterwegs, fällige Takte holen nichts nach, und die nächste beginnt im ersten
// Takt nach der Antwort.
TEST_F(RundeTest, LangsamerServerHoechstensEineAnfrageUnterwegs) {
    TestAntwort langsam = TestAntwort::mit_art(TestArt::verzoegert, 200, "selbst 1 2 3 0 0 1\n");
    langsam.verzoegerung_ms = 400;
    server.antwort_setzen("/ts/umgebung", langsam);
    sim_faden_verweigern(0);
    server.anfragen_loeschen();
    arbeiter_beginnen(1000);
    EXPECT_TRUE(arbeiter_takt(1000) & TAKT_LIEF_RUNDE);
    EXPECT_FALSE(runde_bereit());
    // Die Frist ist um, die Antwort noch nicht da: kein zweiter Beginn.
    for (uint32_t t = 1300; t <= 1400; t += 25) EXPECT_FALSE(arbeiter_takt(t) & TAKT_LIEF_RUNDE) << t;
    ASSERT_TRUE(server.warten_auf_anfragen(1, 10000));
    EXPECT_EQ(server.anfragen_zahl(), 1u);
    ASSERT_TRUE(runde_abwarten(10000));
    EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 0 in H\xC3\xB6rweite | Normal (15 m)");
    EXPECT_TRUE(arbeiter_takt(1425) & TAKT_LIEF_RUNDE);
    ASSERT_TRUE(runde_abwarten(10000));
    EXPECT_EQ(server.anfragen_zahl(), 2u);
    // Danach wieder im Abstand von 300 ms ab dem Beginn.
    EXPECT_FALSE(arbeiter_takt(1700) & TAKT_LIEF_RUNDE);
    EXPECT_TRUE(arbeiter_takt(1725) & TAKT_LIEF_RUNDE);
    ASSERT_TRUE(runde_abwarten(10000));
    sim_faden_verweigern(1);
}

// Beim Stopp bekommt die Verbindung ihren ortlosen Klang zurück, vom Faden des
// Clients aus, nachdem der Arbeiter beendet ist.
class StoppTest : public PluginTest {
protected:
    UmgeleiteterServer server;
};

TEST_F(StoppTest, StimmenZurueckAufNull) {
    ASSERT_TRUE(server.starten_und_umleiten());
    server.antwort_setzen("/ts/umgebung", TestAntwort::text(200, "selbst 5 5 5 0 0 1\nnah Nachbar-A 9 9 9\n"));
    // The code has to exist before the start, since a round without one sends no request and the
    // wait below would run out.
    code_datei_schreiben("geheim");
    // Real clock and real sleep let the worker run in its own thread at its own pace while this
    // test waits.
    sim_uhr_echt();
    sim_schlafen_echt(1);
    starten(true);
    // Without this wait the stop could come before the worker had asked the server even once.
    ASSERT_TRUE(server.warten_auf_anfragen(2, 10000));
    stoppen();

    std::vector<testhost::Aufruf> aufrufe;
    for (const auto& a : testhost::aufrufe()) {
        if (a.glied == "channelset3DAttributes" || a.glied == "systemset3DListenerAttributes") aufrufe.push_back(a);
    }
    // Guards the next line, because back() on an empty vector is undefined.
    ASSERT_FALSE(aufrufe.empty());
    const testhost::Aufruf& letzter = aufrufe.back();
    EXPECT_EQ(letzter.glied, "systemset3DListenerAttributes");
    // The listener is reset last, and from the client's thread. A worker call after it would put
    // the old position back.
    EXPECT_TRUE(letzter.imClientFaden);
    EXPECT_EQ(letzter.position.x, 0.0f);
    EXPECT_EQ(letzter.position.y, 0.0f);
    EXPECT_EQ(letzter.position.z, 0.0f);
    EXPECT_EQ(letzter.vorwaerts.z, 1.0f);
    EXPECT_EQ(letzter.vorwaerts.x, 0.0f);
    EXPECT_EQ(letzter.oben.y, 1.0f);
    for (testhost::anyID c : {1, 2, 3}) {
        testhost::Vektor v;
        ASSERT_TRUE(testhost::position_von(1, c, &v)) << c;
        EXPECT_EQ(v.x, 0.0f) << c;
        EXPECT_EQ(v.y, 0.0f) << c;
        EXPECT_EQ(v.z, 0.0f) << c;
    }
    // Nach dem Zurücksetzen kommt vom Arbeiter nichts mehr.
    bool nachReset = false;
    for (const auto& a : aufrufe) {
        if (a.glied == "channelset3DAttributes" && a.position.x == 0.0f && a.imClientFaden) nachReset = true;
        if (nachReset) {
            EXPECT_TRUE(a.imClientFaden) << a.glied;
        }
    }
    EXPECT_EQ(testhost::aufrufe_nach_stopp(), 0);
    EXPECT_EQ(testhost::offene_bloecke(), 0);
    server.beenden();
}

TEST_F(StoppTest, NichtAufgebautBleibtUnberuehrt) {
    starten(false);
    // The connection drops out of the ready state only after the start, so it is the stop itself
    // that has to check the status and leave the 3D calls out.
    testhost::status_setzen(1, 2);
    testhost::aufzeichnung_leeren();
    stoppen();
    for (const auto& a : testhost::aufrufe()) {
        EXPECT_NE(a.glied, "channelset3DAttributes");
        EXPECT_NE(a.glied, "systemset3DListenerAttributes");
    }
}

// ---------------------------------------------------------------- große Antworten

// Die Antwort fasst 16383 Bytes (Puffer 16384). Eine "nah "-Zeile zählt nur, wenn
// auch ihr LF noch in diesen Bytes steht: eine abgeschnittene Zeile läse sich
// sonst mitten in einer Zahl ((7, 8, 9) als (7, 8, 0) oder schlimmer). Was nach
// dem Schnitt kommt, liest niemand mehr.
struct SchnittFall {
    const char* name;
    // Must be at least 38, the combined length of the first line and the tested line. A smaller
    // value would wrap the unsigned padding size.
    size_t letzteZiffer;  // Stelle der letzten Ziffer der Zeile, von 1 gezählt
    bool genommen;
};

class RundeGrosseAntwort : public RundeTest, public ::testing::WithParamInterface<SchnittFall> {};

TEST_P(RundeGrosseAntwort, SchnittBei16383Bytes) {
    const std::string kopf = "selbst 0 0 0 0 0 1\n";
    const std::string zeile = "nah Nachbar-A 7 8 9";
    // Füllzeilen, die kein Schlüsselwort treffen, bis die Zeile an ihrer Stelle endet.
    std::string text = kopf;
    size_t fuellung = GetParam().letzteZiffer - kopf.size() - zeile.size();
    while (fuellung > 0) {
        size_t n = fuellung < 120 ? fuellung : 120;
        text += std::string(n - 1, 'x') + "\n";
        fuellung -= n;
    }
    text += zeile;
    ASSERT_EQ(text.size(), GetParam().letzteZiffer);
    text += "\nnah Weit-C 1 1 1\n" + std::string(200, 'y') + "\n";
    antwort(text);

    runde_ganz();

    Vektor v;
    ASSERT_TRUE(pos(2, &v));
    if (GetParam().genommen) {
        EXPECT_EQ(v.x, 7.0f);
        EXPECT_EQ(v.y, 8.0f);
        EXPECT_EQ(v.z, 9.0f);
        EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 1 in H\xC3\xB6rweite | Normal (15 m)");
    } else {
        erwarte_fern(2);
        EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 0 in H\xC3\xB6rweite | Normal (15 m)");
    }
    erwarte_fern(4);  // die Zeile hinter dem Schnitt
    EXPECT_EQ(testhost::offene_bloecke(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faelle, RundeGrosseAntwort,
                         ::testing::Values(SchnittFall{"ein_byte_davor", 16382, true},
                                           SchnittFall{"letztes_byte_ohne_lf", 16383, false},
                                           SchnittFall{"ein_byte_dahinter", 16384, false}),
                         [](const ::testing::TestParamInfo<SchnittFall>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- Kennung in der Anfrage

// Die eigene Kennung geht prozentkodiert hinaus: nach jedem Byte endet die
// Kodierung, sobald sie 252 Zeichen oder mehr hat, also nie über 254 Zeichen.
struct KennungFall {
    const char* name;
    std::string kennung;
    std::string gesendet;
};

// Repeats s n times; zero or a negative n gives an empty string.
static std::string mal(const std::string& s, int n) {
    std::string aus;
    for (int i = 0; i < n; ++i) aus += s;
    return aus;
}

class RundeKennung : public RundeTest, public ::testing::WithParamInterface<KennungFall> {};

TEST_P(RundeKennung, KodiertUndBegrenzt) {
    testhost::Verbindung v;
    v.id = 1;
    v.status = 4;
    v.eigeneId = 1;
    v.clients = {{1, GetParam().kennung, 10}, {2, "Nachbar-A", 10}};
    testhost::welt_setzen({v}, 1);
    antwort("selbst 0 0 0 0 0 1\n");
    runde_ganz();
    ASSERT_EQ(server.anfragen_zahl(), 1u);
    EXPECT_EQ(server.anfragen()[0].ziel,
              "/ts/umgebung?code=geheim&kennung=" + GetParam().gesendet + "&modus=normal");
    EXPECT_LE(GetParam().gesendet.size(), 254u);
}

// With 251 letters the encoding is still below 252, so "+" is added as %2B, giving 254, and "=" is
// lost. With 250 letters "/" brings it to 253. A run of "=" ends after 84 times three characters,
// and the umlauts after 42 times six, both exactly 252.
INSTANTIATE_TEST_SUITE_P(
    Faelle, RundeKennung,
    ::testing::Values(
        // Der Client gibt 300 Zeichen; die Runde nimmt 255, die Kodierung endet bei 252.
        KennungFall{"lauter_buchstaben", std::string(300, 'k'), std::string(252, 'k')},
        KennungFall{"genau_252", std::string(252, 'k'), std::string(252, 'k')},
        KennungFall{"251_dann_sonderzeichen", std::string(251, 'k') + "+=", std::string(251, 'k') + "%2B"},
        KennungFall{"250_dann_sonderzeichen", std::string(250, 'k') + "/+", std::string(250, 'k') + "%2F"},
        KennungFall{"lauter_sonderzeichen", std::string(100, '='), mal("%3D", 84)},
        KennungFall{"utf8", mal("\xC3\xB6", 50), mal("%C3%B6", 42)}),
    [](const ::testing::TestParamInfo<KennungFall>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- Karte und Blickrichtung

TEST_F(RundeTest, OhneKarteZeileGiltKeineKartenposition) {
    antwort("selbst 1 2 3 0 0 1\nkarte -254000 112500\n");
    runde_ganz();
    ASSERT_EQ(karte.hatKartenPosition, 1);
    ASSERT_EQ(karte.kartenX, -254000.0f);
    // Die nächste Antwort hat eine eigene Position, aber keine Kartenzeile: die
    // Karte bekommt 0 und 0 und keinen Punkt, nicht die alte Stelle.
    antwort("selbst 1 2 3 0 0 1\nnah Nachbar-A 1 2 3\n");
    runde_ganz();
    EXPECT_EQ(karte.hatKartenPosition, 0);
    EXPECT_EQ(karte.kartenX, 0.0f);
    EXPECT_EQ(karte.kartenY, 0.0f);
    EXPECT_EQ(status(), "l\xC3\xA4uft " + DASH + " 1 in H\xC3\xB6rweite | Normal (15 m)");
    // Eine kaputte Kartenzeile zählt wie keine.
    antwort("selbst 1 2 3 0 0 1\nkarte 5 6\n");
    runde_ganz();
    ASSERT_EQ(karte.hatKartenPosition, 1);
    antwort("selbst 1 2 3 0 0 1\nkarte 5\n");
    runde_ganz();
    EXPECT_EQ(karte.hatKartenPosition, 0);
    EXPECT_EQ(karte.kartenX, 0.0f);
    EXPECT_EQ(karte.kartenY, 0.0f);
}

TEST_F(RundeTest, HoererBekommtAlleSechsZahlen) {
    // Jede Zahl anders, damit eine vertauschte oder doppelte Stelle auffällt.
    antwort("selbst 11.5 -12.25 13 0.125 -0.5 0.75\n");
    runde_ganz();
    Vektor p, f;
    ASSERT_TRUE(testhost::hoerer_von(1, &p, &f));
    EXPECT_EQ(p.x, 11.5f);
    EXPECT_EQ(p.y, -12.25f);
    EXPECT_EQ(p.z, 13.0f);
    EXPECT_EQ(f.x, 0.125f);
    EXPECT_EQ(f.y, -0.5f);
    EXPECT_EQ(f.z, 0.75f);
}
