// Die Prüfung einer BMP-Datei vor dem Laden: was sie durchlässt und was nicht.
#include <gtest/gtest.h>

#include <string>

#include "plattform/bmp_pruefen.h"
#include "tests/hilfen/fenster_test_basis.h"

namespace {

void setze16(std::string* s, size_t o, uint32_t v) {
    (*s)[o] = (char)(v & 0xFF);
    (*s)[o + 1] = (char)((v >> 8) & 0xFF);
}
void setze32(std::string* s, size_t o, uint32_t v) {
    setze16(s, o, v & 0xFFFF);
    setze16(s, o + 2, v >> 16);
}

// Ein Bild mit Farbtafel: Kopf, Tafel, Pixel.
std::string mit_tafel(int breite, int hoehe, uint16_t bits, uint32_t farben, size_t tafelBytes, size_t datenBytes) {
    std::string s = bmp_kopf(breite, hoehe, bits, tafelBytes + datenBytes);
    setze32(&s, 10, (uint32_t)(54 + tafelBytes));
    setze32(&s, 46, farben);
    return s;
}

// Der alte Kopf (BITMAPCOREHEADER, 12 Bytes) mit 24 Bit.
std::string alter_kopf(uint16_t breite, uint16_t hoehe) {
    size_t zeile = ((size_t)breite * 3 + 3) / 4 * 4;
    std::string s(14 + 12 + zeile * hoehe, '\0');
    s[0] = 'B';
    s[1] = 'M';
    setze32(&s, 2, (uint32_t)s.size());
    setze32(&s, 10, 26);
    setze32(&s, 14, 12);
    setze16(&s, 18, breite);
    setze16(&s, 20, hoehe);
    setze16(&s, 22, 1);
    setze16(&s, 24, 24);
    return s;
}

struct BmpFall {
    const char* name;
    std::string datei;
    int gut;
    int breite, hoehe;
};

}  // namespace

class BmpPruefen : public ::testing::TestWithParam<BmpFall> {};

TEST_P(BmpPruefen, Ergebnis) {
    const BmpFall& f = GetParam();
    int32_t b = -1, h = -1;
    size_t n = f.datei.size() < BMP_KOPF_LESEN ? f.datei.size() : (size_t)BMP_KOPF_LESEN;
    int gut = bmp_pruefen((const unsigned char*)f.datei.data(), n, (int64_t)f.datei.size(), &b, &h);
    EXPECT_EQ(gut, f.gut);
    if (f.gut) {
        EXPECT_EQ(b, f.breite);
        EXPECT_EQ(h, f.hoehe);
    }
}

