// Das Dino-Lager im Takt: Menü, Countdown, Anfrage, Ergebnis, Ausblenden,
// Ereignisse und Klicks, gegen einen Testserver mit festen Antworten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kern/zugangscode.h"
#include "plattform/sim/sim_steuerung.h"
#include "storage/lager_fenster.h"
#include "storage/lager_menu_fenster.h"
#include "storage/lager_streifen.h"
#include "storage/lager_takt.h"
#include "storage/lager_zustand.h"
#include "tests/hilfen/fenster_test_basis.h"
#include "tests/hilfen/testserver.h"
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
        ASSERT_TRUE(server.starten());
        sim_netz_ziel_setzen(server.adresse().c_str());
        ASSERT_EQ(overlay_starten(), 1);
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
    const SimFenster* menu() { return sim_fenster(stallMenuFenster); }
    // Takte alle 25 ms von t bis vor bis.
    void takte(uint32_t t, uint32_t bis) {
        for (; t < bis; t += 25) takt(t);
    }
    TestServer server;
};

TEST_F(LagerTest, EinlagernVomMenuBisZumAusblenden) {
    tippen(TASTE_F4, 2000);
    ASSERT_EQ(stallMenuOffen, 1);
    // Das Öffnen frischt auf, und im selben Takt die erste fällige Auffrischung.
    EXPECT_EQ(anfragen("/ts/punkte?code=geheim").size(), 1u);
    EXPECT_EQ(anfragen("/ts/lager?code=geheim").size(), 2u);
    ASSERT_TRUE(menu()->sichtbar);
    EXPECT_EQ(menu()->x, 0);
    EXPECT_EQ(menu()->y, 324 + 110);
    EXPECT_EQ(menu()->breite, 883);
    EXPECT_EQ(menu()->hoehe, 332);
    EXPECT_STREQ(stallMenuFigurArt, "Carno");
    EXPECT_EQ(stallMenuAnzahlPlaetze, 2);
    EXPECT_EQ(punkteStand, 12);

    tippen(TASTE_NUM1, 2100);
    EXPECT_EQ(stallMenuOffen, 0);
    EXPECT_FALSE(menu()->sichtbar);
    EXPECT_EQ(stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(stallAktion, AKTION_EINLAGERN);
    EXPECT_EQ(stallZaehlerGesamtMs, 5000);
    ASSERT_FALSE(chat().empty());
    EXPECT_EQ(chat().back(), EINLAGERN_TEXT);
    EXPECT_TRUE(streifen()->sichtbar);
    EXPECT_EQ(streifen()->x, 0);
    EXPECT_EQ(streifen()->y, 324);
    EXPECT_EQ(streifen()->breite, 883);
    EXPECT_EQ(streifen()->hoehe, 96);

    // Der Countdown begann zur Uhrzeit 2100; bis kurz davor keine Anfrage.
    takte(2150, 7100);
    EXPECT_EQ(stallAlpha, 180);
    EXPECT_TRUE(anfragen("/ts/lager/einlagern").empty());
    EXPECT_EQ(stallModus.load(), STALL_COUNTDOWN);

    takt(7100);
    std::vector<std::string> einlagern = anfragen("/ts/lager/einlagern");
    ASSERT_EQ(einlagern.size(), 1u);
    EXPECT_EQ(einlagern[0], "/ts/lager/einlagern?code=geheim");
    EXPECT_EQ(stallModus.load(), STALL_EINGELAGERT);
    EXPECT_STREQ(stallArt, "Carno");
    EXPECT_EQ(stallWachstum.load(), 57);
    EXPECT_EQ(stallPlatz, 2);
    EXPECT_STREQ(stallGrund, "Dein Carno ist sicher.");
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Einlagern: ok Dein Carno ist sicher.");
    bool geloggt = false;
    for (const auto& l : logs()) geloggt |= l.text == "[Farnek-Voice] Einlagern: ok Dein Carno ist sicher.";
    EXPECT_TRUE(geloggt);

    // 8000 ms nach dem Ergebnis: sechs Schritte hinunter, dann verborgen.
    takte(7125, 15100);
    EXPECT_EQ(stallAusblenden, 0);
    EXPECT_EQ(stallAlpha, 180);
    std::vector<int> stufen;
    for (uint32_t t = 15100; t <= 15100 + 6 * 25; t += 25) {
        takt(t);
        stufen.push_back(stallAlpha);
    }
    EXPECT_EQ(stufen, (std::vector<int>{150, 120, 90, 60, 30, 0, 0}));
    EXPECT_EQ(stallModus.load(), STALL_AUS);
    EXPECT_FALSE(streifen()->sichtbar);
    EXPECT_EQ(stallSichtbar, 0);
}

// F4 oder Ziffer 0 im Countdown: abgebrochen, keine Anfrage, Menü bleibt zu.
TEST_F(LagerTest, AbbruchImCountdownOhneAnfrage) {
    for (int vk : {TASTE_F4, TASTE_NUM0}) {
        lager_zuruecksetzen();
        tippen(TASTE_F4, 2000);
        tippen(TASTE_NUM1, 2100);
        ASSERT_EQ(stallModus.load(), STALL_COUNTDOWN) << vk;
        tippen(vk, 3000);
        EXPECT_EQ(stallModus.load(), STALL_AUS) << vk;
        EXPECT_EQ(stallMenuOffen, 0) << vk;
        EXPECT_FALSE(menu()->sichtbar) << vk;
        EXPECT_FALSE(streifen()->sichtbar) << vk;
        EXPECT_EQ(chat().back(), ABGEBROCHEN) << vk;
        takte(3050, 9000);
        EXPECT_TRUE(anfragen("/ts/lager/einlagern").empty()) << vk;
        sim_uhr_setzen(1000);
    }
}

TEST_F(LagerTest, WaehrendDerAnfrageWirkenKeineLagertasten) {
    stallModus.exchange(STALL_ARBEITET);
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM0, 2100);
    EXPECT_EQ(stallMenuOffen, 0);
    EXPECT_EQ(stallModus.load(), STALL_ARBEITET);
    EXPECT_TRUE(anfragen("/ts/lager").empty());
    EXPECT_TRUE(chat().empty());
}

