// Bausteine der Live-Ansicht (live_anzeige.h).
#include "live_anzeige.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace live {
namespace {

// The result has at least one part, even for empty text, so bericht_lesen may look at f[0] without
// a check. Empty fields are kept: "a\t\tb" split at the tab gives "a", "" and "b", which keeps the
// field positions stable.
std::vector<std::string> teilen(const std::string& zeile, char trenner) {
    std::vector<std::string> teile;
    size_t anfang = 0;
    for (;;) {
        size_t ende = zeile.find(trenner, anfang);
        teile.push_back(zeile.substr(anfang, ende == std::string::npos ? std::string::npos : ende - anfang));
        if (ende == std::string::npos) return teile;
        anfang = ende + 1;
    }
}

// The whole text has to be a decimal number; on failure *wert stays as it was.
bool zahl_lesen(const std::string& text, int* wert) {
    if (text.empty()) return false;
    char* ende = nullptr;
    long z = std::strtol(text.c_str(), &ende, 10);
    // A remainder such as the "x" in "12x" leaves *ende nonzero. The range also catches input that
    // overflows, because strtol then returns LONG_MIN or LONG_MAX, and it keeps later sums such as
    // links + rechts well inside int.
    if (*ende || z < -1000000 || z > 1000000) return false;
    *wert = static_cast<int>(z);
    return true;
}

// Folgebyte einer UTF-8-Folge.
bool folgebyte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Die Farben, in denen src/map/karte.cpp die Punkte malt: der eigene Punkt und
// die Beuteplätze nach Art. Der Host kennt das Plugin nur über seine Exporte;
// ein Test lässt die echte Karte zeichnen und prüft die Zählung.
struct Punktfarbe {
    int rot, gruen, blau;
};
const Punktfarbe EIGENER_PUNKT = {255, 73, 147};
// The index is the kind of prey: BEUTEFARBEN[i], BEUTENAMEN[i] and the counter beute[i] in
// karten_punkte belong together, so a change of order has to be made in both tables.
const Punktfarbe BEUTEFARBEN[3] = {{70, 200, 255}, {255, 150, 40}, {120, 230, 120}};
// The hex escape ends here because "t" is not a hex digit. A letter from a to f directly behind it
// would be read as part of the escape.
const char* const BEUTENAMEN[3] = {"Fische", "Krabben", "Schildkr\xC3\xB6ten"};

bool hat_farbe(const Ellipse& e, const Punktfarbe& p) {
    return e.rot == p.rot && e.gruen == p.gruen && e.blau == p.blau;
}

// Six hex digits, two each for red, green and blue: "FF4993" gives 255, 73, 147, which is
// EIGENER_PUNKT. The ellipse is written only after all three pairs have been checked.
bool farbe_lesen(const std::string& text, Ellipse* e) {
    if (text.size() != 6) return false;
    int teile[3];
    for (int i = 0; i < 3; ++i) {
        const std::string paar = text.substr(2 * i, 2);
        // Both digits are checked first because strtol would also accept a sign or a leading
        // space, as in "+5". The cast is needed since isxdigit is undefined for negative char
        // values.
        if (!std::isxdigit(static_cast<unsigned char>(paar[0])) || !std::isxdigit(static_cast<unsigned char>(paar[1])))
            return false;
        teile[i] = static_cast<int>(std::strtol(paar.c_str(), nullptr, 16));
    }
    e->rot = teile[0];
    e->gruen = teile[1];
    e->blau = teile[2];
    return true;
}

// An empty result stands for "not visible" and nothing else. Verlauf::neuer_stand relies on that,
// as it uses the same empty string for windows missing from the report.
std::string inhalt_von(const Fenster& f) {
    if (!f.sichtbar) return std::string();
    std::string inhalt;
    for (const std::string& z : fenster_zeilen(f)) {
        if (!inhalt.empty()) inhalt += " / ";
        inhalt += z;
    }
    // Auch ein Fenster ohne Text ist zu sehen.
    return inhalt.empty() ? std::string("(ohne Text)") : inhalt;
}

// Eine Zeile in den Rahmen: umbrochen oder, knapp, gekürzt. Unter 20 Spalten
// bricht umbrechen nicht mehr um, dort wird immer gekürzt.
void anfuegen(std::vector<std::string>* bild, const std::string& zeile, size_t breite, bool umbruch) {
    if (umbruch && breite >= 20) {
        for (const std::string& z : umbrechen(zeile, breite)) bild->push_back(z);
    } else {
        bild->push_back(kuerzen(zeile, breite));
    }
}

std::string kopf_voll(const Ansicht& a) {
    char kopf[160];
    if (a.endlos)
        std::snprintf(kopf, sizeof kopf, "Farnek-Voice live, %.1f s, Strg+C beendet", a.sekunde);
    else
        std::snprintf(kopf, sizeof kopf, "Farnek-Voice live, %.1f von %g s", a.sekunde, a.gesamt);
    return kopf;
}

// Knapp stehen Kopf und Statuszeile in einer Zeile.
std::string kopf_knapp(const Ansicht& a) {
    // Only the time goes through the fixed buffer. The status is appended as a string, so its
    // length is limited only when anfuegen shortens the line to the width.
    char zeit[96];
    if (a.endlos)
        std::snprintf(zeit, sizeof zeit, "[%.1f s, Strg+C beendet]", a.sekunde);
    else
        std::snprintf(zeit, sizeof zeit, "[%.1f von %g s]", a.sekunde, a.gesamt);
    return std::string(zeit) + " Status: " + a.status;
}

// Knapp: die Hörbaren je in einer kürzeren Zeile, Abstand vor Position; die
// Stummen (am Platz weit weg) und die noch nicht Platzierten je in einer Zeile
// mit ihren Namen (umbrochen, keiner fehlt).
void clients_knapp(const Ansicht& a, size_t breite, std::vector<std::string>* bild) {
    std::string stumm, offen;
    for (const ClientLage& c : a.clients) {
        const std::string kanal = c.andererKanal ? " [anderer Kanal]" : "";
        if (c.lage == LAGE_HOERBAR) {
            char lage[160];
            // Der Abstand vorn: ihn soll auch ein schmales Terminal noch zeigen.
            std::snprintf(lage, sizeof lage, "h\xC3\xB6rbar %6.1f m  (%.1f, %.1f, %.1f)", c.abstand, c.x, c.y, c.z);
            // kuerzen cuts at the end, so on a narrow terminal the channel note is lost first,
            // then the position, and the distance last.
            bild->push_back(kuerzen("  " + auffuellen(c.kennung, 22) + lage + kanal, breite));
            continue;
        }
        // Whatever is neither audible nor LAGE_STUMM is listed as not yet placed.
        std::string& liste = c.lage == LAGE_STUMM ? stumm : offen;
        liste += (liste.empty() ? "" : ", ") + c.kennung + kanal;
    }
    if (!stumm.empty()) anfuegen(bild, "  stumm: " + stumm, breite, true);
    if (!offen.empty()) anfuegen(bild, "  noch nicht platziert: " + offen, breite, true);
}

// Knapp: je sichtbares Fenster seine Zeilen, die erste mit Name und Deckkraft
// davor, die übrigen wenig eingerückt; die verborgenen in verborgen.
std::vector<std::vector<std::string>> fenster_knapp(const std::vector<Fenster>& fenster, std::string* verborgen) {
    const size_t SPALTE = 17;  // "Lager-Menü (255) "
    std::vector<std::vector<std::string>> bloecke;
    std::string namen;
    for (const Fenster& f : fenster) {
        const std::string name = fenster_name(f.klasse);
        if (!f.sichtbar) {
            namen += (namen.empty() ? "" : ", ") + name;
            continue;
        }
        // A negative texte means that no drawing is kept. The notice then takes the place of the
        // content, so that the window is not mistaken for one without text.
        std::vector<std::string> inhalt = f.texte < 0 ? std::vector<std::string>{"(keine Zeichnung mehr aufgehoben)"}
                                                      : fenster_zeilen(f);
        std::string kopf = name;
        if (f.deckkraft >= 0) kopf += " (" + std::to_string(f.deckkraft) + ")";
        std::vector<std::string> block;
        // A block has at least this line, even when the window has no content. The shrinking in
        // rahmen_bauen counts on blocks that are not empty.
        block.push_back("  " + auffuellen(kopf, SPALTE) + (inhalt.empty() ? std::string() : inhalt[0]));
        for (size_t i = 1; i < inhalt.size(); ++i) block.push_back("    " + inhalt[i]);
        bloecke.push_back(block);
    }
    // If windows exist and all are visible, *verborgen is left untouched. The caller passes an
    // empty string and reserves a line for it only when it has been filled.
    if (!namen.empty())
        *verborgen = "  verborgen: " + namen;
    else if (fenster.empty())
        *verborgen = "  Fenster: keine angelegt";
    return bloecke;
}

// Zeigt einen Block in k Zeilen: die ersten beiden (Name und Überschrift, die
// erste Angabe) und so viel vom Ende, wie dann passt (beim Menü die Plätze und
// sein Fuß), dazwischen die Zahl der ausgelassenen; mindestens die erste Zeile
// und der Vermerk.
std::vector<std::string> auslassen(const std::vector<std::string>& block, size_t k) {
    // Example with 10 lines and k = 5: echt is 4, vorn is 2 and hinten is 2, so two lines from the
    // start, the note "6 Zeilen ausgelassen" and two from the end make 5. With k = 2 only the
    // first line and the note remain.
    if (block.size() <= k) return block;
    if (k < 2) k = 2;
    const size_t echt = k - 1;
    const size_t vorn = std::min<size_t>(2, (echt + 1) / 2);
    const size_t hinten = echt - vorn;
    std::vector<std::string> aus(block.begin(), block.begin() + static_cast<long>(vorn));
    aus.push_back("    \xE2\x80\xA6 " + std::to_string(block.size() - echt) + " Zeilen ausgelassen");
    aus.insert(aus.end(), block.end() - static_cast<long>(hinten), block.end());
    return aus;
}

}  // namespace

