// Anlegen und Abbauen der Overlay-Fenster, mit allen Fehlerwegen, und der
// Zwischenspeicher des Kartenbilds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "farnek_konfiguration.h"
#include "host/testhost.h"
#include "map/karte.h"
#include "plattform/sim/sim_steuerung.h"
#include "tests/hilfen/bahnen_abwarten.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"
#include "map/kartenbild.h"
#include "plattform/bmp_pruefen.h"
#include "storage/lager.h"
#include "storage/lager_eingabe.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"
#include "voice/reichweite_anzeige.h"
#include "worker/overlay_start.h"

// The tests start and end the overlay on the simulated window backend, while a local test server
// supplies the map image. OverlayTest connects the two; its derived fixtures refuse single
// windows, offer unusable images or allow a separate thread for the fetch. What happened is read
// from the global handles, the backend's protocol, the log and the cached file. Refusals and
// server answers have to be set before overlay_starten, because the windows are created and the
// fetch begins there. The order of the class names is also the class number used when registering:
// badge, map, strip, menu.
static const char* const KLASSEN[4] = {"FarnekVoiceOverlay_1_25_Test", "FarnekVoiceMap_1_25_Test",
                                       "FarnekVoiceStall_1_25_Test", "FarnekVoiceStallMenu_1_25_Test"};

// The log is compared with these texts word for word, so a change of wording in the program has to
// be made here too.
static const char WARNUNG_KARTE[] = "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht";
static const char WARNUNG_STALL[] = "Farnek-Voice: Stall-Erinnerung konnte nicht gestartet werden";

class OverlayTest : public FensterTest {
protected:
    // The server is redirected to after the base is ready and before any test body calls
    // overlay_starten.
    void SetUp() override {
        FensterTest::SetUp();
        ASSERT_TRUE(server.starten_und_umleiten());
    }
    // Runs in the opposite order to SetUp, so the server is still there while the base cleans up.
    void TearDown() override {
        FensterTest::TearDown();
        server.beenden();
    }
    // This is the cache file the overlay itself writes and reads. Tests place an old image here or
    // check what a fetch left behind.
    std::string bild_datei() const { return ordner + "/FarnekVoice/gateway-map.bmp"; }
    // The status is 200 whatever the content is, so an unusable body reaches the check of the
    // image and is not rejected as a failed request.
    void bild_anbieten(const std::string& inhalt) {
        server.antwort_setzen("/download/gateway-map.bmp", TestAntwort::text(200, inhalt));
    }
    // Text, level and channel must all match; each comparison adds 0 or 1. A similar message in
    // another channel does not count.
    int warnungen(const std::string& text) {
        int n = 0;
        for (const auto& z : logs()) n += (z.text == text && z.stufe == 2 && z.kanal == "Farnek-Voice");
        return n;
    }
    UmgeleiteterServer server;
};

// Die Fenster, wie sie nach dem Start stehen: verborgen bei (0, 0).
struct FensterFall {
    const char* klasse;
    FensterMalen malen;  // die Routinen, die das Fenster beim Anlegen bekam
    FensterKlick klick;
    const char* titel;
    int breite, hoehe;
    uint32_t exStil;  // WS_EX_TOPMOST 0x8 | TOOLWINDOW 0x80 | LAYERED 0x80000 | NOACTIVATE 0x08000000, dazu TRANSPARENT 0x20
    int alpha;
    // Tells whether a colour key is set at all. Where it is 0 the key colour is expected to be 0
    // as well.
    int hatSchluessel;
    Farbe schluessel;
};

// Der Start und danach der Kartenabruf auf seiner Bahn, ganz abgewartet.
static int overlay_starten_abgewartet() {
    int ergebnis = overlay_starten();
    bahnen_abwarten_und_uebernehmen();
    return ergebnis;
}

static const FensterFall FENSTER[4] = {
    {"FarnekVoiceOverlay_1_25_Test", reichweite_malen, nullptr, "Farnek-Voice", 180, 180, 0x080800A8u, 235, 1,
     0x00010001u},
    {"FarnekVoiceMap_1_25_Test", karte_malen, nullptr, "Farnek-Voice Gateway Karte", 360, 404, 0x080800A8u, 232, 0,
     0},
    {"FarnekVoiceStall_1_25_Test", stall_malen, nullptr, "Farnek-Voice Dino-Stall", 900, 96, 0x080800A8u, 240, 0, 0},
    // Das Menü nimmt Klicks: ohne WS_EX_TRANSPARENT, mit seiner Klick-Routine.
    {"FarnekVoiceStallMenu_1_25_Test", stall_menu_malen, stall_menu_klick, "Farnek-Voice Mein Stall", 900, 332,
     0x08080088u, 190, 0, 0},
};

