// Das Dino-Lager im Takt: Menü, Countdown, Anfrage, Ergebnis, Ausblenden,
// Ereignisse und Klicks, gegen einen Testserver mit festen Antworten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kern/zugangscode.h"
#include "map/karte.h"
#include "plattform/sim/sim_steuerung.h"
#include "storage/lager.h"
#include "storage/lager_aktionen.h"
#include "storage/lager_eingabe.h"
#include "storage/lager_ereignisse.h"
#include "storage/lager_menu.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"
#include "tests/hilfen/bahnen_abwarten.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"
#include "voice/reichweite_anzeige.h"
#include "worker/arbeiter.h"
#include "worker/overlay_start.h"

namespace {

const char LAGER_ZWEI[] =
    "ok\n"
    "figur Carno|57|100|1|\n"
    "platz 1|Rex|80|eingeparkt|0|als Rex spawnen\n"
    "platz 2|Stego|35|eingeparkt|1|\n";

const char EINLAGERN_TEXT[] = "[Farnek-Voice] Einlagern in 5 s - NICHT bewegen! Abbrechen: F4 oder Numpad 0";
const char ABGEBROCHEN[] = "[Farnek-Voice] Abgebrochen - es bleibt alles, wie es ist.";
const char KEIN_CODE[] = "[Farnek-Voice] Kein Zugangscode - /farnek code <deincode>";

}  // namespace

class LagerTest : public FensterTest {
protected:
    void SetUp() override {
        FensterTest::SetUp();
        ASSERT_TRUE(server.starten_und_umleiten());
        ASSERT_EQ(overlay_starten(), 1);
        // Die Bahnen des Lagers als echte Fäden wie im Plugin; takt() wartet
        // nach jedem Takt, bis sie geholt haben.
        sim_faden_verweigern(0);
        server.antwort_setzen("/ts/umgebung", TestAntwort::text(200, "aus\n"));
        server.antwort_setzen("/ts/lager", TestAntwort::text(200, LAGER_ZWEI));
        server.antwort_setzen("/ts/punkte", TestAntwort::text(200, "ok 12 125 Top_Jaeger"));
        server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\njetzt 0\n"));
        server.antwort_setzen("/ts/lager/einlagern",
                              TestAntwort::text(200, "ok Dein Carno ist sicher.\nwerte Carno|57|2\n"));
        server.antwort_setzen("/ts/lager/ausparken", TestAntwort::text(200, "ok zur\xC3\xBC" "ck\n"));
        server.antwort_setzen("/ts/lager/l", TestAntwort::text(200, "ok weg\n"));
        code_setzen("geheim");
        server.anfragen_loeschen();
        testhost::aufzeichnung_leeren();
    }
    void TearDown() override {
        FensterTest::TearDown();
        server.beenden();
    }
    // Anfragen, deren Ziel mit anfang beginnt (ohne die Umgebungsrunde).
    std::vector<std::string> anfragen(const std::string& anfang) {
        std::vector<std::string> aus;
        for (const auto& a : server.anfragen())
            if (a.ziel.rfind(anfang, 0) == 0) aus.push_back(a.ziel);
        return aus;
    }
    std::vector<std::string> chat() { return testhost::chatzeilen(); }
    const SimFenster* streifen() { return sim_fenster(stallFenster); }
    // Haupttext der letzten Zeichnung des Streifens (der erste Text).
    std::string streifen_text() {
        const SimMalen* m = sim_letztes_malen(stallFenster);
        if (!m) return "";
        for (int i = 0; i < m->opAnzahl; ++i)
            if (m->ops[i].art == SIM_OP_TEXT) return m->ops[i].text;
        return "";
    }
    const SimFenster* menu() { return sim_fenster(stallMenuFenster); }
    // Takte alle 25 ms von t bis vor bis.
    void takte(uint32_t t, uint32_t bis) {
        for (; t < bis; t += 25) takt(t);
    }
    UmgeleiteterServer server;
};

TEST_F(LagerTest, EinlagernVomMenuBisZumAusblenden) {
    tippen(TASTE_F4, 2000);
    ASSERT_EQ(lager.stallMenuOffen, 1);
    // Das Öffnen frischt auf; die fällige Auffrischung im selben Takt findet sie
    // schon unterwegs.
    EXPECT_EQ(anfragen("/ts/punkte?code=geheim").size(), 1u);
    EXPECT_EQ(anfragen("/ts/lager?code=geheim").size(), 1u);
    ASSERT_TRUE(menu()->sichtbar);
    EXPECT_EQ(menu()->x, 0);
    EXPECT_EQ(menu()->y, 324 + 110);
    EXPECT_EQ(menu()->breite, 883);
    EXPECT_EQ(menu()->hoehe, 332);
    EXPECT_STREQ(lager.stallMenuFigurArt, "Carno");
    EXPECT_EQ(lager.stallMenuAnzahlPlaetze, 2);
    EXPECT_EQ(lager.punkteStand, 12);

    tippen(TASTE_NUM1, 2100);
    EXPECT_EQ(lager.stallMenuOffen, 0);
    EXPECT_FALSE(menu()->sichtbar);
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(lager.stallAktion, AKTION_EINLAGERN);
    EXPECT_EQ(lager.stallZaehlerGesamtMs, 5000);
    ASSERT_FALSE(chat().empty());
    EXPECT_EQ(chat().back(), EINLAGERN_TEXT);
    EXPECT_TRUE(streifen()->sichtbar);
    EXPECT_EQ(streifen()->x, 0);
    EXPECT_EQ(streifen()->y, 324);
    EXPECT_EQ(streifen()->breite, 883);
    EXPECT_EQ(streifen()->hoehe, 96);

    // Der Countdown begann zur Uhrzeit 2100; bis kurz davor keine Anfrage.
    takte(2150, 7100);
    EXPECT_EQ(lager.stallAlpha, 180);
    EXPECT_TRUE(anfragen("/ts/lager/einlagern").empty());
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);

    // Der Countdown läuft ab: die Anfrage geht auf die Aktionsbahn, der Streifen
    // zeigt sofort die laufende Anfrage, und erst der nächste Takt übernimmt.
    takt(7100);
    std::vector<std::string> einlagern = anfragen("/ts/lager/einlagern");
    ASSERT_EQ(einlagern.size(), 1u);
    EXPECT_EQ(einlagern[0], "/ts/lager/einlagern?code=geheim");
    EXPECT_EQ(lager.stallModus.load(), STALL_ARBEITET);
    EXPECT_EQ(streifen_text(), "Nicht bewegen - der Server lagert dein Tier ein. Die Figur stirbt gleich, das ist gewollt.");
    EXPECT_EQ(chat().back(), EINLAGERN_TEXT);
    takt(7125);
    EXPECT_EQ(lager.stallModus.load(), STALL_EINGELAGERT);
    EXPECT_STREQ(lager.stallArt, "Carno");
    EXPECT_EQ(lager.stallWachstum.load(), 57);
    EXPECT_EQ(lager.stallPlatz, 2);
    EXPECT_STREQ(lager.stallGrund, "Dein Carno ist sicher.");
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Einlagern: ok Dein Carno ist sicher.");
    bool geloggt = false;
    for (const auto& l : logs()) geloggt |= l.text == "[Farnek-Voice] Einlagern: ok Dein Carno ist sicher.";
    EXPECT_TRUE(geloggt);

    // 8000 ms nach dem Ergebnis: sechs Schritte hinunter, dann verborgen.
    takte(7150, 15125);
    EXPECT_EQ(lager.stallAusblenden, 0);
    EXPECT_EQ(lager.stallAlpha, 180);
    std::vector<int> stufen;
    for (uint32_t t = 15125; t <= 15125 + 6 * 25; t += 25) {
        takt(t);
        stufen.push_back(lager.stallAlpha);
    }
    EXPECT_EQ(stufen, (std::vector<int>{150, 120, 90, 60, 30, 0, 0}));
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_FALSE(streifen()->sichtbar);
    EXPECT_EQ(lager.stallSichtbar, 0);
}