// The order of the lines matters: "fenster" opens an entry, and "text" and "ellipse" lines are
// attached to the last one in the list. Lines of these two kinds before the first window, unknown
// kinds and lines with unreadable numbers are skipped.
std::vector<Fenster> bericht_lesen(const std::string& bericht) {
    std::vector<Fenster> fenster;
    for (const std::string& zeile : teilen(bericht, '\n')) {
        std::vector<std::string> f = teilen(zeile, '\t');
        if (f[0] == "fenster" && f.size() == 5) {
            Fenster neu;
            int sichtbar = 0;
            neu.klasse = f[1];
            if (!zahl_lesen(f[2], &sichtbar) || !zahl_lesen(f[3], &neu.deckkraft) || !zahl_lesen(f[4], &neu.texte))
                continue;
            neu.sichtbar = sichtbar != 0;
            fenster.push_back(neu);
        } else if (f[0] == "text" && f.size() >= 6 && !fenster.empty()) {
            Text t;
            if (!zahl_lesen(f[1], &t.links) || !zahl_lesen(f[2], &t.oben) || !zahl_lesen(f[3], &t.rechts) ||
                !zahl_lesen(f[4], &t.unten))
                continue;
            // Der Text selbst darf Tabulatoren nicht enthalten, aber sicher ist sicher.
            size_t start = 0;
            // Skips the five tabs before the text. f.size() >= 6 guarantees that they exist, so
            // find cannot return npos here. Taking the rest from zeile instead of f[5] keeps any
            // further tabs in the text.
            for (int i = 0; i < 5; ++i) start = zeile.find('\t', start) + 1;
            t.text = zeile.substr(start);
            fenster.back().zeilen.push_back(t);
        } else if (f[0] == "ellipse" && f.size() == 6 && !fenster.empty()) {
            Ellipse e;
            if (!zahl_lesen(f[1], &e.links) || !zahl_lesen(f[2], &e.oben) || !zahl_lesen(f[3], &e.rechts) ||
                !zahl_lesen(f[4], &e.unten) || !farbe_lesen(f[5], &e))
                continue;
            fenster.back().ellipsen.push_back(e);
        }
    }
    return fenster;
}