TEST_F(OverlayTest, AlleVierFensterVerborgenMitIhrenStilen) {
    bild_anbieten(bmp_24(4, 3));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    ASSERT_NE(overlayInstanz, nullptr);
    FensterGriff griffe[4] = {overlayFenster, kartenFenster, stallFenster, stallMenuFenster};
    for (int i = 0; i < 4; ++i) {
        const FensterFall& e = FENSTER[i];
        SCOPED_TRACE(e.klasse);
        const SimFenster* f = sim_fenster(griffe[i]);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->lebt);
        EXPECT_STREQ(f->klasse, e.klasse);
        EXPECT_EQ(sim_klasse_angemeldet(e.klasse), 1);
        EXPECT_EQ(f->malen, e.malen);
        EXPECT_EQ(f->klick, e.klick);
        EXPECT_STREQ(f->titel, e.titel);
        EXPECT_EQ(f->breite, e.breite);
        EXPECT_EQ(f->hoehe, e.hoehe);
        EXPECT_EQ(f->x, 0);
        EXPECT_EQ(f->y, 0);
        EXPECT_EQ(f->exStil, e.exStil);
        EXPECT_EQ(f->alpha, e.alpha);
        EXPECT_EQ(f->hatSchluessel, e.hatSchluessel);
        EXPECT_EQ(f->schluessel, e.schluessel);
        EXPECT_FALSE(f->sichtbar);
        EXPECT_EQ(f->modul, (const void*)overlayInstanz);
    }
    // Ohne Bild im Zwischenspeicher kommt das erste Bild erst mit dem Abruf, den
    // der Arbeiter nach dem Start übernimmt: nach allen Fenstern.
    EXPECT_EQ(std::string(sim_fenster_protokoll()),
              "klasse+ FarnekVoiceOverlay_1_25_Test\nfenster+ FarnekVoiceOverlay_1_25_Test\n"
              "klasse+ FarnekVoiceMap_1_25_Test\nfenster+ FarnekVoiceMap_1_25_Test\n"
              "klasse+ FarnekVoiceStall_1_25_Test\nfenster+ FarnekVoiceStall_1_25_Test\n"
              "klasse+ FarnekVoiceStallMenu_1_25_Test\nfenster+ FarnekVoiceStallMenu_1_25_Test\n"
              "bild+ 1\n");
    EXPECT_TRUE(logs().empty());
    EXPECT_EQ(karte.karteSichtbar, 0);
}

TEST_F(OverlayTest, EndeBautAllesInDerReihenfolgeAb) {
    bild_anbieten(bmp_24(4, 3));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    size_t vorher = std::string(sim_fenster_protokoll()).size();
    overlay_beenden();
    EXPECT_EQ(std::string(sim_fenster_protokoll()).substr(vorher),
              "fenster- FarnekVoiceStallMenu_1_25_Test\nfenster- FarnekVoiceStall_1_25_Test\n"
              "fenster- FarnekVoiceMap_1_25_Test\nbild- 1\nfenster- FarnekVoiceOverlay_1_25_Test\n"
              "klasse- FarnekVoiceStallMenu_1_25_Test\nklasse- FarnekVoiceStall_1_25_Test\n"
              "klasse- FarnekVoiceMap_1_25_Test\nklasse- FarnekVoiceOverlay_1_25_Test\n");
    EXPECT_EQ(overlayFenster, nullptr);
    EXPECT_EQ(kartenFenster, nullptr);
    EXPECT_EQ(stallFenster, nullptr);
    EXPECT_EQ(stallMenuFenster, nullptr);
    EXPECT_EQ(kartenBild, nullptr);
    EXPECT_EQ(overlayInstanz, nullptr);
    EXPECT_EQ(sim_fenster_lebend(), 0);
    EXPECT_EQ(sim_klassen_angemeldet(), 0);
    EXPECT_EQ(sim_bilder_lebend(), 0);
}

TEST_F(OverlayTest, ZweiterStartMitNochAngemeldetenKlassen) {
    // Ein früherer Lauf im selben Prozess hat die Klassen stehen lassen.
    ModulGriff modul = plattform_eigenes_modul();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(plattform_klasse_anmelden(KLASSEN[i], modul), 1);
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    EXPECT_NE(overlayFenster, nullptr);
    EXPECT_NE(kartenFenster, nullptr);
    EXPECT_NE(stallFenster, nullptr);
    EXPECT_NE(stallMenuFenster, nullptr);
    overlay_beenden();
    // Und ein dritter Start nach sauberem Ende auch.
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    EXPECT_EQ(sim_fenster_lebend(), 4);
}

