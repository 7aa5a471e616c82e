// farnek_testhost: lädt die gebaute Plugin-Datei und führt sie durch einen Lauf,
// wie ihn der Sprach-Client fährt: Kennung lesen, Tafel übergeben, starten,
// Infofeld und Chatbefehle, eine Weile laufen lassen, stoppen, entladen.
// Am Ende steht die Bilanz (Aufrufe nach dem Stopp, offene oder doppelt
// freigegebene Blöcke); jeder Fehler macht den Rückgabewert ungleich 0.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "live_anzeige.h"
#include "optionen.h"
#include "szenario.h"
#include "testhost.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
// nach windows.h
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testhost::anyID;
using testhost::uint64;

namespace {

const uint64 VERBINDUNG = 1;
const anyID EIGENE_ID = 5;
const uint64 EIGENER_KANAL = 10;
const uint64 ANDERER_KANAL = 20;

testhost::Verbindung welt;  // wie welt_aufbauen sie gesetzt hat
std::atomic<bool> abbrechen{false};

// ---- Ausgabe und Befund

// Die Haken des nativen Plugins (src/plattform/sim/sim_vorfuehrung.h), hier
// selbst deklariert wie alles, was der Host vom Plugin kennt.
typedef void (*TasteHaken)(int vk, uint16_t wert);
typedef size_t (*AnzeigeHaken)(char* puffer, size_t groesse);

struct Lauf {
    testhost::Exporte e;
    int befunde = 0;
    size_t gezeigteAufrufe = 0;  // so weit sind Chat- und Logzeilen ausgegeben
    size_t gezeigteLogs = 0;
    fs::path tempOrdner;         // nur gesetzt, wenn wir ihn angelegt haben