std::string fenster_name(const std::string& klasse) {
    // Längere Namen zuerst: FarnekVoiceStallMenu beginnt mit FarnekVoiceStall.
    static const struct {
        const char* anfang;
        const char* name;
    } NAMEN[] = {
        {"FarnekVoiceStallMenu_", "Lager-Menü"},
        {"FarnekVoiceStall_", "Streifen"},
        {"FarnekVoiceOverlay_", "Plakette"},
        {"FarnekVoiceMap_", "Karte"},
    };
    // The prefixes end in an underscore, so FarnekVoiceStall_ does not match a
    // FarnekVoiceStallMenu_ class. What follows the prefix is ignored, and a class shorter than
    // the prefix simply does not match.
    for (const auto& n : NAMEN)
        if (klasse.compare(0, std::strlen(n.anfang), n.anfang) == 0) return n.name;
    // An unknown class is shown under its own name, so a new kind of window still appears in the
    // view.
    return klasse;
}

// Rebuilds reading order from the coordinates: texts with exactly the same top edge form one line,
// from left to right. "B" at oben 10, links 50, "A" at 10, 5 and "C" at 30, 5 become "A | B" and
// "C". The stable sort keeps the report order for identical positions.
std::vector<std::string> bildzeilen(const Fenster& f) {
    std::vector<Text> texte;
    for (const Text& t : f.zeilen)
        if (!t.text.empty()) texte.push_back(t);
    std::stable_sort(texte.begin(), texte.end(), [](const Text& a, const Text& b) {
        return a.oben != b.oben ? a.oben < b.oben : a.links < b.links;
    });
    std::vector<std::string> zeilen;
    for (size_t i = 0; i < texte.size(); ++i) {
        if (i > 0 && texte[i].oben == texte[i - 1].oben)
            zeilen.back() += " | " + texte[i].text;
        else
            zeilen.push_back(texte[i].text);
    }
    return zeilen;
}