// Ziffer 3 (Löschen): ein Platz startet sofort, zwei fragen nach dem Platz.
TEST_F(LagerTest, LoeschenMitEinemUndMitZweiPlaetzen) {
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nplatz 3|Rex|80|eingeparkt|0|\n"));
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM3, 2100);
    EXPECT_EQ(stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(stallAktion, AKTION_LOESCHEN);
    EXPECT_EQ(stallAktionNr, 3);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Platz 3 wird in 5 s GEL\xC3\x96SCHT! Abbrechen: F4 oder Numpad 0");
    takte(2150, 7200);
    ASSERT_EQ(anfragen("/ts/lager/l").size(), 1u);
    EXPECT_EQ(anfragen("/ts/lager/l")[0], "/ts/lager/l%C3%B6schen?code=geheim&nr=3");
    EXPECT_EQ(stallModus.load(), STALL_ERLEDIGT);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] L\xC3\xB6schen: ok weg");

    lager_zuruecksetzen();
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, LAGER_ZWEI));
    tippen(TASTE_F4, 20000);
    tippen(TASTE_NUM3, 20100);
    EXPECT_EQ(stallModus.load(), STALL_AUS);
    EXPECT_EQ(stallMenuWahl, 3);
    EXPECT_EQ(stallMenuOffen, 1);
    // Platz 3 gibt es nicht: die Wahl bleibt.
    tippen(TASTE_NUM3, 20200);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Platz 3 ist leer - Numpad 1-3 oder 0 = zur\xC3\xBC" "ck.");
    EXPECT_EQ(stallMenuWahl, 3);
    // Ziffer 0 geht zurück, eine zweite schließt.
    tippen(TASTE_NUM0, 20300);
    EXPECT_EQ(stallMenuWahl, 0);
    EXPECT_EQ(stallMenuOffen, 1);
    tippen(TASTE_NUM3, 20400);
    tippen(TASTE_NUM2, 20500);
    EXPECT_EQ(stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(stallAktionNr, 2);
    EXPECT_EQ(stallMenuOffen, 0);
}