static std::string mit16(std::string s, size_t o, uint32_t v) {
    setze16(&s, o, v);
    return s;
}
static std::string mit32(std::string s, size_t o, uint32_t v) {
    setze32(&s, o, v);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, BmpPruefen,
    ::testing::Values(
        BmpFall{"rgb24", bmp_24(5, 7), 1, 5, 7},
        BmpFall{"ein_pixel", bmp_24(1, 1), 1, 1, 1},
        // Zeile von 5 · 3 = 15 Bytes auf 16 aufgefüllt: ein Byte weniger ist zu wenig.
        BmpFall{"ein_byte_zu_kurz", bmp_24(5, 7).substr(0, 54 + 16 * 7 - 1), 0, 0, 0},
        BmpFall{"von_oben_nach_unten", mit32(bmp_24(3, 2), 22, (uint32_t)-2), 1, 3, 2},
        BmpFall{"acht_bit_mit_tafel", mit_tafel(4, 4, 8, 0, 1024, 16), 1, 4, 4},
        BmpFall{"acht_bit_kurze_tafel", mit_tafel(4, 4, 8, 2, 8, 16), 1, 4, 4},
        BmpFall{"tafel_fehlt", mit_tafel(4, 4, 8, 0, 0, 1040), 0, 0, 0},
        BmpFall{"tafel_riesig_angegeben", mit_tafel(4, 4, 8, 1000000000u, 1024, 16), 0, 0, 0},
        BmpFall{"alter_kopf", alter_kopf(3, 3), 1, 3, 3},
        BmpFall{"masken_32", mit32(mit32(bmp_kopf(2, 2, 32, 12 + 16), 30, 3), 10, 54 + 12), 1, 2, 2},
        BmpFall{"masken_24_verboten", mit32(bmp_kopf(2, 2, 24, 64), 30, 3), 0, 0, 0},
        // Bitmasken gibt es bei 16 Bit wie bei 32, bei 24 nie, auch mit Platz für die Masken.
        BmpFall{"masken_16", mit32(mit32(bmp_kopf(2, 2, 16, 12 + 8), 30, 3), 10, 54 + 12), 1, 2, 2},
        // Die drei Masken stehen hinter dem 40-Byte-Kopf: Pixel gleich dahinter lägen auf ihnen.
        BmpFall{"masken_ohne_platz", mit32(bmp_kopf(2, 2, 32, 12 + 16), 30, 3), 0, 0, 0},
        BmpFall{"masken_24_mit_platz_verboten", mit32(mit32(bmp_kopf(2, 2, 24, 12 + 16), 30, 3), 10, 54 + 12), 0, 0,
                0},
        BmpFall{"rle_verboten", mit32(bmp_kopf(4, 4, 8, 2048), 30, 1), 0, 0, 0},
        BmpFall{"null_mal_null", bmp_kopf(0, 0, 24, 0), 0, 0, 0},
        BmpFall{"null_hoch", bmp_kopf(4, 0, 24, 64), 0, 0, 0},
        BmpFall{"negativ_breit", bmp_kopf(-4, 4, 24, 64), 0, 0, 0},
        BmpFall{"riesig_angegeben", bmp_kopf(30000, 30000, 24, 64), 0, 0, 0},
        BmpFall{"zu_breit", bmp_kopf(32768, 1, 24, 32768 * 3), 0, 0, 0},
        // 4096 Pixel je Kante gehen noch, eines mehr nicht, auch wenn die Datei sie hält.
        BmpFall{"gerade_noch_breit", bmp_kopf(4096, 1, 24, 4096 * 3), 1, 4096, 1},
        BmpFall{"eins_zu_breit", bmp_kopf(4097, 1, 24, 4100 * 3), 0, 0, 0},
        BmpFall{"eins_zu_hoch", bmp_kopf(1, 4097, 24, 4 * 4097), 0, 0, 0},
        BmpFall{"pixel_hinter_dem_ende", mit32(bmp_24(2, 2), 10, 100000), 0, 0, 0},
        BmpFall{"pixel_im_kopf", mit32(bmp_24(2, 2), 10, 20), 0, 0, 0},
        BmpFall{"zwei_ebenen", mit16(bmp_24(2, 2), 26, 2), 0, 0, 0},
        BmpFall{"sieben_bit", bmp_kopf(2, 2, 7, 64), 0, 0, 0},
        BmpFall{"kopfgroesse_unbekannt", mit32(bmp_24(2, 2), 14, 41), 0, 0, 0},
        BmpFall{"kein_bm", "<html>Wartung</html>\n" + std::string(64, ' '), 0, 0, 0},
        BmpFall{"nur_bm", "BM", 0, 0, 0},
        BmpFall{"leer", "", 0, 0, 0}),
    [](const ::testing::TestParamInfo<BmpFall>& i) { return std::string(i.param.name); });

// Kein Bild ohne Pixel: Breite 0 ist so unbrauchbar wie Höhe 0, in beiden Köpfen,
// auch wenn die Datei sonst stimmt.
INSTANTIATE_TEST_SUITE_P(
    OhnePixel, BmpPruefen,
    ::testing::Values(BmpFall{"null_breit", bmp_kopf(0, 4, 24, 64), 0, 0, 0},
                      BmpFall{"null_breit_von_oben", bmp_kopf(0, -4, 24, 64), 0, 0, 0},
                      BmpFall{"null_breit_alter_kopf", alter_kopf(0, 3), 0, 0, 0},
                      BmpFall{"null_hoch_alter_kopf", alter_kopf(3, 0), 0, 0, 0},
                      BmpFall{"eins_breit_alter_kopf", alter_kopf(1, 3), 1, 1, 3}),
    [](const ::testing::TestParamInfo<BmpFall>& i) { return std::string(i.param.name); });