std::string karten_punkte(const Fenster& f) {
    // The map is recognised by the name that fenster_name assigns; renaming "Karte" in that table
    // would silence this line. An empty result tells fenster_zeilen to add nothing.
    if (!f.sichtbar || f.texte < 0 || fenster_name(f.klasse) != "Karte") return std::string();
    // Der eigene Punkt liegt obenauf, als letzter gemalt; gibt es mehrere, gilt er.
    const Ellipse* eigener = nullptr;
    int beute[3] = {0, 0, 0};
    int weitere = 0;
    for (const Ellipse& e : f.ellipsen) {
        if (hat_farbe(e, EIGENER_PUNKT)) {
            // No break here: a later dot in the same colour replaces this one, and the own dot is
            // not counted among the others.
            eigener = &e;
            continue;
        }
        bool gezaehlt = false;
        for (int art = 0; art < 3 && !gezaehlt; ++art)
            if (hat_farbe(e, BEUTEFARBEN[art])) {
                ++beute[art];
                gezaehlt = true;
            }
        if (!gezaehlt) ++weitere;
    }
    std::string aus;
    // The position is the centre of the bounding box in whole pixels: links 10 and rechts 15 give
    // 12.
    if (eigener)
        aus = "eigener Punkt bei (" + std::to_string((eigener->links + eigener->rechts) / 2) + ", " +
              std::to_string((eigener->oben + eigener->unten) / 2) + ") im Bild";
    else
        aus = "kein eigener Punkt";
    const int summe = beute[0] + beute[1] + beute[2];
    if (summe == 0) {
        aus += "; keine Beutepl\xC3\xA4tze";
    } else {
        aus += "; Beutepl\xC3\xA4tze: " + std::to_string(summe) + " (";
        for (int art = 0; art < 3; ++art)
            aus += std::string(art ? ", " : "") + BEUTENAMEN[art] + " " + std::to_string(beute[art]);
        aus += ")";
    }
    if (weitere) aus += "; weitere Punkte: " + std::to_string(weitere);
    return aus;
}