// F4 oder Ziffer 0 im Countdown: abgebrochen, keine Anfrage, Menü bleibt zu.
TEST_F(LagerTest, AbbruchImCountdownOhneAnfrage) {
    for (int vk : {TASTE_F4, TASTE_NUM0}) {
        lager_zuruecksetzen();
        tippen(TASTE_F4, 2000);
        tippen(TASTE_NUM1, 2100);
        ASSERT_EQ(lager.stallModus.load(), STALL_COUNTDOWN) << vk;
        tippen(vk, 3000);
        EXPECT_EQ(lager.stallModus.load(), STALL_AUS) << vk;
        EXPECT_EQ(lager.stallMenuOffen, 0) << vk;
        EXPECT_FALSE(menu()->sichtbar) << vk;
        EXPECT_FALSE(streifen()->sichtbar) << vk;
        EXPECT_EQ(chat().back(), ABGEBROCHEN) << vk;
        takte(3050, 9000);
        EXPECT_TRUE(anfragen("/ts/lager/einlagern").empty()) << vk;
        sim_uhr_setzen(1000);
    }
}

TEST_F(LagerTest, WaehrendDerAnfrageWirkenKeineLagertasten) {
    lager.stallModus.exchange(STALL_ARBEITET);
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM0, 2100);
    EXPECT_EQ(lager.stallMenuOffen, 0);
    EXPECT_EQ(lager.stallModus.load(), STALL_ARBEITET);
    EXPECT_TRUE(anfragen("/ts/lager").empty());
    EXPECT_TRUE(chat().empty());
}

// Ziffer 3 (Löschen): ein Platz startet sofort, zwei fragen nach dem Platz.
TEST_F(LagerTest, LoeschenMitEinemUndMitZweiPlaetzen) {
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nplatz 3|Rex|80|eingeparkt|0|\n"));
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM3, 2100);
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(lager.stallAktion, AKTION_LOESCHEN);
    EXPECT_EQ(lager.stallAktionNr, 3);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Platz 3 wird in 5 s GEL\xC3\x96SCHT! Abbrechen: F4 oder Numpad 0");
    takte(2150, 7200);
    ASSERT_EQ(anfragen("/ts/lager/l").size(), 1u);
    EXPECT_EQ(anfragen("/ts/lager/l")[0], "/ts/lager/l%C3%B6schen?code=geheim&nr=3");
    EXPECT_EQ(lager.stallModus.load(), STALL_ERLEDIGT);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] L\xC3\xB6schen: ok weg");

    lager_zuruecksetzen();
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, LAGER_ZWEI));
    tippen(TASTE_F4, 20000);
    tippen(TASTE_NUM3, 20100);
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_EQ(lager.stallMenuWahl, 3);
    EXPECT_EQ(lager.stallMenuOffen, 1);
    // Platz 3 gibt es nicht: die Wahl bleibt.
    tippen(TASTE_NUM3, 20200);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Platz 3 ist leer - Numpad 1-3 oder 0 = zur\xC3\xBC" "ck.");
    EXPECT_EQ(lager.stallMenuWahl, 3);
    // Ziffer 0 geht zurück, eine zweite schließt.
    tippen(TASTE_NUM0, 20300);
    EXPECT_EQ(lager.stallMenuWahl, 0);
    EXPECT_EQ(lager.stallMenuOffen, 1);
    tippen(TASTE_NUM3, 20400);
    tippen(TASTE_NUM2, 20500);
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(lager.stallAktionNr, 2);
    EXPECT_EQ(lager.stallMenuOffen, 0);
}

TEST_F(LagerTest, RausholenNurWennRausholbar) {
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM2, 2100);
    ASSERT_EQ(lager.stallMenuWahl, 2);
    tippen(TASTE_NUM1, 2200);  // Rex: nicht rausholbar, mit Grund
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Rausholen geht gerade nicht: als Rex spawnen");
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_EQ(lager.stallMenuOffen, 1);
    tippen(TASTE_NUM2, 2300);
    tippen(TASTE_NUM2, 2400);  // Stego: rausholbar, 3 s
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(lager.stallZaehlerGesamtMs, 3000);
    EXPECT_EQ(chat().back(),
              "[Farnek-Voice] Platz 2 wird in 3 s auf dein Tier gesetzt - nicht bewegen! Abbrechen: F4 oder Numpad 0");
    takte(2450, 5500);
    ASSERT_EQ(anfragen("/ts/lager/ausparken").size(), 1u);
    EXPECT_EQ(anfragen("/ts/lager/ausparken")[0], "/ts/lager/ausparken?code=geheim&nr=2");
    EXPECT_EQ(lager.stallModus.load(), STALL_ERLEDIGT);

    // Ohne Grund des Servers: der feste Text.
    lager.stallMenuPlaetze[0].grund[0] = 0;
    lager.stallMenuPlaetze[0].rausholbar = 0;
    lager.stallModus.exchange(STALL_AUS);
    stall_menu_platz_aktion(AKTION_RAUSHOLEN, &lager.stallMenuPlaetze[0]);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Rausholen geht gerade nicht: als diese Art im Spiel stehen");
}

TEST_F(LagerTest, EinlagernNichtMoeglichNenntDenGrund) {
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nfigur Carno|57|100|0|zu hungrig\n"));
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM1, 2100);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Einlagern geht gerade nicht: zu hungrig");
    EXPECT_EQ(lager.stallMenuOffen, 1);
    tippen(TASTE_NUM2, 2200);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Dein Lager ist leer.");
    lager.stallMenuEinparkenGrund[0] = 0;
    tippen(TASTE_NUM1, 2300);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Einlagern geht gerade nicht: nicht im Spiel");
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
}

// Wird der Code im Countdown geleert, endet die Aktion als sichtbarer
// Fehlschlag statt in STALL_ARBEITET stehen zu bleiben.
TEST_F(LagerTest, CodeImCountdownGeleertEndetAlsFehlschlag) {
    for (int aktion : {AKTION_EINLAGERN, AKTION_RAUSHOLEN, AKTION_LOESCHEN}) {
        lager_zuruecksetzen();
        code_setzen("geheim");
        sim_uhr_setzen(2000);
        lager_countdown_starten(aktion, aktion == AKTION_EINLAGERN ? 0 : 1, 3000, "start");
        ASSERT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
        code_setzen("");
        testhost::aufzeichnung_leeren();
        server.anfragen_loeschen();
        takt(5000);
        EXPECT_EQ(lager.stallModus.load(), STALL_FEHLER) << aktion;
        EXPECT_STREQ(lager.stallGrund, "Kein Zugangscode") << aktion;
        ASSERT_EQ(chat().size(), 1u) << aktion;
        EXPECT_EQ(chat()[0], KEIN_CODE) << aktion;
        EXPECT_TRUE(anfragen("/ts/lager").empty()) << aktion;
        // Es blendet wie jeder Fehlschlag aus.
        takte(5025, 13200);
        EXPECT_EQ(lager.stallModus.load(), STALL_AUS) << aktion;
        EXPECT_FALSE(streifen()->sichtbar) << aktion;
    }
}

TEST_F(LagerTest, OhneServerZeigtDerStreifenDenFehlschlag) {
    server.antwort_setzen("/ts/lager/einlagern", TestAntwort::mit_art(TestArt::schweigen));
    sim_netz_ziel_setzen("127.0.0.1:9");
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takt(7000);
    EXPECT_EQ(lager.stallModus.load(), STALL_ARBEITET);
    takt(7025);
    EXPECT_EQ(lager.stallModus.load(), STALL_FEHLER);
    EXPECT_STREQ(lager.stallGrund, "Server nicht erreichbar - bitte gleich noch einmal.");
    std::vector<std::string> c = chat();
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c.back(), "[Farnek-Voice] Einlagern: Server nicht erreichbar");
    // Auch das Log sagt, wie die Aktion ausging.
    bool geloggt = false;
    for (const auto& l : logs()) geloggt |= l.text == "[Farnek-Voice] Einlagern: Server nicht erreichbar";
    EXPECT_TRUE(geloggt);
}

TEST_F(LagerTest, OhneCodeStartetNichtsUndDasMenuBleibtZu) {
    code_setzen("");
    tippen(TASTE_F4, 2000);
    EXPECT_EQ(lager.stallMenuOffen, 0);
    EXPECT_EQ(chat().back(), KEIN_CODE);
    lager_countdown_starten(AKTION_LOESCHEN, 1, 5000, "start");
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_EQ(chat().back(), KEIN_CODE);
    EXPECT_TRUE(anfragen("/ts/lager").empty());
}

