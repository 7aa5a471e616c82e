// Die Tafel tests/daten/http_urteile.tsv: Antwortbytes → Urteil von
// plattform_http_text. Jeder Fall läuft durch den Leser (plattform/http_lesen.h)
// so, wie win32_netz.cpp ihn fährt (tests/hilfen/http_abruf.h): ganz, Byte für
// Byte und in Stücken von 2 und 7 Bytes. Wo die Tafel ein heutiges, abweichendes
// Urteil nennt, muss es die Antwort in einem Stück ergeben (so fällt auf, wenn der
// Code es ändert, in beide Richtungen); die anderen Stückelungen dürfen auch schon
// wie verlangt urteilen.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/hilfen/http_abruf.h"

namespace {

// Two verdicts are compared through zeigen, not field by field. With antwort 0 the status stays 0
// and the body empty, so every "no answer" renders as the same text.
struct Urteil {
    int antwort;
    int status;
    std::string koerper;
};

// One accepted row of the table. zeile is the line number in the file, counted with comments and
// blank lines, so a failure message leads straight to the row.
struct Fall {
    int zeile;
    std::string name;
    std::string antwort;
    // Size of the receiving buffer including the terminating 0: a body of n bytes needs at least n
    // + 1 here.
    size_t kapazitaet;
    int schliesst;
    Urteil soll;
    // 1 when the row has ten columns. heute is filled only then; with seven columns it must not be
    // read.
    int abweichend;
    Urteil heute;
};

// Die Bytes einer Spalte: \r \n \t \\ \xNN und \{N*c}. 0, wenn sie kaputt ist.
int dekodieren(const std::string& s, std::string* aus) {
    aus->clear();
    for (size_t i = 0; i < s.size();) {
        if (s[i] != '\\') {
            aus->push_back(s[i++]);
            continue;
        }
        if (i + 1 >= s.size()) return 0;
        char c = s[i + 1];
        if (c == 'r' || c == 'n' || c == 't' || c == '\\') {
            aus->push_back(c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : '\\');
            i += 2;
        } else if (c == 'x') {
            // Both digits must exist before they are read: "\x4" at the end of the column has size
            // 3, so i + 3 >= 3 rejects it. The casts matter because isxdigit is undefined for
            // negative char values.
            if (i + 3 >= s.size() || !isxdigit((unsigned char)s[i + 2]) || !isxdigit((unsigned char)s[i + 3]))
                return 0;
            aus->push_back((char)strtol(s.substr(i + 2, 2).c_str(), NULL, 16));
            i += 4;
        } else if (c == '{') {
            // Example "\{3*a}" at i = 0: stern is 3, the character to repeat sits at 4, the brace
            // at 5, and i moves on to 6 with "aaa" appended. An empty count, as in "\{*a}", is
            // rejected by stern == i + 2.
            size_t stern = s.find('*', i + 2);
            if (stern == std::string::npos || stern == i + 2 || stern + 2 >= s.size() || s[stern + 2] != '}')
                return 0;
            std::string zahl = s.substr(i + 2, stern - i - 2);
            if (zahl.find_first_not_of("0123456789") != std::string::npos) return 0;
            // The repeated character is taken raw. An escape such as "\{2*\n}" fails the check
            // above, because 'n' stands where the brace must be.
            aus->append((size_t)atol(zahl.c_str()), s[stern + 1]);
            i = stern + 3;
        } else {
            return 0;
        }
    }
    return 1;
}

// n tabs yield n + 1 parts, and empty parts are kept. So an empty body still counts as a column,
// and a trailing tab adds one that changes the format check.
std::vector<std::string> spalten(const std::string& zeile) {
    std::vector<std::string> teile;
    size_t a = 0;
    for (;;) {
        size_t tab = zeile.find('\t', a);
        teile.push_back(zeile.substr(a, tab == std::string::npos ? std::string::npos : tab - a));
        if (tab == std::string::npos) return teile;
        a = tab + 1;
    }
}

// urteil, status, koerper ab spalten[i]; 0, wenn sie nicht zusammenpassen.
int urteil_lesen(const std::vector<std::string>& s, size_t i, Urteil* u) {
    // Reads s[i] to s[i + 2] without a bounds check. The caller tests for 7 or 10 columns first,
    // which covers i = 4 and i = 7.
    if (s[i] == "ohne_antwort") {
        *u = Urteil{0, 0, std::string()};
        return s[i + 1] == "-" && s[i + 2] == "-";
    }
    // Exactly three digits are demanded, so atoi below cannot meet a sign, stray text or an
    // overflow.
    if (s[i] != "vollstaendig" || s[i + 1].size() != 3 || s[i + 1].find_first_not_of("0123456789") != std::string::npos)
        return 0;
    u->antwort = 1;
    u->status = atoi(s[i + 1].c_str());
    return dekodieren(s[i + 2], &u->koerper);
}

// Liest die Tafel; jede Zeile, die nicht passt, ist ein Fehlschlag des Tests.
std::vector<Fall> tafel_lesen() {
    std::vector<Fall> faelle;
    const std::string pfad = std::string(FARNEK_QUELLEN) + "/tests/daten/http_urteile.tsv";
    std::ifstream ein(pfad);
    EXPECT_TRUE(ein.good()) << pfad;
    std::set<std::string> namen;
    std::string zeile;
    for (int nr = 1; std::getline(ein, zeile); ++nr) {
        if (zeile.empty() || zeile[0] == '#') continue;
        std::vector<std::string> s = spalten(zeile);
        Fall f;
        f.zeile = nr;
        f.abweichend = s.size() == 10;
        // The order of this chain carries the checks: the column count comes before any index, and
        // the name is checked before it enters the set. insert(...).second is false for a name
        // seen before, so a duplicate row fails as well.
        int gut = (s.size() == 7 || s.size() == 10) && !s[0].empty() &&
                  s[0].find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos &&
                  namen.insert(s[0]).second && dekodieren(s[1], &f.antwort) && !s[2].empty() &&
                  s[2].find_first_not_of("0123456789") == std::string::npos && (s[3] == "zu" || s[3] == "offen") &&
                  urteil_lesen(s, 4, &f.soll) && (!f.abweichend || urteil_lesen(s, 7, &f.heute));
        if (!gut) {
            ADD_FAILURE() << pfad << ":" << nr << ": Zeile passt nicht ins Format";
            continue;
        }
        f.name = s[0];
        f.kapazitaet = (size_t)atol(s[2].c_str());
        f.schliesst = s[3] == "zu";
        // At least 1, because even an empty body needs room for its 0. The upper bound keeps the
        // buffer allocated per run small and the later cast to int32_t lossless.
        if (f.kapazitaet < 1 || f.kapazitaet > 1000000) {
            ADD_FAILURE() << pfad << ":" << nr << ": Kapazität";
            continue;
        }
        faelle.push_back(f);
    }
    return faelle;
}

std::string sichtbar(const std::string& s) {
    std::string aus;
    // Iterates as unsigned char, since a signed byte such as 0xC3 would be negative and print as
    // more than two hex digits.
    for (unsigned char c : s) {
        char b[8];
        if (c == '\r') aus += "\\r";
        else if (c == '\n') aus += "\\n";
        else if (c < 0x20 || c >= 0x7F) snprintf(b, sizeof b, "\\x%02x", c), aus += b;
        else aus += (char)c;
        if (aus.size() > 200) return aus + "…";
    }
    return aus;
}

// Ein Lauf durch plattform_http_text mit der Stückelung stueck.
Urteil abrufen(const Fall& f, abruf::StueckGroesse stueck, void* zustand) {
    // Fill pattern for the whole buffer, so that bytes written during a run without an answer can
    // be counted afterwards.
    const unsigned char MUSTER = 0xA5;
    std::vector<char> puffer(f.kapazitaet, (char)MUSTER);
    std::vector<char> zwischen(abruf::ZWISCHEN_GROESSE);
    // A value that no three-digit status can equal. If it is still there after a run without an
    // answer, the status was left untouched.
    int32_t status = -777;
    abruf::Ausgang a = abruf::abrufen(f.antwort.data(), f.antwort.size(), f.schliesst, stueck, zustand,
                                      puffer.data(), (int32_t)f.kapazitaet, zwischen.data(), &status);
    EXPECT_EQ(a.fehler, nullptr) << a.fehler;
    Urteil u{0, 0, std::string()};
    if (a.ergebnis >= 0) {
        size_t n = (size_t)a.ergebnis;
        EXPECT_LT(n, f.kapazitaet);
        // EXPECT_LT only records the failure and goes on. Without this return, puffer[n] below
        // would read past the end.
        if (n >= f.kapazitaet) return u;
        EXPECT_EQ(puffer[n], 0) << "keine 0 hinter dem Körper";
        u = Urteil{1, status, std::string(puffer.data(), n)};
    } else {
        EXPECT_EQ(a.ergebnis, abruf::OHNE_ANTWORT);
        EXPECT_EQ(status, -777) << "Status ohne Antwort gesetzt";
        // Eine Aufnahme über dem Zwischenpuffer empfängt unmittelbar (win32_netz.cpp).
        if (f.kapazitaet <= abruf::ZWISCHEN_GROESSE) {
            // Counts every changed byte instead of stopping at the first, so the failure message
            // shows how much was written.
            size_t beruehrt = 0;
            for (char c : puffer) beruehrt += (unsigned char)c != MUSTER;
            EXPECT_EQ(beruehrt, 0u) << "Puffer ohne Antwort beschrieben";
        }
    }
    return u;
}

// Turning verdicts into text gives the tests one comparison for all three fields and a readable
// difference on failure.
std::string zeigen(const Urteil& u) {
    return u.antwort ? "vollstaendig " + std::to_string(u.status) + " \"" + sichtbar(u.koerper) + "\"" : "ohne_antwort";
}

TEST(HttpUrteile, TafelIstLesbar) {
    std::vector<Fall> faelle = tafel_lesen();
    EXPECT_FALSE(faelle.empty());
    // Ein abweichendes Urteil, das dem verlangten gleicht, ist keine Abweichung.
    for (const Fall& f : faelle) {
        if (f.abweichend) {
            EXPECT_NE(zeigen(f.heute), zeigen(f.soll)) << f.name;
        }
    }
}

TEST(HttpUrteile, JederFallInJederStueckelung) {
    // The step sizes are handed over by address as the state of feste_schritte, so they must
    // outlive the loop over all cases.
    size_t zwei = 2, sieben = 7;
    for (const Fall& f : tafel_lesen()) {
        struct {
            const char* name;
            abruf::StueckGroesse stueck;
            void* zustand;
        } arten[] = {{"ganz", abruf::alles_auf_einmal, NULL},
                     {"Byte für Byte", abruf::byteweise, NULL},
                     {"in Stücken von 2", abruf::feste_schritte, &zwei},
                     {"in Stücken von 7", abruf::feste_schritte, &sieben}};
        for (const auto& art : arten) {
            // Names table line, case and chunking for any failure inside abrufen too, whose own
            // messages do not say which row was running.
            SCOPED_TRACE("http_urteile.tsv:" + std::to_string(f.zeile) + " " + f.name + ", " + art.name);
            std::string u = zeigen(abrufen(f, art.stueck, art.zustand));
            if (!f.abweichend) {
                EXPECT_EQ(u, zeigen(f.soll));
            } else if (art.stueck == abruf::alles_auf_einmal) {
                // Columns 8 to 10 are s[7] to s[9]. Once they are removed the row has seven
                // columns, abweichend becomes 0, and all four chunkings must give the demanded
                // verdict.
                EXPECT_EQ(u, zeigen(f.heute)) << (u == zeigen(f.soll) ? "urteilt jetzt wie verlangt: Spalten 8 bis 10 streichen" : "");
            } else {
                EXPECT_TRUE(u == zeigen(f.heute) || u == zeigen(f.soll)) << u;
            }
        }
    }
}

}  // namespace