// Viele Läufe in einem Prozess: die Plätze zerstörter Fenster kommen wieder in
// Gebrauch, aber ein neues Fenster erbt weder Zeichnungen noch alte Griffe.
TEST_F(OverlayTest, ZweihundertStartsInEinemProzess) {
    // Das Bild kommt jedes Mal aus dem Zwischenspeicher; der Server ist zu.
    ASSERT_TRUE(std::filesystem::create_directory(ordner + "/FarnekVoice"));
    ASSERT_TRUE(datei_schreiben(bild_datei(), bmp_24(4, 3)));
    sim_netz_ziel_setzen("127.0.0.1:9");
    FensterGriff erste[4] = {};
    for (int lauf = 0; lauf < 200; ++lauf) {
        SCOPED_TRACE(lauf);
        ASSERT_EQ(overlay_starten_abgewartet(), 1);
        FensterGriff griffe[4] = {overlayFenster, kartenFenster, stallFenster, stallMenuFenster};
        for (int i = 0; i < 4; ++i) {
            const SimFenster* f = sim_fenster(griffe[i]);
            ASSERT_NE(f, nullptr) << KLASSEN[i];
            EXPECT_TRUE(f->lebt);
            EXPECT_STREQ(f->klasse, KLASSEN[i]);
            EXPECT_EQ(f->malZaehler, 0);
            EXPECT_EQ(sim_letztes_malen(griffe[i]), nullptr) << KLASSEN[i];
            if (lauf == 0) erste[i] = griffe[i];
        }
        ASSERT_EQ(sim_fenster_lebend(), 4);
        EXPECT_NE(kartenBild, nullptr);
        karte_umschalten();  // gezeigt und gleich gezeichnet
        const SimMalen* m = sim_letztes_malen(kartenFenster);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->fensterNummer, sim_fenster(kartenFenster)->nummer);
        overlay_beenden();
        ASSERT_EQ(sim_fenster_lebend(), 0);
    }
    EXPECT_EQ(sim_klassen_angemeldet(), 0);
    EXPECT_EQ(sim_bilder_lebend(), 0);
    // Die Plätze des ersten Laufs sind längst neu vergeben; seine Griffe treffen nichts.
    for (FensterGriff g : erste) EXPECT_EQ(sim_fenster(g), nullptr);
}

TEST_F(OverlayTest, EndeSetztDieKarteAufVerborgen) {
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    karte_umschalten();
    ASSERT_EQ(karte.karteSichtbar, 1);
    overlay_beenden();
    EXPECT_EQ(karte.karteSichtbar, 0);
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    karte_umschalten();  // ein Druck auf F2 zeigt die neue Karte sofort
    EXPECT_TRUE(sim_fenster(kartenFenster)->sichtbar);
}

// Pflichtteile: fällt einer aus, bleibt von Plakette und Karte nichts.
struct PflichtFall {
    // Becomes part of the test's name, so it may contain only letters, digits and underscores.
    const char* name;
    int modulFehlt;
    // Null in this field and the next means that nothing of that sort is refused.
    const char* klasseVerweigert;
    const char* fensterVerweigert;
};

// OverlayTest already brings the test base class, so only the parameter interface is added.
// TestWithParam would bring that base in a second time.
class OverlayPflicht : public OverlayTest, public ::testing::WithParamInterface<PflichtFall> {};

TEST_P(OverlayPflicht, ErgebnisNullUndNichtsBleibt) {
    const PflichtFall& p = GetParam();
    sim_modul_verweigern(p.modulFehlt);
    if (p.klasseVerweigert) sim_klasse_verweigern(p.klasseVerweigert, 1);
    if (p.fensterVerweigert) sim_fenster_verweigern(p.fensterVerweigert, 1);
    bild_anbieten(bmp_24(4, 3));
    EXPECT_EQ(overlay_starten_abgewartet(), 0);
    EXPECT_EQ(overlayFenster, nullptr);
    EXPECT_EQ(kartenFenster, nullptr);
    EXPECT_EQ(stallFenster, nullptr);
    EXPECT_EQ(stallMenuFenster, nullptr);
    EXPECT_EQ(kartenBild, nullptr);
    EXPECT_EQ(sim_fenster_lebend(), 0);
    EXPECT_EQ(sim_klassen_angemeldet(), 0);
    // Weder Kartenbild noch Lagerfenster werden versucht.
    EXPECT_EQ(server.anfragen_zahl(), 0u);
    EXPECT_EQ(std::string(sim_fenster_protokoll()).find("Stall"), std::string::npos);
    overlay_beenden();
    EXPECT_EQ(overlayInstanz, nullptr);
}

