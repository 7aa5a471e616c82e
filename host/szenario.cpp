// Gesteuerter Lauf: eine Zeile je Befehl auf stdin, eine Zeile "@@ {json}" je
// Antwort auf stdout. Alles andere, was auf stdout erscheint, ist Beiwerk fürs
// Protokoll des Tests. Jede Antwort hat "ok" (true/false), bei false "fehler".
// Zahlen stehen als JSON-Zahlen; NaN und ±Unendlich, die JSON nicht kennt, als
// Text "nan", "inf" und "-inf" (etwa eine NaN-Position, die das Plugin setzte).
//
// Befehle (Argumente durch ein Leerzeichen getrennt, TEXT ist der ganze Rest):
//   laden                 Plugin-Datei laden, alle 17 Exporte suchen
//   kennung               Texte und Zahlen der Kennungs-Exporte
//   anhalten | freigeben  Aufrufe aus fremden Fäden warten lassen bzw. weiter
//   anhalten GLIED        nur die Aufrufe dieses Glieds warten lassen
//   verhalten GLIED WIE   ein Glied der Tafel (Name wie in host-tabelle.tsv)
//                         stellen; WIE: normal, fehler (Fehlercode 1, kein
//                         Ergebnis), fehlt (Platz null, nur vor dem ersten
//                         "starten" nach "laden"), leer (Erfolg ohne Text bzw.
//                         Liste) oder haengt (Aufrufe aus fremden Fäden kehren
//                         erst nach "loesen" zurück; vom Client-Faden: normal).
//                         Antwort: "glied", "platz", "verhalten". Ein Wechsel weg
//                         von haengt gibt die hängenden Aufrufe frei.
//   loesen [GLIED]        die jetzt hängenden Aufrufe dieses Glieds (ohne: aller)
//                         freigeben; spätere hängen wieder. Antwortet, wenn sie den
//                         Host verlassen haben: "geloest" (Zahl)
//   starten               Tafel übergeben, Plugin-ID registrieren, init
//   verbinden             Verbindung gilt als aufgebaut und aktueller Reiter
//   info TYP              infoData für den eigenen Client mit diesem Typ
//   befehl TEXT           processCommand mit TEXT (ohne "/farnek ")
//   lage                  Statuszeile, Hörer, Position jedes Clients, Zähler,
//                         wartende ("wartend") und hängende ("haengend") Aufrufe
//   zeilen                Chat- und Logzeilen seit dem letzten "zeilen"
//   stoppen               shutdown, mit der Dauer, wie der Host sie misst, und
//                         den Aufrufen, die danach noch hängen ("haengend"); der
//                         Stopp löst sie nicht, erst "loesen", "entladen", "ende"
//   entladen              die Plugin-Datei entladen; hängende Aufrufe gibt es
//                         zuvor frei (Antwort "geloest")
//   bilanz                Aufrufe nach dem Stopp, offene Blöcke, Speicherfehler
//   taste NAME [MS]       F1..F4 oder NUM0..NUM9 über SendInput, MS gehalten
//   taste NAME runter|hoch  nur drücken bzw. nur loslassen
//   klick X Y             Mauszeiger über SendInput auf den Bildschirmpunkt (X, Y),
//                         dann linke Taste runter und wieder hoch
//   fenster KLASSE        oberste Fenster dieser Klasse: Zahl, Lage, Stil
//   vordergrund KLASSE    Vordergrundfenster (GetForegroundWindow), aktives Fenster
//                         des Haupt-Fadens (GetActiveWindow) und aktives und
//                         Fokusfenster des Fadens, dem das erste Fenster dieser
//                         Klasse gehört (GetGUIThreadInfo): je Griff als Zahl und
//                         Klassenname ("" ohne Fenster)
//   klasse KLASSE         ob das Plugin diese Fensterklasse angemeldet hat
//   auffrischen           Gemaltes aller Fenster auf den Bildschirm bringen
//   strecken QUELLE B H ZIEL
//                         die Bitmap-Datei QUELLE so gestreckt, wie die Karte es
//                         früher bei jeder Zeichnung tat (LoadImage als DIB-Section,
//                         StretchBlt mit HALFTONE und SRCCOPY auf B × H Bildpunkte
//                         mit 32 Bit), als 24-Bit-Bitmap nach ZIEL: die Vorlage des
//                         Wine-Tests für die Bildpunkte der Kartenfläche (nur unter
//                         Windows; Pfade ohne Leerzeichen)
//   griffe                offene Griffe des Prozesses ("griffe"; unter Windows
//                         GetProcessHandleCount, dort zählt auch jeder Sockel; sonst
//                         die Einträge von /proc/self/fd)
//   faeden                Fäden des Prozesses, die in der Plugin-Datei begonnen
//                         haben ("faeden", nur unter Windows: ihre Startadresse
//                         liegt im Abbild des geladenen Plugins)
//   ende                  Schlussbilanz, Programmende; hängende Aufrufe kommen
//                         nach dem Stopp frei
#include "szenario.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <tlhelp32.h>
#endif

