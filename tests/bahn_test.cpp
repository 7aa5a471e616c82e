// Die Bahnen: Fäden neben dem Arbeiter, gegen den Testserver (echtes HTTP über
// libcurl). Geprüft wird die Übergabe: ein Auftrag je Bahn, das Ergebnis erst
// beim Übernehmen und nur einmal, das Wecken, die Bahn ohne Faden und der Stopp
// mit einem Faden, der ihn überdauert.
#include "net/bahn.h"
#include "net/http.h"
#include "plattform/plattform.h"
#include "plattform/sim/sim_steuerung.h"
#include "tests/hilfen/dateien.h"
#include "tests/hilfen/umgeleiteter_server.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const URL_A = "http://spiel.invalid/ts/a";
const char* const URL_B = "http://spiel.invalid/ts/b";

// Was die Fertig-Funktion sah, in der Reihenfolge der Aufrufe.
std::vector<BahnErgebnis> gesehen;
void merken(const BahnErgebnis& e) { gesehen.push_back(e); }

class BahnTest : public ::testing::Test {
protected:
    void SetUp() override {
        gesehen.clear();
        sim_faden_verweigern(0);
        plattform_netz_abbrechen(0);
        ASSERT_TRUE(server.starten_und_umleiten());
        server.antwort_setzen("/ts/a", TestAntwort::text(200, "antwort a\n"));
        server.antwort_setzen("/ts/b", TestAntwort::text(404, "weg\n"));
    }
    void TearDown() override {
        plattform_netz_abbrechen(1);
        bahnen_beenden();
        plattform_netz_abbrechen(0);
        server.beenden();
        // Ein Faden, der den Stopp überdauerte, endet mit dem Server; danach ist die Bahn frei.
        EXPECT_TRUE(frei_abwarten()) << "die Bahn bleibt belegt";
        sim_faden_verweigern(0);
    }

    // Ein Auftrag mit einer Anfrage an /ts/a; gibt seine Nummer.
    uint32_t a_senden() {
        bahn_vorbereiten(bahn, merken, GRENZEN_ABFRAGE);
        bahn_anfrage(bahn, URL_A, antwortA, sizeof antwortA);
        return bahn_senden(bahn);
    }