// The cases follow the order of the start: module, badge class, badge window, map class, map
// window. In the last two the badge already exists when the failure comes, so it has to be removed
// again.
INSTANTIATE_TEST_SUITE_P(
    Faelle, OverlayPflicht,
    ::testing::Values(PflichtFall{"kein_modul", 1, nullptr, nullptr},
                      PflichtFall{"klasse_overlay", 0, "FarnekVoiceOverlay_1_25_Test", nullptr},
                      PflichtFall{"fenster_overlay", 0, nullptr, "FarnekVoiceOverlay_1_25_Test"},
                      PflichtFall{"klasse_karte", 0, "FarnekVoiceMap_1_25_Test", nullptr},
                      PflichtFall{"fenster_karte", 0, nullptr, "FarnekVoiceMap_1_25_Test"}),
    [](const ::testing::TestParamInfo<PflichtFall>& i) { return std::string(i.param.name); });

// Die Lagerfenster sind freiwillig.
struct LagerFall {
    const char* name;
    const char* klasseVerweigert;
    const char* fensterVerweigert;
    bool stallDa, menuDa;
    // Also the expected length of the whole log, so a missing menu has to pass without any
    // message.
    int warnungStall;
};

class OverlayLager : public OverlayTest, public ::testing::WithParamInterface<LagerFall> {};

TEST_P(OverlayLager, ErgebnisEinsUndWarnungNurOhneStreifen) {
    const LagerFall& p = GetParam();
    if (p.klasseVerweigert) sim_klasse_verweigern(p.klasseVerweigert, 1);
    if (p.fensterVerweigert) sim_fenster_verweigern(p.fensterVerweigert, 1);
    bild_anbieten(bmp_24(4, 3));
    EXPECT_EQ(overlay_starten_abgewartet(), 1);
    EXPECT_NE(overlayFenster, nullptr);
    EXPECT_NE(kartenFenster, nullptr);
    EXPECT_EQ(stallFenster != nullptr, p.stallDa);
    EXPECT_EQ(stallMenuFenster != nullptr, p.menuDa);
    EXPECT_EQ(sim_klasse_angemeldet(KLASSEN[2]), p.stallDa ? 1 : 0);
    EXPECT_EQ(sim_klasse_angemeldet(KLASSEN[3]), p.menuDa ? 1 : 0);
    EXPECT_EQ(warnungen(WARNUNG_STALL), p.warnungStall);
    EXPECT_EQ((int)logs().size(), p.warnungStall);
}

// A missing strip gives one warning and a missing menu none, whether the class or the window was
// refused.
INSTANTIATE_TEST_SUITE_P(
    Faelle, OverlayLager,
    ::testing::Values(LagerFall{"klasse_stall", "FarnekVoiceStall_1_25_Test", nullptr, false, true, 1},
                      LagerFall{"fenster_stall", nullptr, "FarnekVoiceStall_1_25_Test", false, true, 1},
                      LagerFall{"klasse_menu", "FarnekVoiceStallMenu_1_25_Test", nullptr, true, false, 0},
                      LagerFall{"fenster_menu", nullptr, "FarnekVoiceStallMenu_1_25_Test", true, false, 0}),
    [](const ::testing::TestParamInfo<LagerFall>& i) { return std::string(i.param.name); });

TEST_F(OverlayTest, KartenbildWirdGeholtGespeichertUndGeladen) {
    bild_anbieten(bmp_24(5, 7));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    ASSERT_EQ(server.anfragen_zahl(), 1u);
    EXPECT_EQ(server.anfragen()[0].ziel, "/download/gateway-map.bmp");
    EXPECT_EQ(std::string(sim_netz_letzte_url()), std::string("http://") + FARNEK_SERVER_ADRESSE +
                                                      "/download/gateway-map.bmp");
    EXPECT_TRUE(datei_da(bild_datei()));
    int b = 0, h = 0;
    ASSERT_TRUE(sim_bild_groesse(kartenBild, &b, &h));
    EXPECT_EQ(b, 5);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 0);
}

// Das Bild wird beim Laden einmal auf die Kartenfläche gestreckt; jede Zeichnung
// kopiert dann nur (dasselbe Bild, dieselbe Fläche), gestreckt wird nicht wieder.
TEST_F(OverlayTest, KartenbildWirdEinmalGestrecktUndJedeZeichnungKopiert) {
    bild_anbieten(bmp_24(5, 7));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    int b = 0, h = 0;
    ASSERT_TRUE(sim_bild_kopie(kartenBild, &b, &h));
    EXPECT_EQ(b, 332);
    EXPECT_EQ(h, 332);
    EXPECT_EQ(sim_bild_streckungen(), 1);
    karte_umschalten();
    sim_fenster_malen(kartenFenster);
    std::vector<SimOp> bilder = ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_BILD);
    ASSERT_EQ(bilder.size(), 1u);
    EXPECT_EQ(op_beschreiben(bilder[0]), "bild (14,58,346,390) rgb(0,0,0) bild " +
                                             std::to_string(bilder[0].bildNummer) + " 5x7 kopie");
    EXPECT_GE(sim_fenster(kartenFenster)->malZaehler, 2);
    EXPECT_EQ(sim_bild_streckungen(), 1);
    // Mit dem Bild geht seine Kopie.
    BildGriff bild = kartenBild;
    overlay_beenden();
    EXPECT_FALSE(sim_bild_kopie(bild, &b, &h));
}