namespace fs = std::filesystem;
using testhost::anyID;
using testhost::uint64;

namespace {

// ---- kleine JSON-Ausgabe

std::string json_text(const std::string& s) {
    std::string aus = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': aus += "\\\""; break;
            case '\\': aus += "\\\\"; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            case '\t': aus += "\\t"; break;
            default:
                if (c < 0x20) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04x", c);
                    aus += u;
                } else {
                    aus += static_cast<char>(c);  // UTF-8 geht unverändert durch
                }
        }
    }
    return aus + "\"";
}

std::string json_zahl(double d) {
    // JSON kennt weder NaN noch Unendlich; als Text bleibt die Antwort gültig und
    // der Befund sichtbar (etwa eine NaN-Position vom Plugin).
    if (std::isnan(d)) return "\"nan\"";
    if (std::isinf(d)) return d > 0 ? "\"inf\"" : "\"-inf\"";
    char puffer[40];
    // Neun Stellen: jede 32-bit-Gleitzahl kommt so genau zurück.
    std::snprintf(puffer, sizeof puffer, "%.9g", d);
    return puffer;
}

std::string json_vektor(const testhost::Vektor& v) {
    return "[" + json_zahl(v.x) + "," + json_zahl(v.y) + "," + json_zahl(v.z) + "]";
}

std::string json_liste(const std::vector<std::string>& texte) {
    std::string aus = "[";
    for (size_t i = 0; i < texte.size(); ++i) aus += (i ? "," : "") + json_text(texte[i]);
    return aus + "]";
}

// Baut ein Objekt Feld für Feld; die Werte sind schon JSON.
struct Objekt {
    std::string s;
    Objekt& feld(const char* name, const std::string& json) {
        s += (s.empty() ? "" : ",") + json_text(name) + ":" + json;
        return *this;
    }
    std::string text() const { return "{" + s + "}"; }
};

void antworten(const Objekt& o) {
    std::printf("@@ %s\n", o.text().c_str());
    // Die Laufzeit unter Windows puffert auch mit _IOLBF ganze Blöcke.
    std::fflush(stdout);
}

Objekt gut() { return Objekt().feld("ok", "true"); }

Objekt schlecht(const std::string& fehler) {
    return Objekt().feld("ok", "false").feld("fehler", json_text(fehler));
}

// ---- der Lauf

struct Szenario {
    std::string plugin;
    testhost::Verbindung welt;
    testhost::Exporte e;
    bool geladen = false;
    bool gestartet = false;
    bool tafelUebergeben = false;
    size_t gezeigteChat = 0;
    size_t gezeigteLogs = 0;
};

std::string plugin_id(const std::string& pfad) {
    std::string name = fs::u8path(pfad).stem().u8string();
    return name.empty() ? "farnek_voice" : name;
}

Objekt laden(Szenario& s) {
    if (s.geladen) return schlecht("schon geladen");
    std::string fehler;
    if (!testhost::plugin_laden(s.plugin, &s.e, &fehler)) return schlecht(fehler);
    s.geladen = true;
    s.tafelUebergeben = false;
    return gut().feld("exporte", "17");
}

std::string oder_null(const char* t) { return t ? json_text(t) : "null"; }

Objekt kennung(Szenario& s) {
    if (!s.geladen) return schlecht("nicht geladen");
    return gut()
        .feld("name", oder_null(s.e.name()))
        .feld("version", oder_null(s.e.version()))
        .feld("apiVersion", std::to_string(s.e.apiVersion()))
        .feld("author", oder_null(s.e.author()))
        .feld("description", oder_null(s.e.description()))
        .feld("commandKeyword", oder_null(s.e.commandKeyword()))
        .feld("infoTitle", oder_null(s.e.infoTitle()))
        .feld("requestAutoload", std::to_string(s.e.requestAutoload()));
}

Objekt starten(Szenario& s) {
    if (!s.geladen) return schlecht("nicht geladen");
    if (s.gestartet) return schlecht("läuft schon");
    std::string id = plugin_id(s.plugin);
    testhost::stopp_markieren(false);
    int ergebnis = -1;
    testhost::im_client_faden([&] {
        if (!s.tafelUebergeben) {
            testhost::tafel_uebergeben(s.e);
            s.e.registerPluginID(id.c_str());
            s.tafelUebergeben = true;
        }
        ergebnis = s.e.init();
    });
    s.gestartet = ergebnis == 0;
    return gut().feld("ergebnis", std::to_string(ergebnis));
}

Objekt verbinden(Szenario& s) {
    if (!s.gestartet) return schlecht("nicht gestartet");
    testhost::im_client_faden([&] {
        s.e.onConnectStatusChangeEvent(s.welt.id, 4, 0);
        s.e.currentServerConnectionChanged(s.welt.id);
    });
    return gut();
}

Objekt info(Szenario& s, const std::string& arg) {
    if (!s.gestartet) return schlecht("nicht gestartet");
    int typ = std::atoi(arg.c_str());
    char* text = nullptr;
    testhost::im_client_faden([&] { s.e.infoData(s.welt.id, s.welt.eigeneId, typ, &text); });
    Objekt o = gut();
    if (!text) return o.feld("text", "null");
    o.feld("text", json_text(text));
    testhost::im_client_faden([&] { s.e.freeMemory(text); });
    return o;
}

