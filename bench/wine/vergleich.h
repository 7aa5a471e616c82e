// Der Vergleich über ganze Prozesse: was das Plugin im Takt die Maschine kostet,
// neben zwei bloßen Gegenstücken im selben Programm, und die Zeiten einer Runde
// ab der Leitung.
//
// Unter Wine liegt ein Teil jeder Arbeit im wineserver, einem eigenen Prozess
// (jedes Warten auf einen Sockel, jede Nachricht, jedes Fenster geht durch ihn).
// Die Faden-Uhr des Arbeiters sieht davon nichts. Hier zählt darum die CPU-Zeit
// des ganzen Wine-Prozesses (alle Fäden, Benutzer und System) und die des
// wineservers des Präfixes, je Fenster von einigen Sekunden, für:
//   (a) das Plugin im echten 300-ms-Takt, mit seinen verborgenen Fenstern;
//   (b) einen bloßen Faden, der alle 300 ms das GET der Runde blockierend holt;
//   (c) denselben Faden mit vier verborgenen Fenstern und der Leerlaufschleife
//       (Sleep(25), acht Tasten, PeekMessage) dazwischen;
// im Wechsel a b c a b c …, damit eine Last, die kommt und geht, alle trifft.
// Mit https kommt (t) dazu: eine zweite DLL, deren Adresse https:// ist, im
// selben Takt gegen einen zweiten Referenzserver mit TLS, im Wechsel a t b c …
// Jeder Start eines Plugins wird für sich gezählt (CPU über das Einschwingen, die
// erste Runde): der erste der https-DLL im Prozess trägt den ersten Handschlag,
// das Anmelden bei Schannel und die Prüfung der Kette, die späteren nicht mehr
// (das geprüfte Blatt bleibt gemerkt, solange die DLL geladen ist).
//
// Die Zeiten auf der Leitung: der Referenzserver schreibt in sein Protokoll,
// wann eine Anfrage ankam und wann das Betriebssystem das letzte Byte der
// Antwort annahm (time.monotonic_ns, CLOCK_MONOTONIC); das Programm liest
// dieselbe Uhr mit einem rohen Systemaufruf (uhr::mono_ns) und rechnet seine
// tsc-Stempel über ein Paar kurz danach um. Eine Anfrage im Protokoll gehört zu
// der Runde (oder dem GET), in deren Spanne sie ankam.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace vergleich {

enum { PLUGIN = 0, GET = 1, GET_FENSTER = 2, PLUGIN_TLS = 3, ARTEN = 4 };

// Art eines Plugins (PLUGIN oder PLUGIN_TLS) und wie man es startet.
struct Bedienung {
    void (*starten)() = nullptr;
    void (*stoppen)() = nullptr;
    bool (*laeuft)() = nullptr;
};

struct Einstellung {
    double sekunden = 30;  // je Fenster
    int n = 3;             // Fenster je Art
    long wineserver = 0;   // Linux-Kennung des wineservers (0: unbekannt)
    long xvfb = 0;         // des X-Servers, nur zur Auskunft
    std::string praefix;   // Linux-Pfad des Präfixes: die übrigen Wine-Prozesse darin, zur Auskunft
    void (*starten)() = nullptr;
    void (*stoppen)() = nullptr;
    bool (*laeuft)() = nullptr;
    // (t): die DLL über https; ihr Server ist Platz 1 der Steuerung.
    bool https = false;
    Bedienung tls;
};

struct Fenster {
    int art = 0;
    int nummer = 0;       // 1 … n
    double sekunden = 0;  // gemessen auf CLOCK_MONOTONIC
    double prozessJeS = -1, wineserverJeS = -1, xvfbJeS = -1;  // µs CPU je s
    double andereJeS = -1;  // die übrigen Wine-Prozesse des Präfixes (services.exe, explorer.exe, winedevice.exe …)
    int andere = 0;         // so viele, die das ganze Fenster über lebten
    int andereNeu = 0;      // so viele kamen im Fenster dazu oder gingen (nicht gezählt)
    int proben = 0;       // Runden (a) oder GETs (b, c) im Fenster
    int zugeordnet = 0;   // davon mit ihrer Anfrage im Protokoll des Servers
};

// Je Art über alle ihre Fenster (µs).
struct Zeiten {
    std::vector<double> wand;            // Runde: 1. bis letzter Host-Aufruf; GET: socket bis closesocket zurück
    std::vector<double> wandOffen;       // nur GET: bis zum Ende des Lesens
    std::vector<double> hin;             // Beginn → Anfrage beim Server gelesen
    // Antwort gesendet → letzter 3D-Aufruf (GET: Rückkehr des letzten recv mit
    // Bytes), ab der Uhr des Servers gleich vor dem send, das das letzte Byte
    // nahm: nie zu kurz, höchstens um dieses send zu lang.
    std::vector<double> zurueck;
    // Dasselbe ab der Uhr nach diesem send: nie zu lang, aber zu kurz, wenn der
    // Faden des Servers erst nach dem Client wieder rechnen durfte (auf einem
    // Kern die Regel); solche Proben (Ende vor dieser Uhr) fehlen hier.
    std::vector<double> zurueckNach;
    std::vector<double> serverSenden;    // beim Server von der Uhr vor dem send bis nach ihm
    int ohneEintrag = 0;                 // keine Anfrage des Servers in der Spanne
    int vorDerUhr = 0;                   // Ende vor der Uhr nach dem send (fehlen in zurueckNach)
};

// Ein Start eines Plugins: CPU-Zeit über das Einschwingen (vor init bis zum
// Beginn des Fensters, ohne die Stoppzeit davor) und seine erste ganze Runde.
struct Start {
    int art = PLUGIN;
    int nummer = 0;            // 1: der erste dieser DLL im Prozess
    double sekunden = 0;       // so lange das Einschwingen
    double prozessUs = -1, wineserverUs = -1;  // µs CPU darin (nicht je s)
    int runden = 0;            // ganze Runden darin
    double wandUs = -1, hinUs = -1, zurueckUs = -1;  // der ersten ganzen Runde
};

// Probe der gemeinsamen Uhr: n Mal CLOCK_MONOTONIC hier, die Uhr des Servers
// (/steuerung/uhr), wieder hier. Dazu der Abstand von QueryPerformanceCounter zu
// CLOCK_MONOTONIC und CLOCK_MONOTONIC_RAW am Anfang und am Ende.
struct Uhr {
    int proben = 0, dazwischen = 0;  // so oft lag die Zeit des Servers zwischen den beiden eigenen
    int64_t schlimmsteNs = 0;        // größte Abweichung außerhalb der Spanne
    std::vector<double> rundlaufUs;
    double qpcMonoAnfangUs = 0, qpcMonoEndeUs = 0, qpcRohAnfangUs = 0, qpcRohEndeUs = 0;
    double spanneS = 0;  // zwischen Anfang und Ende
};

struct Ergebnis {
    bool gut = false;
    std::string fehler;
    Uhr uhr;
    std::vector<Fenster> fenster;
    Zeiten zeiten[ARTEN];
    std::vector<Start> starts;
    bool wineserverGrob = false;  // aus /proc/<pid>/stat (10 ms) statt der Prozess-Uhr
};

Ergebnis messen(const Einstellung& e);

// Für die Ausgabe: "(a) Plugin", "(b) bloßes GET", "(c) GET mit Fenstern", "(t) Plugin über https".
const char* name(int art);

}  // namespace vergleich