// Misslingt das Strecken beim Laden, gilt das Bild trotzdem: die Karte zeichnet es,
// gestreckt bei jeder Zeichnung wie zuvor.
TEST_F(OverlayTest, OhneKopieZeichnetDieKarteDasBildGestreckt) {
    bild_anbieten(bmp_24(5, 7));
    sim_bild_vorbereiten_verweigern(1);
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    ASSERT_NE(kartenBild, nullptr);
    EXPECT_FALSE(sim_bild_kopie(kartenBild, nullptr, nullptr));
    karte_umschalten();
    std::vector<SimOp> bilder = ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_BILD);
    ASSERT_EQ(bilder.size(), 1u);
    EXPECT_EQ(bilder[0].bildBreite, 5);
    EXPECT_EQ(bilder[0].bildKopie, 0);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 0);
}

TEST_F(OverlayTest, JederStartHoltDasBildNeu) {
    bild_anbieten(bmp_24(5, 7));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    overlay_beenden();
    bild_anbieten(bmp_24(9, 2));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    EXPECT_EQ(server.anfragen_zahl(), 2u);
    int b = 0, h = 0;
    ASSERT_TRUE(sim_bild_groesse(kartenBild, &b, &h));
    EXPECT_EQ(b, 9);
    EXPECT_EQ(h, 2);
}

TEST_F(OverlayTest, GescheiterterAbrufBehaeltDasAlteBildOhneWarnung) {
    mkdir((ordner + "/FarnekVoice").c_str(), 0700);
    datei_schreiben(bild_datei(), bmp_24(6, 6));
    server.antwort_setzen("/download/gateway-map.bmp", TestAntwort::text(500, "kaputt"));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    int b = 0, h = 0;
    ASSERT_TRUE(sim_bild_groesse(kartenBild, &b, &h));
    EXPECT_EQ(b, 6);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 0);
    EXPECT_FALSE(datei_da(bild_datei() + ".neu"));
}

// Was kein brauchbares Bild ist, führt zur Koordinatenansicht und einer Warnung.
struct BildFall {
    const char* name;
    // A std::string and not a C string, because image data contains zero bytes.
    std::string inhalt;
};

class OverlayKeinBild : public OverlayTest, public ::testing::WithParamInterface<BildFall> {};

TEST_P(OverlayKeinBild, WarnungUndKoordinatenansicht) {
    bild_anbieten(GetParam().inhalt);
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    EXPECT_EQ(kartenBild, nullptr);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 1);
    EXPECT_EQ(sim_bilder_lebend(), 0);
    sim_fenster_malen(kartenFenster);
    EXPECT_TRUE(ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_BILD).empty());
}

// Each row breaks a different rule: no bitmap at all, no bytes, no area, a huge declared size, a
// negative width, too little data, an odd colour depth. An 8 by 8 image with 24 bits takes 54 + 8
// * 24 = 246 bytes, so 100 bytes end in the middle of the rows.
INSTANTIATE_TEST_SUITE_P(
    Faelle, OverlayKeinBild,
    ::testing::Values(BildFall{"kein_bitmap", "<html>Wartung</html>\n"}, BildFall{"leer", ""},
                      BildFall{"null_mal_null", bmp_kopf(0, 0, 24, 0)},
                      BildFall{"riesig_angegeben", bmp_kopf(30000, 30000, 24, 64)},
                      BildFall{"negativ_breit", bmp_kopf(-4, 4, 24, 64)},
                      BildFall{"abgeschnitten", bmp_24(8, 8).substr(0, 100)},
                      BildFall{"bits_unsinn", bmp_kopf(2, 2, 7, 64)}),
    [](const ::testing::TestParamInfo<BildFall>& i) { return std::string(i.param.name); });

// Ein Abruf, der kein ladbares Bild bringt, verdrängt das gute aus dem
// Zwischenspeicher nicht: Datei und Bild bleiben, kein ".neu", keine Warnung.
class OverlayGutesBildBleibt : public OverlayTest, public ::testing::WithParamInterface<BildFall> {};