Objekt befehl(Szenario& s, const std::string& text) {
    if (!s.gestartet) return schlecht("nicht gestartet");
    size_t vorher = testhost::chatzeilen().size();
    int ergebnis = -1;
    testhost::im_client_faden([&] { ergebnis = s.e.processCommand(s.welt.id, text.c_str()); });
    std::vector<std::string> chat = testhost::chatzeilen();
    std::vector<std::string> neu(chat.begin() + static_cast<long>(std::min(vorher, chat.size())), chat.end());
    return gut().feld("ergebnis", std::to_string(ergebnis)).feld("chat", json_liste(neu));
}

std::string statuszeile(Szenario& s) {
    char* text = nullptr;
    testhost::im_client_faden([&] { s.e.infoData(s.welt.id, s.welt.eigeneId, 2, &text); });
    if (!text) return "null";
    std::string j = json_text(text);
    testhost::im_client_faden([&] { s.e.freeMemory(text); });
    return j;
}

Objekt lage(Szenario& s) {
    Objekt o = gut();
    // Die Statuszeile nur, solange das Plugin läuft: sonst riefe der Host ein
    // gestopptes Plugin.
    o.feld("status", s.gestartet ? statuszeile(s) : "null");

    std::vector<testhost::Aufruf> alle = testhost::aufrufe();
    std::map<std::string, int> vomArbeiter;
    const testhost::Aufruf* letzterHoerer = nullptr;
    int nachStopp = 0;
    for (const testhost::Aufruf& a : alle) {
        if (!a.imClientFaden) ++vomArbeiter[a.glied];
        if (a.nachStopp) ++nachStopp;
        if (a.glied == "systemset3DListenerAttributes" && a.verbindung == s.welt.id) letzterHoerer = &a;
    }
    if (letzterHoerer) {
        o.feld("hoerer", Objekt()
                             .feld("pos", json_vektor(letzterHoerer->position))
                             .feld("blick", json_vektor(letzterHoerer->vorwaerts))
                             .feld("oben", json_vektor(letzterHoerer->oben))
                             .feld("imClientFaden", letzterHoerer->imClientFaden ? "true" : "false")
                             .text());
    } else {
        o.feld("hoerer", "null");
    }

    std::string clients = "[";
    for (size_t i = 0; i < s.welt.clients.size(); ++i) {
        const testhost::Client& c = s.welt.clients[i];
        testhost::Vektor p;
        bool hat = testhost::position_von(s.welt.id, c.id, &p);
        clients += (i ? "," : "") + Objekt()
                                        .feld("id", std::to_string(c.id))
                                        .feld("kennung", json_text(c.kennung))
                                        .feld("kanal", std::to_string(c.kanal))
                                        .feld("eigener", c.id == s.welt.eigeneId ? "true" : "false")
                                        .feld("pos", hat ? json_vektor(p) : "null")
                                        .text();
    }
    o.feld("clients", clients + "]");

    std::string zaehler = "{";
    bool erstes = true;
    for (const auto& z : vomArbeiter) {
        zaehler += (erstes ? "" : ",") + json_text(z.first) + ":" + std::to_string(z.second);
        erstes = false;
    }
    o.feld("vomArbeiter", zaehler + "}");
    o.feld("aufrufe", std::to_string(alle.size()));
    o.feld("nachStopp", std::to_string(nachStopp));
    o.feld("wartend", json_liste(testhost::wartende_glieder()));
    o.feld("haengend", json_liste(testhost::haengende_glieder()));
    return o;
}

Objekt zeilen(Szenario& s) {
    std::vector<std::string> chat = testhost::chatzeilen();
    std::vector<testhost::LogZeile> logs = testhost::logzeilen();
    std::vector<std::string> neuerChat;
    for (; s.gezeigteChat < chat.size(); ++s.gezeigteChat) neuerChat.push_back(chat[s.gezeigteChat]);
    std::string log = "[";
    for (bool erste = true; s.gezeigteLogs < logs.size(); ++s.gezeigteLogs, erste = false) {
        const testhost::LogZeile& z = logs[s.gezeigteLogs];
        log += (erste ? "" : ",") + Objekt()
                                        .feld("text", json_text(z.text))
                                        .feld("stufe", std::to_string(z.stufe))
                                        .feld("kanal", json_text(z.kanal))
                                        .feld("logId", std::to_string(z.logId))
                                        .text();
    }
    return gut().feld("chat", json_liste(neuerChat)).feld("log", log + "]");
}