// The line about the dots goes last. auslassen keeps lines from the end of a block as soon as it
// has three lines to fill, so this summary survives most shortening.
std::vector<std::string> fenster_zeilen(const Fenster& f) {
    std::vector<std::string> zeilen = bildzeilen(f);
    const std::string punkte = karten_punkte(f);
    if (!punkte.empty()) zeilen.push_back(punkte);
    return zeilen;
}

std::vector<std::string> anzeige_block(const std::vector<Fenster>& fenster) {
    const size_t SPALTE = 13;
    std::vector<std::string> block;
    std::string verborgen;
    for (const Fenster& f : fenster) {
        const std::string name = fenster_name(f.klasse);
        if (!f.sichtbar) {
            verborgen += (verborgen.empty() ? "" : ", ") + name;
            continue;
        }
        std::string kopf = "sichtbar";
        if (f.deckkraft >= 0) kopf += ", Deckkraft " + std::to_string(f.deckkraft);
        block.push_back("  " + auffuellen(name, SPALTE) + kopf);
        // Two spaces plus the name column, 15 in all, so the content lines start exactly below
        // "sichtbar".
        const std::string einzug(2 + SPALTE, ' ');
        if (f.texte < 0) {
            block.push_back(einzug + "(keine Zeichnung mehr aufgehoben)");
            continue;
        }
        for (const std::string& z : fenster_zeilen(f)) block.push_back(einzug + z);
    }
    if (!verborgen.empty()) block.push_back("  " + auffuellen("verborgen", SPALTE) + verborgen);
    if (fenster.empty()) block.push_back("  " + auffuellen("Fenster", SPALTE) + "keine angelegt");
    return block;
}

// A state that is neither LAGE_OFFEN nor LAGE_STUMM is printed as audible, and only then does the
// distance appear. snprintf cuts text that is too long for the buffers.
std::string client_zeile(const ClientLage& c) {
    char lage[256];
    if (c.lage == LAGE_OFFEN)
        std::snprintf(lage, sizeof lage, "noch nicht platziert");
    else if (c.lage == LAGE_STUMM)
        std::snprintf(lage, sizeof lage, "stumm    weit weg (%.0f, %.0f, %.0f)", c.x, c.y, c.z);
    else
        std::snprintf(lage, sizeof lage, "h\xC3\xB6rbar   (%8.1f, %6.1f, %8.1f)  %6.1f m", c.x, c.y, c.z, c.abstand);
    char zeile[512];
    std::snprintf(zeile, sizeof zeile, "  %-28s %s%s", c.kennung.c_str(), lage, c.andererKanal ? " [anderer Kanal]" : "");
    return zeile;
}

// These are the logical lines, not yet fitted to any width. rahmen_bauen wraps them and decides by
// the resulting number of lines whether the full view fits.
std::vector<std::string> ansicht_zeilen(const Ansicht& a) {
    std::vector<std::string> zeilen;
    char zeile[512];
    std::snprintf(zeile, sizeof zeile, "[%5.1f s] Status: %s", a.sekunde, a.status.c_str());
    zeilen.push_back(zeile);
    zeilen.push_back(a.hoerer);
    for (const ClientLage& c : a.clients) zeilen.push_back(client_zeile(c));
    if (a.mitFenster)
        for (const std::string& z : anzeige_block(a.fenster)) zeilen.push_back(z);
    return zeilen;
}

std::string kuerzen(const std::string& text, size_t breite) {
    if (zeichen(text) <= breite) return text;
    // Without this check breite - 1 would wrap around to a huge number below. With breite 1 only
    // the ellipsis remains.
    if (breite == 0) return std::string();
    size_t stelle = 0, gezaehlt = 0;
    while (stelle < text.size()) {
        if (!folgebyte(static_cast<unsigned char>(text[stelle]))) {
            // The loop stops only at the start of a character, so a UTF-8 sequence is not cut in
            // half. One column stays free for the ellipsis: "Krabben" at width 4 becomes "Kra…".
            if (gezaehlt == breite - 1) break;
            ++gezaehlt;
        }
        ++stelle;
    }
    return text.substr(0, stelle) + "\xE2\x80\xA6";
}

