// Grundlage der Fenster-Tests: das Plugin im Testhost ohne Arbeiterfaden, die
// simulierte Anzeige frisch, die Uhr gestellt, alle Zustände der Karte, der
// Beute und der Sprachweite auf Anfang. Dazu kleine BMP-Dateien von Hand, die
// Dateihilfen und Hilfen zum Lesen der aufgezeichneten Zeichnungen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plattform/sim/sim_steuerung.h"
#include "tests/hilfen/dateien.h"
#include "tests/hilfen/plugin_test_basis.h"

// Eine gültige 24-Bit-BMP-Datei (BITMAPINFOHEADER, von unten nach oben), alle
// Pixel in einer Farbe.
std::string bmp_24(int breite, int hoehe);
// Nur die beiden Köpfe mit den angegebenen Werten, dahinter datenBytes Nullen.
std::string bmp_kopf(int32_t breite, int32_t hoehe, uint16_t bits, size_t datenBytes);

// Die Befehle einer Zeichnung einer Art, in ihrer Reihenfolge.
std::vector<SimOp> ops_der_art(const SimMalen* m, int art);
// Lesbare Beschreibung eines Befehls, für Meldungen und Vergleiche.
std::string op_beschreiben(const SimOp& op);

class FensterTest : public PluginTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ein Takt des Arbeiters zur Zeit t (die simulierte Uhr wird mitgestellt);
    // danach wartet er, bis die Bahnen geholt haben, was sie bekamen
    // (übernommen wird es im nächsten Takt).
    void takt(uint32_t t);
    // Derselbe Takt, ohne auf die Bahnen zu warten.
    void takt_ohne_warten(uint32_t t);
    // Drückt eine Taste für einen Takt und lässt sie im nächsten Takt los.
    void tippen(int vk, uint32_t t);

    std::vector<testhost::LogZeile> logs();
};