Objekt stoppen(Szenario& s) {
    if (!s.gestartet) return schlecht("nicht gestartet");
    // Ein angehaltener Arbeiter käme nie zum Ende.
    testhost::fremde_faeden_anhalten(false);
    auto anfang = std::chrono::steady_clock::now();
    testhost::im_client_faden([&] { s.e.shutdown(); });
    testhost::stopp_markieren(true);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
    s.gestartet = false;
    // Hängende Aufrufe bleiben hängen: der Test soll sehen, dass nach der
    // Rückkehr von shutdown nichts mehr kommt, auch wenn er sie löst.
    return gut().feld("dauer_ms", json_zahl(ms)).feld("haengend", json_liste(testhost::haengende_glieder()));
}

// Gibt hängende Aufrufe frei, ehe das Modul geht: sie kehren ins Plugin zurück.
// Dann wie stoppen() im gewöhnlichen Lauf einen Augenblick Zeit, damit ein Faden,
// der danach noch ruft, in der Bilanz erscheint.
int haengende_loesen() {
    int n = testhost::loesen("");
    if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return n;
}

Objekt entladen(Szenario& s) {
    if (!s.geladen) return schlecht("nicht geladen");
    if (s.gestartet) return schlecht("läuft noch");
    int geloest = haengende_loesen();
    // Wie aufraeumen() im gewöhnlichen Lauf: ein Faden, der nach dem Stopp noch
    // rief, liefe nach dem Entladen in leeren Speicher.
    if (testhost::aufrufe_nach_stopp() != 0) {
        Objekt o = schlecht("Aufrufe nach dem Stopp, Plugin bleibt geladen");
        return o.feld("geloest", std::to_string(geloest));
    }
    testhost::plugin_entladen();
    s.geladen = false;
    return gut().feld("geloest", std::to_string(geloest));
}

struct VerhaltenName {
    const char* name;
    testhost::Verhalten v;
};
const VerhaltenName VERHALTEN[] = {
    {"normal", testhost::Verhalten::normal}, {"fehler", testhost::Verhalten::fehler},
    {"fehlt", testhost::Verhalten::fehlt},   {"leer", testhost::Verhalten::leer},
    {"haengt", testhost::Verhalten::haengt},
};

Objekt verhalten(Szenario& s, const std::string& arg) {
    size_t trenner = arg.find(' ');
    std::string glied = arg.substr(0, trenner);
    std::string wie = trenner == std::string::npos ? "" : arg.substr(trenner + 1);
    int platz = testhost::platz_von(glied);
    // verhalten_setzen bräche bei einem unbekannten Namen das ganze Programm ab.
    if (platz < 0) return schlecht("unbekanntes Glied " + glied);
    const VerhaltenName* neu = nullptr;
    for (const VerhaltenName& n : VERHALTEN)
        if (wie == n.name) neu = &n;
    if (!neu) return schlecht("unbekanntes Verhalten " + wie + " (normal, fehler, fehlt, leer, haengt)");
    // Die Tafel geht einmal je Laden an das Plugin; was sie enthält, steht dann fest.
    bool warFehlt = testhost::verhalten_lesen(glied) == testhost::Verhalten::fehlt;
    bool wirdFehlt = neu->v == testhost::Verhalten::fehlt;
    if (s.tafelUebergeben && warFehlt != wirdFehlt)
        return schlecht("Tafel schon übergeben: fehlt gilt erst nach entladen und laden");
    testhost::verhalten_setzen(glied, neu->v);
    return gut()
        .feld("glied", json_text(glied))
        .feld("platz", std::to_string(platz))
        .feld("verhalten", json_text(neu->name));
}

Objekt loesen(const std::string& glied) {
    if (!glied.empty() && testhost::platz_von(glied) < 0) return schlecht("unbekanntes Glied " + glied);
    return gut().feld("geloest", std::to_string(testhost::loesen(glied)));
}

Objekt bilanz() {
    std::vector<std::string> nach;
    for (const testhost::Aufruf& a : testhost::aufrufe())
        if (a.nachStopp) nach.push_back(a.glied);
    return gut()
        .feld("nachStopp", json_liste(nach))
        .feld("offen", json_liste(testhost::offene_bloecke_liste()))
        .feld("speicherfehler", json_liste(testhost::speicherfehler()));
}

#ifdef _WIN32
int taste_vk(const std::string& name) {
    if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') return VK_F1 + (name[1] - '1');
    if (name.size() == 4 && name.compare(0, 3, "NUM") == 0 && name[3] >= '0' && name[3] <= '9')
        return VK_NUMPAD0 + (name[3] - '0');
    return 0;
}

std::string utf8(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string t(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &t[0], n, nullptr, nullptr);
    t.resize(static_cast<size_t>(n - 1));
    return t;
}

struct Suche {
    const char* klasse;
    std::vector<HWND> gefunden;
};

BOOL CALLBACK fenster_pruefen(HWND h, LPARAM p) {
    Suche* s = reinterpret_cast<Suche*>(p);
    char name[256];
    if (GetClassNameA(h, name, sizeof name) > 0 && std::strcmp(name, s->klasse) == 0) s->gefunden.push_back(h);
    return TRUE;
}
#endif