TEST_F(LagerTest, RausholenNurWennRausholbar) {
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM2, 2100);
    ASSERT_EQ(stallMenuWahl, 2);
    tippen(TASTE_NUM1, 2200);  // Rex: nicht rausholbar, mit Grund
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Rausholen geht gerade nicht: als Rex spawnen");
    EXPECT_EQ(stallModus.load(), STALL_AUS);
    EXPECT_EQ(stallMenuOffen, 1);
    tippen(TASTE_NUM2, 2300);
    tippen(TASTE_NUM2, 2400);  // Stego: rausholbar, 3 s
    EXPECT_EQ(stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(stallZaehlerGesamtMs, 3000);
    EXPECT_EQ(chat().back(),
              "[Farnek-Voice] Platz 2 wird in 3 s auf dein Tier gesetzt - nicht bewegen! Abbrechen: F4 oder Numpad 0");
    takte(2450, 5500);
    ASSERT_EQ(anfragen("/ts/lager/ausparken").size(), 1u);
    EXPECT_EQ(anfragen("/ts/lager/ausparken")[0], "/ts/lager/ausparken?code=geheim&nr=2");
    EXPECT_EQ(stallModus.load(), STALL_ERLEDIGT);

    // Ohne Grund des Servers: der feste Text.
    stallMenuPlaetze[0].grund[0] = 0;
    stallMenuPlaetze[0].rausholbar = 0;
    stallModus.exchange(STALL_AUS);
    stall_menu_platz_aktion(AKTION_RAUSHOLEN, &stallMenuPlaetze[0]);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Rausholen geht gerade nicht: als diese Art im Spiel stehen");
}

TEST_F(LagerTest, EinlagernNichtMoeglichNenntDenGrund) {
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nfigur Carno|57|100|0|zu hungrig\n"));
    tippen(TASTE_F4, 2000);
    tippen(TASTE_NUM1, 2100);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Einlagern geht gerade nicht: zu hungrig");
    EXPECT_EQ(stallMenuOffen, 1);
    tippen(TASTE_NUM2, 2200);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Dein Lager ist leer.");
    stallMenuEinparkenGrund[0] = 0;
    tippen(TASTE_NUM1, 2300);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Einlagern geht gerade nicht: nicht im Spiel");
    EXPECT_EQ(stallModus.load(), STALL_AUS);
}

// Wird der Code im Countdown geleert, endet die Aktion als sichtbarer
// Fehlschlag statt in STALL_ARBEITET stehen zu bleiben.
TEST_F(LagerTest, CodeImCountdownGeleertEndetAlsFehlschlag) {
    for (int aktion : {AKTION_EINLAGERN, AKTION_RAUSHOLEN, AKTION_LOESCHEN}) {
        lager_zuruecksetzen();
        code_setzen("geheim");
        sim_uhr_setzen(2000);
        lager_countdown_starten(aktion, aktion == AKTION_EINLAGERN ? 0 : 1, 3000, "start");
        ASSERT_EQ(stallModus.load(), STALL_COUNTDOWN);
        code_setzen("");
        testhost::aufzeichnung_leeren();
        server.anfragen_loeschen();
        takt(5000);
        EXPECT_EQ(stallModus.load(), STALL_FEHLER) << aktion;
        EXPECT_STREQ(stallGrund, "Kein Zugangscode") << aktion;
        ASSERT_EQ(chat().size(), 1u) << aktion;
        EXPECT_EQ(chat()[0], KEIN_CODE) << aktion;
        EXPECT_TRUE(anfragen("/ts/lager").empty()) << aktion;
        // Es blendet wie jeder Fehlschlag aus.
        takte(5025, 13200);
        EXPECT_EQ(stallModus.load(), STALL_AUS) << aktion;
        EXPECT_FALSE(streifen()->sichtbar) << aktion;
    }
}

