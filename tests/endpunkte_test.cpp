// Prozentkodierung und Bau der Anfrage-URLs.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

#include "farnek_konfiguration.h"
#include "net/endpunkte.h"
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