    // Live-Ansicht
    TasteHaken taste = nullptr;        // null: das Plugin bietet den Haken nicht
    AnzeigeHaken anzeige = nullptr;
    std::string bericht;               // letzter Bericht der Anzeige, roh
    std::vector<live::Fenster> fenster;
    live::Verlauf verlauf;
    bool imRahmen = false;             // am Terminal: Rahmen an Ort und Stelle, Ereigniszeilen darin
    bool neuZeichnen = false;          // seit dem letzten Rahmen kam etwas Neues
    std::deque<std::string> zuletzt;   // Ereigniszeilen für den Rahmen am Terminal
    size_t rahmenZeilen = 0;           // Höhe des zuletzt gezeichneten Rahmens
    int spalten = 0, reihen = 0;       // Größe des Terminals beim letzten Rahmen
};

// Eine Zeile der Ausgabe; während des Laufs am Terminal kommt sie in den Rahmen.
void zeile_ausgeben(Lauf& l, const std::string& zeile) {
    if (!l.imRahmen) {
        std::printf("%s\n", zeile.c_str());
        return;
    }
    l.zuletzt.push_back(zeile);
    while (l.zuletzt.size() > 200) l.zuletzt.pop_front();
    l.neuZeichnen = true;
}

void befund(Lauf& l, const std::string& text) {
    ++l.befunde;
    std::printf("  FEHLER: %s\n", text.c_str());
}

const char* stufe_name(int stufe) {
    switch (stufe) {
        case 0: return "kritisch";
        case 1: return "Fehler";
        case 2: return "Warnung";
        case 3: return "Debug";
        case 4: return "Info";
        case 5: return "Entwicklung";
        default: return "?";
    }
}

// Mehrzeilige Texte: jede Folgezeile eingerückt, damit man sieht, was zusammengehört.
void zeilen_drucken(Lauf& l, const char* vorne, const std::string& text) {
    std::string folge(std::strlen(vorne) > 0 ? std::strlen(vorne) - 1 : 0, ' ');
    folge += '|';
    std::string rest = text;
    bool erste = true;
    for (;;) {
        size_t lf = rest.find('\n');
        zeile_ausgeben(l, std::string("  ") + (erste ? vorne : folge.c_str()) + " " + rest.substr(0, lf));
        if (lf == std::string::npos) break;
        rest = rest.substr(lf + 1);
        erste = false;
    }
}

// Gibt die Chat- und Logzeilen aus, die seit dem letzten Mal kamen, in der
// Reihenfolge der Aufrufe.
void neue_zeilen_zeigen(Lauf& l) {
    std::vector<testhost::Aufruf> alle = testhost::aufrufe();
    std::vector<testhost::LogZeile> logs = testhost::logzeilen();
    for (; l.gezeigteAufrufe < alle.size(); ++l.gezeigteAufrufe) {
        const testhost::Aufruf& a = alle[l.gezeigteAufrufe];
        if (a.glied == "printMessageToCurrentTab") {
            zeilen_drucken(l, "chat>", a.text);
        } else if (a.glied == "logMessage" && l.gezeigteLogs < logs.size()) {
            const testhost::LogZeile& z = logs[l.gezeigteLogs++];
            char vorne[160];
            std::snprintf(vorne, sizeof vorne, "log [%s, \"%s\", %llu]>", stufe_name(z.stufe),
                          z.kanal.c_str(), static_cast<unsigned long long>(z.logId));
            zeilen_drucken(l, vorne, z.text);
        }
    }
}

void ausgabe_einrichten() {
#ifdef _WIN32
    // Dieselben Bytes wie nativ: UTF-8 und LF, ohne Umwandlung der Laufzeit.
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::setvbuf(stdout, nullptr, _IOLBF, 4096);
}

// ---- die Schritte

bool laden(Lauf& l, const Optionen& o) {
    std::printf("Plugin laden: %s\n", o.plugin.c_str());
    std::string fehler;
    if (!testhost::plugin_laden(o.plugin, &l.e, &fehler)) {
        befund(l, fehler);
        return false;
    }
    std::printf("  alle 17 Exporte gefunden\n");
    return true;
}

void text_zeigen(Lauf& l, const char* name, const char* (*f)()) {
    const char* t = f();
    if (!t) {
        befund(l, std::string(name) + " liefert null");
        return;
    }
    std::printf("  %-16s \"%s\"\n", name, t);
}

void kennung_zeigen(Lauf& l) {
    std::printf("Kennung des Plugins:\n");
    text_zeigen(l, "name", l.e.name);
    text_zeigen(l, "version", l.e.version);
    int api = l.e.apiVersion();
    std::printf("  %-16s %d\n", "apiVersion", api);
    if (api != 26) befund(l, "apiVersion " + std::to_string(api) + ", der Client spricht 26");
    text_zeigen(l, "author", l.e.author);
    text_zeigen(l, "description", l.e.description);
    text_zeigen(l, "commandKeyword", l.e.commandKeyword);
    text_zeigen(l, "infoTitle", l.e.infoTitle);
    std::printf("  %-16s %d\n", "requestAutoload", l.e.requestAutoload());
}

#ifdef _WIN32
std::wstring breit(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], n);
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

std::string utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}
#endif

// Die Argumente als UTF-8; argv hielte unter Windows die ANSI-Codepage.
std::vector<std::string> argumente(int argc, char** argv) {
    std::vector<std::string> a;
#ifdef _WIN32
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    if (w) {
        for (int i = 0; i < n; ++i) a.push_back(utf8(w[i]));
        LocalFree(w);
        return a;
    }
#endif
    for (int i = 0; i < argc; ++i) a.push_back(argv[i]);
    return a;
}

bool umgebung_setzen(const char* name, const std::string& wert) {
#ifdef _WIN32
    // Beides: die C-Laufzeit (getenv) und der Prozess (GetEnvironmentVariable).
    std::wstring n = breit(name), w = breit(wert);
    return _wputenv_s(n.c_str(), w.c_str()) == 0 && SetEnvironmentVariableW(n.c_str(), w.c_str());
#else
    return setenv(name, wert.c_str(), 1) == 0;
#endif
}

long prozess_nummer() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(getpid());
#endif
}