// Jede Bittiefe von 0 bis 64 (und zwei große) mit einer Datei, die für genau diese
// Tiefe vollständig ist: Farbtafel mit 2^bits Einträgen bis 8 Bit, Zeilen auf
// 4 Bytes aufgefüllt. Brauchbar sind nur 1, 4, 8, 16, 24 und 32 Bit.
class BmpBittiefe : public ::testing::TestWithParam<int> {};

TEST_P(BmpBittiefe, NurDieSechsTiefen) {
    const int bits = GetParam();
    const int breite = 3, hoehe = 2;
    size_t tafel = bits <= 8 ? ((size_t)1 << bits) * 4 : 0;
    size_t zeile = ((size_t)breite * (size_t)bits + 31) / 32 * 4;
    std::string datei = mit_tafel(breite, hoehe, (uint16_t)bits, 0, tafel, zeile * hoehe);
    int32_t b = -1, h = -1;
    int gut = bmp_pruefen((const unsigned char*)datei.data(), BMP_KOPF_LESEN, (int64_t)datei.size(), &b, &h);
    const bool erwartet = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    EXPECT_EQ(gut, erwartet ? 1 : 0);
    if (erwartet) {
        EXPECT_EQ(b, breite);
        EXPECT_EQ(h, hoehe);
    }
}

INSTANTIATE_TEST_SUITE_P(Alle, BmpBittiefe,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 40, 48,
                                           56, 63, 64, 255, 65535),
                         [](const ::testing::TestParamInfo<int>& i) { return "bits_" + std::to_string(i.param); });

// Die Dateigrenze des Laders, die zugleich die des Abrufs ist: eine Datei bis
// BMP_DATEI_MAX lädt, auch wenn hinter den Pixeln noch etwas steht; ein Byte mehr
// nicht. Und das größte erlaubte Bild passt mit seinen Köpfen hinein.
TEST(BmpDateigrenze, GroessteDateiUndEinByteMehr) {
    const std::string kopf = bmp_24(4, 3).substr(0, BMP_KOPF_LESEN);
    int32_t b = 0, h = 0;
    const unsigned char* k = (const unsigned char*)kopf.data();
    EXPECT_EQ(bmp_pruefen(k, kopf.size(), BMP_DATEI_MAX, &b, &h), 1);
    EXPECT_EQ(bmp_pruefen(k, kopf.size(), BMP_DATEI_MAX + 1, &b, &h), 0);
    std::string groesstes = bmp_kopf(4096, 4096, 32, 0);
    EXPECT_EQ(bmp_pruefen((const unsigned char*)groesstes.data(), BMP_KOPF_LESEN,
                          (int64_t)54 + 4096 * 4096 * 4, &b, &h),
              1);
    EXPECT_LE((int64_t)54 + 4096 * 4096 * 4, BMP_DATEI_MAX);
}

// Nur die gelesenen Bytes sind der Kopf: was im Puffer dahinter steht, ist nicht
// die Datei (kam beim Lesen weniger, als ihre Länge sagt, etwa weil sie gerade
// geschrieben wird). Der alte Kopf braucht 26 Bytes, der neue 54.
TEST(BmpKopf, NurDieGelesenenBytesZaehlen) {
    const std::string alt = alter_kopf(3, 3);
    const std::string neu = bmp_24(3, 3);
    int32_t b = 0, h = 0;
    for (size_t n = 0; n < 14 + 12; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bmp_pruefen((const unsigned char*)alt.data(), n, (int64_t)alt.size(), &b, &h), 0);
    }
    EXPECT_EQ(bmp_pruefen((const unsigned char*)alt.data(), 14 + 12, (int64_t)alt.size(), &b, &h), 1);
    for (size_t n = 0; n < BMP_KOPF_LESEN; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(bmp_pruefen((const unsigned char*)neu.data(), n, (int64_t)neu.size(), &b, &h), 0);
    }
    EXPECT_EQ(bmp_pruefen((const unsigned char*)neu.data(), BMP_KOPF_LESEN, (int64_t)neu.size(), &b, &h), 1);
    EXPECT_EQ(bmp_pruefen(nullptr, BMP_KOPF_LESEN, (int64_t)neu.size(), &b, &h), 0);
}