// Ein neuer Countdown ersetzt ein gezeigtes Ergebnis sofort; ein zweiter Start
// während des Countdowns bricht ihn ab.
TEST_F(LagerTest, CountdownErsetztErgebnisUndZweiterStartBrichtAb) {
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takte(2000, 7100);
    ASSERT_EQ(lager.stallModus.load(), STALL_EINGELAGERT);
    ASSERT_STREQ(lager.stallArt, "Carno");
    lager_countdown_starten(AKTION_LOESCHEN, 1, 5000, "start");
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
    EXPECT_STREQ(lager.stallArt, "");
    EXPECT_EQ(lager.stallPlatz, 1);
    lager_countdown_starten(AKTION_LOESCHEN, 1, 5000, "start");
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_EQ(chat().back(), ABGEBROCHEN);
}

TEST_F(LagerTest, EreignisseStartpunktEchoUndAnzeige) {
    server.antwort_setzen("/ts/lager/ereignisse",
                          TestAntwort::text(200, "ok\njetzt 57\nereignis 55 stored 1 80 Rex\n"
                                                 "ereignis 56 redeemed 2 40 Stego\nereignis 57 deleted 3 10 Ptera\n"));
    // Erste Abfrage 4000 ms nach dem Start (1000): nicht vorher.
    takte(1000, 5000);
    EXPECT_TRUE(anfragen("/ts/lager/ereignisse").empty());
    takt(5000);
    takt(5025);  // übernimmt, was die Abfragebahn holte
    std::vector<std::string> e = anfragen("/ts/lager/ereignisse");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], "/ts/lager/ereignisse?code=geheim&seit=0");
    EXPECT_EQ(lager.stallEreignisSeit, 57);
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);

    // Das nächste fragt mit 57; ein neues Ereignis wird gezeigt.
    server.antwort_setzen("/ts/lager/ereignisse",
                          TestAntwort::text(200, "ok\njetzt 58\nereignis 58 stored 2 61 Allo\n"));
    takte(5050, 8000);
    takt(8000);
    takt(8025);
    e = anfragen("/ts/lager/ereignisse");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1], "/ts/lager/ereignisse?code=geheim&seit=57");
    EXPECT_EQ(lager.stallEreignisSeit, 58);
    EXPECT_EQ(lager.stallModus.load(), STALL_EINGELAGERT);
    EXPECT_EQ(lager.stallAktion, AKTION_EINLAGERN);
    EXPECT_STREQ(lager.stallArt, "Allo");
    EXPECT_EQ(lager.stallWachstum.load(), 61);
    EXPECT_EQ(lager.stallPlatz, 2);
    EXPECT_STREQ(lager.stallGrund, "");
    EXPECT_TRUE(streifen()->sichtbar);

    // 60 vor 59: 60 gilt, 59 ist nicht größer.
    server.antwort_setzen("/ts/lager/ereignisse",
                          TestAntwort::text(200, "ok\nereignis 60 zerlegt 1 5 Dilo\nereignis 59 stored 3 9 Rex\n"));
    takt(11000);
    takt(11025);
    EXPECT_EQ(lager.stallEreignisSeit, 60);
    EXPECT_EQ(lager.stallModus.load(), STALL_ERLEDIGT);
    EXPECT_EQ(lager.stallAktion, AKTION_LOESCHEN);
    EXPECT_STREQ(lager.stallArt, "Dilo");
}

// Ein Ereignis 10 s nach dem eigenen Countdown ist sein Echo: gesehen, nicht
// gezeigt; 50 s danach wird es gezeigt. Im Countdown wird gar nicht gefragt.
TEST_F(LagerTest, EreignisImFensterDerEigenenAktion) {
    lager.stallEreignisSeit = 57;
    server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\nereignis 58 stored 1 80 Rex\n"));
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takte(2000, 7000);
    EXPECT_TRUE(anfragen("/ts/lager/ereignisse").empty());  // Frist 5000 fiel in den Countdown
    takte(7000, 12025);
    ASSERT_FALSE(anfragen("/ts/lager/ereignisse").empty());
    EXPECT_EQ(lager.stallEreignisSeit, 58);
    EXPECT_EQ(lager.stallModus.load(), STALL_EINGELAGERT);
    EXPECT_STREQ(lager.stallArt, "Carno");  // das eigene Ergebnis, nicht das Echo

    lager.stallEreignisSeit = 57;
    lager.stallModus.exchange(STALL_AUS);
    stall_verbergen();
    takt(52000);
    takt(52025);
    EXPECT_EQ(lager.stallEreignisSeit, 58);
    EXPECT_EQ(lager.stallModus.load(), STALL_EINGELAGERT);
    EXPECT_STREQ(lager.stallArt, "Rex");
}

TEST_F(LagerTest, NeuesEreignisBeimAusblendenBleibtVolleAchtSekunden) {
    lager.stallEreignisSeit = 10;
    lager.stallModus.exchange(STALL_ERLEDIGT);
    lager.stallAktion = AKTION_LOESCHEN;
    lager.stallAnzeigeBis = 2000;
    stall_zeigen();
    lager.stallAlpha = 90;
    lager.stallAusblenden = 1;
    server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\nereignis 11 stored 1 80 Rex\n"));
    takt(5000);  // die Ereignisfrist fällt
    takt(5025);  // die Antwort wird übernommen
    EXPECT_EQ(lager.stallModus.load(), STALL_EINGELAGERT);
    EXPECT_EQ(lager.stallAusblenden, 0);
    EXPECT_EQ(lager.stallAnzeigeBis, 13025u);
    takt(5050);
    EXPECT_GT(lager.stallAlpha, 60);
    takte(5075, 13000);
    EXPECT_EQ(lager.stallAusblenden, 0);
    EXPECT_EQ(lager.stallModus.load(), STALL_EINGELAGERT);
}

// Auffrischen: im ersten Takt mit offenem Menü, dann alle 3000 ms; die Punkte
// bei jedem fünften Mal.
TEST_F(LagerTest, MenuAuffrischenUndPunkteJedesFuenfteMal) {
    tippen(TASTE_F4, 2000);
    // Beim Öffnen; die fällige Auffrischung im selben Takt fände sie schon unterwegs.
    ASSERT_EQ(anfragen("/ts/lager?").size(), 1u);
    takte(2050, 5000);
    EXPECT_EQ(anfragen("/ts/lager?").size(), 1u);
    // Fällt die Ereignisabfrage in denselben Takt, wartet die Auffrischung auf die
    // Abfragebahn bis zum nächsten Takt.
    for (uint32_t t = 5000; t <= 5000 + 5 * 3000; t += 3000) {
        takt(t);
        takt(t + 25);
        takt(t + 50);
    }
    EXPECT_EQ(anfragen("/ts/lager?").size(), 7u);
    EXPECT_EQ(anfragen("/ts/punkte").size(), 2u);
    tippen(TASTE_F4, 30000);
    takte(30050, 40000);
    EXPECT_EQ(anfragen("/ts/lager?").size(), 7u);
}

class LagerKlickTest : public LagerTest {
protected:
    void SetUp() override {
        LagerTest::SetUp();
        if (HasFatalFailure()) return;
        tippen(TASTE_F4, 2000);
        sim_fenster_malen(stallMenuFenster);
        ASSERT_EQ(lager.stallMenuAnzahlPlaetze, 2);
        testhost::aufzeichnung_leeren();
    }
};

TEST_F(LagerKlickTest, LoeschenKnopfVonPlatzZwei) {
    ASSERT_EQ(lager.stallMenuHatKnopfHilfe[1], 1);
    Rechteck r = lager.stallMenuKnopfHilfe[1];
    // Rechter und unterer Rand gehören nicht mehr dazu.
    stall_menu_klick(r.rechts, r.oben);
    stall_menu_klick(r.links, r.unten);
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_EQ(lager.stallMenuOffen, 1);
    // Der Klick geht, wie unter Windows, über die Routine, die das Menüfenster
    // beim Anlegen bekam.
    ASSERT_EQ(sim_fenster_klick(stallMenuFenster, r.rechts - 1, r.unten - 1), 1);
    EXPECT_EQ(lager.stallMenuOffen, 0);
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(lager.stallAktion, AKTION_LOESCHEN);
    EXPECT_EQ(lager.stallAktionNr, 2);
    EXPECT_EQ(lager.stallZaehlerGesamtMs, 5000);
    ASSERT_EQ(chat().size(), 1u);
    EXPECT_EQ(chat()[0], "[Farnek-Voice] Platz 2 wird in 5 s GEL\xC3\x96SCHT! Abbrechen: F4 oder Numpad 0");
}