// Wine sieht Tasten aus SendInput im selben Prozess in GetAsyncKeyState; der
// Arbeiter tastet alle 25 ms ab, gehalten wird darum deutlich länger. Mit
// "runter" bleibt die Taste unten bis "hoch": so hält der Test sie, bis ihre
// Wirkung zu sehen ist (ein Arbeiter, den die Last länger als das Halten nicht
// laufen lässt, sähe einen Druck fester Dauer nie).
Objekt taste(const std::string& arg) {
#ifdef _WIN32
    std::string name = arg.substr(0, arg.find(' '));
    std::string rest = arg.find(' ') == std::string::npos ? "" : arg.substr(arg.find(' ') + 1);
    int vk = taste_vk(name);
    if (!vk) return schlecht("unbekannte Taste " + name);
    INPUT ein;
    std::memset(&ein, 0, sizeof ein);
    ein.type = INPUT_KEYBOARD;
    ein.ki.wVk = static_cast<WORD>(vk);
    ein.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
    // "vorher_unten": ob der Tastenzustand die Taste vor dem Loslassen noch unten
    // zeigte (sonst hat Wine sie schon selbst losgelassen, etwa weil ein Fenster
    // unter dem Zeiger erschien und X11 die Tasten abglich). Wine antwortet je
    // Faden bis zu 50 ms aus einem Speicher, der "oben" sagen kann; darum zählt
    // "oben" erst nach 60 ms ein zweites Mal. Nur bei F-Tasten: jede Abfrage
    // löscht das Tipp-Bit, an dem der Arbeiter einen Ziffernblock-Tipp erkennt.
    const bool fTaste = vk >= VK_F1 && vk <= VK_F9;
    if (rest == "runter" || rest == "hoch") {
        bool unten = fTaste && (GetAsyncKeyState(vk) & 0x8000) != 0;
        if (fTaste && !unten && rest == "hoch") {
            Sleep(60);
            unten = (GetAsyncKeyState(vk) & 0x8000) != 0;
        }
        if (rest == "hoch") ein.ki.dwFlags = KEYEVENTF_KEYUP;
        if (SendInput(1, &ein, sizeof ein) != 1) return schlecht("SendInput: Fehler " + std::to_string(GetLastError()));
        Objekt o = gut().feld("taste", json_text(rest));
        if (fTaste) o.feld("vorher_unten", unten ? "true" : "false");
        return o;
    }
    int ms = rest.empty() ? 150 : std::atoi(rest.c_str());
    UINT runter = SendInput(1, &ein, sizeof ein);
    Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms));
    ein.ki.dwFlags = KEYEVENTF_KEYUP;
    UINT hoch = SendInput(1, &ein, sizeof ein);
    if (runter != 1 || hoch != 1) return schlecht("SendInput: Fehler " + std::to_string(GetLastError()));
    return gut().feld("gehalten_ms", std::to_string(ms));
#else
    (void)arg;
    return schlecht("Tasten nur unter Windows");
#endif
}

// Ein Linksklick wie von der Maus: erst der Zeiger auf den Punkt, dann die Taste.
// Absolute Koordinaten zählt SendInput in 65536 Teilen des Hauptbildschirms;
// aufgerundet trifft die Rückrechnung (abgeschnitten) genau den Bildpunkt.
Objekt klick(const std::string& arg) {
#ifdef _WIN32
    int x = 0, y = 0;
    char rest = 0;
    if (std::sscanf(arg.c_str(), "%d %d %c", &x, &y, &rest) != 2) return schlecht("klick X Y erwartet");
    const int breite = GetSystemMetrics(SM_CXSCREEN);
    const int hoehe = GetSystemMetrics(SM_CYSCREEN);
    if (x < 0 || y < 0 || x >= breite || y >= hoehe) return schlecht("Punkt außerhalb des Bildschirms");
    INPUT ein;
    std::memset(&ein, 0, sizeof ein);
    ein.type = INPUT_MOUSE;
    ein.mi.dx = static_cast<LONG>((static_cast<long long>(x) * 65536 + breite - 1) / breite);
    ein.mi.dy = static_cast<LONG>((static_cast<long long>(y) * 65536 + hoehe - 1) / hoehe);
    ein.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    if (SendInput(1, &ein, sizeof ein) != 1) return schlecht("SendInput: Fehler " + std::to_string(GetLastError()));
    // Landet der Zeiger woanders, träfe der Klick ein anderes Ziel. Unter Last
    // meldete GetCursorPos unter Wine gleich nach der Bewegung einmal noch den
    // alten Platz: darum bis 2 s auf den Zeiger warten (nicht noch einmal bewegen).
    POINT ist = {-1, -1};
    DWORD anfang = GetTickCount();
    while (!GetCursorPos(&ist) || ist.x != x || ist.y != y) {
        if (GetTickCount() - anfang > 2000)
            return schlecht("Zeiger bei " + std::to_string(ist.x) + " " + std::to_string(ist.y));
        Sleep(10);
    }
    ein.mi.dx = ein.mi.dy = 0;
    ein.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    UINT runter = SendInput(1, &ein, sizeof ein);
    Sleep(50);
    ein.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    UINT hoch = SendInput(1, &ein, sizeof ein);
    if (runter != 1 || hoch != 1) return schlecht("SendInput: Fehler " + std::to_string(GetLastError()));
    return gut();
#else
    (void)arg;
    return schlecht("Maus nur unter Windows");
#endif
}

