// Die Optionen des Testhosts: Hilfe und Lesen der Befehlszeile.
#include "optionen.h"

#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Prints the German help text and turns an argument list into an Optionen value. optionen_lesen
// walks the arguments from left to right with getopt_long, has voller_name check that an option
// was spelled out in full, and stores its value; a plain argument becomes the plugin file. The
// first error ends the reading with a German message, and whatever was stored in *o by then stays
// there. getopt_long keeps its position in process-wide variables, so two calls must not overlap.
void nutzung_zeigen(FILE* aus) {
    std::fputs(
        "Aufruf: farnek_testhost <plugin-datei> [optionen]\n"
        "\n"
        "Lädt das Plugin wie der Sprach-Client, startet es in einer Welt mit einer\n"
        "aufgebauten Verbindung, zeigt Infofeld, Chat- und Logzeilen, stoppt es und\n"
        "prüft, dass danach nichts mehr ruft und kein Speicherblock offen bleibt.\n"
        "\n"
        "Optionen:\n"
        "  --appdata ORDNER   APPDATA und LOCALAPPDATA für das Plugin (sonst ein\n"
        "                     frischer Ordner im Temp-Verzeichnis, am Ende gelöscht)\n"
        "  --code CODE        zuerst \"/farnek code CODE\" senden\n"
        "  --befehl TEXT      statt der Standardfolge diesen Chatbefehl senden\n"
        "                     (mehrfach möglich, Text ohne \"/farnek \")\n"
        "  --sekunden N       so lange vor dem Stopp laufen lassen (Standard 1)\n"
        "  --eigene KENNUNG   eindeutige Kennung des eigenen Clients\n"
        "  --kanal KENNUNG    ein Client im eigenen Kanal (mehrfach möglich)\n"
        "  --fremd KENNUNG    ein Client in einem anderen Kanal (mehrfach möglich)\n"
        "  --live             jede Sekunde Statuszeile, Hörbarkeit, 3D-Position und\n"
        "                     Abstand jedes Clients im Kanal zeigen, dazu die Fenster\n"
        "                     (mit farnek_sim_anzeige, nativer Bau); am Terminal an Ort\n"
        "                     und Stelle neu gezeichnet, sonst Zeile für Zeile\n"
        "  --endlos           bis Strg+C laufen statt --sekunden\n"
        "  --taste S:TASTE    S Sekunden nach Beginn des Laufens TASTE drücken (F1..F9,\n"
        "                     NUM0..NUM9; mehrfach möglich); nur mit einem Plugin, das\n"
        "                     farnek_sim_taste anbietet (nativer Bau)\n"
        "  --skript           gesteuerter Lauf: ein Befehl je Zeile auf stdin, je eine\n"
        "                     Antwort \"@@ {json}\" auf stdout (Befehle: szenario.cpp)\n"
        "  --hilfe            diese Hilfe\n"
        "\n"
        "Rückgabe: 0 ohne Befund, 1 bei einem Fehler, 2 bei falschem Aufruf.\n",
        aus);
}


// Lange Optionen ohne kurze Form: Werte jenseits aller Zeichen.
enum : int {
    OPT_APPDATA = 256,
    OPT_CODE,
    OPT_BEFEHL,
    OPT_SEKUNDEN,
    OPT_EIGENE,
    OPT_KANAL,
    OPT_FREMD,
    OPT_LIVE,
    OPT_ENDLOS,
    OPT_SKRIPT,
    OPT_TASTE,
};

namespace {

// With a null third field getopt_long returns the fourth one, which the switch in optionen_lesen
// tests. The row of zeros ends both getopt_long's search and the loop in voller_name, so it has to
// stay last.
const option LANGE_OPTIONEN[] = {
    {"hilfe", no_argument, nullptr, 'h'},
    {"help", no_argument, nullptr, 'h'},
    {"appdata", required_argument, nullptr, OPT_APPDATA},
    {"code", required_argument, nullptr, OPT_CODE},
    {"befehl", required_argument, nullptr, OPT_BEFEHL},
    {"sekunden", required_argument, nullptr, OPT_SEKUNDEN},
    {"eigene", required_argument, nullptr, OPT_EIGENE},
    {"kanal", required_argument, nullptr, OPT_KANAL},
    {"fremd", required_argument, nullptr, OPT_FREMD},
    {"live", no_argument, nullptr, OPT_LIVE},
    {"endlos", no_argument, nullptr, OPT_ENDLOS},
    {"skript", no_argument, nullptr, OPT_SKRIPT},
    {"taste", required_argument, nullptr, OPT_TASTE},
    {nullptr, 0, nullptr, 0},
};

// getopt_long nähme auch Abkürzungen (--sk für --skript); die Skripte der Tests
// sollen aber beim vollen Namen bleiben, sonst machte eine neue Option sie
// mehrdeutig. Gilt also nur der volle Name, wahlweise mit "=WERT".
bool voller_name(const std::string& element) {
    if (element.compare(0, 2, "--") != 0) return element == "-h";
    // Cuts the name out between the dashes and the first '='. For "--code=A=B" the '=' sits at 6,
    // so 4 characters from position 2 give "code"; without '=' the rest of the element is the
    // name.
    std::string name = element.substr(2, element.find('=') == std::string::npos ? std::string::npos
                                                                                : element.find('=') - 2);
    for (const option* o = LANGE_OPTIONEN; o->name; ++o)
        if (name == o->name) return true;
    return false;
}

}  // namespace

