/*
 * Carries the window tests: it runs the plugin with the test itself as the worker's clock. SetUp
 * starts the plugin without a worker thread and begins the worker at the time the simulated clock
 * shows; from then on the worker's ticks come from takt, takt_ohne_warten and tippen, which all
 * set the clock first. The BMP builders produce input files byte by byte, and the SimOp helpers
 * filter recorded drawings and turn them into text. Clock, keys and windows are state outside the
 * fixture, so TearDown resets them.
 */
#include "tests/hilfen/fenster_test_basis.h"

#include "net/bahn.h"

#include <cstdio>
#include <sstream>

#include "host/testhost.h"
#include "map/karte.h"
#include "map/karten_zustand.h"
#include "kern/zustand.h"
#include "voice/reichweite_anzeige.h"
#include "voice/sprach_zustand.h"
#include "worker/arbeiter.h"
#include "worker/overlay_start.h"

namespace {

// Writes the low byte first whatever the byte order of the machine, and drops everything above bit
// 15: 0x12345 becomes 45 23.
void le16(std::string* s, uint32_t v) {
    s->push_back((char)(v & 0xFF));
    s->push_back((char)((v >> 8) & 0xFF));
}
void le32(std::string* s, uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}

}  // namespace

// The header takes its values unchecked, and datenBytes need not fit width, height and bits, so a
// test can also build contradictory files.
std::string bmp_kopf(int32_t breite, int32_t hoehe, uint16_t bits, size_t datenBytes) {
    std::string s;
    s += "BM";
    le32(&s, (uint32_t)(14 + 40 + datenBytes));
    le32(&s, 0);
    le32(&s, 14 + 40);  // Pixel ab
    le32(&s, 40);
    // A negative value keeps its two's complement bits through the cast: -1 is written as FF FF FF
    // FF.
    le32(&s, (uint32_t)breite);
    le32(&s, (uint32_t)hoehe);
    le16(&s, 1);
    le16(&s, bits);
    le32(&s, 0);  // BI_RGB
    le32(&s, (uint32_t)datenBytes);
    le32(&s, 2835);
    le32(&s, 2835);
    le32(&s, 0);
    le32(&s, 0);
    s.append(datenBytes, '\0');
    return s;
}

std::string bmp_24(int breite, int hoehe) {
    // BMP rows are padded to a multiple of 4 bytes: width 3 needs 9 bytes and gets 12, width 4
    // needs exactly 12.
    size_t zeile = ((size_t)breite * 3 + 3) / 4 * 4;
    std::string s = bmp_kopf(breite, hoehe, 24, zeile * (size_t)hoehe);
    for (int y = 0; y < hoehe; ++y) {
        for (int x = 0; x < breite; ++x) {
            // 54 is the size of both headers. With width 3, pixel (1,1) starts at 54 + 12 + 3 =
            // 69; the padding bytes keep the zeros from bmp_kopf.
            size_t o = 54 + (size_t)y * zeile + (size_t)x * 3;
            s[o] = (char)40;       // Blau
            s[o + 1] = (char)120;  // Grün
            s[o + 2] = (char)170;  // Rot
        }
    }
    return s;
}

std::vector<SimOp> ops_der_art(const SimMalen* m, int art) {
    std::vector<SimOp> aus;
    if (!m) return aus;
    for (int i = 0; i < m->opAnzahl; ++i) {
        if (m->ops[i].art == art) aus.push_back(m->ops[i]);
    }
    return aus;
}

std::string op_beschreiben(const SimOp& op) {
    std::ostringstream s;
    // Indexed by op.art, so a new kind needs an entry here and a higher bound than 6 in the check
    // below.
    static const char* NAMEN[] = {"?", "fuellen", "rahmen", "ellipse", "linie", "text", "bild"};
    s << (op.art >= 1 && op.art <= 6 ? NAMEN[op.art] : "?") << " (" << op.r.links << "," << op.r.oben << ","
      << op.r.rechts << "," << op.r.unten << ")";
    // The lowest byte is red: 0x00AA7828 prints as rgb(40,120,170).
    auto rgb = [&](Farbe f) {
        s << " rgb(" << (f & 0xFF) << "," << ((f >> 8) & 0xFF) << "," << ((f >> 16) & 0xFF) << ")";
    };
    rgb(op.farbe);
    switch (op.art) {
    case SIM_OP_RAHMEN:
    case SIM_OP_LINIE:
        s << " stift " << op.stiftBreite;
        break;
    case SIM_OP_ELLIPSE:
        s << " stift " << op.stiftBreite;
        rgb(op.stiftFarbe);
        break;
    case SIM_OP_TEXT:
        s << " \"" << op.text << "\" " << op.schrift << " " << op.schriftHoehe << "/" << op.schriftGewicht
          << " flags 0x" << std::hex << op.flags << std::dec;
        break;
    case SIM_OP_BILD:
        s << " bild " << op.bildNummer << " " << op.bildBreite << "x" << op.bildHoehe;
        if (op.bildKopie) s << " kopie";
        break;
    default:
        break;
    }
    return s.str();
}

void FensterTest::SetUp() {
    PluginTest::SetUp();
    sim_fenster_zuruecksetzen();
    sim_tasten_loesen();
    sim_uhr_setzen(1000);
    karte.karteSichtbar = 0;
    sprache.overlayBis = 0;
    starten(false);
    // Must be the same time as the simulated clock set above, because later ticks count on from
    // it.
    arbeiter_beginnen(1000);
    // Comes last, so that what starting up recorded does not count towards the test.
    testhost::aufzeichnung_leeren();
}

void FensterTest::TearDown() {
    overlay_beenden();
    sim_fenster_zuruecksetzen();
    sim_tasten_loesen();
    sim_uhr_echt();
    PluginTest::TearDown();
}

void FensterTest::takt(uint32_t t) {
    takt_ohne_warten(t);
    // Was die Bahnen in diesem Takt bekamen, ist zum nächsten Takt geholt: so
    // bleiben die Tests gleichmäßig, und der nächste Takt übernimmt.
    bahnen_abwarten(15000);
}

void FensterTest::takt_ohne_warten(uint32_t t) {
    // The clock is set before the tick, so code that asks the clock sees the same t as the worker
    // gets as its argument.
    sim_uhr_setzen(t);
    arbeiter_takt(t);
}

// Runs two full ticks and leaves the clock at t + 25, so the next tick of a test belongs after
// that time.
void FensterTest::tippen(int vk, uint32_t t) {
    sim_taste_setzen(vk, 0x8001);
    takt(t);
    sim_taste_setzen(vk, 0);
    takt(t + 25);
}

std::vector<testhost::LogZeile> FensterTest::logs() { return testhost::logzeilen(); }