// Der echte Client hat unter APPDATA schon seinen Ordner TS3Client; das Plugin
// legt ihn nicht an, also tut es der Host.
bool ordner_einrichten(Lauf& l, const Optionen& o) {
    std::error_code ec;
    fs::path ordner;
    if (!o.appdata.empty()) {
        ordner = fs::absolute(fs::u8path(o.appdata), ec);
        if (ec) ordner = fs::u8path(o.appdata);
    } else {
        fs::path temp = fs::temp_directory_path(ec);
        if (ec) {
            befund(l, "kein Temp-Verzeichnis: " + ec.message());
            return false;
        }
        ordner = temp / ("farnek_testhost_" + std::to_string(prozess_nummer()));
        fs::remove_all(ordner, ec);
        l.tempOrdner = ordner;
    }
    fs::create_directories(ordner / "TS3Client", ec);
    if (ec) {
        befund(l, "Ordner " + ordner.u8string() + " nicht anlegbar: " + ec.message());
        return false;
    }
    std::string pfad = ordner.u8string();
    if (!umgebung_setzen("APPDATA", pfad) || !umgebung_setzen("LOCALAPPDATA", pfad)) {
        befund(l, "APPDATA/LOCALAPPDATA nicht setzbar");
        return false;
    }
    std::printf("APPDATA und LOCALAPPDATA: %s\n", pfad.c_str());
    return true;
}

void welt_aufbauen(const Optionen& o) {
    testhost::Verbindung v;
    v.id = VERBINDUNG;
    v.status = 4;
    v.eigeneId = EIGENE_ID;
    if (o.eigene.empty() && o.kanal.empty() && o.fremd.empty()) {
        v.clients = {
            {EIGENE_ID, "Yq3bM0xKc9tW2pLr8vN1eHsU4jA=", EIGENER_KANAL},
            {6, "Bf7nQ2wZk5uD0gTy3mR9xCaE6hI=", EIGENER_KANAL},
            {7, "Lp1sV8dJo4zX6cNq2tGb0wYk7fM=", EIGENER_KANAL},
            {8, "Tr5hE9aWm3yK1uPx7iFz2nOc8bQ=", ANDERER_KANAL},
        };
    } else {
        anyID id = EIGENE_ID;
        v.clients.push_back({id++, o.eigene, EIGENER_KANAL});
        for (const std::string& k : o.kanal) v.clients.push_back({id++, k, EIGENER_KANAL});
        for (const std::string& k : o.fremd) v.clients.push_back({id++, k, ANDERER_KANAL});
    }
    testhost::welt_setzen({v}, VERBINDUNG);
    std::printf("Welt: Verbindung %llu aufgebaut (Status 4), eigener Client %u in Kanal %llu\n",
                static_cast<unsigned long long>(VERBINDUNG), EIGENE_ID,
                static_cast<unsigned long long>(EIGENER_KANAL));
    for (const testhost::Client& c : v.clients) {
        std::printf("  Client %u in Kanal %llu: \"%s\"%s\n", c.id, static_cast<unsigned long long>(c.kanal),
                    c.kennung.c_str(), c.id == EIGENE_ID ? " (eigener)" : "");
    }
    welt = v;
}

// Wie der Client: die ID leitet sich vom Dateinamen ab.
std::string plugin_id(const std::string& pfad) {
    std::string name = fs::u8path(pfad).stem().u8string();
    return name.empty() ? "farnek_voice" : name;
}

void uebergeben_und_registrieren(Lauf& l, const Optionen& o) {
    std::string id = plugin_id(o.plugin);
    testhost::im_client_faden([&] {
        testhost::tafel_uebergeben(l.e);
        l.e.registerPluginID(id.c_str());
    });
    std::printf("Tafel übergeben (230 Plätze), Plugin-ID \"%s\" registriert\n", id.c_str());
    neue_zeilen_zeigen(l);
}

bool starten(Lauf& l) {
    int ergebnis = -1;
    testhost::im_client_faden([&] { ergebnis = l.e.init(); });
    std::printf("init: %d\n", ergebnis);
    neue_zeilen_zeigen(l);
    if (ergebnis != 0) {
        befund(l, "init lieferte " + std::to_string(ergebnis));
        return false;
    }
    return true;
}

void verbindung_melden(Lauf& l) {
    testhost::im_client_faden([&] {
        l.e.onConnectStatusChangeEvent(VERBINDUNG, 4, 0);
        l.e.currentServerConnectionChanged(VERBINDUNG);
    });
    int einstellungen = 0;
    for (const testhost::Aufruf& a : testhost::aufrufe())
        if (a.glied == "systemset3DSettings") ++einstellungen;
    std::printf("Verbindung %llu gemeldet (aufgebaut, aktueller Reiter): %d Aufruf(e) von "
                "systemset3DSettings bisher\n",
                static_cast<unsigned long long>(VERBINDUNG), einstellungen);
    neue_zeilen_zeigen(l);
}