TEST_F(LagerKlickTest, GraueKnoepfeSchweigenUndGeschrumpfteListeReagiertNicht) {
    // Platz 1 ist nicht rausholbar: nichts, kein Text.
    Rechteck r = lager.stallMenuKnopfRausholen[0];
    stall_menu_klick(r.links, r.oben);
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_TRUE(chat().empty());
    // Nach dem Schrumpfen auf einen Platz hat Zeile zwei keine Knöpfe mehr.
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nplatz 1|Rex|80|eingeparkt|1|\n"));
    takte(5000, 5100);
    sim_fenster_malen(stallMenuFenster);
    ASSERT_EQ(lager.stallMenuAnzahlPlaetze, 1);
    Rechteck alt = lager.stallMenuKnopfHilfe[1];
    stall_menu_klick(alt.links + 1, alt.oben + 1);
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_EQ(lager.stallMenuOffen, 1);
}

TEST_F(LagerKlickTest, TeamHilfe) {
    server.antwort_setzen("/ts/lager/hilfe", TestAntwort::text(200, "ok\r\n"));
    Rechteck r = lager.stallMenuKnopfTeamHilfe;
    EXPECT_EQ(r.links, 48);
    EXPECT_EQ(r.oben, 296);
    stall_menu_klick(50, 300);
    takt(3000);  // die Aktionsbahn holt
    ASSERT_EQ(anfragen("/ts/lager/hilfe").size(), 1u);
    EXPECT_EQ(anfragen("/ts/lager/hilfe")[0], "/ts/lager/hilfe?code=geheim&nr=0");
    EXPECT_TRUE(chat().empty());
    takt(3025);  // und der Arbeiter übernimmt
    ASSERT_EQ(chat().size(), 1u);
    EXPECT_EQ(chat()[0], "[Farnek-Voice] ok");
    ASSERT_FALSE(logs().empty());
    EXPECT_EQ(logs().back().text, "[Farnek-Voice] ok");
    EXPECT_EQ(logs().back().stufe, 4);
    EXPECT_EQ(lager.stallMenuOffen, 1);

    // Servertext gesäubert wie die Statuszeile: Steuerzeichen und innere
    // Zeilenumbrüche werden Leerzeichen, ungültiges UTF-8 "?", BBCode bleibt.
    server.antwort_setzen("/ts/lager/hilfe",
                          TestAntwort::text(200, "[b]Team[/b]\x1b[31m kommt\x07\nbald \xff\xfe \xC3\xA4\r\n"));
    stall_menu_klick(50, 300);
    takt(3050);
    takt(3075);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] [b]Team[/b] [31m kommt  bald ?? \xC3\xA4");
    EXPECT_EQ(logs().back().text, "[Farnek-Voice] [b]Team[/b] [31m kommt  bald ?? \xC3\xA4");

    // Gesendet, aber die Antwort brach ab: nicht "nicht erreichbar", denn die
    // Bitte kam vielleicht an.
    TestAntwort halb = TestAntwort::mit_art(TestArt::teil_und_schluss, 200, "ok das Team kommt\n");
    halb.teil_bytes = 4;
    server.antwort_setzen("/ts/lager/hilfe", halb);
    stall_menu_klick(50, 300);
    takt(3100);
    takt(3125);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Hilfe: Keine Antwort vom Server - ob das Team deine Bitte bekam, ist offen.");

    sim_netz_ziel_setzen("127.0.0.1:9");
    stall_menu_klick(50, 300);
    takt(3150);
    takt(3175);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Hilfe: Server nicht erreichbar");
}

TEST(LagerKlickOhneZeichnung, TrifftNichts) {
    lager_zuruecksetzen();
    lager.stallMenuAnzahlPlaetze = 1;
    lager.stallMenuPlaetze[0].nr = 1;
    lager.stallMenuEinparkenMoeglich = 1;
    for (int x : {0, 48, 100, 500}) stall_menu_klick(x, 300);
    stall_menu_klick(0, 0);
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
}

// ---------------------------------------------------------------- Bahnen

// Eine Aktion endet in genau einem von drei Ausgängen, jeder mit seinem Text in
// Chat, Log und Streifen.
TEST_F(LagerTest, AktionEndetInGenauEinemDerDreiAusgaenge) {
    TestAntwort abgebrochen = TestAntwort::mit_art(TestArt::teil_und_schluss, 200, "ok eingelagert\nwerte Rex|50|1\n");
    abgebrochen.teil_bytes = 4;  // "ok e": ohne den Rest nie ein Erfolg
    TestAntwort langsam = TestAntwort::mit_art(TestArt::verzoegert, 200, "ok Dein Carno ist sicher.\nwerte Carno|57|2\n");
    langsam.verzoegerung_ms = 1500;  // über den Grenzen der Position, unter denen einer Aktion
    struct Fall {
        const char* name;
        TestAntwort antwort;
        bool erreichbar;
        int32_t modus;
        const char* chat;
        const char* streifen;
        bool nameFehlt = false;
    };
    const Fall faelle[] = {
        {"erledigt, auch nach 1,5 s", langsam, true, STALL_EINGELAGERT,
         "[Farnek-Voice] Einlagern: ok Dein Carno ist sicher.",
         "Carno mit 57 % eingelagert (Platz 2). Jetzt im Spawn-Men\xC3\xBC ein neues Tier w\xC3\xA4hlen."},
        {"abgelehnt", TestAntwort::text(200, "nein Du bist nicht im Spiel.\n"), true, STALL_FEHLER,
         "[Farnek-Voice] Einlagern: nein Du bist nicht im Spiel.", "Ging nicht: Du bist nicht im Spiel."},
        {"nicht gesendet", TestAntwort::text(200, "ok\n"), false, STALL_FEHLER,
         "[Farnek-Voice] Einlagern: Server nicht erreichbar",
         "Ging nicht: Server nicht erreichbar - bitte gleich noch einmal."},
        // Ein Name ohne Adresse ist auch "nicht gesendet", nie "ohne Antwort".
        {"Name ohne Adresse", TestAntwort::text(200, "ok\n"), true, STALL_FEHLER,
         "[Farnek-Voice] Einlagern: Server nicht erreichbar: sein Name l\xC3\xA4sst sich nicht aufl\xC3\xB6sen (DNS)",
         "Ging nicht: Server nicht erreichbar: sein Name l\xC3\xA4sst sich nicht aufl\xC3\xB6sen (DNS) - bitte gleich "
         "noch einmal.",
         true},
        {"gesendet ohne vollständige Antwort", abgebrochen, true, STALL_FEHLER,
         "[Farnek-Voice] Einlagern: Keine Antwort vom Server - ob es geklappt hat, zeigt dein Lager (F4).",
         "Keine Antwort vom Server - ob es geklappt hat, zeigt dein Lager (F4)."},
        // Eine Absage mit Fehlerstatus bleibt eine Absage: ihr Körper sagt, dass
        // nichts geschah.
        {"abgelehnt mit 403", TestAntwort::text(403, "nein Du bist nicht im Spiel.\n"), true, STALL_FEHLER,
         "[Farnek-Voice] Einlagern: nein Du bist nicht im Spiel.", "Ging nicht: Du bist nicht im Spiel."},
        // Die Fehlerseite eines Proxys sagt nichts darüber, ob der Server einlagerte.
        {"Fehlerseite", TestAntwort::text(502, "nein-html <b>Bad Gateway</b>\n"), true, STALL_FEHLER,
         "[Farnek-Voice] Einlagern: Server meldet Fehler 502 - ob es geklappt hat, zeigt dein Lager (F4).",
         "Server meldet Fehler 502 - ob es geklappt hat, zeigt dein Lager (F4)."},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        lager_zuruecksetzen();
        server.antwort_setzen("/ts/lager/einlagern", f.antwort);
        sim_netz_ziel_setzen(f.erreichbar ? server.adresse().c_str() : "127.0.0.1:9");
        sim_uhr_setzen(2000);
        lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
        testhost::aufzeichnung_leeren();
        sim_netz_name_unbekannt(f.nameFehlt);
        takt(7000);
        EXPECT_EQ(lager.stallModus.load(), STALL_ARBEITET);
        takt(7025);
        sim_netz_name_unbekannt(0);
        EXPECT_EQ(lager.stallModus.load(), f.modus);
        ASSERT_EQ(chat().size(), 1u);
        EXPECT_EQ(chat()[0], f.chat);
        bool geloggt = false;
        for (const auto& l : logs()) geloggt |= l.text == f.chat;
        EXPECT_TRUE(geloggt);
        sim_fenster_malen(stallFenster);
        EXPECT_EQ(streifen_text(), f.streifen);
    }
}