TEST_F(LagerTest, OhneServerZeigtDerStreifenDenFehlschlag) {
    server.antwort_setzen("/ts/lager/einlagern", TestAntwort::mit_art(TestArt::schweigen));
    sim_netz_ziel_setzen("127.0.0.1:9");
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takt(7000);
    EXPECT_EQ(stallModus.load(), STALL_FEHLER);
    EXPECT_STREQ(stallGrund, "Server nicht erreichbar - bitte gleich noch einmal.");
    std::vector<std::string> c = chat();
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c.back(), "[Farnek-Voice] Einlagern: Server nicht erreichbar");
    for (const auto& l : logs()) EXPECT_EQ(l.text.find("Einlagern"), std::string::npos) << l.text;
}

TEST_F(LagerTest, OhneCodeStartetNichtsUndDasMenuBleibtZu) {
    code_setzen("");
    tippen(TASTE_F4, 2000);
    EXPECT_EQ(stallMenuOffen, 0);
    EXPECT_EQ(chat().back(), KEIN_CODE);
    lager_countdown_starten(AKTION_LOESCHEN, 1, 5000, "start");
    EXPECT_EQ(stallModus.load(), STALL_AUS);
    EXPECT_EQ(chat().back(), KEIN_CODE);
    EXPECT_TRUE(anfragen("/ts/lager").empty());
}

// Ein neuer Countdown ersetzt ein gezeigtes Ergebnis sofort; ein zweiter Start
// während des Countdowns bricht ihn ab.
TEST_F(LagerTest, CountdownErsetztErgebnisUndZweiterStartBrichtAb) {
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takte(2000, 7100);
    ASSERT_EQ(stallModus.load(), STALL_EINGELAGERT);
    ASSERT_STREQ(stallArt, "Carno");
    lager_countdown_starten(AKTION_LOESCHEN, 1, 5000, "start");
    EXPECT_EQ(stallModus.load(), STALL_COUNTDOWN);
    EXPECT_STREQ(stallArt, "");
    EXPECT_EQ(stallPlatz, 1);
    lager_countdown_starten(AKTION_LOESCHEN, 1, 5000, "start");
    EXPECT_EQ(stallModus.load(), STALL_AUS);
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
    std::vector<std::string> e = anfragen("/ts/lager/ereignisse");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0], "/ts/lager/ereignisse?code=geheim&seit=0");
    EXPECT_EQ(stallEreignisSeit, 57);
    EXPECT_EQ(stallModus.load(), STALL_AUS);

    // Das nächste fragt mit 57; ein neues Ereignis wird gezeigt.
    server.antwort_setzen("/ts/lager/ereignisse",
                          TestAntwort::text(200, "ok\njetzt 58\nereignis 58 stored 2 61 Allo\n"));
    takte(5025, 8000);
    takt(8000);
    e = anfragen("/ts/lager/ereignisse");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1], "/ts/lager/ereignisse?code=geheim&seit=57");
    EXPECT_EQ(stallEreignisSeit, 58);
    EXPECT_EQ(stallModus.load(), STALL_EINGELAGERT);
    EXPECT_EQ(stallAktion, AKTION_EINLAGERN);
    EXPECT_STREQ(stallArt, "Allo");
    EXPECT_EQ(stallWachstum.load(), 61);
    EXPECT_EQ(stallPlatz, 2);
    EXPECT_STREQ(stallGrund, "");
    EXPECT_TRUE(streifen()->sichtbar);

    // 60 vor 59: 60 gilt, 59 ist nicht größer.
    server.antwort_setzen("/ts/lager/ereignisse",
                          TestAntwort::text(200, "ok\nereignis 60 zerlegt 1 5 Dilo\nereignis 59 stored 3 9 Rex\n"));
    takt(11000);
    EXPECT_EQ(stallEreignisSeit, 60);
    EXPECT_EQ(stallModus.load(), STALL_ERLEDIGT);
    EXPECT_EQ(stallAktion, AKTION_LOESCHEN);
    EXPECT_STREQ(stallArt, "Dilo");
}