Gelesen optionen_lesen(const std::vector<std::string>& argumente, Optionen* o, std::string* fehler) {
    // getopt_long will veränderliche Zeiger; die Kopien leben bis zum Ende.
    std::vector<std::string> kopie = argumente;
    std::vector<char*> argv;
    // These pointers lead into the strings of kopie, so kopie must not grow or be reassigned while
    // getopt_long is still reading.
    for (std::string& a : kopie) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int argc = static_cast<int>(kopie.size());
    opterr = 0;  // die Meldungen kommen von hier, auf Deutsch
    optind = 0;  // 0 setzt glibc wie mingw-w64 ganz zurück
    bool nurDateien = false;  // nach "--" ist alles eine Datei
    for (;;) {
        // "+": kein Umordnen, getopt_long hält an der ersten Datei. So steht das
        // Element, das es gerade liest, immer an argv[vorher], und die Fehler
        // kommen in der Reihenfolge der Argumente.
        const int vorher = optind < 1 ? 1 : optind;
        int c = -1;
        // The ':' after '+' makes a missing value come back as ':' instead of '?', which allows
        // the separate message below.
        if (!nurDateien) c = getopt_long(argc, argv.data(), "+:h", LANGE_OPTIONEN, nullptr);
        if (c == -1) {
            // -1 means the end, a file or "--". Only "--" moves optind forward, and from then on
            // getopt_long is no longer asked: after "--", an argument such as "--live" counts as a
            // file name.
            if (!nurDateien && optind > vorher) nurDateien = true;  // "--" gelesen
            if (optind >= argc) break;
            // Stepping over the file by hand lets getopt_long resume behind it, so options may
            // stand before and after the plugin file.
            const std::string datei = kopie[static_cast<size_t>(optind++)];
            if (!o->plugin.empty()) {
                *fehler = "nur eine Plugin-Datei: " + datei;
                return Gelesen::falsch;
            }
            o->plugin = datei;
            continue;
        }
        const std::string element = kopie[static_cast<size_t>(vorher)];
        // "--live=1": glibc meldet '?', mingw-w64 ':' wie einen fehlenden Wert.
        bool wertZuviel = c == ':' && element.find('=') != std::string::npos;
        // Must come before the missing-value check: a shortened "--sek" without a value is then
        // reported as unknown, not as lacking a value.
        if (c == '?' || wertZuviel || !voller_name(element)) {
            *fehler = "unbekannte Option " + element;
            return Gelesen::falsch;
        }
        if (c == ':') {
            *fehler = element + " braucht einen Wert";
            return Gelesen::falsch;
        }
        // optarg is null for options without a value, and a std::string must not be built from
        // null.
        const std::string wert = optarg ? optarg : "";
        switch (c) {
            // Help wins at once: later arguments stay unread and no plugin file is required. An
            // error further left has already returned.
            case 'h': return Gelesen::hilfe;
            case OPT_APPDATA: o->appdata = wert; break;
            case OPT_CODE: o->code = wert; break;
            case OPT_BEFEHL: o->befehle.push_back(wert); break;
            case OPT_EIGENE: o->eigene = wert; break;
            case OPT_KANAL: o->kanal.push_back(wert); break;
            case OPT_FREMD: o->fremd.push_back(wert); break;
            case OPT_LIVE: o->live = true; break;
            case OPT_ENDLOS: o->endlos = true; break;
            case OPT_SKRIPT: o->skript = true; break;
            case OPT_TASTE: {
                live::Taste t;
                if (!live::taste_lesen(wert, &t, fehler)) return Gelesen::falsch;
                o->tasten.push_back(t);
                break;
            }
            case OPT_SEKUNDEN: {
                char* ende = nullptr;
                double sek = std::strtod(wert.c_str(), &ende);
                // An empty text needs its own test, since strtod then stops at the terminator and
                // *ende looks like success. "5s" fails on the remaining 's'. strtod also accepts
                // "nan", which would slip through both range comparisons, hence isfinite. 0 and
                // 86400 themselves are allowed.
                if (wert.empty() || *ende || !std::isfinite(sek) || sek < 0 || sek > 86400) {
                    *fehler = "--sekunden: keine Dauer zwischen 0 und 86400: " + wert;
                    return Gelesen::falsch;
                }
                o->sekunden = sek;
                break;
            }
            // Reached when LANGE_OPTIONEN has an entry for which this switch has no case.
            default:
                *fehler = "unbekannte Option " + element;
                return Gelesen::falsch;
        }
    }
    if (o->plugin.empty()) {
        *fehler = "keine Plugin-Datei angegeben";
        return Gelesen::falsch;
    }
    // Keys with the same second keep their order from the command line: 2:F1, 1:F2, 2:F3 becomes
    // F2, F1, F3.
    std::stable_sort(o->tasten.begin(), o->tasten.end(),
                     [](const live::Taste& a, const live::Taste& b) { return a.sekunde < b.sekunde; });
    return Gelesen::gut;
}