TEST_P(OverlayGutesBildBleibt, DateiUndBildBleiben) {
    mkdir((ordner + "/FarnekVoice").c_str(), 0700);
    const std::string gut = bmp_24(6, 6);
    ASSERT_TRUE(datei_schreiben(bild_datei(), gut));
    bild_anbieten(GetParam().inhalt);
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    ASSERT_EQ(server.anfragen_zahl(), 1u);
    int b = 0, h = 0;
    ASSERT_TRUE(sim_bild_groesse(kartenBild, &b, &h));
    EXPECT_EQ(b, 6);
    EXPECT_EQ(h, 6);
    EXPECT_TRUE(datei_lesen(bild_datei()) == gut);
    EXPECT_FALSE(datei_da(bild_datei() + ".neu"));
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 0);
    EXPECT_EQ(sim_bilder_lebend(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, OverlayGutesBildBleibt,
    ::testing::Values(BildFall{"wartungsseite", "<html>Wartung</html>\n"}, BildFall{"leer", ""},
                      BildFall{"riesig_angegeben", bmp_kopf(30000, 30000, 24, 64)},
                      BildFall{"abgeschnitten", bmp_24(8, 8).substr(0, 100)}),
    [](const ::testing::TestParamInfo<BildFall>& i) { return std::string(i.param.name); });

// Die Datei darf nicht größer werden als das, was der Lader annimmt: ein Körper
// über BMP_DATEI_MAX (hier ein gültiges Bild mit Anhang, ohne angekündigte Länge)
// beendet den Abruf, und das alte Bild bleibt.
TEST_F(OverlayTest, AbrufEndetAnDerGrenzeDesLaders) {
    mkdir((ordner + "/FarnekVoice").c_str(), 0700);
    const std::string gut = bmp_24(6, 6);
    ASSERT_TRUE(datei_schreiben(bild_datei(), gut));
    std::string riesig = bmp_24(4, 3);
    riesig.resize((size_t)BMP_DATEI_MAX + 1, '\0');
    server.antwort_setzen("/download/gateway-map.bmp", TestAntwort::mit_art(TestArt::ohne_laenge, 200, riesig));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    int b = 0, h = 0;
    ASSERT_TRUE(sim_bild_groesse(kartenBild, &b, &h));
    EXPECT_EQ(b, 6);
    EXPECT_TRUE(datei_lesen(bild_datei()) == gut);
    EXPECT_FALSE(datei_da(bild_datei() + ".neu"));
}

// Mit eigenem Faden für den Abruf (die übrigen Fenster-Tests lassen keine Fäden
// zu; dann holt der Start selbst, in seiner Frist).
class OverlayAbruf : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        // 0 lifts the refusal of threads, so the fetch can run beside the start. The real clock is
        // needed because the server takes real time to answer.
        sim_faden_verweigern(0);
        sim_uhr_echt();
        mkdir((ordner + "/FarnekVoice").c_str(), 0700);
        ASSERT_TRUE(datei_schreiben(bild_datei(), alt));
    }
    void TearDown() override {
        // Aborts a fetch that may still be running before the base takes things down. The abort is
        // lifted afterwards, otherwise it would also stop the network calls of the next test.
        plattform_netz_abbrechen(1);
        OverlayTest::TearDown();
        plattform_netz_abbrechen(0);
    }
    // Die Karte des Servers, ein Byte je tropfen_ms: länger als der Start wartet.
    void langsam_anbieten(int tropfen_ms) {
        TestAntwort t = TestAntwort::mit_art(TestArt::tropfen, 200, neu);
        t.tropfen_ms = tropfen_ms;
        server.antwort_setzen("/download/gateway-map.bmp", t);
    }
    // Gives 0 without an image, so a comparison with 4 or 6 simply fails.
    int breite_des_bilds() {
        int b = 0, h = 0;
        return sim_bild_groesse(kartenBild, &b, &h) ? b : 0;
    }
    // The widths 6 and 4 tell the old image from the new one. Both are members with initialisers
    // and therefore ready before SetUp writes the old one to disk.
    const std::string alt = bmp_24(6, 6);
    const std::string neu = bmp_24(4, 3);  // 90 Bytes
};

// Der Start wartet nicht auf den Abruf: er endet mit dem alten Bild, und erst
// das Übernehmen der fertigen Bahn bringt das neue.
TEST_F(OverlayAbruf, StartWartetNichtNeuesBildKommtMitDerBahn) {
    bild_anbieten(neu);
    ASSERT_EQ(overlay_starten(), 1);
    EXPECT_EQ(breite_des_bilds(), 6);
    EXPECT_TRUE(datei_lesen(bild_datei()) == alt);
    bahnen_abwarten_und_uebernehmen();
    EXPECT_EQ(breite_des_bilds(), 4);
    EXPECT_TRUE(datei_lesen(bild_datei()) == neu);
    EXPECT_FALSE(datei_da(bild_datei() + ".neu"));
    EXPECT_EQ(sim_bilder_lebend(), 1);
}

