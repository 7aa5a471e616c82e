// Prozentkodierung und Bau der Anfrage-URLs.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "farnek_konfiguration.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"
#include "kern/zugangscode.h"

struct KodierFall {
    std::string ein;
    std::string aus;
};

class Kodierung : public ::testing::TestWithParam<KodierFall> {};

TEST_P(Kodierung, KennungWieErwartet) {
    char ziel[255];
    size_t n = prozent_kodieren(GetParam().ein.c_str(), ziel, sizeof ziel, 252);
    EXPECT_EQ(std::string(ziel), GetParam().aus);
    EXPECT_EQ(n, GetParam().aus.size());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Kodierung,
    ::testing::Values(KodierFall{"ab+c/d=", "ab%2Bc%2Fd%3D"},
                      KodierFall{"AZaz09-._~", "AZaz09-._~"},
                      KodierFall{"", ""},
                      KodierFall{"a b&c#d?e%", "a%20b%26c%23d%3Fe%25"},
                      KodierFall{"\xC3\xB6\xFF", "%C3%B6%FF"},
                      // 84 Sonderzeichen ergeben genau 252 Zeichen: dort endet der Lauf.
                      KodierFall{std::string(90, '+'), [] {
                                     std::string s;
                                     for (int i = 0; i < 84; ++i) s += "%2B";
                                     return s;
                                 }()},
                      // 251 Buchstaben, dann ein Sonderzeichen: 254 Zeichen, nie mehr.
                      KodierFall{std::string(251, 'a') + "++", std::string(251, 'a') + "%2B"},
                      KodierFall{std::string(300, 'k'), std::string(252, 'k')}));

// Jedes Byte von 1 bis 255 für sich: die 66 unreservierten Zeichen bleiben, alles
// andere (auch 0x7F und jedes Byte ab 0x80) wird "%" mit zwei großen Hexziffern.
TEST(Kodierung, JedesByteEinzeln) {
    const std::string unreserviert =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    for (int b = 1; b < 256; ++b) {
        const char ein[2] = {(char)b, 0};
        std::string erwartet;
        if (unreserviert.find((char)b) != std::string::npos) {
            erwartet = ein;
        } else {
            char t[4];
            snprintf(t, sizeof t, "%%%02X", b);
            erwartet = t;
        }
        char ziel[255];
        size_t n = prozent_kodieren(ein, ziel, sizeof ziel, 252);
        EXPECT_EQ(std::string(ziel), erwartet) << "Byte " << b;
        EXPECT_EQ(n, erwartet.size()) << "Byte " << b;
    }
}

// Ist das Ziel kleiner als grenze + 3 Bytes, endet der Lauf früher, nie ein Byte
// über das Ziel hinaus. Bei lauter Bytes, die zu %XY werden, endet er vor dem
// ersten, das samt Abschluss nicht mehr passt (die Ziele liegen genau so groß
// auf dem Heap, damit ASan jedes überzählige Byte meldet).
struct RaumFall {
    const char* name;
    std::string ein;
    size_t groesse;
    size_t grenze;
    std::string aus;
};

class KodierRaum : public ::testing::TestWithParam<RaumFall> {};

TEST_P(KodierRaum, NieUeberDasZiel) {
    const RaumFall& f = GetParam();
    std::unique_ptr<char[]> ziel(new char[f.groesse]);
    memset(ziel.get(), '#', f.groesse);
    size_t n = prozent_kodieren(f.ein.c_str(), ziel.get(), f.groesse, f.grenze);
    EXPECT_EQ(n, f.aus.size());
    EXPECT_EQ(std::string(ziel.get(), f.aus.size() + 1), f.aus + std::string(1, '\0'));
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, KodierRaum,
    ::testing::Values(
        // Drei Zeichen je Byte: bis zur Grenze 7 sind es drei, also 9 Zeichen und der
        // Abschluss in 10 Bytes. Eines weniger, und das dritte Byte passt nicht mehr.
        RaumFall{"genau_genug", std::string(10, '+'), 10, 7, "%2B%2B%2B"},
        RaumFall{"ein_byte_zu_wenig", std::string(10, '+'), 9, 7, "%2B%2B"},
        RaumFall{"ein_byte_mehr", std::string(10, '+'), 11, 7, "%2B%2B%2B"},
        // Ohne wirksame Grenze entscheidet nur der Platz.
        RaumFall{"platz_fuer_zwei", std::string(10, '&'), 7, 1000, "%26%26"},
        RaumFall{"platz_fuer_eines_knapp", std::string(10, '&'), 6, 1000, "%26"},
        RaumFall{"platz_fuer_keines", std::string(10, '&'), 3, 1000, ""},
        RaumFall{"nur_der_abschluss", "abc", 1, 1000, ""},
        // Die Runde mit einem Byte weniger als ihren 255: nach 251 Buchstaben passt
        // "%2B" samt Abschluss nicht mehr.
        RaumFall{"runde_ein_byte_zu_wenig", std::string(251, 'a') + "++", 254, 252, std::string(251, 'a')},
        RaumFall{"runde_genau", std::string(251, 'a') + "++", 255, 252, std::string(251, 'a') + "%2B"}),
    [](const ::testing::TestParamInfo<RaumFall>& i) { return std::string(i.param.name); });

