// Der Scanner der Antwortzeilen: dieselbe Bedeutung wie "%f" und "%Ns" bei
// sscanf. Die erwarteten Werte sind die, die sscanf der C-Bibliothek für
// dieselben Eingaben liefert (Zahl gelesen, Wert, Länge bis hinter die Zahl).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kern/lesen.h"

namespace {

struct FloatFall {
    const char* name;
    const char* text;
    int ok;
    float wert;
    int laenge;
};

class LesenFloat : public ::testing::TestWithParam<FloatFall> {};

TEST_P(LesenFloat, WieSscanf) {
    const FloatFall& f = GetParam();
    const char* p = f.text;
    float w = -7.0f;
    ASSERT_EQ(lesen_float(&p, &w), f.ok);
    if (!f.ok) {
        EXPECT_EQ(p, f.text);  // bleibt stehen
        return;
    }
    EXPECT_EQ(p - f.text, f.laenge);
    if (std::isnan(f.wert)) {
        EXPECT_TRUE(std::isnan(w));
    } else {
        EXPECT_EQ(w, f.wert);
    }
}

const float UNENDLICH = INFINITY;

INSTANTIATE_TEST_SUITE_P(
    Faelle, LesenFloat,
    ::testing::Values(FloatFall{"dezimal", "  -88.25 x", 1, -88.25f, 8}, FloatFall{"nur_punkt", ".", 0, 0, 0},
                      FloatFall{"nur_vorzeichen", "-", 0, 0, 0}, FloatFall{"punkt_fuenf", ".5", 1, 0.5f, 2},
                      FloatFall{"exponent_ohne_ziffern", "1e+", 1, 1.0f, 3},
                      FloatFall{"exponent_ohne_alles", "1.5e", 1, 1.5f, 4},
                      FloatFall{"exponent_ohne_mantisse", ".e5", 0, 0, 0},
                      FloatFall{"punkt_nach_exponent", "1e5.3", 1, 100000.0f, 3},
                      FloatFall{"zwei_vorzeichen", "1e+-3", 1, 1.0f, 3},
                      FloatFall{"vorzeichen_punkt_exp", "+.5e-1x", 1, 0.05f, 6},
                      FloatFall{"hex", "0x1p3", 1, 8.0f, 5}, FloatFall{"hex_gross", "0X1P-2", 1, 0.25f, 6},
                      FloatFall{"hex_leer", "0x", 0, 0, 0}, FloatFall{"hex_punkt", "0x.", 1, 0.0f, 3},
                      FloatFall{"hex_punkt_p", "0x.p", 1, 0.0f, 3}, FloatFall{"hex_p_ohne", "0xp1", 0, 0, 0},
                      FloatFall{"hex_e_ist_ziffer", "0x1e2p1", 1, 964.0f, 7},
                      FloatFall{"hex_fremd", "0xg", 0, 0, 0}, FloatFall{"null_x_eins", "00x1", 1, 0.0f, 2},
                      // Die Ränder der Hexziffern und der Großschreibung: a, f, A, F, N, A, I, Y.
                      FloatFall{"hex_a_bis_f", "0xaf", 1, 175.0f, 4},
                      FloatFall{"hex_A_bis_F", "0XAF.8", 1, 175.5f, 6},
                      FloatFall{"nan_gross", "NAN", 1, NAN, 3},
                      FloatFall{"infinity_gemischt", "InFiNiTy", 1, UNENDLICH, 8},
                      FloatFall{"inf", "infx", 1, UNENDLICH, 3}, FloatFall{"infinity", "-infinity", 1, -UNENDLICH, 9},
                      FloatFall{"infin", "infin", 0, 0, 0}, FloatFall{"nan_klammer", "nan(12)", 1, NAN, 3},
                      FloatFall{"zu_gross", "1e39", 1, UNENDLICH, 4}, FloatFall{"leer", "   ", 0, 0, 0},
                      FloatFall{"tab_und_cr", "\t\r\v\f 7", 1, 7.0f, 6}),
    [](const ::testing::TestParamInfo<FloatFall>& i) { return std::string(i.param.name); });

// Die schnelle Wandlung gewöhnlicher Dezimalzahlen muss bitgleich mit sscanf
// runden, auch genau auf der Mitte zwischen zwei floats (dort gerade) und knapp
// daneben, an den Grenzen von double und float und mit vielen Ziffern.
TEST(LesenFloat, BitgleichMitSscanf) {
    std::vector<std::string> texte = {
        "8388608.5",  "8388609.5",  "-8388608.5", "8388608.50000001", "8388608.49999999", "16777217",
        "16777219",   "16777218",   "33554434",   "33554438",         "167772170e-1",     "1.6777217e7",
        "0.1",        "0.2",        "0.3",        "3.4028235e38",     "3.4028236e38",     "3.40282357e38",
        "1.1754944e-38", "1.1754942e-38", "1e-38", "1e-45", "7e-46", "123456.78", "-312345.67",
        "9007199254740993", "9007199254740992", "9999999999999999999", "99999999999999999999",
        "0.000000000000000000000001", "1e22", "1e23", "1e-22", "1e-23", "4.5e15", "-0.00", "0.00",
        "00000000000000000000000000012.5", "1.00000000000000000000", "2.5000000000000000000001",
        // Knapp neben einer Mitte, so nah, dass schon double genau auf die Mitte rundet:
        // gerade gerundet wäre falsch (mit Brüchen ausgerechnet).
        "0.5000000298023224", "0.8114508688449860", "0.8708935081958771", "0.6792677342891693",
        "0.8975968062877655", "0.8699493110179901", "0.5145026147365570"};
    std::mt19937_64 zufall(20261224);
    char text[64];
    for (int i = 0; i < 20000; ++i) {
        // Wie der Server: zwei Nachkommastellen im Bereich der Karte.
        std::uniform_real_distribution<double> ort(-1e6, 1e6);
        snprintf(text, sizeof text, "%.2f", ort(zufall));
        texte.push_back(text);
        // Zufällige Ziffernfolgen mit Punkt und Exponent.
        int ziffern = 1 + static_cast<int>(zufall() % 21);
        std::string z;
        for (int k = 0; k < ziffern; ++k) z += static_cast<char>('0' + zufall() % 10);
        z.insert(zufall() % (z.size() + 1), ".");
        if (zufall() % 2) z += "e" + std::to_string(static_cast<int>(zufall() % 61) - 30);
        if (zufall() % 2) z = "-" + z;
        texte.push_back(z);
        // Ganze Zahlen zwischen 2^24 und 2^26: jede ungerade bzw. jede zweite ist eine Mitte.
        texte.push_back(std::to_string((1u << 24) + zufall() % (3u << 24)));
        // Mitten als Dezimalbruch: k + 0,5 oberhalb von 2^23.
        snprintf(text, sizeof text, "%u.5", (1u << 23) + static_cast<unsigned>(zufall() % (1u << 23)));
        texte.push_back(text);
    }
    for (const std::string& t : texte) {
        float erwartet = 0;
        ASSERT_EQ(sscanf(t.c_str(), "%f", &erwartet), 1) << t;
        const char* p = t.c_str();
        float w = 0;
        ASSERT_EQ(lesen_float(&p, &w), 1) << t;
        EXPECT_EQ(p, t.c_str() + t.size()) << t;
        EXPECT_EQ(std::memcmp(&w, &erwartet, sizeof w), 0) << t << ": " << w << " statt " << erwartet;
    }
}

// Das Zeilenende an jeder Stelle eines Worts von acht Bytes und dahinter, LF
// wie 0, neben Bytes, die nur in einem Bit abweichen (0x0B, 0x8A, 0x01, 0x80).
TEST(LesenZeilenende, JedeStelleJedesZeichen) {
    for (char fuell : {'x', '\x0B', '\x8A', '\x01', '\x80', '\xFF', '\x09'}) {
        for (char zeichen : {'\n', '\0'}) {
            for (size_t laenge = 0; laenge <= 40; ++laenge) {
                for (size_t stelle = 0; stelle <= laenge; ++stelle) {
                    std::string t(laenge, fuell);
                    if (stelle < laenge) t[stelle] = zeichen;
                    const char* ende = lesen_zeilenende(t.data(), t.data() + laenge);
                    EXPECT_EQ(ende - t.data(), static_cast<std::ptrdiff_t>(stelle))
                        << "Füllbyte " << int(fuell) << ", Länge " << laenge << ", Stelle " << stelle;
                }
            }
        }
    }
    // Das erste von zweien zählt, auch im selben Wort.
    const char text[] = "abc\ndef\0gh\n";
    EXPECT_EQ(lesen_zeilenende(text, text + sizeof text - 1), text + 3);
    EXPECT_EQ(lesen_zeilenende(text + 4, text + sizeof text - 1), text + 7);
}

TEST(LesenWort, BreiteWieProzentS) {
    const char* text = "  abcdefgh 12";
    const char* p = text;
    char wort[5];
    ASSERT_EQ(lesen_wort(&p, wort, sizeof wort), 1);
    EXPECT_STREQ(wort, "abcd");  // höchstens vier Bytes, der Rest bleibt stehen
    EXPECT_EQ(p - text, 6);
    ASSERT_EQ(lesen_wort(&p, wort, sizeof wort), 1);
    EXPECT_STREQ(wort, "efgh");
    ASSERT_EQ(lesen_wort(&p, wort, sizeof wort), 1);
    EXPECT_STREQ(wort, "12");
    EXPECT_EQ(lesen_wort(&p, wort, sizeof wort), 0);
    const char* leer = " \t";
    EXPECT_EQ(lesen_wort(&leer, wort, sizeof wort), 0);
}

}  // namespace