// Nicht gesendet: ein Zertifikat, das nicht gilt, wird durch Wiederholen nicht
// besser, jeder andere Grund vielleicht schon. Ein Zertifikatsfehler kommt nur über
// https; der native Bau spricht http, darum übernimmt die Aktion hier den Ausgang
// der Bahn, wie er über https käme (die echte Anfrage endet unerreichbar und
// findet danach keine laufende Aktion mehr).
TEST_F(LagerTest, NichtGesendetWiederholenNurWennEsHelfenKann) {
    struct Fall {
        int32_t ergebnis;
        const char* grund;
        const char* satz;
    };
    const Fall faelle[] = {
        {HOLEN_ZERTIFIKAT_NAME, "Zertifikat des Servers ung\xC3\xBCltig: es gilt nicht f\xC3\xBCr seinen Namen",
         "nichts gesendet."},
        {HOLEN_ZERTIFIKAT_ABGELAUFEN, "Zertifikat des Servers ung\xC3\xBCltig: abgelaufen", "nichts gesendet."},
        {HOLEN_ZERTIFIKAT_AUSSTELLER, "Zertifikat des Servers ung\xC3\xBCltig: Aussteller unbekannt",
         "nichts gesendet."},
        {HOLEN_ZERTIFIKAT_UNGUELTIG, "Zertifikat des Servers ung\xC3\xBCltig", "nichts gesendet."},
        {HOLEN_NAME_UNBEKANNT, "Server nicht erreichbar: sein Name l\xC3\xA4sst sich nicht aufl\xC3\xB6sen (DNS)",
         "bitte gleich noch einmal."},
        {HOLEN_NICHT_GESENDET, "Server nicht erreichbar", "bitte gleich noch einmal."},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.grund);
        lager_zuruecksetzen();
        sim_netz_ziel_setzen("127.0.0.1:9");
        sim_uhr_setzen(2000);
        lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
        takt(7000);
        ASSERT_EQ(lager.stallModus.load(), STALL_ARBEITET);
        testhost::aufzeichnung_leeren();
        // Wie die Bahn ein Ergebnis meldet: der unbenutzte Platz bleibt "nicht gesendet".
        BahnErgebnis e = {};
        e.anzahl = 1;
        e.ergebnis[0] = f.ergebnis;
        e.ergebnis[1] = HOLEN_NICHT_GESENDET;
        lager_aktion_uebernehmen(e);
        takt(7025);
        EXPECT_EQ(lager.stallModus.load(), STALL_FEHLER);
        ASSERT_EQ(chat().size(), 1u);
        EXPECT_EQ(chat()[0], std::string("[Farnek-Voice] Einlagern: ") + f.grund);
        sim_fenster_malen(stallFenster);
        EXPECT_EQ(streifen_text(), std::string("Ging nicht: ") + f.grund + " - " + f.satz);
    }
}

// Solange eine Lageranfrage an einem schweigenden Server hängt, läuft der Takt
// weiter: die Runde geht hinaus, Tasten wirken, und die Bahn holt noch.
TEST_F(LagerTest, SchweigenderLagerServerHaeltDenTaktNichtAuf) {
    server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::mit_art(TestArt::schweigen));
    server.antwort_setzen("/ts/lager/einlagern", TestAntwort::mit_art(TestArt::schweigen));
    takt_ohne_warten(5000);  // die erste Ereignisabfrage fällt
    ASSERT_TRUE(server.warten_auf_anfragen(2, 5000));
    sim_uhr_setzen(5000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 100, EINLAGERN_TEXT);
    takt_ohne_warten(5100);  // der Countdown läuft ab: die Aktion geht auf ihre Bahn
    ASSERT_TRUE(runde_abwarten(5000));
    size_t runden = anfragen("/ts/umgebung").size();
    for (uint32_t t = 5400; t <= 6600; t += 300) {
        takt_ohne_warten(t);
        ASSERT_TRUE(runde_abwarten(5000));
    }
    // Beide Bahnen hängen noch am Server, der Takt nicht.
    EXPECT_EQ(lagerAbfrageBahn.stand, BAHN_AUFTRAG);
    EXPECT_EQ(lagerAktionsBahn.stand, BAHN_AUFTRAG);
    EXPECT_EQ(lager.stallModus.load(), STALL_ARBEITET);
    EXPECT_TRUE(server.warten_auf_anfragen(runden + 5 + 2, 5000));
    EXPECT_EQ(anfragen("/ts/umgebung").size(), runden + 5);
    EXPECT_EQ(anfragen("/ts/lager/einlagern").size(), 1u);
    sim_taste_setzen(TASTE_F1, 0x8001);
    takt_ohne_warten(6625);
    sim_taste_setzen(TASTE_F1, 0);
    ASSERT_NE(overlayFenster, nullptr);
    EXPECT_TRUE(sim_fenster(overlayFenster)->sichtbar);
    // Der Stopp bricht die Bahnen ab; sie enden, ohne noch etwas anzuwenden.
    plattform_netz_abbrechen(1);
    bahnen_beenden();
    plattform_netz_abbrechen(0);
    EXPECT_EQ(lagerAbfrageBahn.faden, nullptr);
    EXPECT_EQ(lagerAktionsBahn.faden, nullptr);
    EXPECT_TRUE(chat().size() == 1u && chat()[0] == EINLAGERN_TEXT);
}

// Ein Countdown darf nie verdeckt sein: zeigen sich Karte oder Plakette, während
// der Streifen steht, legt er sich wieder darüber.
TEST_F(LagerTest, DerStreifenBleibtUeberKarteUndPlakette) {
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    ASSERT_TRUE(streifen()->sichtbar);
    tippen(TASTE_F2, 2100);
    const SimFenster* karte = sim_fenster(kartenFenster);
    ASSERT_NE(karte, nullptr);
    ASSERT_TRUE(karte->sichtbar);
    EXPECT_GT(streifen()->stapel, karte->stapel);
    tippen(TASTE_F1, 2400);
    ASSERT_TRUE(sim_fenster(overlayFenster)->sichtbar);
    EXPECT_GT(streifen()->stapel, sim_fenster(overlayFenster)->stapel);
    // Ohne Streifen bleibt er verborgen: F2 holt ihn nicht hervor.
    stall_verbergen();
    ASSERT_FALSE(streifen()->sichtbar);
    tippen(TASTE_F2, 2700);
    tippen(TASTE_F2, 3000);
    EXPECT_FALSE(streifen()->sichtbar);
}

// Zählt der Server neu (Neustart, oder nach der Grenze von int32), gilt seine
// "jetzt"-Zahl als neuer Startpunkt, und die Ereignisse danach werden gezeigt.
TEST_F(LagerTest, EreignisseNachNeuzaehlenDesServers) {
    struct Fall {
        const char* name;
        int32_t seit;
        const char* neuzaehlen;  // die Antwort, die das Neuzählen zeigt
        const char* seitDanach;  // so fragt die nächste Abfrage
        const char* ereignis;
    };
    const Fall faelle[] = {
        {"Neustart", 5001, "ok\njetzt 3\n", "seit=3", "ok\njetzt 4\nereignis 4 stored 1 80 Rex\n"},
        {"Grenze von int32", 2147483647, "ok\njetzt 1\n", "seit=1", "ok\njetzt 2\nereignis 2 stored 1 80 Rex\n"},
        {"Neustart ohne Ereignisse", 5001, "ok\njetzt 0\n", "seit=0", "ok\njetzt 1\nereignis 1 stored 1 80 Rex\n"},
    };
    uint32_t t = 5000;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        lager_zuruecksetzen();
        lager.stallEreignisSeit = f.seit;
        server.anfragen_loeschen();
        server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, f.neuzaehlen));
        arbeiter_beginnen(t - 4000);
        takt(t);
        takt(t + 25);
        EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
        server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, f.ereignis));
        takt(t + 3025);
        takt(t + 3050);
        std::vector<std::string> e = anfragen("/ts/lager/ereignisse");
        ASSERT_EQ(e.size(), 2u);
        EXPECT_NE(e[1].find(f.seitDanach), std::string::npos) << e[1];
        EXPECT_EQ(lager.stallModus.load(), STALL_EINGELAGERT);
        EXPECT_STREQ(lager.stallArt, "Rex");
        t += 10000;
    }
    // Ein Ereignis, dessen Id gleich der zuletzt gesehenen ist, ist kein neues.
    lager_zuruecksetzen();
    lager.stallEreignisSeit = 9;
    server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\njetzt 9\nereignis 9 stored 1 80 Rex\n"));
    arbeiter_beginnen(t - 4000);
    takt(t);
    takt(t + 25);
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_EQ(lager.stallEreignisSeit, 9);
}