Objekt fenster(const std::string& klasse) {
#ifdef _WIN32
    Suche suche{klasse.c_str(), {}};
    EnumWindows(fenster_pruefen, reinterpret_cast<LPARAM>(&suche));
    Objekt o = gut().feld("anzahl", std::to_string(suche.gefunden.size()));
    if (suche.gefunden.empty()) return o;
    HWND h = suche.gefunden.front();
    RECT r;
    std::memset(&r, 0, sizeof r);
    GetWindowRect(h, &r);
    // InternalGetWindowText schickt keine Nachricht an den Faden des Fensters.
    wchar_t titel[256];
    titel[0] = 0;
    InternalGetWindowText(h, titel, 256);
    COLORREF schluessel = 0;
    BYTE alpha = 0;
    DWORD art = 0;
    BOOL geschichtet = GetLayeredWindowAttributes(h, &schluessel, &alpha, &art);
    o.feld("sichtbar", IsWindowVisible(h) ? "true" : "false")
        .feld("x", std::to_string(r.left))
        .feld("y", std::to_string(r.top))
        .feld("breite", std::to_string(r.right - r.left))
        .feld("hoehe", std::to_string(r.bottom - r.top))
        .feld("stil", std::to_string(static_cast<unsigned long>(GetWindowLongPtrA(h, GWL_STYLE))))
        .feld("exstil", std::to_string(static_cast<unsigned long>(GetWindowLongPtrA(h, GWL_EXSTYLE))))
        .feld("titel", json_text(utf8(titel)));
    if (geschichtet)
        o.feld("farbschluessel", std::to_string(schluessel))
            .feld("alpha", std::to_string(alpha))
            .feld("deckart", std::to_string(art));
    return o;
#else
    (void)klasse;
    return schlecht("Fenster nur unter Windows");
#endif
}

#ifdef _WIN32
std::string klassen_name(HWND h) {
    char name[256];
    return h && GetClassNameA(h, name, sizeof name) > 0 ? std::string(name) : std::string();
}

void griff_melden(Objekt& o, const char* name, HWND h) {
    o.feld(name, std::to_string(reinterpret_cast<uintptr_t>(h)))
        .feld((std::string(name) + "_klasse").c_str(), json_text(klassen_name(h)));
}
#endif

// Ob ein Klick ein Fenster des Plugins aktiviert hat: das aktive Fenster ist je
// Faden, darum auch das des Fadens, dem die Fenster des Plugins gehören.
Objekt vordergrund(const std::string& klasse) {
#ifdef _WIN32
    Objekt o = gut();
    griff_melden(o, "vordergrund", GetForegroundWindow());
    griff_melden(o, "aktiv", GetActiveWindow());
    Suche suche{klasse.c_str(), {}};
    EnumWindows(fenster_pruefen, reinterpret_cast<LPARAM>(&suche));
    if (suche.gefunden.empty()) return schlecht("kein Fenster der Klasse " + klasse);
    GUITHREADINFO info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(suche.gefunden.front(), nullptr), &info))
        return schlecht("GetGUIThreadInfo: Fehler " + std::to_string(GetLastError()));
    griff_melden(o, "faden_aktiv", info.hwndActive);
    griff_melden(o, "faden_fokus", info.hwndFocus);
    return o;
#else
    (void)klasse;
    return schlecht("Fenster nur unter Windows");
#endif
}

Objekt klasse(Szenario& s, const std::string& name) {
#ifdef _WIN32
    if (!s.geladen) return schlecht("nicht geladen");
    std::string datei = fs::u8path(s.plugin).filename().u8string();
    HMODULE modul = GetModuleHandleA(datei.c_str());
    if (!modul) return schlecht("Modul " + datei + " nicht gefunden");
    WNDCLASSEXA wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    return gut().feld("registriert", GetClassInfoExA(modul, name.c_str(), &wc) ? "true" : "false");
#else
    (void)s;
    (void)name;
    return schlecht("Fensterklassen nur unter Windows");
#endif
}

// Wine bringt das Gemalte eines Fensters erst auf den X-Bildschirm, wenn ein
// Faden des Prozesses in der Nachrichtenschleife leerläuft. Der Client tut das
// ständig; hier tut es der Haupt-Faden einmal, damit ein Bildschirmfoto auch dann
// das Gemalte zeigt, wenn der Arbeiter gerade an einem Aufruf angehalten ist.
Objekt auffrischen() {
#ifdef _WIN32
    MSG m;
    while (PeekMessageA(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    return gut();
#else
    return schlecht("Fenster nur unter Windows");
#endif
}

Objekt griffe() {
#ifdef _WIN32
    DWORD n = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &n)) return schlecht("GetProcessHandleCount scheiterte");
    return gut().feld("griffe", std::to_string(n));
#else
    std::error_code fehler;
    double n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", fehler);
         !fehler && it != std::filesystem::directory_iterator(); it.increment(fehler))
        ++n;
    if (fehler) return schlecht("/proc/self/fd nicht lesbar");
    return gut().feld("griffe", std::to_string((long)n));