// Ein langsamer Server hält den Start nicht auf: er endet mit dem alten Bild,
// während der Abruf noch läuft; der Takt übernimmt das neue, sobald es da ist,
// und die gezeigte Karte zeichnet es.
TEST_F(OverlayAbruf, LangsamerServerHaeltDenStartNichtAuf) {
    langsam_anbieten(35);  // 90 Bytes: mehr als drei Sekunden
    ASSERT_EQ(overlay_starten(), 1);
    // The start returns while bytes are still arriving, so the image and the file are both the old
    // ones.
    EXPECT_EQ(breite_des_bilds(), 6);
    EXPECT_TRUE(datei_lesen(bild_datei()) == alt);
    karte_umschalten();
    uint32_t t = 2000;
    // At most 600 rounds of 25 ms, about 15 seconds, well above the time the server needs. The
    // loop ends as soon as the new width appears.
    for (int i = 0; i < 600 && breite_des_bilds() != 4; ++i) {
        plattform_schlafen(25);
        // The new image is taken over inside takt and not in the thread that fetches it, so
        // without these calls the width would stay 6.
        takt(t += 25);
    }
    ASSERT_EQ(breite_des_bilds(), 4);
    EXPECT_TRUE(datei_lesen(bild_datei()) == neu);
    EXPECT_FALSE(datei_da(bild_datei() + ".neu"));
    EXPECT_EQ(sim_bilder_lebend(), 1);
    // Nothing is painted by hand here: taking over the image has to redraw the visible map.
    std::vector<SimOp> bilder = ops_der_art(sim_letztes_malen(kartenFenster), SIM_OP_BILD);
    ASSERT_EQ(bilder.size(), 1u);
    EXPECT_EQ(bilder[0].bildBreite, 4);
    // Auch das neue Bild ist einmal gestreckt, beim Übernehmen im Takt.
    EXPECT_EQ(bilder[0].bildKopie, 1);
    // One stretch for the old image at the start and one for the new image when it was taken over.
    EXPECT_EQ(sim_bild_streckungen(), 2);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 0);
}

// Der Stopp mitten im langsamen Abruf: das Ende des Arbeiters wartet nicht auf
// dessen Frist, und weder ".neu" noch ein halbes Bild bleibt.
TEST_F(OverlayAbruf, StoppImAbrufLaesstNichtsLiegen) {
    langsam_anbieten(200);
    ASSERT_EQ(overlay_starten(), 1);
    ASSERT_TRUE(server.warten_auf_anfragen(1, 10000));
    // Wie am Ende des Arbeiters: erst die Bahnen, dann die Fenster.
    plattform_netz_abbrechen(1);
    bahnen_beenden();
    overlay_beenden();
    EXPECT_TRUE(datei_lesen(bild_datei()) == alt);
    EXPECT_FALSE(datei_da(bild_datei() + ".neu"));
    EXPECT_EQ(sim_bilder_lebend(), 0);
}

// Ohne Bild im Zwischenspeicher und mit gescheitertem Abruf kommt die Warnung
// genau einmal, sobald der Abruf zu Ende ist.
TEST_F(OverlayAbruf, GescheiterterAbrufOhneAltesBildWarntEinmal) {
    ASSERT_EQ(unlink(bild_datei().c_str()), 0);
    server.antwort_setzen("/download/gateway-map.bmp", TestAntwort::text(404, "nicht gefunden\n"));
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    for (uint32_t t = 2000; t < 2100; t += 25) takt(t);
    EXPECT_EQ(kartenBild, nullptr);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 1);
    EXPECT_FALSE(datei_da(bild_datei()));
    EXPECT_FALSE(datei_da(bild_datei() + ".neu"));
}

TEST_F(OverlayTest, OhneDateiUndOhneServerWarnung) {
    sim_netz_ziel_setzen("127.0.0.1:9");
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    EXPECT_EQ(kartenBild, nullptr);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 1);
    EXPECT_FALSE(datei_da(bild_datei()));
}

TEST_F(OverlayTest, BildVerweigertWarnung) {
    bild_anbieten(bmp_24(4, 4));
    sim_bild_verweigern(1);
    ASSERT_EQ(overlay_starten_abgewartet(), 1);
    EXPECT_EQ(kartenBild, nullptr);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 1);
}

TEST_F(OverlayTest, LeeresLocalAppDataNimmtDasArbeitsverzeichnis) {
    char vorher[4096];
    ASSERT_NE(getcwd(vorher, sizeof vorher), nullptr);
    ASSERT_EQ(chdir(ordner.c_str()), 0);
    setenv("LOCALAPPDATA", "", 1);
    bild_anbieten(bmp_24(3, 3));
    int ergebnis = overlay_starten_abgewartet();
    bool da = datei_da(ordner + "/FarnekVoice/gateway-map.bmp");
    char ordnerPfad[KARTEN_PFAD_GROESSE], dateiPfad[KARTEN_PFAD_GROESSE];
    int passt = karten_pfade(ordnerPfad, dateiPfad);
    unsetenv("LOCALAPPDATA");
    char ordnerOhne[KARTEN_PFAD_GROESSE], dateiOhne[KARTEN_PFAD_GROESSE];
    karten_pfade(ordnerOhne, dateiOhne);
    ASSERT_EQ(chdir(vorher), 0);
    EXPECT_EQ(ergebnis, 1);
    EXPECT_TRUE(da);
    EXPECT_NE(kartenBild, nullptr);
    EXPECT_EQ(passt, 1);
    EXPECT_STREQ(ordnerPfad, "./FarnekVoice");
    EXPECT_STREQ(dateiPfad, "./FarnekVoice/gateway-map.bmp");
    EXPECT_STREQ(dateiOhne, "./FarnekVoice/gateway-map.bmp");
}