// Ein Ereignis 10 s nach dem eigenen Countdown ist sein Echo: gesehen, nicht
// gezeigt; 50 s danach wird es gezeigt. Im Countdown wird gar nicht gefragt.
TEST_F(LagerTest, EreignisImFensterDerEigenenAktion) {
    stallEreignisSeit = 57;
    server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\nereignis 58 stored 1 80 Rex\n"));
    sim_uhr_setzen(2000);
    lager_countdown_starten(AKTION_EINLAGERN, 0, 5000, EINLAGERN_TEXT);
    takte(2000, 7000);
    EXPECT_TRUE(anfragen("/ts/lager/ereignisse").empty());  // Frist 5000 fiel in den Countdown
    takte(7000, 12025);
    ASSERT_FALSE(anfragen("/ts/lager/ereignisse").empty());
    EXPECT_EQ(stallEreignisSeit, 58);
    EXPECT_EQ(stallModus.load(), STALL_EINGELAGERT);
    EXPECT_STREQ(stallArt, "Carno");  // das eigene Ergebnis, nicht das Echo

    stallEreignisSeit = 57;
    stallModus.exchange(STALL_AUS);
    stall_verbergen();
    takt(52000);
    EXPECT_EQ(stallEreignisSeit, 58);
    EXPECT_EQ(stallModus.load(), STALL_EINGELAGERT);
    EXPECT_STREQ(stallArt, "Rex");
}

TEST_F(LagerTest, NeuesEreignisBeimAusblendenBleibtVolleAchtSekunden) {
    stallEreignisSeit = 10;
    stallModus.exchange(STALL_ERLEDIGT);
    stallAktion = AKTION_LOESCHEN;
    stallAnzeigeBis = 2000;
    stall_zeigen();
    stallAlpha = 90;
    stallAusblenden = 1;
    server.antwort_setzen("/ts/lager/ereignisse", TestAntwort::text(200, "ok\nereignis 11 stored 1 80 Rex\n"));
    takt(5000);  // die Ereignisfrist fällt
    EXPECT_EQ(stallModus.load(), STALL_EINGELAGERT);
    EXPECT_EQ(stallAusblenden, 0);
    EXPECT_EQ(stallAnzeigeBis, 13000u);
    takt(5025);
    EXPECT_GT(stallAlpha, 60);
    takte(5050, 12975);
    EXPECT_EQ(stallAusblenden, 0);
    EXPECT_EQ(stallModus.load(), STALL_EINGELAGERT);
}

// Auffrischen: im ersten Takt mit offenem Menü, dann alle 3000 ms; die Punkte
// bei jedem fünften Mal.
TEST_F(LagerTest, MenuAuffrischenUndPunkteJedesFuenfteMal) {
    tippen(TASTE_F4, 2000);
    ASSERT_EQ(anfragen("/ts/lager?").size(), 2u);  // beim Öffnen und im selben Takt
    takte(2050, 5000);
    EXPECT_EQ(anfragen("/ts/lager?").size(), 2u);
    for (uint32_t t = 5000; t <= 5000 + 5 * 3000; t += 3000) takt(t);
    EXPECT_EQ(anfragen("/ts/lager?").size(), 8u);
    EXPECT_EQ(anfragen("/ts/punkte").size(), 2u);
    tippen(TASTE_F4, 30000);
    takte(30050, 40000);
    EXPECT_EQ(anfragen("/ts/lager?").size(), 8u);
}

class LagerKlickTest : public LagerTest {
protected:
    void SetUp() override {
        LagerTest::SetUp();
        if (HasFatalFailure()) return;
        tippen(TASTE_F4, 2000);
        sim_fenster_malen(stallMenuFenster);
        ASSERT_EQ(stallMenuAnzahlPlaetze, 2);
        testhost::aufzeichnung_leeren();
    }
};