std::vector<std::string> rahmen_bauen(const Ansicht& a, const std::vector<std::string>& zuletzt, int spalten,
                                      int reihen) {
    // One column and one row stay unused, so 80 by 25 gives 79 by 24. rahmen_folge ends each line
    // with a line feed; a frame as high as the terminal would scroll it, and moving the cursor up
    // would no longer reach the first line.
    const size_t breite = static_cast<size_t>(spalten > 1 ? spalten - 1 : 1);
    const size_t hoehe = static_cast<size_t>(reihen > 1 ? reihen - 1 : 1);
    // Unter der vollen Ansicht sollen ein paar Ereignisse Platz haben, sonst
    // wird sie knapp; knapp gehen die Fenster vor, nur das jüngste Ereignis hat
    // seinen Platz sicher, die übrigen nehmen, was bleibt.
    const size_t reserve = zuletzt.empty() ? 0 : 1 + std::min<size_t>(zuletzt.size(), 3);
    // The heading "Zuletzt:" and one line for the newest event.
    const size_t reserveKnapp = zuletzt.empty() ? 0 : 2;
    std::vector<std::string> bild;
    // The full view is built first as a trial, since its height is known only after wrapping. If
    // it does not fit together with the reserve, it is thrown away and the compact one is built.
    anfuegen(&bild, kopf_voll(a), breite, true);
    for (const std::string& z : ansicht_zeilen(a)) anfuegen(&bild, z, breite, true);
    const bool voll = bild.size() + reserve <= hoehe;
    if (!voll) {
        bild.clear();
        anfuegen(&bild, kopf_knapp(a), breite, false);
        anfuegen(&bild, a.hoerer, breite, false);
        clients_knapp(a, breite, &bild);
        std::string verborgen;
        std::vector<std::vector<std::string>> bloecke;
        if (a.mitFenster) bloecke = fenster_knapp(a.fenster, &verborgen);
        const size_t fest = bild.size() + (verborgen.empty() ? 0 : 1) + reserveKnapp;
        // The sizes are unsigned, so the comparison has to come before the subtraction; with no
        // room left the result is 0.
        const size_t platz = hoehe > fest ? hoehe - fest : 0;
        // Von den längsten Blöcken je eine Zeile weniger, bis sie passen.
        std::vector<size_t> k;
        size_t summe = 0;
        for (const auto& b : bloecke) {
            k.push_back(b.size());
            summe += b.size();
        }
        // Example: blocks of 10 and 4 lines with room for 9 end as 5 and 4, because only the
        // longer one gives up lines. Among equally long blocks the first one shrinks.
        while (summe > platz && !k.empty()) {
            size_t laengster = 0;
            for (size_t i = 1; i < k.size(); ++i)
                if (k[i] > k[laengster]) laengster = i;
            // auslassen needs two lines for a shortened block, so the loop stops there even if the
            // sum is still too large. The cut at the end of this function deals with that case.
            if (k[laengster] <= 2) break;
            --k[laengster];
            --summe;
        }
        // Bleibt Platz, wird eine zu lange Zeile umbrochen statt gekürzt, so weit er reicht.
        size_t frei = platz > summe ? platz - summe : 0;
        for (size_t i = 0; i < bloecke.size(); ++i)
            for (const std::string& z : auslassen(bloecke[i], k[i])) {
                std::vector<std::string> teile;
                if (breite >= 20) teile = umbrechen(z, breite);
                // The line already counts once in summe, so wrapping it costs only the additional
                // lines. Earlier lines are served first and use up frei.
                if (teile.size() > 1 && teile.size() - 1 <= frei) {
                    frei -= teile.size() - 1;
                    bild.insert(bild.end(), teile.begin(), teile.end());
                } else {
                    bild.push_back(kuerzen(z, breite));
                }
            }
        if (!verborgen.empty()) bild.push_back(kuerzen(verborgen, breite));
    }
    if (!zuletzt.empty() && bild.size() + 2 <= hoehe) {
        // Von hinten, bis der Schirm voll ist.
        std::vector<std::string> unten;
        for (auto it = zuletzt.rbegin(); it != zuletzt.rend(); ++it) {
            std::vector<std::string> teile;
            anfuegen(&teile, *it, breite, voll);
            // Stops at the first event that does not fit instead of trying older, shorter ones, so
            // the list shows the newest events without a gap.
            if (bild.size() + 1 + unten.size() + teile.size() > hoehe) break;
            // Inserting at the front restores the order in time, while the lines of a wrapped
            // event stay in their own order.
            unten.insert(unten.begin(), teile.begin(), teile.end());
        }
        if (!unten.empty()) {
            bild.push_back(kuerzen("Zuletzt:", breite));
            bild.insert(bild.end(), unten.begin(), unten.end());
        }
    }
    if (bild.size() > hoehe) {
        // The note itself takes a line: with 14 lines and a height of 10, nine stay and the note
        // reports 5 more. hoehe is at least 1, so hoehe - 1 cannot wrap around.
        const size_t mehr = bild.size() - (hoehe - 1);
        bild.resize(hoehe - 1);
        bild.push_back(kuerzen("\xE2\x80\xA6 " + std::to_string(mehr) + " Zeilen mehr", breite));
    }
    return bild;
}