    // Wartet (echte Zeit, höchstens 10 s), bis die Bahn wieder einen Auftrag nimmt.
    bool frei_abwarten() {
        for (int i = 0; i < 1000 && !bahn_frei(bahn); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return bahn_frei(bahn);
    }

    // Wartet (echte Zeit) höchstens ms, bis übernommen ist, was die Bahn holte.
    void abwarten_und_uebernehmen(uint32_t ms = 10000) {
        ASSERT_TRUE(bahnen_abwarten(ms)) << "die Bahn holt noch";
        bahnen_uebernehmen();
    }

    // Bahn ist statisch wie im Plugin: eine angemeldete Bahn lebt so lange wie der Prozess.
    static Bahn bahn;
    UmgeleiteterServer server;
    char antwortA[64] = {};
    char antwortB[64] = {};
};

Bahn BahnTest::bahn;

TEST_F(BahnTest, EinAuftragErgebnisErstBeimUebernehmenUndNurEinmal) {
    server.antwort_setzen("/ts/a", [] {
        TestAntwort a = TestAntwort::mit_art(TestArt::verzoegert, 200, "antwort a\n");
        a.verzoegerung_ms = 300;
        return a;
    }());
    ASSERT_TRUE(bahn_frei(bahn));
    uint32_t nummer = a_senden();
    // Unterwegs: kein zweiter Auftrag, und Übernehmen ruft niemanden.
    EXPECT_FALSE(bahn_frei(bahn));
    bahnen_uebernehmen();
    EXPECT_TRUE(gesehen.empty());

    abwarten_und_uebernehmen();
    ASSERT_EQ(gesehen.size(), 1u);
    EXPECT_EQ(gesehen[0].nummer, nummer);
    EXPECT_EQ(gesehen[0].anzahl, 1);
    EXPECT_EQ(gesehen[0].ergebnis[0], 10);
    EXPECT_EQ(gesehen[0].status[0], 200);
    EXPECT_STREQ(antwortA, "antwort a\n");
    EXPECT_TRUE(bahn_frei(bahn));
    bahnen_uebernehmen();
    EXPECT_EQ(gesehen.size(), 1u) << "dasselbe Ergebnis zweimal übernommen";
    EXPECT_EQ(server.anfragen_zahl(), 1u);

    // Der nächste Auftrag bekommt die nächste Nummer.
    EXPECT_EQ(a_senden(), nummer + 1);
    abwarten_und_uebernehmen();
    ASSERT_EQ(gesehen.size(), 2u);
    EXPECT_EQ(gesehen[1].nummer, nummer + 1);
}

TEST_F(BahnTest, ZweiAnfragenNacheinanderJedeMitIhremAusgang) {
    bahn_vorbereiten(bahn, merken, GRENZEN_ABFRAGE);
    bahn_anfrage(bahn, URL_A, antwortA, sizeof antwortA);
    bahn_anfrage(bahn, URL_B, antwortB, sizeof antwortB);
    bahn_senden(bahn);
    abwarten_und_uebernehmen();
    ASSERT_EQ(gesehen.size(), 1u);
    EXPECT_EQ(gesehen[0].anzahl, 2);
    EXPECT_EQ(gesehen[0].ergebnis[0], 10);
    EXPECT_EQ(gesehen[0].status[0], 200);
    EXPECT_EQ(gesehen[0].ergebnis[1], HOLEN_FEHLERSTATUS);
    EXPECT_EQ(gesehen[0].status[1], 404);
    std::vector<TestAnfrage> anfragen = server.anfragen();
    ASSERT_EQ(anfragen.size(), 2u);
    EXPECT_EQ(anfragen[0].ziel, "/ts/a");
    EXPECT_EQ(anfragen[1].ziel, "/ts/b");
}

TEST_F(BahnTest, FertigeBahnWecktDenArbeiter) {
    // Wie der des Arbeiters lebt der Wecker so lange wie der Prozess: der Faden
    // kann ihn noch stellen, wenn der Geweckte schon weiterläuft.
    static WeckerGriff wecker = plattform_wecker_anlegen();
    ASSERT_NE(wecker, nullptr);
    bahnen_wecker(wecker);
    a_senden();
    // Die Schranke gegen Hängen, keine Zeitmessung: ohne Wecken schliefe er 10 s.
    EXPECT_EQ(plattform_wecker_warten(wecker, 10000), 1);
    bahnen_uebernehmen();
    EXPECT_EQ(gesehen.size(), 1u) << "geweckt, bevor das Ergebnis da war";
    bahnen_wecker(nullptr);
}

TEST_F(BahnTest, OhneFadenHoltDerRuferSelbstInSeinerGrenze) {
    sim_faden_verweigern(1);
    a_senden();
    // Schon geholt, aber angewandt wird wie sonst erst beim Übernehmen.
    EXPECT_EQ(server.anfragen_zahl(), 1u);
    EXPECT_TRUE(gesehen.empty());
    bahnen_uebernehmen();
    ASSERT_EQ(gesehen.size(), 1u);
    EXPECT_EQ(gesehen[0].ergebnis[0], 10);

    // Die kürzere Grenze ohne Faden gilt: ein Server, der erst nach 3 s antwortet,
    // wäre in den 5 s der Abfrage angekommen.
    server.antwort_setzen("/ts/a", [] {
        TestAntwort a = TestAntwort::mit_art(TestArt::verzoegert, 200, "spaet\n");
        a.verzoegerung_ms = 3000;
        return a;
    }());
    bahn_vorbereiten(bahn, merken, GRENZEN_ABFRAGE);
    bahn_ohne_faden_hoechstens(bahn, 300);
    bahn_anfrage(bahn, URL_A, antwortA, sizeof antwortA);
    bahn_senden(bahn);
    bahnen_uebernehmen();
    ASSERT_EQ(gesehen.size(), 2u);
    EXPECT_EQ(gesehen[1].ergebnis[0], HOLEN_OHNE_ANTWORT);
    EXPECT_STREQ(antwortA, "antwort a\n") << "der Puffer ohne Antwort verändert";
}

TEST_F(BahnTest, DerStoppVerwirftWasNochUnterwegsIst) {
    server.antwort_setzen("/ts/a", TestAntwort::mit_art(TestArt::schweigen));
    a_senden();
    ASSERT_TRUE(server.warten_auf_anfragen(1, 10000));
    plattform_netz_abbrechen(1);
    bahnen_beenden();
    plattform_netz_abbrechen(0);
    bahnen_uebernehmen();
    EXPECT_TRUE(gesehen.empty()) << "nach dem Stopp noch angewandt";
    EXPECT_TRUE(bahn_frei(bahn));
    EXPECT_STREQ(antwortA, "");
}

TEST_F(BahnTest, EinFadenDerDenStoppUeberdauertHaeltSeineBahn) {
    // Ohne Abbruch hängt die Anfrage bis zu ihrer Stillstandsgrenze (4 s), länger
    // als das Ende auf sie wartet.
    server.antwort_setzen("/ts/a", TestAntwort::mit_art(TestArt::schweigen));
    a_senden();
    ASSERT_TRUE(server.warten_auf_anfragen(1, 10000));
    bahnen_beenden();
    // Solange der alte Faden lebt, nimmt die Bahn keinen Auftrag: nie zwei Fäden
    // an einer Bahn.
    EXPECT_FALSE(bahn_frei(bahn));
    bahnen_uebernehmen();
    EXPECT_TRUE(gesehen.empty());
    // Endet er (der Server schließt), ist die Bahn wieder frei und holt neu; was
    // der alte holte, kommt nie an.
    server.beenden();
    ASSERT_TRUE(frei_abwarten());
    ASSERT_TRUE(server.starten_und_umleiten());
    server.antwort_setzen("/ts/a", TestAntwort::text(200, "neu\n"));
    uint32_t nummer = a_senden();
    abwarten_und_uebernehmen();
    ASSERT_EQ(gesehen.size(), 1u);
    EXPECT_EQ(gesehen[0].nummer, nummer);
    EXPECT_STREQ(antwortA, "neu\n");
}

TEST_F(BahnTest, EinGeholterAberNichtUebernommenerAbrufLaesstKeineDatei) {
    char vorlage[] = "/tmp/farnek_bahn_XXXXXX";
    ASSERT_NE(mkdtemp(vorlage), nullptr);
    std::string pfad = std::string(vorlage) + "/bild.neu";
    server.antwort_setzen("/ts/a", TestAntwort::text(200, std::string(5000, 'x')));
    bahn_vorbereiten(bahn, merken, GRENZEN_KARTE);
    bahn_datei(bahn, URL_A, pfad.c_str(), 1 << 20);
    bahn_senden(bahn);
    ASSERT_TRUE(bahnen_abwarten(10000));
    ASSERT_TRUE(datei_da(pfad)) << "der Abruf holte nichts";
    bahnen_beenden();
    EXPECT_FALSE(datei_da(pfad)) << "die Datei eines Abrufs, den niemand übernahm, liegt noch da";
    bahnen_uebernehmen();
    EXPECT_TRUE(gesehen.empty());
    rmdir(vorlage);
}

}  // namespace