void infofeld_zeigen(Lauf& l) {
    char* text = nullptr;
    testhost::im_client_faden([&] { l.e.infoData(VERBINDUNG, EIGENE_ID, 2, &text); });
    std::printf("Infofeld \"%s\" (Client %u):\n", l.e.infoTitle() ? l.e.infoTitle() : "",
                EIGENE_ID);
    if (!text) {
        befund(l, "infoData liefert für einen Client keinen Text");
        return;
    }
    zeilen_drucken(l, "info>", text);
    testhost::im_client_faden([&] { l.e.freeMemory(text); });
}

std::vector<std::string> befehlsfolge(const Optionen& o) {
    if (!o.befehle.empty()) return o.befehle;
    std::vector<std::string> folge;
    if (!o.code.empty()) folge.push_back("code " + o.code);
    folge.push_back("status");
    folge.push_back("hilfe");
    if (o.code.empty()) folge.push_back("code testhost-code");
    folge.push_back("status");
    return folge;
}

void befehle_senden(Lauf& l, const Optionen& o) {
    for (const std::string& befehl : befehlsfolge(o)) {
        int ergebnis = -1;
        testhost::im_client_faden([&] { ergebnis = l.e.processCommand(VERBINDUNG, befehl.c_str()); });
        std::printf("Befehl \"/farnek %s\": %d%s\n", befehl.c_str(), ergebnis,
                    ergebnis == 0 ? "" : " (nicht behandelt)");
        neue_zeilen_zeigen(l);
    }
}

std::string statuszeile(Lauf& l) {
    char* text = nullptr;
    testhost::im_client_faden([&] { l.e.infoData(VERBINDUNG, EIGENE_ID, 2, &text); });
    if (!text) return std::string("(kein Text)");
    std::string s = text;
    testhost::im_client_faden([&] { l.e.freeMemory(text); });
    return s;
}

// Was der Spieler jetzt hört: für jeden Client die 3D-Position, wie der Client sie
// bekam, und ihr Abstand zum Hörer. (100000, 0, 0) ist der Platz der Stummen.
// Dazu, mit dem Haken der Anzeige, was die Fenster zeigen.
live::Ansicht ansicht_bauen(Lauf& l, const Optionen& o, double sekunde) {
    live::Ansicht a;
    a.sekunde = sekunde;
    a.gesamt = o.sekunden;
    a.endlos = o.endlos;
    a.status = statuszeile(l);
    char zeile[512];
    testhost::Vektor h, blick;
    bool hatHoerer = testhost::hoerer_von(VERBINDUNG, &h, &blick);
    if (hatHoerer) {
        std::snprintf(zeile, sizeof zeile, "  Hörer   (%8.1f, %6.1f, %8.1f)  Blick (%.2f, %.2f, %.2f)", h.x, h.y, h.z,
                      blick.x, blick.y, blick.z);
        a.hoerer = zeile;
    } else {
        a.hoerer = "  Hörer   noch nicht gesetzt";
    }
    for (const testhost::Client& c : welt.clients) {
        if (c.id == EIGENE_ID) continue;
        live::ClientLage lage;
        lage.kennung = c.kennung;
        lage.andererKanal = c.kanal != EIGENER_KANAL;
        testhost::Vektor p;
        if (testhost::position_von(VERBINDUNG, c.id, &p)) {
            lage.x = p.x;
            lage.y = p.y;
            lage.z = p.z;
            if (p.x >= 99999.0f) {
                lage.lage = live::LAGE_STUMM;
            } else {
                double dx = p.x - h.x, dy = p.y - h.y, dz = p.z - h.z;
                lage.lage = live::LAGE_HOERBAR;
                lage.abstand = std::sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        a.clients.push_back(lage);
    }
    a.mitFenster = l.anzeige != nullptr;
    if (a.mitFenster) a.fenster = l.fenster;
    return a;
}

// Größe des Terminals; false, wenn es keine nennt.
bool terminal_groesse(int* spalten, int* reihen) {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return false;
    *spalten = info.srWindow.Right - info.srWindow.Left + 1;
    *reihen = info.srWindow.Bottom - info.srWindow.Top + 1;
#else
    struct winsize w;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) != 0) return false;
    *spalten = w.ws_col;
    *reihen = w.ws_row;
#endif
    return *spalten > 0 && *reihen > 0;
}

