#include "bench/antworten.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

std::string kennung_bauen(int i) {
    static const char zeichen[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Ein fester Zufallsstrom: gleiche Kennungen in jedem Lauf, verschieden ab dem ersten Zeichen.
    uint32_t s = 2166136261u ^ static_cast<uint32_t>(i * 16777619);
    std::string k;
    for (int n = 0; n < 27; ++n) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        k += zeichen[s % 64];
    }
    return k + "=";
}

static std::string nah_zeile(const std::string& kennung, int i) {
    char zahlen[96];
    snprintf(zahlen, sizeof zahlen, " %.2f %.2f %.2f\n", 100.0 + i * 1.25, 3.5, -80.0 - i * 0.75);
    return "nah " + kennung + zahlen;
}

// Eine Zeile, die mit keinem Schlüsselwort beginnt, genau laenge Bytes mit dem LF.
static std::string fuellzeile(size_t laenge, int nummer) {
    if (laenge < 2) abort();
    char kopf[32];
    snprintf(kopf, sizeof kopf, "# fuell %d ", nummer);
    std::string z = kopf;
    static const char muster[] = "lorem ipsum 0.25 -1.5e3 nah selbst karte ";
    while (z.size() < laenge - 1) z += muster[z.size() % (sizeof muster - 1)];
    z.resize(laenge - 1);
    return z + "\n";
}

static const char KOPF[] =
    "selbst 120.5 3.0 -88.25 0.0 0.0 1.0\n"
    "karte -254000 112500\n"
    "beute ja\n";

std::string grosse_antwort(const std::vector<std::string>& nah, size_t groesse) {
    std::vector<std::string> nahZeilen;
    size_t fest = sizeof KOPF - 1;
    for (size_t i = 0; i < nah.size(); ++i) {
        nahZeilen.push_back(nah_zeile(nah[i], static_cast<int>(i)));
        fest += nahZeilen.back().size();
    }
    if (fest + 2 * (nah.size() + 1) > groesse) abort();
    // Nach jeder "nah "-Zeile eine Füllzeile; Längen im Wechsel kurz und lang
    // (über die 255 Bytes des Zeilenpuffers hinaus), die letzte füllt auf.
    static const size_t laengen[] = {40, 310, 120, 600, 70, 280};
    size_t budget = groesse - fest;
    std::string a = KOPF;
    for (size_t i = 0; i < nahZeilen.size(); ++i) {
        a += nahZeilen[i];
        size_t rest = budget - 2 * (nahZeilen.size() - i);  // Platz für die übrigen Füllzeilen
        size_t l = laengen[i % (sizeof laengen / sizeof laengen[0])];
        if (l > rest) l = rest < 2 ? 2 : rest;
        a += fuellzeile(l, static_cast<int>(i));
        budget -= l;
    }
    // Der Rest in Zeilen von höchstens 1000 Bytes.
    int nummer = 1000;
    while (budget > 0) {
        size_t l = budget > 1002 ? 1000 : budget;
        a += fuellzeile(l, nummer++);
        budget -= l;
    }
    if (a.size() != groesse) abort();
    return a;
}

std::string nur_fuellzeilen(size_t groesse) {
    std::string a = KOPF;
    int nummer = 0;
    while (a.size() < groesse) {
        size_t rest = groesse - a.size();
        size_t l = rest > 602 ? 300 + (nummer % 2) * 300 : rest;
        a += fuellzeile(l, nummer++);
    }
    return a;
}

std::string kleine_antwort(const std::vector<std::string>& nah) {
    std::string a =
        "selbst 120.50 3.00 -88.25 0.00 0.00 1.00\n"
        "karte -254000.00 112500.00\n"
        "beute ja\n";
    for (size_t i = 0; i < nah.size(); ++i) a += nah_zeile(nah[i], static_cast<int>(i));
    return a;
}