#endif
}

// Ein Faden des Plugins beginnt in seiner Datei (faden_einstieg); die Startadresse
// nennt NtQueryInformationThread (ThreadQuerySetWin32StartAddress). Ein Faden, der
// das Modul noch festhält, hält auch sein Abbild geladen.
Objekt faeden(Szenario& s) {
#ifdef _WIN32
    if (!s.geladen) return gut().feld("faeden", "0");
    std::string datei = fs::u8path(s.plugin).filename().u8string();
    HMODULE modul = GetModuleHandleA(datei.c_str());
    if (!modul) return gut().feld("faeden", "0");
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)modul;
    const IMAGE_NT_HEADERS* nt = (const IMAGE_NT_HEADERS*)((const char*)modul + dos->e_lfanew);
    uintptr_t anfang = (uintptr_t)modul, ende = anfang + nt->OptionalHeader.SizeOfImage;
    typedef LONG(WINAPI * Abfrage)(HANDLE, int, PVOID, ULONG, PULONG);
    Abfrage abfrage = (Abfrage)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread");
    if (!abfrage) return schlecht("NtQueryInformationThread fehlt");
    HANDLE schnappschuss = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (schnappschuss == INVALID_HANDLE_VALUE) return schlecht("CreateToolhelp32Snapshot scheiterte");
    THREADENTRY32 e;
    e.dwSize = sizeof e;
    int n = 0, alle = 0;
    for (BOOL weiter = Thread32First(schnappschuss, &e); weiter; weiter = Thread32Next(schnappschuss, &e)) {
        if (e.th32OwnerProcessID != GetCurrentProcessId()) continue;
        ++alle;
        HANDLE f = OpenThread(THREAD_QUERY_INFORMATION, FALSE, e.th32ThreadID);
        if (!f) continue;
        uintptr_t start = 0;
        if (abfrage(f, 9 /* ThreadQuerySetWin32StartAddress */, &start, sizeof start, NULL) == 0 && start >= anfang &&
            start < ende)
            ++n;
        CloseHandle(f);
    }
    CloseHandle(schnappschuss);
    return gut().feld("faeden", std::to_string(n)).feld("alle", std::to_string(alle));
#else
    (void)s;
    return schlecht("Fäden nur unter Windows");
#endif
}

bool zeile_lesen(std::string* zeile) {
    zeile->clear();
    char puffer[4096];
    for (;;) {
        if (!std::fgets(puffer, sizeof puffer, stdin)) return !zeile->empty();
        *zeile += puffer;
        if (!zeile->empty() && zeile->back() == '\n') break;
    }
    while (!zeile->empty() && (zeile->back() == '\n' || zeile->back() == '\r')) zeile->pop_back();
    return true;
}

}  // namespace