TEST_F(OverlayTest, ZuLangerPfadWirdNichtAbgeschnittenBenutzt) {
    // 250 Zeichen passen, mit "/FarnekVoice/gateway-map.bmp" aber nicht mehr in 260 Bytes.
    std::string lang = ordner + "/" + std::string(250 - ordner.size() - 1, 'a');
    ASSERT_EQ(lang.size(), 250u);
    setenv("LOCALAPPDATA", lang.c_str(), 1);
    bild_anbieten(bmp_24(3, 3));
    char o[KARTEN_PFAD_GROESSE], d[KARTEN_PFAD_GROESSE];
    EXPECT_EQ(karten_pfade(o, d), 0);
    EXPECT_EQ(overlay_starten_abgewartet(), 1);
    EXPECT_EQ(server.anfragen_zahl(), 0u);
    EXPECT_EQ(kartenBild, nullptr);
    EXPECT_EQ(warnungen(WARNUNG_KARTE), 1);
}

// Die Datei darf höchstens 255 Bytes lang sein: ihr Zwischenname mit ".neu" muss
// noch in 260 Bytes passen, sonst würde nie geladen.
TEST_F(OverlayTest, PfadgrenzeStimmtMitDemZwischennamenUeberein) {
    const size_t anhang = std::string("/FarnekVoice/gateway-map.bmp").size();
    // Worked out: 255 + 4 for ".neu" + 1 for the closing 0 = 260 just fits, while 256 leads to 261
    // and is refused.
    for (size_t dateiLaenge : {255u, 256u}) {
        // The filler is sized so that the folder, the slash and the 28 characters appended later
        // give exactly dateiLaenge. For 255 the base is 227 characters long.
        std::string basis = ordner + "/" + std::string(dateiLaenge - anhang - ordner.size() - 1, 'b');
        setenv("LOCALAPPDATA", basis.c_str(), 1);
        char o[KARTEN_PFAD_GROESSE], d[KARTEN_PFAD_GROESSE];
        EXPECT_EQ(karten_pfade(o, d), dateiLaenge == 255u ? 1 : 0) << dateiLaenge;
        if (dateiLaenge == 255u) {
            EXPECT_EQ(std::string(d).size(), 255u);
        }
    }
}

// Der Arbeiterfaden selbst: Fenster beim Start, Abbau beim Stopp, Warnung ohne Overlay.
class OverlayFaden : public OverlayTest {};

TEST_F(OverlayFaden, ArbeiterLegtAnUndBautAb) {
    // Stopped first, so that the worker started below meets the image and the clock set here.
    stoppen();
    bild_anbieten(bmp_24(4, 3));
    sim_uhr_echt();
    starten(true);
    // The checks below read the protocol without waiting, so they rely on the worker having
    // finished its teardown when stoppen returns.
    stoppen();
    std::string p = sim_fenster_protokoll();
    // The menu is the last window to be created and the badge class the last to be removed.
    // Finding both entries shows that start and teardown ran to their end.
    EXPECT_NE(p.find("fenster+ FarnekVoiceStallMenu_1_25_Test\n"), std::string::npos) << p;
    EXPECT_NE(p.find("klasse- FarnekVoiceOverlay_1_25_Test\n"), std::string::npos) << p;
    EXPECT_EQ(sim_fenster_lebend(), 0);
    EXPECT_EQ(sim_klassen_angemeldet(), 0);
    EXPECT_EQ(sim_bilder_lebend(), 0);
    EXPECT_EQ(overlayFenster, nullptr);
    EXPECT_EQ(warnungen("Farnek-Voice: Overlay konnte nicht gestartet werden"), 0);
}

TEST_F(OverlayFaden, OhneOverlayWarnungUndWeiterlaufen) {
    stoppen();
    // Without the module handle overlay_starten returns 0, which is the shortest way to a worker
    // without an overlay.
    sim_modul_verweigern(1);
    sim_uhr_echt();
    starten(true);
    // The worker must still stop normally although it has no windows to take down.
    stoppen();
    EXPECT_EQ(warnungen("Farnek-Voice: Overlay konnte nicht gestartet werden"), 1);
    EXPECT_EQ(sim_fenster_lebend(), 0);
}