// Ein Server mit Nummern für alle und "jetzt" je Spieler: sein "jetzt" bleibt unter
// den Nummern. Das sieht bei jeder zweiten Abfrage aus wie ein Neuzählen; das
// Ereignis wird trotzdem nur einmal gezeigt, ein neues danach wieder.
TEST_F(LagerTest, EreignisBeiJetztUnterDenNummernNurEinmal) {
    std::string ereignisse = "ereignis 40 stored 1 80 Rex\n";
    server.beantworter_setzen([&ereignisse](const TestAnfrage& a, TestAntwort* aus) {
        if (a.ziel.find("/ts/lager/ereignisse") != 0) return false;
        size_t p = a.ziel.find("seit=");
        long seit = p == std::string::npos ? 0 : atol(a.ziel.c_str() + p + 5);
        std::string koerper = "ok\njetzt 3\n";
        // Alles über seit, wie ein Server, der nach Nummern filtert.
        size_t anfang = 0;
        while (anfang < ereignisse.size()) {
            size_t ende = ereignisse.find('\n', anfang);
            std::string zeile = ereignisse.substr(anfang, ende - anfang + 1);
            if (atol(zeile.c_str() + 9) > seit) koerper += zeile;
            anfang = ende + 1;
        }
        *aus = TestAntwort::text(200, koerper);
        return true;
    });
    lager_zuruecksetzen();
    lager.stallEreignisSeit = 3;
    lager.stallEreignisStartBekannt = 1;
    int gezeigt = 0;
    uint32_t t = 5000;
    arbeiter_beginnen(t - 4000);
    for (int i = 0; i < 8; ++i) {
        if (i == 5) ereignisse += "ereignis 41 redeemed 2 60 Trike\n";
        takt(t);
        takt(t + 25);
        if (lager.stallModus.load() != STALL_AUS) {
            ++gezeigt;
            EXPECT_STREQ(lager.stallArt, gezeigt == 1 ? "Rex" : "Trike") << i;
            stall_verbergen();
            lager.stallModus.exchange(STALL_AUS);
        }
        t += 3000;
    }
    EXPECT_EQ(gezeigt, 2);
    server.beantworter_setzen(nullptr);
}

// ---------------------------------------------------------------- Was das Menü weiß

// Texte der letzten Zeichnung des Menüs.
static std::vector<std::string> menu_texte() {
    std::vector<std::string> aus;
    for (const SimOp& op : ops_der_art(sim_letztes_malen(stallMenuFenster), SIM_OP_TEXT)) aus.push_back(op.text);
    return aus;
}

static bool enthaelt(const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
        if (x == s) return true;
    return false;
}

// Ohne gelesene Daten handelt keine Taste auf Figur oder Plätzen, und keine nennt
// einen Grund aus Daten, die nie kamen: solange die erste Auffrischung unterwegs
// ist (F4 und Ziffer im selben Takt), und wenn sie keine Antwort bekam.
TEST_F(LagerTest, OhneDatenSagtDieTasteWasDasMenuWeiss) {
    sim_taste_setzen(TASTE_F4, 0x8001);
    sim_taste_setzen(TASTE_NUM1, 0x8001);
    takt(2000);
    sim_taste_setzen(TASTE_F4, 0);
    sim_taste_setzen(TASTE_NUM1, 0);
    ASSERT_EQ(lager.stallMenuOffen, 1);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Dein Lager wird noch geladen - gleich noch einmal.");
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    takt(2025);
    EXPECT_EQ(lager.stallMenuDaten, LAGER_DATEN_DA);
    tippen(TASTE_F4, 2100);  // zu

    // Der Server ist fort: die Auffrischung beim Öffnen bekommt keine Antwort.
    lager_zuruecksetzen();
    sim_netz_ziel_setzen("127.0.0.1:9");
    tippen(TASTE_F4, 3000);
    ASSERT_EQ(lager.stallMenuOffen, 1);
    EXPECT_EQ(lager.stallMenuDaten, LAGER_DATEN_OHNE_ANTWORT);
    EXPECT_TRUE(enthaelt(menu_texte(), "Server nicht erreichbar \xE2\x80\x94 dein Lager ist unbekannt"));
    EXPECT_FALSE(enthaelt(menu_texte(), "Aktuell: nicht im Spiel"));
    EXPECT_FALSE(enthaelt(menu_texte(), "Noch nichts eingelagert."));
    for (int vk : {TASTE_NUM1, TASTE_NUM2, TASTE_NUM3}) {
        testhost::aufzeichnung_leeren();
        tippen(vk, 3100);
        ASSERT_EQ(chat().size(), 1u) << vk;
        EXPECT_EQ(chat()[0], "[Farnek-Voice] Server nicht erreichbar - dein Lager ist unbekannt.") << vk;
        EXPECT_EQ(lager.stallModus.load(), STALL_AUS) << vk;
        EXPECT_EQ(lager.stallMenuWahl, 0) << vk;
    }
    // Kommt der Server wieder, gilt wieder, was er sagt.
    sim_netz_ziel_setzen(server.adresse().c_str());
    takte(6000, 6100);
    EXPECT_EQ(lager.stallMenuDaten, LAGER_DATEN_DA);
    EXPECT_TRUE(enthaelt(menu_texte(), "Aktuell: Carno \xC2\xB7 57 % Wachstum \xC2\xB7 100 % Leben"));
}

// Bleibt eine Auffrischung ohne Antwort, bleibt, was das Menü wusste: Figur und
// Plätze grau, mit Grund und Alter; kein Knopf und keine Taste handelt darauf,
// bis wieder Daten kommen.
TEST_F(LagerTest, AlteDatenBleibenSichtbarAberHandelnNicht) {
    tippen(TASTE_F4, 2000);
    bahnen_abwarten_und_uebernehmen();
    takt(2050);
    ASSERT_EQ(lager.stallMenuDaten, LAGER_DATEN_DA);
    ASSERT_TRUE(lager.stallMenuHatKnopfEinparken);
    ASSERT_TRUE(lager.stallMenuHatKnopfRausholen[1]);

    sim_netz_ziel_setzen("127.0.0.1:9");
    // Die fällige Auffrischung (hinter der Ereignisabfrage auf derselben Bahn): nicht erreichbar.
    for (uint32_t t = 5050; t <= 5200; t += 25) {
        takt(t);
        bahnen_abwarten_und_uebernehmen();
    }
    sim_uhr_setzen(12050);
    takt(12050);
    sim_fenster_malen(stallMenuFenster);
    ASSERT_EQ(lager.stallMenuDaten, LAGER_DATEN_OHNE_ANTWORT);
    std::vector<std::string> texte = menu_texte();
    EXPECT_TRUE(enthaelt(texte, "Aktuell: Carno \xC2\xB7 57 % Wachstum \xC2\xB7 100 % Leben"));
    EXPECT_TRUE(enthaelt(texte, "Stego \xC2\xB7 35 %   -   du stehst als diese Art im Spiel"));
    EXPECT_TRUE(enthaelt(texte, "Server nicht erreichbar \xE2\x80\x94 dein Lager ist unbekannt \xC2\xB7 Stand vor 10 s "
                                "\xC2\xB7 neuer Versuch alle 3 s"));
    EXPECT_FALSE(enthaelt(texte, "Einlagern   [Numpad 1]"));
    EXPECT_FALSE(enthaelt(texte, "Rausholen [2]"));
    EXPECT_FALSE(lager.stallMenuHatKnopfEinparken);
    for (int i = 0; i < STALL_PLAETZE; ++i) {
        EXPECT_FALSE(lager.stallMenuHatKnopfRausholen[i]) << i;
        EXPECT_FALSE(lager.stallMenuHatKnopfHilfe[i]) << i;
    }
    for (int vk : {TASTE_NUM1, TASTE_NUM3}) {
        testhost::aufzeichnung_leeren();
        tippen(vk, 12100);
        ASSERT_EQ(chat().size(), 1u) << vk;
        EXPECT_EQ(chat()[0], "[Farnek-Voice] Server nicht erreichbar - dein Lager ist unbekannt.") << vk;
        EXPECT_EQ(lager.stallModus.load(), STALL_AUS) << vk;
        EXPECT_EQ(lager.stallMenuWahl, 0) << vk;
    }
    // Frische Daten: wieder hell und mit Knöpfen.
    sim_netz_ziel_setzen(server.adresse().c_str());
    for (uint32_t t = 15100; t <= 15250; t += 25) {
        takt(t);
        bahnen_abwarten_und_uebernehmen();
    }
    EXPECT_EQ(lager.stallMenuDaten, LAGER_DATEN_DA);
    EXPECT_TRUE(lager.stallMenuHatKnopfEinparken);
    EXPECT_TRUE(lager.stallMenuHatKnopfRausholen[1]);
}

