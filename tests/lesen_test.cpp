// Der Scanner der Antwortzeilen: dieselbe Bedeutung wie "%f" und "%Ns" bei
// sscanf. Die erwarteten Werte sind die, die sscanf der C-Bibliothek für
// dieselben Eingaben liefert (Zahl gelesen, Wert, Länge bis hinter die Zahl).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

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
                      FloatFall{"inf", "infx", 1, UNENDLICH, 3}, FloatFall{"infinity", "-infinity", 1, -UNENDLICH, 9},
                      FloatFall{"infin", "infin", 0, 0, 0}, FloatFall{"nan_klammer", "nan(12)", 1, NAN, 3},
                      FloatFall{"zu_gross", "1e39", 1, UNENDLICH, 4}, FloatFall{"leer", "   ", 0, 0, 0},
                      FloatFall{"tab_und_cr", "\t\r\v\f 7", 1, 7.0f, 6}),
    [](const ::testing::TestParamInfo<FloatFall>& i) { return std::string(i.param.name); });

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