// Die Vorlage für die Kartenfläche: gestreckt wie früher mal_bild bei jeder
// Zeichnung, in eine 32-Bit-DIB-Section (so ist auch die Fläche eines Fensters
// unter Wine), dann als 24-Bit-Bitmap (unterste Zeile zuerst) geschrieben.
Objekt strecken(const std::string& arg) {
#ifdef _WIN32
    char quelle[1024], ziel[1024];
    int breite = 0, hoehe = 0;
    if (std::sscanf(arg.c_str(), "%1023s %d %d %1023s", quelle, &breite, &hoehe, ziel) != 4 || breite <= 0 ||
        hoehe <= 0)
        return schlecht("strecken QUELLE B H ZIEL erwartet");
    HBITMAP bild = (HBITMAP)LoadImageA(NULL, quelle, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!bild) return schlecht("LoadImage: Fehler " + std::to_string(GetLastError()));
    BITMAP daten;
    GetObjectA(bild, sizeof daten, &daten);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = breite;
    info.bmiHeader.biHeight = -hoehe;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP flaeche = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    HDC von = CreateCompatibleDC(NULL), nach = CreateCompatibleDC(NULL);
    bool erfolg = flaeche && von && nach;
    if (erfolg) {
        HGDIOBJ a = SelectObject(von, bild), b = SelectObject(nach, flaeche);
        SetStretchBltMode(nach, HALFTONE);
        SetBrushOrgEx(nach, 0, 0, NULL);
        erfolg = StretchBlt(nach, 0, 0, breite, hoehe, von, 0, 0, daten.bmWidth, daten.bmHeight, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(von, a);
        SelectObject(nach, b);
    }
    std::string aus;
    if (erfolg) {
        const uint32_t zeile = static_cast<uint32_t>(breite * 3 + 3) / 4 * 4;
        const uint32_t pixel = zeile * static_cast<uint32_t>(hoehe);
        unsigned char kopf[54] = {'B', 'M'};
        auto u32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i) kopf[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        u32(2, 54 + pixel);
        u32(10, 54);
        u32(14, 40);
        u32(18, static_cast<uint32_t>(breite));
        u32(22, static_cast<uint32_t>(hoehe));
        kopf[26] = 1;
        kopf[28] = 24;
        u32(34, pixel);
        aus.assign(reinterpret_cast<const char*>(kopf), sizeof kopf);
        const unsigned char* p = static_cast<const unsigned char*>(bits);
        for (int y = hoehe - 1; y >= 0; --y) {
            std::string z(zeile, '\0');
            for (int x = 0; x < breite; ++x) {
                const unsigned char* q = p + (static_cast<size_t>(y) * breite + x) * 4;
                z[x * 3] = static_cast<char>(q[0]);
                z[x * 3 + 1] = static_cast<char>(q[1]);
                z[x * 3 + 2] = static_cast<char>(q[2]);
            }
            aus += z;
        }
    }
    if (nach) DeleteDC(nach);
    if (von) DeleteDC(von);
    if (flaeche) DeleteObject(flaeche);
    DeleteObject(bild);
    if (!erfolg) return schlecht("StretchBlt misslang");
    FILE* d = std::fopen(ziel, "wb");
    if (!d) return schlecht(std::string("kann nicht schreiben: ") + ziel);
    bool geschrieben = std::fwrite(aus.data(), 1, aus.size(), d) == aus.size();
    if (std::fclose(d) != 0 || !geschrieben) return schlecht(std::string("Schreiben misslang: ") + ziel);
    return gut().feld("breite", std::to_string(breite)).feld("hoehe", std::to_string(hoehe));
#else
    (void)arg;
    return schlecht("strecken nur unter Windows");
#endif
}

int szenario_ausfuehren(const std::string& plugin, const testhost::Verbindung& welt) {
#ifdef _WIN32
    // Die Befehle sind UTF-8; ohne Textmodus bleibt jedes Byte, wie es kam.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    Szenario s;
    s.plugin = plugin;
    s.welt = welt;
    std::string zeile;
    while (zeile_lesen(&zeile)) {
        std::string befehlswort = zeile.substr(0, zeile.find(' '));
        std::string arg = zeile.find(' ') == std::string::npos ? "" : zeile.substr(zeile.find(' ') + 1);
        if (befehlswort == "laden") antworten(laden(s));
        else if (befehlswort == "kennung") antworten(kennung(s));
        else if (befehlswort == "anhalten") {
            if (arg.empty())
                testhost::fremde_faeden_anhalten(true);
            else
                testhost::glied_anhalten(arg);
            antworten(gut());
        } else if (befehlswort == "freigeben") {
            testhost::fremde_faeden_anhalten(false);
            antworten(gut());
        } else if (befehlswort == "verhalten") antworten(verhalten(s, arg));
        else if (befehlswort == "loesen") antworten(loesen(arg));
        else if (befehlswort == "starten") antworten(starten(s));
        else if (befehlswort == "verbinden") antworten(verbinden(s));
        else if (befehlswort == "info") antworten(info(s, arg));
        else if (befehlswort == "befehl") antworten(befehl(s, arg));
        else if (befehlswort == "lage") antworten(lage(s));
        else if (befehlswort == "zeilen") antworten(zeilen(s));
        else if (befehlswort == "stoppen") antworten(stoppen(s));
        else if (befehlswort == "entladen") antworten(entladen(s));
        else if (befehlswort == "bilanz") antworten(bilanz());
        else if (befehlswort == "taste") antworten(taste(arg));
        else if (befehlswort == "klick") antworten(klick(arg));
        else if (befehlswort == "fenster") antworten(fenster(arg));
        else if (befehlswort == "vordergrund") antworten(vordergrund(arg));
        else if (befehlswort == "klasse") antworten(klasse(s, arg));
        else if (befehlswort == "auffrischen") antworten(auffrischen());
        else if (befehlswort == "strecken") antworten(strecken(arg));
        else if (befehlswort == "griffe") antworten(griffe());
        else if (befehlswort == "faeden") antworten(faeden(s));
        else if (befehlswort == "ende") break;
        else antworten(schlecht("unbekannter Befehl " + befehlswort));
    }

    // Schluss: ein noch laufendes Plugin stoppen, hängende Aufrufe freigeben, dann
    // die Bilanz.
    if (s.gestartet) stoppen(s);
    haengende_loesen();
    int nach = testhost::aufrufe_nach_stopp();
    // Ein Faden, der über den Stopp hing, läuft jetzt vielleicht noch im Plugin;
    // am Ende des Programms brächte das Entladen nur die Gefahr eines Absturzes.
    bool fadenLebt = nach != 0 || testhost::ueber_stopp_gehangen();
    bool sauber = nach == 0 && testhost::offene_bloecke_liste().empty() && testhost::speicherfehler().empty();
    if (s.geladen && !fadenLebt) testhost::plugin_entladen();
    antworten(bilanz().feld("sauber", sauber ? "true" : "false"));
    std::fflush(stdout);
    // Mit einem Faden des Plugins, der noch laufen kann: ohne Abbau der Statik.
    if (fadenLebt) std::_Exit(sauber ? 0 : 1);
    return sauber ? 0 : 1;
}