// Compares the report with what spuren kept from earlier calls and returns the events in order of
// the class names. geaendert may be null; it reports a change of content only, not one of opacity.
std::vector<std::string> Verlauf::neuer_stand(const std::vector<Fenster>& fenster, bool* geaendert) {
    std::vector<std::string> ereignisse;
    if (geaendert) *geaendert = false;
    std::map<std::string, const Fenster*> jetzt;
    // The pointers refer to the caller's vector and are used only during this call. If a class
    // occurs twice, the later entry counts.
    for (const Fenster& f : fenster) jetzt[f.klasse] = &f;
    // Fenster, die fehlen, gelten als verborgen.
    for (auto& s : spuren)
        if (!jetzt.count(s.first)) jetzt[s.first] = nullptr;
    for (const auto& j : jetzt) {
        Spur& s = spuren[j.first];
        const std::string name = fenster_name(j.first);
        const std::string inhalt = j.second ? inhalt_von(*j.second) : std::string();
        if (inhalt != s.inhalt) {
            // Reports content that was replaced before it reached the screen. If "A" was shown and
            // "B" and then "C" arrive before the next gezeigt(), the step to "C" reports "B".
            // Content that was shown, or an empty one, causes no event.
            if (!s.inhalt.empty() && s.inhalt != s.gezeigt) ereignisse.push_back("zwischendurch " + name + ": " + s.inhalt);
            s.inhalt = inhalt;
            if (geaendert) *geaendert = true;
        }
        const bool sichtbar = j.second && j.second->sichtbar;
        const int deckkraft = sichtbar ? j.second->deckkraft : -1;
        // Hiding or a rise in opacity arms the message again. A fade is therefore reported once:
        // 255 to 200 gives an event, 200 to 150 none, and after a rise the next drop is reported
        // anew.
        if (!sichtbar || deckkraft > s.deckkraft) {
            s.blendetAus = false;
        } else if (s.deckkraft >= 0 && deckkraft < s.deckkraft && !s.blendetAus) {
            s.blendetAus = true;
            ereignisse.push_back(name + " blendet aus, Deckkraft " + std::to_string(deckkraft));
        }
        s.deckkraft = deckkraft;
    }
    return ereignisse;
}

// Has to be called after the current state has been displayed. Otherwise neuer_stand takes content
// that was on the screen for something that only appeared in between.
void Verlauf::gezeigt() {
    for (auto& s : spuren) s.second.gezeigt = s.second.inhalt;
}