// Zeilen: die letzte ohne LF, eine leere vor dem Ende, ein LF am Schluss beendet,
// eine lange Zeile wird nach ihren ersten Bytes gelesen, die nächste kommt
// trotzdem, eine 0 und die Länge beenden den Text.
TEST(LesenZeile, WieDieLeserSieZerlegen) {
    struct Fall {
        std::string text;
        size_t laenge;  // Länge, die der Leser kennt
        std::vector<std::string> zeilen;
    };
    const Fall faelle[] = {
        {"a\nb", 3, {"a", "b"}},
        {"a\nb\n", 4, {"a", "b"}},
        {"a\n\nb", 4, {"a", "", "b"}},
        {"a\n\n", 3, {"a", ""}},
        {"", 0, {""}},
        {"\n", 1, {""}},
        {"abcdefgh\nx", 10, {"abcd", "x"}},
        {std::string("a\0b\nc", 5), 5, {"a"}},
        {"ab\ncd", 4, {"ab", "c"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        const char* p = f.text.c_str();
        std::vector<std::string> gelesen;
        char zeile[5];
        while (lesen_zeile(&p, f.text.c_str() + f.laenge, zeile, sizeof zeile)) gelesen.push_back(zeile);
        EXPECT_EQ(gelesen, f.zeilen);
        EXPECT_EQ(p, nullptr);
    }
}

// Ganze Zahlen wie "%d", aber sättigend; ein Feld bis zum Trenner.
TEST(LesenGanzzahl, SaettigtUndKlemmt) {
    struct Fall {
        const char* text;
        int gelesen;
        int64_t wert;
        int32_t klemme;
        const char* rest;
    };
    const Fall faelle[] = {
        {" 42|x", 1, 42, 42, "|x"},
        {"\t-7", 1, -7, -7, ""},
        {"+0", 1, 0, 0, ""},
        {"2147483648", 1, 2147483648LL, 2147483647, ""},
        {"-2147483649", 1, -2147483649LL, INT32_MIN, ""},
        {"99999999999999999999999", 1, (int64_t)1 << 40, 2147483647, ""},
        {"- 5", 0, 0, 0, "- 5"},
        {"x1", 0, 0, 0, "x1"},
        {"", 0, 0, 0, ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.text);
        const char* p = f.text;
        int64_t w = 0;
        ASSERT_EQ(lesen_ganzzahl(&p, &w), f.gelesen);
        EXPECT_STREQ(p, f.rest);
        if (!f.gelesen) continue;
        if (f.wert == ((int64_t)1 << 40)) {
            // Über der Sättigung: mindestens 2^40, aber keine Ziffer mehr danach.
            EXPECT_GE(w, f.wert);
            EXPECT_LT(w, 10 * f.wert);
        } else {
            EXPECT_EQ(w, f.wert);
        }
        const char* q = f.text;
        int32_t k = 0;
        ASSERT_EQ(lesen_int32(&q, &k), 1);
        EXPECT_EQ(k, f.klemme);
    }
    const char* p = "Rex|80|2";
    char feld[3];
    ASSERT_EQ(lesen_feld(&p, feld, sizeof feld, '|'), 1);
    EXPECT_STREQ(feld, "Re");  // höchstens groesse − 1 Bytes
    EXPECT_STREQ(p, "x|80|2");
    const char* leer = "|80";
    EXPECT_EQ(lesen_feld(&leer, feld, sizeof feld, '|'), 0);
    EXPECT_STREQ(leer, "|80");
}