// Nur an einem Terminal, das Steuerfolgen versteht, wird an Ort und Stelle
// gezeichnet; in eine Datei oder Leitung geht jeder Rahmen Zeile für Zeile.
bool am_terminal() {
#ifdef _WIN32
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD modus = 0;
    return GetConsoleMode(h, &modus) && SetConsoleMode(h, modus | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
    return isatty(STDOUT_FILENO) == 1;
#endif
}

// Am Terminal: der Rahmen auf die Größe des Schirms (live::rahmen_bauen). So
// ist er nie höher als der Schirm, und der Weg hinauf zu seinem Anfang stimmt.
// Nennt das Terminal keine Größe, gilt die kleinste übliche.
void rahmen_zeichnen(Lauf& l, const live::Ansicht& ansicht) {
    int spalten = 0, reihen = 0;
    if (!terminal_groesse(&spalten, &reihen)) {
        spalten = 80;
        reihen = 24;
    }
    const std::vector<std::string> zuletzt(l.zuletzt.begin(), l.zuletzt.end());
    const std::vector<std::string> bild = live::rahmen_bauen(ansicht, zuletzt, spalten, reihen);
    const bool neu = l.rahmenZeilen > 0 && (spalten != l.spalten || reihen != l.reihen);
    std::string folge = live::rahmen_folge(l.rahmenZeilen, neu, bild);
    std::fwrite(folge.data(), 1, folge.size(), stdout);
    std::fflush(stdout);
    l.rahmenZeilen = bild.size();
    l.spalten = spalten;
    l.reihen = reihen;
}

void ansicht_zeigen(Lauf& l, const Optionen& o, double sekunde) {
    const live::Ansicht ansicht = ansicht_bauen(l, o, sekunde);
    l.verlauf.gezeigt();
    l.neuZeichnen = false;
    if (l.imRahmen) {
        neue_zeilen_zeigen(l);
        rahmen_zeichnen(l, ansicht);
        return;
    }
    for (const std::string& z : live::ansicht_zeilen(ansicht)) std::printf("%s\n", z.c_str());
    neue_zeilen_zeigen(l);
}

// Fragt die Anzeige ab; meldet, was der nächste Rahmen nicht mehr zeigen könnte.
void anzeige_abfragen(Lauf& l, double sekunde) {
    if (!l.anzeige) return;
    if (l.bericht.size() < 65536) l.bericht.resize(65536);
    size_t n = l.anzeige(&l.bericht[0], l.bericht.size());
    if (n >= l.bericht.size()) {
        l.bericht.resize(n + 4096);
        n = l.anzeige(&l.bericht[0], l.bericht.size());
        if (n >= l.bericht.size()) n = l.bericht.size() - 1;
    }
    l.fenster = live::bericht_lesen(l.bericht.substr(0, n));
    bool geaendert = false;
    for (const std::string& e : l.verlauf.neuer_stand(l.fenster, &geaendert)) {
        char zeit[32];
        std::snprintf(zeit, sizeof zeit, " (%.1f s)", sekunde);
        zeile_ausgeben(l, "  anzeige> " + e + zeit);
    }
    if (geaendert) l.neuZeichnen = true;
}

void abbruch_fangen(int) { abbrechen.store(true); }

// So lange bleibt eine Taste gehalten: der Arbeiter tastet alle 25 ms ab, und
// eine F-Taste zählt nur, wenn er sie gehalten sieht.
const double HALTEN_S = 0.2;

struct Gehalten {
    double los;
    int vk;
};

void haken_suchen(Lauf& l, const Optionen& o) {
    l.taste = reinterpret_cast<TasteHaken>(testhost::plugin_symbol("farnek_sim_taste"));
    l.anzeige = reinterpret_cast<AnzeigeHaken>(testhost::plugin_symbol("farnek_sim_anzeige"));
    if (o.live)
        std::printf("Fenster: %s\n", l.anzeige ? "über farnek_sim_anzeige des Plugins"
                                               : "nicht zu sehen (das Plugin exportiert farnek_sim_anzeige nicht)");
    if (!o.tasten.empty())
        std::printf("Tasten: %s\n", l.taste ? "über farnek_sim_taste des Plugins"
                                            : "ohne Wirkung (das Plugin exportiert farnek_sim_taste nicht)");
}

void tasten_druecken(Lauf& l, const Optionen& o, double sekunde, size_t* naechste,
                     std::vector<Gehalten>* gehalten) {
    for (auto it = gehalten->begin(); it != gehalten->end();) {
        if (sekunde < it->los) {
            ++it;
            continue;
        }
        l.taste(it->vk, 0);
        it = gehalten->erase(it);
    }
    for (; *naechste < o.tasten.size() && sekunde >= o.tasten[*naechste].sekunde; ++*naechste) {
        const live::Taste& t = o.tasten[*naechste];
        char zeile[160];
        std::snprintf(zeile, sizeof zeile, "  taste> %s (%.1f s)%s", t.name.c_str(), sekunde,
                      l.taste ? "" : ", ohne Wirkung");
        zeile_ausgeben(l, zeile);
        if (!l.taste) continue;
        l.taste(t.vk, 0x8001);  // gehalten und angetippt, wie GetAsyncKeyState
        gehalten->push_back({sekunde + HALTEN_S, t.vk});
    }
}

void laufen_lassen(Lauf& l, const Optionen& o) {
    if (o.endlos) {
        std::signal(SIGINT, abbruch_fangen);
        std::signal(SIGTERM, abbruch_fangen);
        std::printf("Laufen lassen bis Strg+C\n");
    } else {
        std::printf("Laufen lassen: %g s\n", o.sekunden);
    }
    haken_suchen(l, o);
    l.imRahmen = o.live && am_terminal();
    auto anfang = std::chrono::steady_clock::now();
    auto ende = anfang + std::chrono::duration<double>(o.sekunden);
    auto naechste = anfang + std::chrono::seconds(1);
    size_t naechsteTaste = 0;
    std::vector<Gehalten> gehalten;
    double sekunde = 0;
    for (;;) {
        auto jetzt = std::chrono::steady_clock::now();
        sekunde = std::chrono::duration<double>(jetzt - anfang).count();
        if (abbrechen.load() || (!o.endlos && jetzt >= ende)) break;
        tasten_druecken(l, o, sekunde, &naechsteTaste, &gehalten);
        if (o.live) anzeige_abfragen(l, sekunde);
        // Chat und Log gleich, wenn sie kommen: so stehen sie in der Reihenfolge
        // zwischen Tasten und Anzeige, in der sie geschahen.
        if (o.live && testhost::aufrufe_anzahl() > l.gezeigteAufrufe) neue_zeilen_zeigen(l);
        if (o.live && jetzt >= naechste) {
            ansicht_zeigen(l, o, sekunde);
            naechste += std::chrono::seconds(1);
            // Lange Läufe: die Aufzeichnung nicht endlos wachsen lassen.
            if (o.endlos && testhost::aufrufe_anzahl() > 20000) {
                testhost::aufrufe_kuerzen();
                l.gezeigteAufrufe = 0;
                l.gezeigteLogs = 0;
            }
        } else if (l.imRahmen && l.neuZeichnen) {
            // Am Terminal gleich, nicht erst zur vollen Sekunde.
            ansicht_zeigen(l, o, sekunde);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const Gehalten& g : gehalten) l.taste(g.vk, 0);
    if (l.imRahmen) {
        // Was nach dem letzten Rahmen kam, soll noch zu sehen sein.
        anzeige_abfragen(l, sekunde);
        ansicht_zeigen(l, o, sekunde);
        l.imRahmen = false;
    }
    if (abbrechen.load()) std::printf("Abbruch erbeten\n");
    neue_zeilen_zeigen(l);
}

void stoppen(Lauf& l) {
    auto anfang = std::chrono::steady_clock::now();
    testhost::im_client_faden([&] { l.e.shutdown(); });
    testhost::stopp_markieren(true);
    double dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
    std::printf("shutdown: nach %.2f s zurück\n", dauer);
    // Ein Faden, der den Stopp überlebt hat, soll noch Gelegenheit haben, sich zu zeigen.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    neue_zeilen_zeigen(l);
}

void bilanz_ziehen(Lauf& l) {
    std::printf("Bilanz:\n");
    int nachStopp = testhost::aufrufe_nach_stopp();
    std::printf("  Aufrufe der Tafel nach dem Stopp: %d\n", nachStopp);
    if (nachStopp != 0) {
        for (const testhost::Aufruf& a : testhost::aufrufe())
            if (a.nachStopp) std::printf("    %s\n", a.glied.c_str());
        befund(l, "das Plugin rief nach shutdown noch den Host");
    }
    std::vector<std::string> offen = testhost::offene_bloecke_liste();
    std::printf("  offene Blöcke des Hosts: %zu\n", offen.size());
    for (const std::string& b : offen) std::printf("    %s\n", b.c_str());
    if (!offen.empty()) befund(l, "nicht über freeMemory zurückgegeben");
    std::vector<std::string> fehler = testhost::speicherfehler();
    std::printf("  Speicherfehler: %zu\n", fehler.size());
    for (const std::string& f : fehler) std::printf("    %s\n", f.c_str());
    if (!fehler.empty()) befund(l, "Speicherblöcke falsch zurückgegeben");
}

void aufraeumen_ordner(Lauf& l) {
    if (l.tempOrdner.empty()) return;
    std::error_code ec;
    fs::remove_all(l.tempOrdner, ec);
}

// Liefert false, wenn das Plugin geladen bleiben musste.
bool aufraeumen(Lauf& l) {
    // Ruft ein Faden des Plugins noch, liefe er nach dem Entladen in leeren Speicher;
    // der Befund steht schon, ein Absturz sagte nichts Neues.
    bool entladen = testhost::aufrufe_nach_stopp() == 0;
    if (entladen)
        testhost::plugin_entladen();
    else
        std::printf("Plugin bleibt geladen: ein Faden des Plugins lief nach dem Stopp weiter\n");
    aufraeumen_ordner(l);
    return entladen;
}

}  // namespace

int main(int argc, char** argv) {
    ausgabe_einrichten();
    Optionen o;
    std::string fehler;
    switch (optionen_lesen(argumente(argc, argv), &o, &fehler)) {
        case Gelesen::hilfe:
            nutzung_zeigen(stdout);
            return 0;
        case Gelesen::falsch:
            std::fprintf(stderr, "farnek_testhost: %s\n\n", fehler.c_str());
            nutzung_zeigen(stderr);
            return 2;
        case Gelesen::gut:
            break;
    }

    Lauf l;
    if (o.skript) {
        // Laden, Starten und Stoppen bestimmt das Skript, auch mehrmals.
        if (!ordner_einrichten(l, o)) return 1;
        welt_aufbauen(o);
        int ergebnis = szenario_ausfuehren(o.plugin, welt);
        aufraeumen_ordner(l);
        return ergebnis;
    }
    if (!laden(l, o)) return 1;
    kennung_zeigen(l);
    if (ordner_einrichten(l, o)) {
        uebergeben_und_registrieren(l, o);
        welt_aufbauen(o);
        // shutdown gehört zu einem gelungenen init; scheitert es, entlädt der Client gleich.
        if (starten(l)) {
            verbindung_melden(l);
            infofeld_zeigen(l);
            befehle_senden(l, o);
            laufen_lassen(l, o);
            stoppen(l);
        }
        bilanz_ziehen(l);
    }
    bool entladen = aufraeumen(l);
    if (l.befunde == 0)
        std::printf("Ergebnis: ohne Befund; das Plugin ist sauber gestoppt und entladen\n");
    else
        std::printf("Ergebnis: %d Befund(e)\n", l.befunde);
    std::fflush(stdout);
    // Mit einem noch laufenden Faden des Plugins: ohne Abbau der Statik enden.
    if (!entladen) std::_Exit(1);
    return l.befunde == 0 ? 0 : 1;
}