// Jeder Grund ohne Daten hat seinen Satz, in Menü und Chat derselbe: eine Absage
// (etwa ein falscher Code) ist eine Antwort und heißt nie "wird geladen".
TEST_F(LagerTest, OhneDatenNenntDasMenuDenGrund) {
    struct Fall {
        const char* name;
        TestAntwort antwort;
        int32_t daten;
        const char* menu;
        const char* chat;
    };
    const Fall faelle[] = {
        {"falscher Code", TestAntwort::text(200, "aus Zugangscode unbekannt\n"), LAGER_DATEN_ABGELEHNT,
         "Lager abgelehnt: Zugangscode unbekannt", "[Farnek-Voice] Lager abgelehnt: Zugangscode unbekannt"},
        {"Absage mit Steuerzeichen", TestAntwort::text(200, "nein gesperrt\x1b bis morgen\r\nok\n"),
         LAGER_DATEN_ABGELEHNT, "Lager abgelehnt: gesperrt  bis morgen",
         "[Farnek-Voice] Lager abgelehnt: gesperrt  bis morgen"},
        {"Fehlerseite", TestAntwort::text(502, "<html>Bad Gateway</html>\n"), LAGER_DATEN_FEHLER,
         "Server meldet Fehler 502 \xE2\x80\x94 dein Lager ist unbekannt",
         "[Farnek-Voice] Server meldet Fehler 502 - dein Lager ist unbekannt."},
        {"Kopf, dann Abbruch", TestAntwort::mit_art(TestArt::teil_und_schluss, 200, LAGER_ZWEI),
         LAGER_DATEN_ANTWORTET_NICHT, "Server antwortet nicht \xE2\x80\x94 dein Lager ist unbekannt",
         "[Farnek-Voice] Server antwortet nicht - dein Lager ist unbekannt."},
    };
    // Die Punkte lehnt der Server ebenso ab: nie für immer "werden geholt".
    server.antwort_setzen("/ts/punkte", TestAntwort::text(200, "aus Zugangscode unbekannt\n"));
    uint32_t t = 2000;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        lager_zuruecksetzen();
        server.antwort_setzen("/ts/lager", f.antwort);
        tippen(TASTE_F4, t);
        ASSERT_EQ(lager.stallMenuOffen, 1);
        bahnen_abwarten_und_uebernehmen();
        takt(t + 50);
        EXPECT_EQ(lager.stallMenuDaten, f.daten);
        EXPECT_TRUE(enthaelt(menu_texte(), f.menu));
        EXPECT_FALSE(enthaelt(menu_texte(), "Lager wird geladen \xE2\x80\xA6"));
        EXPECT_TRUE(enthaelt(menu_texte(), "Punkte unbekannt"));
        testhost::aufzeichnung_leeren();
        tippen(TASTE_NUM1, t + 100);
        ASSERT_EQ(chat().size(), 1u);
        EXPECT_EQ(chat()[0], f.chat);
        EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
        tippen(TASTE_F4, t + 200);  // zu
        t += 1000;
    }
}

// Eine Ablehnung in der Platzwahl setzt die Wahl zurück, und das Menü zeigt das
// sofort: die nächste Ziffer bedeutet, was auf dem Bildschirm steht.
TEST_F(LagerTest, AbgelehnteWahlZeichnetDieHauptansichtNeu) {
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM2, 2100);
    ASSERT_EQ(lager.stallMenuWahl, 2);
    EXPECT_TRUE(enthaelt(menu_texte(), "welchen Platz?"));
    tippen(TASTE_NUM1, 2200);  // Platz 1 (Rex) lässt sich nicht rausholen
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Rausholen geht gerade nicht: als Rex spawnen");
    EXPECT_EQ(lager.stallMenuWahl, 0);
    EXPECT_FALSE(enthaelt(menu_texte(), "welchen Platz?"));
    EXPECT_TRUE(enthaelt(menu_texte(), "Tier einlagern (Figur stirbt und wird gesichert)"));
}

// ---------------------------------------------------------------- Einzelne Regeln

// Mehrere Ziffern in einem Takt: die Tasten werden 0, 1, 2, 3 abgefragt, und
// nur die erste gedrückte zählt.
TEST_F(LagerTest, VonMehrerenZiffernZaehltDieKleinste) {
    tippen(TASTE_F4, 2000);
    sim_taste_setzen(TASTE_NUM2, 0x8001);
    sim_taste_setzen(TASTE_NUM3, 0x8001);
    takt(2100);
    sim_taste_setzen(TASTE_NUM2, 0);
    sim_taste_setzen(TASTE_NUM3, 0);
    takt(2125);
    EXPECT_EQ(lager.stallMenuWahl, AKTION_RAUSHOLEN);
}

// Ein grauer Einlagern-Knopf tut beim Klick nichts und sagt nichts.
TEST_F(LagerTest, GrauerEinlagernKnopfSchweigt) {
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nfigur Carno|57|100|0|zu hungrig\n"));
    tippen(TASTE_F4, 2000);
    sim_fenster_malen(stallMenuFenster);
    ASSERT_EQ(lager.stallMenuHatKnopfEinparken, 1);
    testhost::aufzeichnung_leeren();
    stall_menu_klick(lager.stallMenuKnopfEinparken.links, lager.stallMenuKnopfEinparken.oben);
    EXPECT_EQ(lager.stallModus.load(), STALL_AUS);
    EXPECT_EQ(lager.stallMenuOffen, 1);
    EXPECT_TRUE(chat().empty());
}

// Das Fenster eigener Aktionen endet genau 45000 ms nach dem Start des Countdowns.
TEST_F(LagerTest, FensterDerEigenenAktionEndetNach45000Ms) {
    const uint32_t start = 2000;
    for (uint32_t abstand : {44999u, 45000u}) {
        SCOPED_TRACE(abstand);
        lager_zuruecksetzen();
        lager.stallEreignisSeit = 57;
        sim_uhr_setzen(start);
        lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
        lager_abbrechen();
        server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\nereignis 58 stored 1 80 Rex\n"));
        lager_ereignisse_pruefen();
        bahnen_abwarten(15000);
        sim_uhr_setzen(start + abstand);
        bahnen_uebernehmen();
        EXPECT_EQ(lager.stallEreignisSeit, 58);
        EXPECT_EQ(lager.stallModus.load(), abstand < 45000u ? STALL_AUS : STALL_EINGELAGERT);
    }
}

// Eine Antwort, die während eines Countdowns oder einer Anfrage ankommt, zählt
// als gesehen, wird aber nicht gezeigt (die Abfrage ging vorher hinaus).
TEST_F(LagerTest, EreignisseWaehrendCountdownUndAnfrageNichtGezeigt) {
    for (int32_t modus : {STALL_COUNTDOWN, STALL_ARBEITET}) {
        SCOPED_TRACE(modus);
        lager_zuruecksetzen();
        lager.stallEreignisSeit = 57;
        server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\nereignis 58 stored 1 80 Rex\n"));
        lager_ereignisse_pruefen();
        bahnen_abwarten(15000);
        lager.stallModus.exchange(modus);
        lager.stallAblaufTick = 100000;
        bahnen_uebernehmen();
        EXPECT_EQ(lager.stallEreignisSeit, 58);
        EXPECT_EQ(lager.stallModus.load(), modus);
        EXPECT_STREQ(lager.stallArt, "");
    }
}

// Während eines Countdowns fragt keine Ereignisabfrage, aber ihre Frist rückt
// weiter: nach dem Countdown kommt die nächste erst 3000 ms nach der
// ausgelassenen, nicht sofort.
TEST_F(LagerTest, EreignisfristRuecktAuchOhneAbfrage) {
    sim_uhr_setzen(4900);
    lager_countdown_starten(AKTION_LOESCHEN, 1, 300, "start");
    takte(4900, 5200);  // die Frist 5000 fällt in den Countdown
    EXPECT_TRUE(anfragen("/ts/lager/ereignisse").empty());
    lager_abbrechen();
    takte(5200, 8000);
    EXPECT_TRUE(anfragen("/ts/lager/ereignisse").empty());
    takt(8000);
    EXPECT_EQ(anfragen("/ts/lager/ereignisse").size(), 1u);
}