TEST_F(LagerKlickTest, LoeschenKnopfVonPlatzZwei) {
    ASSERT_EQ(stallMenuHatKnopfHilfe[1], 1);
    Rechteck r = stallMenuKnopfHilfe[1];
    // Rechter und unterer Rand gehören nicht mehr dazu.
    stall_menu_klick(r.rechts, r.oben);
    stall_menu_klick(r.links, r.unten);
    EXPECT_EQ(stallModus.load(), STALL_AUS);
    EXPECT_EQ(stallMenuOffen, 1);
    stall_menu_klick(r.rechts - 1, r.unten - 1);
    EXPECT_EQ(stallMenuOffen, 0);
    EXPECT_EQ(stallModus.load(), STALL_COUNTDOWN);
    EXPECT_EQ(stallAktion, AKTION_LOESCHEN);
    EXPECT_EQ(stallAktionNr, 2);
    EXPECT_EQ(stallZaehlerGesamtMs, 5000);
    ASSERT_EQ(chat().size(), 1u);
    EXPECT_EQ(chat()[0], "[Farnek-Voice] Platz 2 wird in 5 s GEL\xC3\x96SCHT! Abbrechen: F4 oder Numpad 0");
}

TEST_F(LagerKlickTest, GraueKnoepfeSchweigenUndGeschrumpfteListeReagiertNicht) {
    // Platz 1 ist nicht rausholbar: nichts, kein Text.
    Rechteck r = stallMenuKnopfRausholen[0];
    stall_menu_klick(r.links, r.oben);
    EXPECT_EQ(stallModus.load(), STALL_AUS);
    EXPECT_TRUE(chat().empty());
    // Nach dem Schrumpfen auf einen Platz hat Zeile zwei keine Knöpfe mehr.
    server.antwort_setzen("/ts/lager", TestAntwort::text(200, "ok\nplatz 1|Rex|80|eingeparkt|1|\n"));
    takt(5000);
    sim_fenster_malen(stallMenuFenster);
    ASSERT_EQ(stallMenuAnzahlPlaetze, 1);
    Rechteck alt = stallMenuKnopfHilfe[1];
    stall_menu_klick(alt.links + 1, alt.oben + 1);
    EXPECT_EQ(stallModus.load(), STALL_AUS);
    EXPECT_EQ(stallMenuOffen, 1);
}

TEST_F(LagerKlickTest, TeamHilfe) {
    server.antwort_setzen("/ts/lager/hilfe", TestAntwort::text(200, "ok\r\n"));
    Rechteck r = stallMenuKnopfTeamHilfe;
    EXPECT_EQ(r.links, 48);
    EXPECT_EQ(r.oben, 296);
    stall_menu_klick(50, 300);
    ASSERT_EQ(anfragen("/ts/lager/hilfe").size(), 1u);
    EXPECT_EQ(anfragen("/ts/lager/hilfe")[0], "/ts/lager/hilfe?code=geheim&nr=0");
    ASSERT_EQ(chat().size(), 1u);
    EXPECT_EQ(chat()[0], "[Farnek-Voice] ok");
    ASSERT_FALSE(logs().empty());
    EXPECT_EQ(logs().back().text, "[Farnek-Voice] ok");
    EXPECT_EQ(logs().back().stufe, 4);
    EXPECT_EQ(stallMenuOffen, 1);

    sim_netz_ziel_setzen("127.0.0.1:9");
    stall_menu_klick(50, 300);
    EXPECT_EQ(chat().back(), "[Farnek-Voice] Hilfe: Server nicht erreichbar");
}

TEST(LagerKlickOhneZeichnung, TrifftNichts) {
    lager_zuruecksetzen();
    stallMenuAnzahlPlaetze = 1;
    stallMenuPlaetze[0].nr = 1;
    stallMenuEinparkenMoeglich = 1;
    for (int x : {0, 48, 100, 500}) stall_menu_klick(x, 300);
    stall_menu_klick(0, 0);
    EXPECT_EQ(stallModus.load(), STALL_AUS);
}