// Jede Größe von 0 bis 40 mit gemischtem Text: die Ausgabe ist ein Anfang der
// ganzen Kodierung aus ganzen Zeichen oder %XY und passt samt Abschluss ins Ziel.
TEST(Kodierung, JedeZielgroesseBleibtImZiel) {
    const std::string ein = "ab+c/d=\xC3\xB6~x y";
    const std::string ganz = "ab%2Bc%2Fd%3D%C3%B6~x%20y";
    for (size_t groesse = 0; groesse <= 40; ++groesse) {
        std::unique_ptr<char[]> ziel(new char[groesse + 1]);
        ziel[groesse] = '#';  // Wächter hinter dem Ziel
        size_t n = prozent_kodieren(ein.c_str(), ziel.get(), groesse, 1000);
        EXPECT_EQ(ziel[groesse], '#') << groesse;
        if (groesse == 0) {
            EXPECT_EQ(n, 0u);
            continue;
        }
        std::string aus(ziel.get());
        EXPECT_EQ(n, aus.size()) << groesse;
        EXPECT_LT(aus.size(), groesse) << groesse;
        EXPECT_EQ(ganz.compare(0, aus.size(), aus), 0) << groesse;
        // Kein angeschnittenes %XY am Ende.
        size_t p = aus.rfind('%');
        if (p != std::string::npos) {
            EXPECT_GE(aus.size(), p + 3) << groesse;
        }
        if (groesse >= ganz.size() + 3) {
            EXPECT_EQ(aus, ganz) << groesse;
        }
    }
}

class UrlBau : public ::testing::Test {
protected:
    void SetUp() override { plattform_schloss_anlegen(); }
    void TearDown() override {
        setze("");
        plattform_schloss_loeschen();
    }
    static void setze(const std::string& code) {
        // code_setzen schreibt auch die Datei; hier in einen Ordner ohne TS3Client,
        // so dass nichts geschrieben wird.
        static char ordner[] = "/tmp/farnek-url-XXXXXX";
        static bool angelegt = mkdtemp(ordner) != nullptr;
        setenv("APPDATA", angelegt ? ordner : "/nonexistent", 1);
        code_setzen(code.c_str());
    }
};

TEST_F(UrlBau, OhneCodeKeineUrl) {
    setze("");
    char url[URL_GROESSE] = "alt";
    EXPECT_EQ(anfrage_url(url, sizeof url, PFAD_LAGER, nullptr), 0);
    EXPECT_STREQ(url, "");
}

TEST_F(UrlBau, UnreservierterCodeGehtUnveraendert) {
    setze("Abc-12_x.~");
    char url[URL_GROESSE];
    ASSERT_EQ(anfrage_url(url, sizeof url, PFAD_EREIGNISSE, "&seit=17"), 1);
    EXPECT_EQ(std::string(url),
              std::string("http://") + FARNEK_SERVER_ADRESSE + "/ts/lager/ereignisse?code=Abc-12_x.~&seit=17");
}

TEST_F(UrlBau, CodeMitSonderzeichenVeraendertDieAnfrageNicht) {
    setze("a&nr=3#+");
    char url[URL_GROESSE];
    ASSERT_EQ(anfrage_url(url, sizeof url, PFAD_LOESCHEN, "&nr=1"), 1);
    EXPECT_EQ(std::string(url), std::string("http://") + FARNEK_SERVER_ADRESSE +
                                    "/ts/lager/l\xC3\xB6schen?code=a%26nr%3D3%23%2B&nr=1");
}

TEST_F(UrlBau, LangerCodeWirdVollstaendigKodiert) {
    setze(std::string(127, '&'));
    char url[URL_GROESSE];
    ASSERT_EQ(anfrage_url(url, sizeof url, PFAD_PUNKTE, nullptr), 1);
    std::string erwartet = std::string("http://") + FARNEK_SERVER_ADRESSE + "/ts/punkte?code=";
    for (int i = 0; i < 127; ++i) erwartet += "%26";
    EXPECT_EQ(std::string(url), erwartet);
}

TEST_F(UrlBau, ZuLangeUrlWirdAbgeschnittenUndTerminiert) {
    setze(std::string(127, '#'));
    char url[64];
    ASSERT_EQ(anfrage_url(url, sizeof url, PFAD_BEUTE, nullptr), 1);
    std::string erwartet = std::string("http://") + FARNEK_SERVER_ADRESSE + "/ts/beute?code=";
    while (erwartet.size() < 63) erwartet += "%23";
    erwartet.resize(63);
    EXPECT_EQ(std::string(url), erwartet);
}

TEST(KartenUrl, OhneCode) {
    char url[URL_GROESSE];
    karten_url(url, sizeof url);
    EXPECT_EQ(std::string(url), std::string("http://") + FARNEK_SERVER_ADRESSE + "/download/gateway-map.bmp");
}

// Ein Statuswort zählt nur am Anfang und als ganzes Wort: so liest eine Absage
// mit Fehlerstatus sich nach ihrem Inhalt, eine Fehlerseite nie.
TEST(Statuswort, NurAmAnfangUndAlsGanzesWort) {
    struct Fall {
        const char* text;
        int erwartet;
    };
    const Fall faelle[] = {
        {"nein Du bist nicht im Spiel.", 1}, {"ok\nwerte Rex|1|2", 1}, {"aus", 1},
        {"aus\tZugangscode", 1},             {"ok\r\n", 1},            {"okay", 0},
        {"neinsager", 0},                    {" ok", 0},               {"<html>ok</html>", 0},
        {"", 0},                             {"Ok", 0},
    };
    for (const Fall& f : faelle) EXPECT_EQ(beginnt_mit_statuswort(f.text, WOERTER_OK_NEIN_AUS), f.erwartet) << f.text;
    EXPECT_EQ(beginnt_mit_statuswort("nein danke", WOERTER_OK_AUS), 0);
    EXPECT_EQ(beginnt_mit_statuswort("ok", nullptr), 0);
}