// Reads "second:key", for example "12.5:F3". *taste is written only on success and *fehler only on
// failure. Without a colon the name stays empty and is rejected as an unknown key.
bool taste_lesen(const std::string& text, Taste* taste, std::string* fehler) {
    size_t doppelpunkt = text.find(':');
    const std::string zeit = text.substr(0, doppelpunkt);
    const std::string name = doppelpunkt == std::string::npos ? std::string() : text.substr(doppelpunkt + 1);
    char* ende = nullptr;
    double sekunde = std::strtod(zeit.c_str(), &ende);
    // The negated form also rejects NaN, which strtod accepts as text and for which both
    // comparisons are false.
    if (zeit.empty() || *ende || !(sekunde >= 0 && sekunde <= 86400)) {
        *fehler = "--taste: keine Sekunde zwischen 0 und 86400 vor dem Doppelpunkt: " + text;
        return false;
    }
    int vk = 0;
    // The virtual key codes of Windows are consecutive: F1 is 0x70, so F3 gives 0x72, and the
    // number pad starts at 0x60, so NUM5 gives 0x65. A vk of 0 means that no name matched.
    if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') vk = 0x70 + (name[1] - '1');
    if (name.size() == 4 && name.compare(0, 3, "NUM") == 0 && name[3] >= '0' && name[3] <= '9')
        vk = 0x60 + (name[3] - '0');
    if (!vk) {
        *fehler = "--taste: unbekannte Taste (F1..F9, NUM0..NUM9): " + text;
        return false;
    }
    taste->sekunde = sekunde;
    taste->name = name;
    taste->vk = vk;
    return true;
}

// Counts code points by leaving out the continuation bytes: "Lager-Menü" has 11 bytes but counts
// as 10. The widths in this namespace's padding, shortening and wrapping are measured this way.
size_t zeichen(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += !folgebyte(c);
    return n;
}

std::string auffuellen(const std::string& text, size_t breite) {
    size_t n = zeichen(text);
    // Text that fills or exceeds the column still gets one space, so it does not run into what
    // follows.
    return n >= breite ? text + " " : text + std::string(breite - n, ' ');
}

// Example with width 20: "  aaaa bbbb cccc dddd eeee" is cut at the space at position 16, giving "
// aaaa bbbb cccc" and then "    dddd eeee", indented two deeper than the original.
std::vector<std::string> umbrechen(const std::string& zeile, size_t breite) {
    if (breite < 20) breite = 20;
    size_t einzug = 0;
    while (einzug < zeile.size() && zeile[einzug] == ' ') ++einzug;
    // The cap at half the width leaves at least 10 columns for text in each following line, so
    // every pass shortens rest and the loop ends.
    einzug = std::min(einzug + 2, breite / 2);
    std::vector<std::string> aus;
    std::string rest = zeile;
    std::string vorne;  // Einzug der Folgezeilen
    for (;;) {
        const size_t platz = breite - zeichen(vorne);
        if (zeichen(rest) <= platz) {
            aus.push_back(vorne + rest);
            return aus;
        }
        // Byte-Stelle nach platz Zeichen, und das letzte Leerzeichen davor.
        size_t stelle = 0, gezaehlt = 0, leer = std::string::npos;
        while (stelle < rest.size()) {
            if (!folgebyte(static_cast<unsigned char>(rest[stelle]))) {
                if (gezaehlt == platz) break;
                ++gezaehlt;
                if (rest[stelle] == ' ' && stelle > 0) leer = stelle;
            }
            ++stelle;
        }
        // A space in the first third is ignored, as cutting there would leave the line nearly
        // empty. A long word is then split at the full width, on a character boundary.
        size_t schnitt = leer != std::string::npos && leer > platz / 3 ? leer : stelle;
        aus.push_back(vorne + rest.substr(0, schnitt));
        // Ein Leerzeichen am Schnitt trägt der Umbruch.
        rest = rest.substr(schnitt < rest.size() && rest[schnitt] == ' ' ? schnitt + 1 : schnitt);
        vorne.assign(einzug, ' ');
    }
}

// vorige has to be the number of lines in the previous frame, because the cursor moves up by that
// many to overwrite it in place. With 0 the move is left out, since terminals treat a count of 0
// as 1.
std::string rahmen_folge(size_t vorige, bool neuAufbauen, const std::vector<std::string>& zeilen) {
    std::string aus;
    if (neuAufbauen)
        aus += "\x1b[H\x1b[2J";
    else if (vorige > 0)
        aus += "\r\x1b[" + std::to_string(vorige) + "A";
    // Clearing to the end of the line removes what a longer old line left behind; the final
    // sequence clears the rows below when the new frame is shorter.
    for (const std::string& z : zeilen) aus += z + "\x1b[K\n";
    aus += "\x1b[J";
    return aus;
}

}  // namespace live