// Rausholen: Chat- und Logzeile mit dem Wort der Aktion und der ersten Zeile der Antwort.
TEST_F(LagerTest, RausholenSchreibtChatUndLog) {
    server.antwort_setzen("/ts/lager/ausparken", TestAntwort::text(200, "ok Stego ist zur\xC3\xBC" "ck\nwerte Stego|35|2\n"));
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_RAUSHOLEN, 2, 3000, "start");
    takt(5000);
    takt(5025);
    const char* zeile = "[Farnek-Voice] Rausholen: ok Stego ist zur\xC3\xBC" "ck";
    EXPECT_EQ(chat().back(), zeile);
    ASSERT_FALSE(logs().empty());
    EXPECT_EQ(logs().back().text, zeile);
    EXPECT_EQ(logs().back().stufe, 4);
    EXPECT_EQ(lager.stallModus.load(), STALL_ERLEDIGT);
}

// Ein leerer Körper (0 Bytes) ist eine Antwort, keine fehlende: der Server hat
// geantwortet, nur ohne "ok".
TEST_F(LagerTest, LeererKoerperIstEineAntwort) {
    server.antwort_setzen("/ts/lager/einlagern", TestAntwort::text(200, ""));
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takt(7000);
    takt(7025);
    EXPECT_EQ(lager.stallModus.load(), STALL_FEHLER);
    EXPECT_EQ(lager.stallUngewiss, 0);
    EXPECT_STREQ(lager.stallGrund, "Keine Antwort vom Server.");
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Einlagern: ");
}

// Ein Grund aus einem Zeichen steht in Menü und Streifen.
TEST_F(LagerTest, GrundAusEinemZeichen) {
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nfigur Carno|57|100|0|x\n"));
    server.antwort_setzen("/ts/lager/einlagern", TestAntwort::text(200, "nein y\n"));
    tippen(TASTE_F4, 2000);
    sim_fenster_malen(stallMenuFenster);
    EXPECT_TRUE(enthaelt(menu_texte(), "x"));
    tippen(TASTE_F4, 2100);
    sim_uhr_setzen(3000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takt(8000);
    takt(8025);
    sim_fenster_malen(stallFenster);
    EXPECT_EQ(streifen_text(), "Ging nicht: y");
}

// Der sichtbare Streifen wird alle 200 ms neu gezeichnet (die Sekunden des
// Countdowns und der Balken laufen mit), nicht öfter; verborgen gar nicht.
TEST_F(LagerTest, StreifenAlle200MsNeuGezeichnet) {
    arbeiter_beginnen(2000);
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takt(2000);  // die erste Neuzeichnung ist beim Beginn fällig
    const int nachBeginn = streifen()->malZaehler;
    std::vector<int> gezeichnet;
    for (uint32_t t = 2025; t <= 2600; t += 25) {
        int vorher = streifen()->malZaehler;
        takt(t);
        if (streifen()->malZaehler > vorher) gezeichnet.push_back((int)t);
    }
    EXPECT_EQ(gezeichnet, (std::vector<int>{2200, 2400, 2600}));
    EXPECT_GE(nachBeginn, 1);
    lager_abbrechen();
    int vorher = streifen()->malZaehler;
    takte(2625, 3300);
    EXPECT_EQ(streifen()->malZaehler, vorher);
}

// Wartet eine Ereignisabfrage hinter einer Auffrischung des Menüs und beginnt
// inzwischen ein Countdown, entfällt sie: im Countdown wird nicht gefragt.
TEST_F(LagerTest, VorgemerkteEreignisabfrageEntfaelltImCountdown) {
    TestAntwort langsam = TestAntwort::text(200, LAGER_ZWEI);
    langsam.art = TestArt::verzoegert;
    langsam.verzoegerung_ms = 300;
    server.antwort_setzen("/ts/lager?", langsam);
    tippen(TASTE_F4, 4900);
    stall_menu_aktualisieren();  // die Abfragebahn ist belegt
    ASSERT_EQ(lagerAbfrageBahn.stand, BAHN_AUFTRAG);
    takt_ohne_warten(5000);  // die Ereignisfrist fällt: vorgemerkt
    sim_uhr_setzen(5000);
    lager_countdown_starten(AKTION_LOESCHEN, 1, 2000, "start");
    takte(5025, 6900);
    EXPECT_TRUE(anfragen("/ts/lager/ereignisse").empty());
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
}

// Am Ende des Countdowns zeigt der Streifen die laufende Anfrage, bevor sie
// hinausgeht (sofort gezeichnet, nicht erst in der Nachrichtenpumpe). Ohne
// eigenen Faden holt der Arbeiter selbst: so sieht der Server den Streifen, wie
// er in dem Augenblick war, in dem die Anfrage ankam.
TEST_F(LagerTest, StreifenZeigtDieAnfrageBevorSieHinausgeht) {
    sim_faden_verweigern(1);
    std::string beimEintreffen;
    server.beantworter_setzen([&](const TestAnfrage& a, TestAntwort* antwort) {
        if (a.ziel.rfind("/ts/lager/einlagern", 0) != 0) return false;
        beimEintreffen = streifen_text();
        *antwort = TestAntwort::text(200, "ok gut\n");
        return true;
    });
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takte(2000, 7000);
    takt(7000);
    server.beantworter_setzen(nullptr);
    EXPECT_EQ(beimEintreffen,
              "Nicht bewegen - der Server lagert dein Tier ein. Die Figur stirbt gleich, das ist gewollt.");
}

// Alles zugleich wach: das Menü geklickt, geschlossen und wieder geöffnet,
// während seine Daten langsam kommen und die Bitte ans Team unterwegs ist; ein
// Ziffernblock nur getippt (nur das Bit "seit der letzten Abfrage gedrückt").
// Die Runden laufen weiter, und die Taste bedeutet, was das Menü gerade weiß.
TEST_F(LagerTest, ZusammenspielLangsamesMenuKlickUndGetippteTaste) {
    TestAntwort langsam = TestAntwort::text(200, LAGER_ZWEI);
    langsam.art = TestArt::verzoegert;
    langsam.verzoegerung_ms = 400;
    server.antwort_setzen("/ts/lager?", langsam);
    TestAntwort hilfe = TestAntwort::text(200, "ok kommt\n");
    hilfe.art = TestArt::verzoegert;
    hilfe.verzoegerung_ms = 400;
    server.antwort_setzen("/ts/lager/hilfe", hilfe);
    // Erster Stand: das Menü hat einmal gelesen und ist gezeichnet.
    tippen(TASTE_F4, 2000);
    ASSERT_EQ(lager.stallMenuDaten, LAGER_DATEN_DA);
    sim_fenster_malen(stallMenuFenster);
    stall_menu_klick(lager.stallMenuKnopfTeamHilfe.links, lager.stallMenuKnopfTeamHilfe.oben);
    size_t runden = anfragen("/ts/umgebung").size();
    uint32_t t = 2050;
    auto zu_und_auf = [&] {
        for (int vk : {TASTE_F4, TASTE_F4}) {
            sim_taste_setzen(vk, 0x8001);
            takt_ohne_warten(t += 25);
            sim_taste_setzen(vk, 0);
            takt_ohne_warten(t += 25);
        }
    };
    zu_und_auf();
    ASSERT_EQ(lager.stallMenuOffen, 1);
    // Getippt, während die Auffrischung noch unterwegs ist: die Daten gelten noch.
    testhost::aufzeichnung_leeren();
    sim_taste_setzen(TASTE_NUM1, 0x0001);
    takt_ohne_warten(t += 25);
    sim_taste_setzen(TASTE_NUM1, 0);
    ASSERT_FALSE(chat().empty());
    EXPECT_EQ(chat()[0], EINLAGERN_TEXT);
    EXPECT_EQ(lager.stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(lager.stallMenuOffen, 0);
    // Die Bitte ans Team kommt an, und in der ganzen Zeit liefen die Runden.
    for (int i = 0; i < 80 && (chat().size() < 2); ++i) takt(t += 25);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] ok kommt");
    EXPECT_GE(anfragen("/ts/umgebung").size(), runden + (t - 2050) / 300 - 1);
    lager_abbrechen();
}
