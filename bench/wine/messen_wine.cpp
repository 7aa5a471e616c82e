// Geschwindigkeit der ausgelieferten DLL in ihrer eigenen Laufzeit (Wine), jede
// Größe neben ihrem bloßen Gegenstück aus demselben Lauf. Kein Test; gestartet
// von bench/laufen.sh wine (baut, startet Xvfb und den Referenzserver).
//
// Das Programm lädt farnek_voice_win64.dll mit LoadLibrary, hängt sich in ihre
// Importtafel (haken.h), gibt ihr eine schlanke Tafel (tafel.h) mit 100 Clients
// im Kanal und lässt den echten Arbeiter gegen den Referenzserver laufen, dessen
// Welt spielserver/welten/messung.json 64 Spieler in Hörweite hat; die Störung
// "riesig" füllt jede Umgebungsantwort auf 16383 Bytes auf (so viel fasst der
// Puffer der Runde). Gemessen wird, in dieser Folge:
//   (1) kalt und im Takt: die ersten Runden nach dem Laden, dann Runden im
//       echten 300-ms-Takt; eigene CPU-Zeit, Heapblöcke, Fäden, Kernobjekte;
//   (2) Wandzeit: Runden im Takt, dazwischen ein bloßes Winsock-GET (und ein WinINet-GET) derselben
//       URL aus diesem Prozess; dazu Antwort da → letzter 3D-Aufruf;
//   (3) warm: die Uhr des Plugins springt je Pause um 300 ms, Runde folgt auf Runde;
//   (4) Leerlauf: die Uhr steht (kein Zeitgeber fällig), daneben die bloße Schleife;
//   (5) Stopp: bei antwortendem, schweigendem und nach dem Kopf stillstehendem Server;
//   (6) Zeichnen: CPU des Arbeiters je Sekunde im echten Takt mit gezeigter,
//       bewegter Karte (Referenzbild und ein großes Rauschbild), Plakette, Menü und
//       Streifen, neben dem Leerlauf im Takt (alles verborgen); Kosten jeder
//       Zeichnung je Fensterart und der längste Takt;
//   (7) Taste → Wirkung;
//   (8) ganze Prozesse (vergleich.h): CPU des Wine-Prozesses und des wineservers
//       je s mit dem Plugin im Takt neben zwei bloßen GET-Schleifen im Takt, im
//       Wechsel; Wandzeit der Runde daneben und die Zeiten ab der Leitung
//       (letztes Byte beim Server gesendet → letzter 3D-Aufruf).
// Mit --nur vergleich nur (8). Mit --https DLL --https-server 127.0.0.1:PORT
// misst (8) dazu eine zweite DLL, deren Adresse https:// ist, gegen den
// Referenzserver mit TLS auf PORT, im Wechsel mit der ersten.
//
// Eigene CPU-Zeit einer Runde: CPU-Zeit des Arbeiters vom ersten bis zum letzten
// Aufruf des Hosts, dazu die ganze CPU-Zeit jedes Fadens, den das Plugin in der
// Runde anlegt, abzüglich der Zeit in Aufrufen an Winsock und die Registrierung (die des Systems; ihr
// Gegenstück ist das bloße GET) und der Kosten der eigenen Lesungen der Uhr.
// Der Code des Plugins selbst, auch sein Netzteil, zählt ganz.
#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "haken.h"
#include "nackt.h"
#include "steuerung.h"
#include "tafel.h"
#include "uhren.h"
#include "vergleich.h"

namespace {

// ---------------------------------------------------------------- Einstellungen

struct Optionen {
    // The first four are mandatory: optionen_lesen rejects the command line if one of them stays
    // empty. dll is the bare argument, the other three come from their switches.
    std::string dll, server, welt, appdata;
    // Part (1) runs this many rounds on top of 5 warm-up rounds, (1b) a quarter of them but at
    // least 5, and (2) makes as many pairs of round and GET. The default gives 45 rounds, 10
    // rounds and 40 pairs.
    int taktRunden = 40;
    // warm_messen waits for 10 rounds more than this and leaves out the first 10 it sees after
    // switching the clock.
    int warmRunden = 100;
    // Stops per server state. There are three states, so the default makes 21 stops, each followed
    // by a wait of 1.3 s.
    int stopps = 7;
    double leerlaufS = 2.0;
    int fenster = 5;
    bool einzeln = false;  // jede Runde mit ihrer Aufschlüsselung ausgeben
    double szeneS = 4.0;   // Dauer einer Szene des Zeichnens
    int grossesBild = 4096;  // Kantenlänge des großen Kartenbilds
    double vergleichS = 30;  // ein Fenster des Vergleichs ganzer Prozesse
    int vergleichN = 3;      // Fenster je Art (0: kein Vergleich)
    // Zero or less means that (8) reports the Wine process alone.
    long wineserver = 0;     // Linux-Kennung des wineservers des Präfixes
    long xvfb = 0;
    std::string praefixLinux;  // WINEPREFIX, wie Linux ihn sieht
    std::string nur;         // "vergleich": nur (8)
    std::string dllTls, serverTls;  // (8) auch über https: die zweite DLL und die Steuerung ihres Servers
};

// The DLL receives this code through processCommand, and the messages to the server's control port
// carry the same one. The two must agree, or the messages about the map and the event would
// concern another code than the plugin's.
const char* const CODE = "messung";
// Must equal the "bytes" value written out in riesig_setzen. wandzeit_messen counts a bare GET of
// any other length as faulty.
const int ANTWORT_BYTES = 16383;

typedef void (*Leer)();
typedef int (*InitFn)();
typedef void (*IdFn)(const char*);
typedef int (*BefehlFn)(uint64_t, const char*);

// One loaded DLL with the five exports this program calls. plugin_laden fills the pointers and
// fails if one is missing, so code after it calls them without a null check.
struct Plugin {
    HMODULE modul = nullptr;
    // Stays an untyped pointer because this file never calls it: tafel::uebergeben takes it as it
    // is.
    void* setFunctionPointers = nullptr;
    InitFn init = nullptr;
    Leer shutdown = nullptr;
    IdFn registerPluginID = nullptr;
    BefehlFn processCommand = nullptr;
    // Kept by starten and stoppen (or their https twins), not asked of the DLL. A call of init or
    // shutdown that goes round those functions would make it wrong.
    bool laeuft = false;
};
// Global because vergleich::Einstellung takes starten, stoppen and laeuft as functions without
// arguments. That is also why the second DLL has its own object and its own three functions.
Plugin plugin;
Plugin pluginTls;  // die DLL über https, nur mit --https

// ---------------------------------------------------------------- Statistik

struct Reihe {
    // Samples in the order they were measured. q sorts a copy, so this order survives the
    // evaluation.
    std::vector<double> w;
    void dazu(double x) { w.push_back(x); }
    bool leer() const { return w.empty(); }
    // Takes the sample at the nearest rank and never interpolates. The index is anteil * (n - 1) +
    // 0.5, cut to a whole number: with 4 samples the median has index 2, the upper of the two
    // middle ones, while q(0) gives index 0 and q(1) index 3. An empty series gives -1, so callers
    // ask leer() first or treat values up to 0 as missing.
    double q(double anteil) const {
        if (w.empty()) return -1;
        std::vector<double> s = w;
        std::sort(s.begin(), s.end());
        return s[size_t(anteil * double(s.size() - 1) + 0.5)];
    }
    double min() const { return q(0); }
    double median() const { return q(0.5); }
    double max() const { return q(1); }
    double summe() const {
        double s = 0;
        for (double x : w) s += x;
        return s;
    }
};

// ---------------------------------------------------------------- Auswertung einer Runde

struct Wert {
    // Two flags say how far the rest is valid. Without fertig nothing is filled in; with fertig
    // but without mitCpu the wall time, counters and latency hold, and the CPU fields are still 0.
    bool fertig = false;
    double wandUs = 0;
    bool mitCpu = false;
    bool helferOffen = false;  // ein Faden der Runde lief bei der Auswertung noch
    double cpuUs = 0;          // eigene CPU-Zeit (siehe oben)
    double arbeiterUs = 0, helferUs = 0, netzUs = 0, kernelUs = 0;
    // Reported beside a round so that one can see how large the correction for clock readings was.
    int64_t paare = 0;  // Lesungspaare um Winsock- und kernel32-Aufrufe
    int helfer = 0;
    // -1 when the round had no usable pair of last read and last 3D call.
    double latenzUs = -1;
    int64_t heap = 0, faeden = 0, objekte = 0, sockel = 0, bytes = 0;
    int nah = 0, dreiD = 0;
};

// Turns the two snapshots of round i into differences. Host-side values come straight from the
// round's record; the CPU time is put together from the worker, the threads born in this round and
// the older threads that were alive at both edges. The round must still be in tafel's list and may
// be evaluated again later, since nothing is changed here.
Wert auswerten(int i) {
    Wert w;
    const tafel::Runde& r = tafel::runde(i);
    if (!r.fertig) return w;
    w.fertig = true;
    // The counters and time stamps are running totals, so a round's share is always end minus
    // beginning.
    w.wandUs = uhr::tsc_us(r.ende.tsc - r.anfang.tsc);
    w.heap = r.ende.z.heap - r.anfang.z.heap;
    w.faeden = r.ende.z.faeden - r.anfang.z.faeden;
    w.objekte = r.ende.z.objekte - r.anfang.z.objekte;
    w.sockel = r.ende.z.sockel - r.anfang.z.sockel;
    w.bytes = r.ende.z.gelesen - r.anfang.z.gelesen;
    w.nah = r.nah;
    w.dreiD = r.dreiD;
    // Both stamps must lie in order inside the round. A last read from an earlier round would give
    // a false latency, and since the stamps are unsigned, a 3D call before the read would wrap to
    // a huge number.
    if (r.letztesLesen > r.anfang.tsc && r.letzter3D > r.letztesLesen)
        w.latenzUs = uhr::tsc_us(r.letzter3D - r.letztesLesen);
    // A negative CPU time marks a snapshot without a reading. The round still counts for wall time
    // and counters.
    if (r.anfang.cpu < 0 || r.ende.cpu < 0) return w;
    w.mitCpu = true;
    // Cost of one clock reading in ns. The corrections below are multiples of it.
    const double lesung = uhr::lesung_ns();
    // Im Fenster des Arbeiters: die halben Randlesungen, je Winsock-Aufruf eine
    // ganze (zwei Lesungen, eine davon im abgezogenen Stück), je kernel32-Aufruf
    // zwei (er bleibt im Fenster).
    int64_t paare = r.ende.netzPaare - r.anfang.netzPaare;
    // Nonzero when the kernel32 readings were on in this round, as in part (1b). Those calls are
    // still the plugin's own work, so their time stays in and just the readings around them come
    // off.
    int64_t kpaare = r.ende.kernelPaare - r.anfang.kernelPaare;
    // Window minus system time minus the cost of measuring. Example: a window of 60000 ns with
    // 35000 ns in Winsock, 4 pairs there, none around kernel32 and 200 ns per reading gives 60000
    // - 35000 - 5 * 200 = 24000 ns. With 3 kernel32 pairs as well, 4 + 1 + 6 = 11 readings would
    // come off.
    double arbeiter = double(r.ende.cpu - r.anfang.cpu) - double(r.ende.netzNs - r.anfang.netzNs) -
                      double(paare + 1 + 2 * kpaare) * lesung;
    // Kept apart for the report. It has already been taken out of arbeiter and is not corrected
    // for readings.
    double netz = double(r.ende.netzNs - r.anfang.netzNs);
    double kernel = double(r.ende.kernelNs - r.anfang.kernelNs);
    w.paare = paare + kpaare;
    double helfer = 0;
    // Fäden, die in dieser Runde entstanden: ihre ganze CPU-Zeit bis zum Ende.
    for (int k = 0; k < haken::faeden_anzahl(); ++k) {
        // The thread table spans the whole run, not this round, hence the filter by the round in
        // which the thread was created.
        haken::Faden* f = haken::faden(k);
        if (f->runde != i) continue;
        ++w.helfer;
        // Loaded once, so that the test and the calculation below see the same value even if the
        // thread ends in the meantime.
        int64_t ende = f->endeCpu.load();
        if (ende < 0) {
            // Lebt er über die Runde hinaus (ein Helfer, der bleibt): seine Zeit bis zum Ende der Runde.
            bool gefunden = false;
            // For a thread that has not ended, the closing snapshot of the round serves as its
            // end. As it was born in this round, its clock needs no starting value to subtract.
            for (int a = 0; a < r.ende.andere; ++a) {
                // A slot with a negative CPU time could not be read and is passed over. If no slot
                // fits, the thread's time is missing from the sum and helferOffen says so.
                if (r.ende.anderer[a] != f || r.ende.andererCpu[a] < 0) continue;
                gefunden = true;
                // Same correction as for the worker but without the edge readings. The snapshot
                // holds pair counts for kernel32 but no time, so kernelUs gets no share from here.
                helfer += double(r.ende.andererCpu[a] - r.ende.andererNetz[a]) -
                          double(r.ende.andererPaare[a] + 2 * r.ende.andererKernelPaare[a]) * lesung;
                netz += double(r.ende.andererNetz[a]);
            }
            if (!gefunden) w.helferOffen = true;
            continue;
        }
        // A finished thread counts with its whole life. The extra half reading is the one that
        // recorded its end. Example: 50000 ns at the end, 30000 ns in Winsock, 4 pairs and 200 ns
        // per reading give 20000 - 4.5 * 200 = 19100 ns.
        helfer += double(ende - f->netzNs.load()) -
                  (double(f->netzPaare.load()) + 0.5 + 2.0 * double(f->kernelPaare.load())) * lesung;
        netz += double(f->netzNs.load());
        kernel += double(f->kernelNs.load());
        w.paare += f->netzPaare.load() + f->kernelPaare.load();
    }
    // Fäden, die schon vorher lebten und noch leben (ein wiederverwendeter Helfer).
    for (int a = 0; a < r.ende.andere; ++a) {
        // Compared by pointer with the slots of the opening snapshot, because the same thread may
        // stand at another index there.
        haken::Faden* f = r.ende.anderer[a];
        // Threads born in this round were counted in the loop above; without this line their time
        // would go in twice.
        if (f->runde == i) continue;
        for (int b = 0; b < r.anfang.andere; ++b) {
            // The thread must be readable at both edges, since just the difference belongs to this
            // round.
            if (r.anfang.anderer[b] != f || r.anfang.andererCpu[b] < 0 || r.ende.andererCpu[a] < 0) continue;
            ++w.helfer;
            // Winsock time of this round alone: the thread's running total at the end less the
            // total at the beginning.
            double win = double(r.ende.andererNetz[a] - r.anfang.andererNetz[b]);
            helfer += double(r.ende.andererCpu[a] - r.anfang.andererCpu[b]) - win -
                      double(r.ende.andererPaare[a] - r.anfang.andererPaare[b] +
                             2 * (r.ende.andererKernelPaare[a] - r.anfang.andererKernelPaare[b])) *
                          lesung;
            netz += win;
        }
    }
    w.arbeiterUs = arbeiter / 1000.0;
    w.helferUs = helfer / 1000.0;
    w.netzUs = netz / 1000.0;
    w.kernelUs = kernel / 1000.0;
    // The main figure: worker plus helpers. Winsock and registry time is out, kernel32 time is
    // still in, so kernelUs is a part of this value and must not be added to it.
    w.cpuUs = (arbeiter + helfer) / 1000.0;
    return w;
}

// Eine Runde zählt nur, wenn die Antwort ganz kam und alle 64 Nahen gesetzt wurden.
bool vollstaendig(const Wert& w) { return w.fertig && w.nah == 64 && w.dreiD == 99; }

// ---------------------------------------------------------------- Warten

bool warten_bis(double sekunden, bool (*bedingung)(int), int wert) {
    // The deadline is in microseconds like the clock, while the argument is in seconds.
    double ende = uhr::qpc_us() + sekunden * 1e6;
    // The condition is tested before the deadline, so a condition that already holds succeeds even
    // with a time of 0. It runs about every 2 ms and should therefore be cheap.
    while (!bedingung(wert)) {
        // false means that time ran out. Several callers go on regardless and sort out incomplete
        // rounds during evaluation.
        if (uhr::qpc_us() > ende) return false;
        Sleep(2);
    }
    return true;
}
// Condition for warten_bis. The target is a total since the beginning of the run, so a caller that
// wants n more rounds passes fertige_runden() + n.
bool fertig_ab(int n) { return tafel::fertige_runden() >= n; }

// ---------------------------------------------------------------- Plugin

bool plugin_laden(const std::string& pfad, Plugin& plugin, std::string* bericht) {
    // The parameter hides the global of the same name, so the function serves both DLLs. From here
    // to the end, plugin is the object that was passed in.
    plugin.modul = LoadLibraryA(pfad.c_str());
    if (!plugin.modul) {
        fprintf(stderr, "LoadLibrary(%s): Fehler %lu\n", pfad.c_str(), GetLastError());
        return false;
    }
    // Hooked before the first export is called, so init and everything after it is counted. What
    // the DLL did while LoadLibrary was running happened before that and is not in the counters.
    // The second DLL is loaded with a null bericht.
    if (!haken::einhaengen(plugin.modul, bericht)) {
        fprintf(stderr, "Importtafel der DLL ließ sich nicht einhängen\n");
        return false;
    }
    auto holen = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(plugin.modul, name)); };
    plugin.setFunctionPointers = holen("ts3plugin_setFunctionPointers");
    plugin.init = reinterpret_cast<InitFn>(holen("ts3plugin_init"));
    plugin.shutdown = reinterpret_cast<Leer>(holen("ts3plugin_shutdown"));
    plugin.registerPluginID = reinterpret_cast<IdFn>(holen("ts3plugin_registerPluginID"));
    plugin.processCommand = reinterpret_cast<BefehlFn>(holen("ts3plugin_processCommand"));
    // GetProcAddress gives null for a name that is not exported. Checking here makes a wrong DLL
    // fail with a message and not with a crash at the first call.
    if (!plugin.setFunctionPointers || !plugin.init || !plugin.shutdown || !plugin.registerPluginID ||
        !plugin.processCommand) {
        fprintf(stderr, "der DLL fehlen Exporte\n");
        return false;
    }
    return true;
}

// Does nothing if the plugin runs already, so callers may use it without asking. tafel is told
// first, because the plugin's threads may call the host before init has returned.
void starten() {
    if (plugin.laeuft) return;
    tafel::gestoppt(false);
    plugin.init();
    plugin.laeuft = true;
}

// Returns the duration of shutdown in ms. The note to tafel comes after the second time stamp, so
// it is not part of the measured time. Unlike starten it does not look at laeuft: the caller must
// know that the plugin is running.
double stoppen() {
    double t0 = uhr::qpc_us();
    plugin.shutdown();
    double t1 = uhr::qpc_us();
    tafel::gestoppt(true);
    plugin.laeuft = false;
    return (t1 - t0) / 1000.0;
}

// stoppen without its result, in the form vergleich::Einstellung expects for its callback.
void stoppen_still() { stoppen(); }
bool laeuft() { return plugin.laeuft; }

// Dieselben Griffe für die DLL über https.
void starten_tls() {
    // Works on pluginTls but tells the same tafel as starten does, since both DLLs share one host.
    if (pluginTls.laeuft) return;
    tafel::gestoppt(false);
    pluginTls.init();
    pluginTls.laeuft = true;
}
void stoppen_tls() {
    pluginTls.shutdown();
    tafel::gestoppt(true);
    pluginTls.laeuft = false;
}
bool laeuft_tls() { return pluginTls.laeuft; }

// Fäden des Plugins, die noch laufen (ihre Linux-Uhr lässt sich noch lesen).
int lebende_faeden() {
    // Meant to be called right after a stop, where the answer should be 0. The table keeps ended
    // threads, so each entry has to be checked.
    int n = 0;
    for (int k = 0; k < haken::faeden_anzahl(); ++k) {
        haken::Faden* f = haken::faden(k);
        // A missing end time alone does not prove that a thread is alive; its Linux clock must
        // also still be readable. Entries without a Linux id are not counted.
        if (f->endeCpu.load() < 0 && f->tid > 0 && uhr::cpu_ns_von(f->tid) >= 0) ++n;
    }
    return n;
}

// Der Arbeiter, der zuletzt den Host rief.
haken::Faden* arbeiter() {
    // Searched from the end because every restart adds entries: the newest thread that called the
    // host and has not ended wins. Between a stop and the next start the result can be null, and
    // callers have to expect that.
    for (int k = haken::faeden_anzahl() - 1; k >= 0; --k) {
        haken::Faden* f = haken::faden(k);
        if (f->arbeiter.load() && f->endeCpu.load() < 0) return f;
    }
    return nullptr;
}

bool riesig_setzen(int platz = 0) {
    // Clears first, so this is also the way back to the normal state after another disturbance,
    // including the 404 for the map picture in (6). If clearing fails, the second message is not
    // sent. platz 0 is the first server, 1 the one behind https.
    return steuerung::senden("stoerungen/leeren", "{}", nullptr, platz) &&
           steuerung::senden("stoerung",
                             "{\"pfad\": \"/ts/umgebung\", \"genau\": true, \"modus\": \"riesig\", \"anzahl\": -1, "
                             "\"parameter\": {\"bytes\": 16383}}",
                             nullptr, platz);
}

// ---------------------------------------------------------------- Ausgabe

std::string zahl(double v, int stellen = 1) {
    // A tiny negative remainder from subtracting floating-point numbers would otherwise be printed
    // as "-0.0". Real negative values pass unchanged.
    if (v < 0 && v > -1e-9) v = 0;
    char t[64];
    snprintf(t, sizeof t, "%.*f", stellen, v);
    return t;
}

// One finished row. Numbers are turned into text when the row is added, because the column widths
// are known only after the last row.
struct Zeile {
    std::string groesse, einheit, min, median, max, gegen, verhaeltnis, ziel, urteil;
};
// Rows appear in the order of the zeile calls. "davon" rows refer to the row before them, so that
// order must not be changed.
std::vector<Zeile> zeilen;

// Adds a row. erfuellt has three states: negative means there is no target, 0 means missed,
// anything else means met. The callers pass a comparison directly or -1 when a counterpart is
// missing.
void zeile(const std::string& groesse, const std::string& einheit, const Reihe& r, int stellen,
           const std::string& gegen, const std::string& verhaeltnis, const std::string& ziel, int erfuellt) {
    Zeile z;
    z.groesse = groesse;
    z.einheit = einheit;
    z.min = r.leer() ? "—" : zahl(r.min(), stellen);
    z.median = r.leer() ? "—" : zahl(r.median(), stellen);
    z.max = r.leer() ? "—" : zahl(r.max(), stellen);
    z.gegen = gegen;
    z.verhaeltnis = verhaeltnis;
    z.ziel = ziel;
    // An empty series gets a dash even if the caller passed a verdict, so a part that did not run
    // can neither pass nor fail.
    z.urteil = r.leer() || erfuellt < 0 ? "—" : erfuellt ? "erfüllt" : "VERFEHLT";
    zeilen.push_back(z);
}

// Breite in Zeichen, nicht in Bytes (µ, ä, →, — sind mehrbytig).
size_t breite(const std::string& s) {
    // Counts the bytes that begin a UTF-8 character; continuation bytes look like 10xxxxxx. "µs"
    // has three bytes and gives 2.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
// Pads on the right. The comparison comes before the subtraction because both are unsigned: a text
// wider than b would otherwise ask for a huge number of spaces.
std::string auf(const std::string& s, size_t b) { return s + std::string(b > breite(s) ? b - breite(s) : 0, ' '); }

// Goes over the rows twice: first to find the width of each column, then to print. It leaves
// zeilen untouched, so a second call would print the same rows again.
void tafel_drucken() {
    const char* kopf[] = {"Größe", "Einheit", "min", "Median", "max", "bloßes Gegenstück (Median)", "Verhältnis",
                          "Ziel", "Urteil"};
    size_t b[9];
    for (int i = 0; i < 9; ++i) b[i] = breite(kopf[i]);
    for (const Zeile& z : zeilen) {
        // The order of these pointers must match kopf above and the second list below, because a
        // column is known only by its index.
        const std::string* f[] = {&z.groesse, &z.einheit, &z.min, &z.median, &z.max, &z.gegen, &z.verhaeltnis,
                                  &z.ziel, &z.urteil};
        for (int i = 0; i < 9; ++i) b[i] = std::max(b[i], breite(*f[i]));
    }
    auto drucken = [&](const std::string* f[]) {
        printf("|");
        for (int i = 0; i < 9; ++i) printf(" %s |", auf(*f[i], b[i]).c_str());
        printf("\n");
    };
    std::string k[9];
    for (int i = 0; i < 9; ++i) k[i] = kopf[i];
    // drucken takes pointers, so the header texts are copied into strings first and go through the
    // same padding as the rows.
    const std::string* kf[] = {&k[0], &k[1], &k[2], &k[3], &k[4], &k[5], &k[6], &k[7], &k[8]};
    drucken(kf);
    printf("|");
    // Two more than the column width, for the space on either side of each cell: a column 5 wide
    // gets 7 dashes.
    for (int i = 0; i < 9; ++i) printf("%s|", std::string(b[i] + 2, '-').c_str());
    printf("\n");
    for (const Zeile& z : zeilen) {
        const std::string* f[] = {&z.groesse, &z.einheit, &z.min, &z.median, &z.max, &z.gegen, &z.verhaeltnis,
                                  &z.ziel, &z.urteil};
        drucken(f);
    }
}

// ---------------------------------------------------------------- Welt

std::vector<std::string> kennungen_lesen(const std::string& pfad) {
    // Plain text search, no JSON parser. A missing file gives an empty list, which einrichten then
    // rejects because it wants exactly 100.
    std::vector<std::string> k;
    FILE* d = fopen(pfad.c_str(), "rb");
    if (!d) return k;
    std::string text;
    char puffer[4096];
    size_t n;
    while ((n = fread(puffer, 1, sizeof puffer, d)) > 0) text.append(puffer, n);
    fclose(d);
    // The spelling counts, with one space after the colon. A world file written without that space
    // would yield no identifiers at all.
    const std::string marke = "\"kennung\": \"";
    // p is moved past the marker in the body, so the next search starts at the value just read and
    // cannot find the same marker again.
    for (size_t p = text.find(marke); p != std::string::npos; p = text.find(marke, p)) {
        p += marke.size();
        size_t e = text.find('"', p);
        // A value without a closing quote ends the search; what was found before it is kept.
        if (e == std::string::npos) break;
        k.push_back(text.substr(p, e - p));
    }
    return k;
}

// ---------------------------------------------------------------- Zeichnen

// Was eine Szene des Zeichnens zeigt: CPU des Arbeiters je Sekunde (je volle
// Sekunde eine Probe), der längste Takt, die Zeichnungen je Fensterart.
struct Szene {
    // The order of the scenes in Zeichnen::szenen matters, not this name: tafel_ausgeben picks
    // them by index.
    std::string name;
    // One sample per full second. The rest of the last second goes only into cpuGesamtJeS.
    Reihe cpuJeS;
    // Mean over the whole scene in µs per s. It stays -1 if no worker was found or its clock could
    // not be read.
    double cpuGesamtJeS = -1;
    double laengsterTaktMs = -1;
    int64_t takte = 0;
    haken::MalZahlen mal[haken::MAL_ARTEN];
};

// Die Kartenzahlen des Messplatzes, fest (nicht aus der Position): der Punkt
// wandert, die Runde bleibt gleich (dieselben 64 Nahen).
int kartenSchritt = 0;
// Moves the map point by one step and sends it to the server. The counter runs on across scenes,
// so a later scene continues where the last one stopped and does not jump back to the start.
void karte_weiter() {
    ++kartenSchritt;
    // Hin und her über 400 m: je Aufruf 3 m, etwa ein Bildpunkt je Runde.
    int k = kartenSchritt % 266;
    // A triangle wave with a period of 266 steps: k = 0 gives -200000, k = 133 gives the turning
    // point 199000, and k = 265 gives -197000, one step before the start again. No two calls in a
    // row send the same x.
    double x = -200000.0 + 3000.0 * (k < 133 ? k : 266 - k);
    char j[160];
    // The second coordinate follows from the first, so the point runs to and fro on one sloping
    // line.
    snprintf(j, sizeof j, "{\"code\": \"%s\", \"karte\": [%.0f, %.0f]}", CODE, x, 40000.0 + 0.5 * x);
    steuerung::senden("spieler", j);
}

// sekunden lang; je 100 ms ruft sie schritt(t) (t in s seit Beginn).
template <class F>
Szene szene(const char* name, double sekunden, F schritt) {
    // Without a worker the scene comes back with just its name and the -1 values, and the table
    // then shows dashes for it.
    Szene z;
    z.name = name;
    // Looked up once for the whole scene. The step function must therefore not stop or restart the
    // plugin, or the clock of an ended thread would be read.
    haken::Faden* a = arbeiter();
    if (!a) return z;
    // Drawings and the longest cycle are totals since the last clearing, so this must come before
    // the measured time begins.
    haken::mal_zahlen_leeren();
    double t0 = uhr::qpc_us();
    // c0 stays for the mean of the whole scene, cs moves on with every one-second sample.
    int64_t c0 = uhr::cpu_ns_von(a->tid), cs = c0;
    double ts = t0;
    int schritte = 0;
    for (;;) {
        double jetzt = uhr::qpc_us();
        double t = (jetzt - t0) / 1e6;
        if (t >= sekunden) break;
        // Due times are multiples of 100 ms from the beginning, so delays do not add up: step 5 is
        // due at 0.5 s even if step 4 came late. The first step comes at once, and a backlog is
        // worked off with one step per pass.
        if (t >= 0.1 * schritte) {
            schritt(t);
            ++schritte;
        }
        if ((jetzt - ts) >= 1e6) {
            int64_t c = uhr::cpu_ns_von(a->tid);
            // Divided by the real length of the interval, which is a little over one second. 12 ms
            // of CPU in 1.004 s give about 11952 µs per s.
            if (c >= 0 && cs >= 0) z.cpuJeS.dazu(double(c - cs) / 1000.0 / ((jetzt - ts) / 1e6));
            // Taken over even if the reading failed. Then the following interval is dropped as
            // well, because it has no valid start.
            cs = c;
            ts = jetzt;
        }
        Sleep(5);
    }
    // The end clocks are read before the drawing numbers are collected. The time comes from the
    // clock and not from sekunden, since the loop overshoots by up to a pass.
    int64_t c1 = uhr::cpu_ns_von(a->tid);
    double s = (uhr::qpc_us() - t0) / 1e6;
    if (c0 >= 0 && c1 >= 0) z.cpuGesamtJeS = double(c1 - c0) / 1000.0 / s;
    z.laengsterTaktMs = double(haken::laengster_takt_ns()) / 1e6;
    z.takte = haken::takte();
    for (int i = 0; i < haken::MAL_ARTEN; ++i) z.mal[i] = haken::mal_zahlen(i);
    return z;
}

// Ein 24-Bit-Bitmap voller Rauschen (feine Einzelheiten bis zum Bildpunkt).
bool rauschbild_schreiben(const std::string& pfad, int breite, int hoehe) {
    FILE* d = fopen(pfad.c_str(), "wb");
    if (!d) return false;
    // Rows of a bitmap are padded to a multiple of 4 bytes. A width of 5 needs 15 bytes and gets
    // 16; a width of 4096 needs 12288 and gets none extra.
    const uint32_t zeile = uint32_t(breite * 3 + 3) / 4 * 4;
    const uint32_t pixel = zeile * uint32_t(hoehe);
    // The 14 bytes of the file header and the 40 of the info header in one block. Fields not set
    // below stay 0, which also means no compression.
    unsigned char kopf[54] = {'B', 'M'};
    // Writes byte by byte, low byte first as the format asks. This also avoids writing to an
    // unaligned address, since the fields start at offsets such as 2 and 10.
    auto u32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) kopf[at + i] = (unsigned char)(v >> (8 * i));
    };
    // Whole file size: for 4096 by 4096 this is 54 + 12288 * 4096 = 50331702 bytes.
    u32(2, 54 + pixel);
    u32(10, 54);
    u32(14, 40);
    u32(18, uint32_t(breite));
    u32(22, uint32_t(hoehe));
    kopf[26] = 1;
    kopf[28] = 24;
    u32(34, pixel);
    bool gut = fwrite(kopf, 1, sizeof kopf, d) == sizeof kopf;
    // One row buffer is reused for all rows. The padding bytes at its end are never written and
    // stay 0.
    std::vector<unsigned char> z(zeile, 0);
    // Xorshift generator with a fixed start, so every run draws the same picture. The start must
    // not be 0, as the generator would then give zeros forever.
    uint32_t x = 2463534242u;
    for (int r = 0; r < hoehe && gut; ++r) {
        for (int i = 0; i < breite * 3; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            z[i] = (unsigned char)x;
        }
        // A short write, for instance on a full disk, ends the loop and makes the result false.
        gut = fwrite(z.data(), 1, zeile, d) == zeile;
    }
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // too, because buffered data may fail to reach the disk only here.
    return fclose(d) == 0 && gut;
}

// The names follow the order of the MAL_ values in haken.h; a new kind of window needs its name at
// the same place.
void szene_drucken(const Szene& z) {
    static const char* arten[haken::MAL_ARTEN] = {"Plakette", "Karte", "Streifen", "Menü"};
    printf("    %-36s CPU des Arbeiters %s µs/s (je s %s–%s), längster Takt %s ms, %lld Takte\n", z.name.c_str(),
           z.cpuGesamtJeS < 0 ? "—" : zahl(z.cpuGesamtJeS, 0).c_str(), z.cpuJeS.leer() ? "—" : zahl(z.cpuJeS.min(), 0).c_str(),
           z.cpuJeS.leer() ? "—" : zahl(z.cpuJeS.max(), 0).c_str(), zahl(z.laengsterTaktMs, 2).c_str(),
           (long long)z.takte);
    for (int i = 0; i < haken::MAL_ARTEN; ++i) {
        const haken::MalZahlen& m = z.mal[i];
        // Also guards the averages below against a division by zero.
        if (!m.anzahl) continue;
        printf("        %-9s %4lld Zeichnungen, je Zeichnung CPU %s µs (teuerste %s), Wand %s µs (längste %s), "
               "Schriften %s\n",
               arten[i], (long long)m.anzahl, zahl(double(m.cpuNs) / 1000.0 / double(m.anzahl), 0).c_str(),
               zahl(double(m.teuersteNs) / 1000.0, 0).c_str(), zahl(double(m.wandNs) / 1000.0 / double(m.anzahl), 0).c_str(),
               zahl(double(m.laengsteNs) / 1000.0, 0).c_str(), zahl(double(m.schriften) / double(m.anzahl), 1).c_str());
    }
}

// Maximum over the kinds of window in wall time, not CPU time. A scene without drawings gives 0.
double laengste_zeichnung_ms(const Szene& z) {
    int64_t l = 0;
    for (const haken::MalZahlen& m : z.mal) l = std::max(l, m.laengsteNs);
    return double(l) / 1e6;
}

// Returns false for anything it does not know, and main then prints the usage. Numbers go through
// atoi and atof, so a text that is no number silently becomes 0.
bool optionen_lesen(int argc, char** argv, Optionen* o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // On a match it takes the next argument as the value and moves i past it, which is why i
        // is captured by reference. If the value is missing it returns false; the switch then
        // falls through to the "--" test below and the whole line is rejected.
        auto wert = [&](const char* name, std::string* ziel) {
            if (a != name || i + 1 >= argc) return false;
            *ziel = argv[++i];
            return true;
        };
        std::string w;
        if (wert("--server", &o->server) || wert("--welt", &o->welt) || wert("--appdata", &o->appdata)) continue;
        if (wert("--takt-runden", &w)) { o->taktRunden = atoi(w.c_str()); continue; }
        if (wert("--warm-runden", &w)) { o->warmRunden = atoi(w.c_str()); continue; }
        if (wert("--stopps", &w)) { o->stopps = atoi(w.c_str()); continue; }
        if (wert("--leerlauf-s", &w)) { o->leerlaufS = atof(w.c_str()); continue; }
        if (wert("--fenster", &w)) { o->fenster = atoi(w.c_str()); continue; }
        if (wert("--szene-s", &w)) { o->szeneS = atof(w.c_str()); continue; }
        if (wert("--grosses-bild", &w)) { o->grossesBild = atoi(w.c_str()); continue; }
        if (wert("--vergleich-s", &w)) { o->vergleichS = atof(w.c_str()); continue; }
        if (wert("--vergleich-n", &w)) { o->vergleichN = atoi(w.c_str()); continue; }
        if (wert("--wineserver", &w)) { o->wineserver = atol(w.c_str()); continue; }
        if (wert("--xvfb", &w)) { o->xvfb = atol(w.c_str()); continue; }
        if (wert("--praefix-linux", &o->praefixLinux)) continue;
        if (wert("--https", &o->dllTls) || wert("--https-server", &o->serverTls)) continue;
        // Checked at once, so that a mistyped part name does not start the full run.
        if (wert("--nur", &w)) {
            o->nur = w;
            if (w != "vergleich") return false;
            continue;
        }
        if (a == "--einzeln") { o->einzeln = true; continue; }
        // Must stay behind all known switches. Whatever still begins with "--" here is unknown or
        // lacks its value.
        if (a.rfind("--", 0) == 0) return false;
        // Anything else is the path of the DLL. With several bare arguments the last one counts.
        o->dll = a;
    }
    // The comparison at the end demands both https settings or neither.
    return !o->dll.empty() && !o->server.empty() && !o->welt.empty() && !o->appdata.empty() &&
           o->dllTls.empty() == o->serverTls.empty();
}

// ---------------------------------------------------------------- (8) ganze Prozesse

// Auf so viele Kerne ist der Prozess gebunden (Wine reicht die Bindung von Linux durch).
int kerne_gebunden() {
    DWORD_PTR maske = 0, system = 0;
    // Stays 0 if the mask cannot be read.
    int kerne = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &maske, &system))
        for (; maske; maske >>= 1) kerne += int(maske & 1);
    return kerne;
}

// Worded to follow "auf": "auf 1 Kern", "auf 4 Kernen".
std::string kerne_text() {
    int k = kerne_gebunden();
    return std::to_string(k) + (k == 1 ? " Kern" : " Kernen");
}

// Puts plugin, clock and servers into a known state and leaves the measuring itself to
// vergleich::messen. The result is returned even after a failure; the functions that print it look
// at gut first.
vergleich::Ergebnis vergleich_laufen(const Optionen& o) {
    if (o.dllTls.empty())
        printf("(8) ganze Prozesse: je %d Fenster zu %.0f s, im Wechsel %s, %s, %s ...\n", o.vergleichN, o.vergleichS,
               vergleich::name(vergleich::PLUGIN), vergleich::name(vergleich::GET),
               vergleich::name(vergleich::GET_FENSTER));
    else
        printf("(8) ganze Prozesse: je %d Fenster zu %.0f s, im Wechsel %s, %s, %s, %s ...\n", o.vergleichN,
               o.vergleichS, vergleich::name(vergleich::PLUGIN), vergleich::name(vergleich::PLUGIN_TLS),
               vergleich::name(vergleich::GET), vergleich::name(vergleich::GET_FENSTER));
    printf("    auf %s (Bindung des Prozesses; die Kosten im wineserver hängen daran, siehe docs/messungen.md)\n",
           kerne_text().c_str());
    if (o.wineserver <= 0) printf("    ohne --wineserver: nur der Wine-Prozess\n");
    // This part counts the CPU time of the whole process, so the readings inside the hooks would
    // be charged to the plugin and not to the GET loops beside it.
    haken::cpu_messen(false);
    haken::kernel_messen(false);
    // The comparison is about the real 300 ms rhythm; a clock left standing or fast would change
    // the number of rounds per second.
    haken::uhr_setzen(haken::Uhrart::echt);
    // Both servers must pad their answers to the same size, or the two DLLs and the GET loops
    // would not carry the same load.
    riesig_setzen();
    if (!o.dllTls.empty()) riesig_setzen(1);
    vergleich::Einstellung e;
    e.sekunden = o.vergleichS;
    e.n = o.vergleichN;
    e.wineserver = o.wineserver;
    e.xvfb = o.xvfb;
    e.praefix = o.praefixLinux;
    // messen starts and stops the plugin through these callbacks, so that laeuft stays correct and
    // tafel is told as in the other parts.
    e.starten = starten;
    e.stoppen = stoppen_still;
    e.laeuft = laeuft;
    if (!o.dllTls.empty()) {
        e.https = true;
        e.tls.starten = starten_tls;
        e.tls.stoppen = stoppen_tls;
        e.tls.laeuft = laeuft_tls;
    }
    vergleich::Ergebnis v = vergleich::messen(e);
    if (!v.gut) printf("    Vergleich ging nicht: %s\n", v.fehler.c_str());
    return v;
}

// Copies the samples, so the result does not depend on how long the source lives.
Reihe reihe_aus(const std::vector<double>& w) {
    Reihe r;
    r.w = w;
    return r;
}

// Adds the rows of (8) to the common table and prints nothing itself; tafel_drucken has to follow.
// Without a successful comparison no row is added.
void vergleich_zeilen(const vergleich::Ergebnis& v) {
    if (!v.gut) return;
    using namespace vergleich;
    // Indexed by the kind of window, so (a), (b), (c) and the https variant can be compared by the
    // same helper functions.
    Reihe summe[ARTEN], prozess[ARTEN], server[ARTEN], andere[ARTEN];
    for (const Fenster& f : v.fenster) {
        if (f.andereJeS >= 0) andere[f.art].dazu(f.andereJeS);
        if (f.prozessJeS >= 0) prozess[f.art].dazu(f.prozessJeS);
        if (f.wineserverJeS >= 0) server[f.art].dazu(f.wineserverJeS);
        // The sum needs both parts. A window without a wineserver value would otherwise enter as a
        // sum that is too small and make the ratio look better.
        if (f.prozessJeS >= 0 && f.wineserverJeS >= 0) summe[f.art].dazu(f.prozessJeS + f.wineserverJeS);
    }
    auto med = [](const Reihe& r, int stellen) { return r.leer() ? std::string("—") : zahl(r.median(), stellen); };
    // Ratio of the medians, or -1 if one side is empty or the divisor is not positive. Callers
    // take a negative value as "no ratio" and print a dash.
    auto verh = [](const Reihe& a, const Reihe& b) {
        return a.leer() || b.leer() || b.median() <= 0 ? -1.0 : a.median() / b.median();
    };
    auto gegen = [&](const Reihe* r, int stellen, const char* einheit) {
        return "(b) " + med(r[GET], stellen) + " " + einheit + "; (c) " + med(r[GET_FENSTER], stellen) + " " + einheit;
    };
    auto verhText = [&](const Reihe* r) {
        double c = verh(r[PLUGIN], r[GET_FENSTER]), b = verh(r[PLUGIN], r[GET]);
        return c < 0 ? std::string("—") : zahl(c, 2) + " × (c), " + (b < 0 ? std::string("—") : zahl(b, 2)) + " × (b)";
    };
    // Compared with (c), the loop with windows. Medians of 5200 and 5000 give 1.04 and meet the
    // target, 6000 against 5000 gives 1.2 and misses it.
    double vs = verh(summe[PLUGIN], summe[GET_FENSTER]);
    zeile("Wine-Prozess + wineserver: CPU je s, (a) Plugin im Takt", "µs/s", summe[PLUGIN], 0, gegen(summe, 0, "µs/s"),
          verhText(summe), "≤ 1,1 × (c)", vs < 0 ? -1 : vs <= 1.1);
    zeile("  davon der Wine-Prozess (alle Fäden)", "µs/s", prozess[PLUGIN], 0, gegen(prozess, 0, "µs/s"),
          verhText(prozess), "", -1);
    zeile("  davon der wineserver", "µs/s", server[PLUGIN], 0, gegen(server, 0, "µs/s"), verhText(server), "", -1);
    // The row is left out entirely when no window has this value, unlike the rows above, which
    // would show dashes.
    if (!andere[PLUGIN].leer())
        zeile("  nicht darin: übrige Wine-Prozesse des Präfixes", "µs/s", andere[PLUGIN], 0, gegen(andere, 0, "µs/s"),
              verhText(andere), "", -1);

    Reihe wand[ARTEN], zurueck[ARTEN], hin[ARTEN];
    for (int a = 0; a < ARTEN; ++a) {
        wand[a] = reihe_aus(v.zeiten[a].wand);
        zurueck[a] = reihe_aus(v.zeiten[a].zurueck);
        hin[a] = reihe_aus(v.zeiten[a].hin);
    }
    // Wall time of the GET up to the point before it closes its socket, shown beside the full
    // time.
    Reihe offen = reihe_aus(v.zeiten[GET].wandOffen);
    double vw = verh(wand[PLUGIN], wand[GET]);
    zeile("Wandzeit Runde (1. bis letzter Host-Aufruf) in (a)", "µs", wand[PLUGIN], 0,
          "(b) " + med(wand[GET], 0) + " µs, ohne Schließen " + med(offen, 0) + " µs; (c) " + med(wand[GET_FENSTER], 0) +
              " µs",
          vw < 0 ? "—" : zahl(vw, 2) + " × (b)", "≤ 1,1 × (b)", vw < 0 ? -1 : vw <= 1.1);
    double vz = verh(zurueck[PLUGIN], zurueck[GET]);
    zeile("Antwort gesendet (Server, vor dem letzten send) → letzter 3D-Aufruf, (a)", "µs", zurueck[PLUGIN], 1,
          "bis zum letzten recv des GET: (b) " + med(zurueck[GET], 1) + " µs; (c) " + med(zurueck[GET_FENSTER], 1) + " µs",
          vz < 0 ? "—" : zahl(vz, 2) + " × (b)", "", -1);
    double vh = verh(hin[PLUGIN], hin[GET]);
    zeile("Beginn der Runde → Anfrage beim Server gelesen, (a)", "µs", hin[PLUGIN], 1,
          "ab socket des GET: (b) " + med(hin[GET], 1) + " µs; (c) " + med(hin[GET_FENSTER], 1) + " µs",
          vh < 0 ? "—" : zahl(vh, 2) + " × (b)", "", -1);

    // Without --https both series are empty and the table ends here.
    if (v.zeiten[PLUGIN_TLS].wand.empty() && summe[PLUGIN_TLS].leer()) return;
    // (t) neben (a): dieselbe Runde im selben Takt, nur über https.
    Reihe wandT = reihe_aus(v.zeiten[PLUGIN_TLS].wand), hinT = reihe_aus(v.zeiten[PLUGIN_TLS].hin),
          zurueckT = reihe_aus(v.zeiten[PLUGIN_TLS].zurueck);
    // Has two results: the text of the counterpart is returned and the ratio is written to
    // *verhaeltnis.
    auto gegenA = [&](const Reihe& t, const Reihe& a, int stellen, const char* einheit, std::string* verhaeltnis) {
        double x = verh(t, a);
        *verhaeltnis = x < 0 ? "—" : zahl(x, 2) + " × (a)";
        return "(a) " + med(a, stellen) + " " + einheit;
    };
    std::string vt;
    // Called in a statement of its own, before zeile. C++ does not fix the order in which
    // arguments are evaluated, so inside the call vt could be read before it is set.
    std::string g = gegenA(summe[PLUGIN_TLS], summe[PLUGIN], 0, "µs/s", &vt);
    double vtc = verh(summe[PLUGIN_TLS], summe[GET_FENSTER]);
    zeile("Wine-Prozess + wineserver: CPU je s, (t) Plugin über https im Takt", "µs/s", summe[PLUGIN_TLS], 0, g,
          vt + (vtc < 0 ? "" : ", " + zahl(vtc, 2) + " × (c)"), "", -1);
    g = gegenA(prozess[PLUGIN_TLS], prozess[PLUGIN], 0, "µs/s", &vt);
    zeile("  davon der Wine-Prozess (alle Fäden)", "µs/s", prozess[PLUGIN_TLS], 0, g, vt, "", -1);
    g = gegenA(server[PLUGIN_TLS], server[PLUGIN], 0, "µs/s", &vt);
    zeile("  davon der wineserver", "µs/s", server[PLUGIN_TLS], 0, g, vt, "", -1);
    g = gegenA(wandT, wand[PLUGIN], 0, "µs", &vt);
    zeile("Wandzeit Runde (1. bis letzter Host-Aufruf) in (t)", "µs", wandT, 0, g, vt, "", -1);
    g = gegenA(hinT, hin[PLUGIN], 1, "µs", &vt);
    zeile("Beginn der Runde → Anfrage beim Server gelesen, (t)", "µs", hinT, 1, g, vt, "", -1);
    g = gegenA(zurueckT, zurueck[PLUGIN], 1, "µs", &vt);
    zeile("Antwort gesendet (Server, vor dem letzten send) → letzter 3D-Aufruf, (t)", "µs", zurueckT, 1, g, vt, "",
          -1);
}

// The details under the table: windows, times, starts and the check of the clocks. If the
// comparison failed, just the reason is printed.
void vergleich_drucken(const Optionen& o, const vergleich::Ergebnis& v) {
    using namespace vergleich;
    if (!v.gut) {
        printf("  Vergleich ganzer Prozesse: %s\n", v.fehler.c_str());
        return;
    }
    printf("  Vergleich ganzer Prozesse auf %s: CPU-Zeit je s des Wine-Prozesses (clock_gettime "
           "CLOCK_PROCESS_CPUTIME_ID, alle Fäden) und des wineservers %ld (%s), je Fenster:\n",
           kerne_text().c_str(), o.wineserver, v.wineserverGrob ? "aus /proc/<pid>/stat, 10 ms" : "seine Prozess-Uhr, ns");
    // The sum is printed as -1 if one of its two parts is missing.
    for (const Fenster& f : v.fenster)
        printf("    %-42s %d: %5.1f s, Prozess %6.0f + wineserver %6.0f = %6.0f µs/s (übrige Wine-Prozesse %s in %d%s; "
               "Xvfb %s), %d Proben, %d beim Server gefunden\n",
               name(f.art), f.nummer, f.sekunden, f.prozessJeS, f.wineserverJeS,
               f.prozessJeS >= 0 && f.wineserverJeS >= 0 ? f.prozessJeS + f.wineserverJeS : -1.0,
               f.andereJeS < 0 ? "—" : zahl(f.andereJeS, 0).c_str(), f.andere,
               f.andereNeu ? (", " + std::to_string(f.andereNeu) + " kamen oder gingen").c_str() : "",
               f.xvfbJeS < 0 ? "—" : zahl(f.xvfbJeS, 0).c_str(), f.proben, f.zugeordnet);
    for (int a = 0; a < ARTEN; ++a) {
        const Zeiten& z = v.zeiten[a];
        // Without --https this kind has neither samples nor missed entries. If there are missed
        // entries, the line is printed although it has no times.
        if (a == PLUGIN_TLS && z.wand.empty() && z.ohneEintrag == 0) continue;
        Reihe zr = reihe_aus(z.zurueck), hr = reihe_aus(z.hin), wr = reihe_aus(z.wand);
        Reihe nr = reihe_aus(z.zurueckNach), sr = reihe_aus(z.serverSenden);
        // Median with the range in brackets, or a dash for an empty series.
        auto mmm = [](const Reihe& r, int st) {
            return r.leer() ? std::string("—")
                            : zahl(r.median(), st) + " (" + zahl(r.min(), st) + "–" + zahl(r.max(), st) + ")";
        };
        printf("    %-42s Wand %s µs; Beginn → beim Server %s µs; gesendet → Ende %s µs (ab der Uhr nach dem send %s "
               "µs, ohne %d, deren Ende vor ihr lag); send beim Server %s µs; %d ohne Eintrag beim Server\n",
               name(a), mmm(wr, 0).c_str(), mmm(hr, 1).c_str(), mmm(zr, 1).c_str(), mmm(nr, 1).c_str(), z.vorDerUhr,
               mmm(sr, 1).c_str(), z.ohneEintrag);
    }
    // Jeder Start für sich: der erste einer DLL im Prozess neben den späteren.
    printf("  Starts (CPU von vor init bis zum Beginn des Fensters, ohne den Stopp davor; die erste ganze Runde):\n");
    for (const Start& s : v.starts) {
        // Missing values in a start are negative and become a dash.
        auto z = [](double x, int st) { return x < 0 ? std::string("—") : zahl(x, st); };
        printf("    %-42s Start %d%s: %4.1f s, Prozess %s + wineserver %s = %s µs, %d ganze Runden; erste Runde: Wand "
               "%s µs, Beginn → beim Server %s µs, gesendet → letzter 3D-Aufruf %s µs\n",
               name(s.art), s.nummer, s.nummer == 1 ? " (der erste im Prozess)" : "", s.sekunden,
               z(s.prozessUs, 0).c_str(), z(s.wineserverUs, 0).c_str(),
               s.prozessUs < 0 || s.wineserverUs < 0 ? "—" : zahl(s.prozessUs + s.wineserverUs, 0).c_str(), s.runden,
               z(s.wandUs, 0).c_str(), z(s.hinUs, 1).c_str(), z(s.zurueckUs, 1).c_str());
    }
    Reihe rl = reihe_aus(v.uhr.rundlaufUs);
    printf("  gemeinsame Uhr: CLOCK_MONOTONIC hier (roher Systemaufruf) und time.monotonic_ns() im Server; "
           "%d von %d Zeiten des Servers lagen zwischen zwei eigenen Lesungen (schlimmste Abweichung %.1f µs), "
           "Rundlauf min %s µs, Median %s µs\n",
           v.uhr.dazwischen, v.uhr.proben, double(v.uhr.schlimmsteNs) / 1000.0, rl.leer() ? "—" : zahl(rl.min(), 0).c_str(),
           rl.leer() ? "—" : zahl(rl.median(), 0).c_str());
    printf("  QueryPerformanceCounter − CLOCK_MONOTONIC: %.1f µs am Anfang, %.1f µs nach %.0f s; "
           "− CLOCK_MONOTONIC_RAW: %.1f µs, %.1f µs\n",
           v.uhr.qpcMonoAnfangUs, v.uhr.qpcMonoEndeUs, v.uhr.spanneS, v.uhr.qpcRohAnfangUs, v.uhr.qpcRohEndeUs);
}


// ---------------------------------------------------------------- die Szenen

// Lädt die DLL (und mit --https die zweite), gibt ihr Tafel, Kennung und Code
// und richtet Uhr, Steuerung des Servers und APPDATA ein. false: die Messung
// kann nicht beginnen (der Grund steht auf stderr).
bool einrichten(const Optionen& o) {
    // The clocks come first, the server second and the DLL last, so nothing is loaded if the
    // server does not answer. init is not called here: part (1) has to see the first round after
    // it.
    uhr::einrichten();
    std::vector<std::string> kennungen = kennungen_lesen(o.welt);
    // The count must be exact because vollstaendig expects a fixed number of 3D calls per round;
    // with another number of clients no round would count.
    if (kennungen.size() != 100) {
        fprintf(stderr, "%s: 100 Kennungen erwartet, %zu gefunden\n", o.welt.c_str(), kennungen.size());
        return false;
    }
    if (!steuerung::einrichten(o.server) || !riesig_setzen()) {
        fprintf(stderr, "Referenzserver %s nimmt keine Steuerung an\n", o.server.c_str());
        return false;
    }
    // Slot 1 of the control belongs to the server behind https. It gets the same padding, so that
    // both DLLs receive answers of equal size.
    if (!o.dllTls.empty() && (!steuerung::einrichten(o.serverTls, 1) || !riesig_setzen(1))) {
        fprintf(stderr, "Referenzserver über https %s nimmt keine Steuerung an\n", o.serverTls.c_str());
        return false;
    }
    // Set before the DLL is loaded, so that its code sees the folder of this measurement from the
    // beginning and not the user's own data. Part (6) later puts its map picture below the same
    // path.
    SetEnvironmentVariableA("APPDATA", o.appdata.c_str());
    SetEnvironmentVariableA("LOCALAPPDATA", o.appdata.c_str());
    // The result is not checked because the folder may exist from an earlier run. The parent comes
    // first, since CreateDirectory creates just the last part of a path.
    CreateDirectoryA(o.appdata.c_str(), nullptr);
    CreateDirectoryA((o.appdata + "\\TS3Client").c_str(), nullptr);

    std::string bericht;
    if (!plugin_laden(o.dll, plugin, &bericht)) return false;
    // World and function table are in place before the first export that may call the host.
    tafel::welt_setzen(kennungen);
    tafel::uebergeben(plugin.setFunctionPointers);
    plugin.registerPluginID("farnek-messung");
    plugin.processCommand(1, (std::string("code ") + CODE).c_str());
    if (!o.dllTls.empty()) {
        // Beide geladen, im Wechsel gestartet: jede behält ihren Zustand (das geprüfte Blatt) über ihre Stopps.
        if (!plugin_laden(o.dllTls, pluginTls, nullptr)) return false;
        // LoadLibrary returns the handle it already has for a module that is loaded. Both names
        // would then mean one DLL with one state, and the comparison would set it against itself.
        if (pluginTls.modul == plugin.modul) {
            fprintf(stderr, "%s: dasselbe Modul wie %s\n", o.dllTls.c_str(), o.dll.c_str());
            return false;
        }
        tafel::uebergeben(pluginTls.setFunctionPointers);
        pluginTls.registerPluginID("farnek-messung");
        pluginTls.processCommand(1, (std::string("code ") + CODE).c_str());
        printf("über https: %s, Steuerung ihres Servers %s\n", o.dllTls.c_str(), o.serverTls.c_str());
    }
    printf("Messung: %s gegen %s, Uhr: %s (eine Lesung %.0f ns)\n", o.dll.c_str(), o.server.c_str(),
           uhr::unter_wine() ? "Linux-Faden-Uhr (clock_gettime, ns)" : "GetThreadTimes (grob!)", uhr::lesung_ns());
    printf("%s\n", bericht.c_str());
    return true;
}

// Mit --nur vergleich: allein (8), mit seiner eigenen Tafel.
int nur_vergleich(const Optionen& o) {
    // The measuring is finished before the DLLs are unloaded; what follows works on the copied
    // results.
    vergleich::Ergebnis v = vergleich_laufen(o);
    FreeLibrary(plugin.modul);
    // Null without --https.
    if (pluginTls.modul) FreeLibrary(pluginTls.modul);
    printf("\n==================== Farnek-Voice unter Wine: ganze Prozesse auf %s ====================\n",
           kerne_text().c_str());
    printf("min / Median / max über die Fenster (CPU) oder Proben (Zeiten); Verhältnis = Median / Median.\n\n");
    vergleich_zeilen(v);
    tafel_drucken();
    printf("\n");
    vergleich_drucken(o, v);
    // The exit code tells the calling script whether the comparison worked.
    return v.gut ? 0 : 1;
}

// Jede Szene misst eine Art Größe und gibt ihre Proben zurück. Die Folge zählt:
// Plugin, Uhr und Störungen des Servers gehen so, wie eine sie lässt, in die
// nächste über.

// (1) kalt und im Takt
struct KaltUndTakt {
    // cpuKalt holds round 0 alone. The counters and heapZwischen start with round 1, the CPU
    // series of the steady rhythm with round 5.
    Reihe cpuKalt, cpuTakt, heap, faeden, objekte, sockel, heapZwischen, netzTakt, helferTakt, bytes;
    Reihe kalt25;  // 2. bis 5. Runde
    // Rounds begun in this part, so the last one may still be unfinished.
    int n1 = 0;
    int unvollstaendig = 0;
    double sekunden1 = 0;
    // Counters at the end of this part, which the report sets beside those of the whole run.
    haken::Zaehler z1;
};
// Needs a plugin that has not been started since loading, because round 0 is to be the cold one.
// Leaves it running with the CPU readings on, which aufschluesseln relies on.
KaltUndTakt kalt_und_im_takt(const Optionen& o) {
    KaltUndTakt erg;
    printf("(1) kalt und im 300-ms-Takt: %d Runden ...\n", 5 + o.taktRunden);
    // Switched on before the start, otherwise the first round would have no CPU time.
    haken::cpu_messen(true);
    starten();
    int taktEnde = 5 + o.taktRunden;
    // Twice the nominal time per round plus 30 s for the start: 45 rounds may take 57 s. If time
    // runs out, the rounds present are still evaluated and the line below says so.
    bool gut1 = warten_bis(30 + 0.6 * taktEnde, fertig_ab, taktEnde);
    erg.n1 = tafel::runden_anzahl();
    for (int i = 0; i < erg.n1; ++i) {
        Wert w = auswerten(i);
        if (!w.fertig) continue;
        if (!vollstaendig(w)) ++erg.unvollstaendig;
        // Round 0 is entered even if it was incomplete, because it cannot be repeated.
        if (i == 0) erg.cpuKalt.dazu(w.cpuUs);
        if (i >= 1) {
            erg.heap.dazu(double(w.heap));
            erg.faeden.dazu(double(w.faeden));
            erg.objekte.dazu(double(w.objekte));
            erg.sockel.dazu(double(w.sockel));
            erg.bytes.dazu(double(w.bytes));
            // Heap blocks between the end of one round and the beginning of the next, that is, in
            // the cycles in which no round runs.
            const tafel::Runde& vor = tafel::runde(i - 1);
            if (vor.fertig) erg.heapZwischen.dazu(double(tafel::runde(i).anfang.z.heap - vor.ende.z.heap));
        }
        // The first five rounds count as warm-up and have their own rows. From here on a round
        // must have CPU values and be complete.
        if (i >= 5 && w.mitCpu && vollstaendig(w)) {
            erg.cpuTakt.dazu(w.cpuUs);
            erg.netzTakt.dazu(w.netzUs);
            erg.helferTakt.dazu(w.helferUs);
        }
        if (o.einzeln)
            printf("    Runde %d: Wand %.0f µs, eigen %.1f (Arbeiter %.1f, Helfer %.1f in %d Fäden), kernel32 %.1f, "
                   "Winsock %.1f, %lld Lesungspaare, Heap %lld, Bytes %lld, nah %d/%d\n",
                   i, w.wandUs, w.cpuUs, w.arbeiterUs, w.helferUs, w.helfer, w.kernelUs, w.netzUs,
                   (long long)w.paare, (long long)w.heap, (long long)w.bytes, w.nah, w.dreiD);
    }
    // Time from the first to the last round, computed only if the last one has an end stamp;
    // otherwise it stays 0.
    if (erg.n1 > 1 && tafel::runde(erg.n1 - 1).fertig)
        erg.sekunden1 = uhr::tsc_us(tafel::runde(erg.n1 - 1).ende.tsc - tafel::runde(0).anfang.tsc) / 1e6;
    erg.z1 = haken::zaehler();
    printf("    %d Runden, %d unvollständig%s\n", erg.n1, erg.unvollstaendig, gut1 ? "" : " (Zeit lief ab)");
    // Rounds 1 to 4, the second to the fifth. The upper limit also covers a run that broke off
    // early.
    for (int i = 1; i < 5 && i < erg.n1; ++i) {
        Wert w = auswerten(i);
        if (w.mitCpu) erg.kalt25.dazu(w.cpuUs);
    }
    return erg;
}

// (1b) Aufschlüsselung: dieselben Runden, dazu Lesungen um kernel32
struct Aufschluesselung {
    Reihe aufEigen, aufArbeiter, aufHelfer, aufKernel, aufNetz;
};
// A separate part, because every pair of readings around kernel32 costs time itself. Its figures
// explain the result of (1) but do not replace it.
Aufschluesselung aufschluesseln(const Optionen& o) {
    Aufschluesselung erg;
    int aufAnzahl = std::max(5, o.taktRunden / 4);
    printf("(1b) Aufschlüsselung im Takt: %d Runden ...\n", aufAnzahl);
    haken::kernel_messen(true);
    // Leaves one round between the switching and the first round that counts, so no evaluated
    // round has readings for just a part of its calls.
    int anfang1b = tafel::runden_anzahl() + 1;
    warten_bis(10 + 0.6 * aufAnzahl, fertig_ab, tafel::fertige_runden() + aufAnzahl + 1);
    haken::kernel_messen(false);
    // Leaves out the last round begun: the readings may have been switched off while it was
    // running.
    int ende1b = tafel::runden_anzahl() - 1;
    for (int i = anfang1b; i < ende1b; ++i) {
        Wert w = auswerten(i);
        if (!w.mitCpu || !vollstaendig(w)) continue;
        erg.aufEigen.dazu(w.cpuUs);
        erg.aufArbeiter.dazu(w.arbeiterUs);
        erg.aufHelfer.dazu(w.helferUs);
        erg.aufKernel.dazu(w.kernelUs);
        erg.aufNetz.dazu(w.netzUs);
        if (o.einzeln)
            printf("    Runde %d: eigen %.1f (Arbeiter %.1f, Helfer %.1f), davon kernel32 %.1f; Winsock %.1f\n", i,
                   w.cpuUs, w.arbeiterUs, w.helferUs, w.kernelUs, w.netzUs);
    }
    return erg;
}

// (2) Wandzeit neben dem bloßen GET, im Wechsel
struct Wandzeit {
    Reihe wandRunde, wandGet, wandGetOffen, cpuGet, wandWininet, latenz, verhaeltnisse, uebergabe;
    int getFehler = 0;
};
// Each pass takes the round that has just finished and then makes the same request itself, so both
// values of a pair come from the same moment of the machine's load.
Wandzeit wandzeit_messen(const Optionen& o) {
    Wandzeit erg;
    printf("(2) Wandzeit im Takt neben dem bloßen GET: %d Paare ...\n", o.taktRunden);
    // The readings would lengthen the wall time of the round but not that of the GET.
    haken::cpu_messen(false);
    nackt::Uebergabe uebergeben;
    uebergeben.starten();
    haken::Ziel ziel = haken::ziel();
    // Without the recorded request there is nothing to repeat. The loop is then skipped and the
    // rows show dashes.
    if (!ziel.bekannt) printf("    die DLL fragte /ts/umgebung nie an\n");
    int erste2 = tafel::runden_anzahl() + 1;  // die laufende Runde hatte noch CPU-Lesungen
    warten_bis(2, fertig_ab, erste2 + 1);
    for (int k = 0; k < o.taktRunden && ziel.bekannt; ++k) {
        // Waiting for one more finished round keeps the GET in step with the plugin; otherwise a
        // round could enter two pairs.
        int vorher = tafel::fertige_runden();
        if (!warten_bis(3, fertig_ab, vorher + 1)) break;
        // The last round begun is the one just finished, as the next begins only after the pause
        // of the rhythm.
        int i = tafel::runden_anzahl() - 1;
        Sleep(120);  // mitten zwischen zwei Runden: keine Anfrage des Plugins läuft
        nackt::Get g = nackt::holen(ziel);
        // Das WinINet-GET von früher nur jedes zweite Mal, und nicht direkt vor der Runde.
        if (k % 2 == 1) {
            nackt::Get alt = nackt::holen_wininet(ziel);
            if (alt.gut) erg.wandWininet.dazu(alt.wandUs);
        }
        // A negative value means that the handover could not be measured. Otherwise it is in ns.
        int64_t u = uebergeben.einmal();
        if (u >= 0) erg.uebergabe.dazu(double(u) / 1000.0);
        Wert w = auswerten(i);
        // Counts answers that failed, have the wrong length or carry no position, because such a
        // GET is not the counterpart of a full round.
        if (!g.gut || g.bytes != ANTWORT_BYTES || !g.mitPosition) ++erg.getFehler;
        // A pair enters whole or not at all, so the two series stay equally long and belong
        // together index by index.
        if (!vollstaendig(w) || !g.gut) continue;
        erg.wandRunde.dazu(w.wandUs);
        erg.wandGet.dazu(g.wandUs);
        erg.wandGetOffen.dazu(g.wandOhneSchliessenUs);
        erg.cpuGet.dazu(double(g.cpuNs) / 1000.0);
        // The ratio of each single pair. Its range is shown beside the ratio of the medians: 1100
        // µs against 1000 µs gives 1.1.
        erg.verhaeltnisse.dazu(w.wandUs / g.wandUs);
        if (w.latenzUs >= 0) erg.latenz.dazu(w.latenzUs);
    }

    uebergeben.beenden();
    return erg;
}

// (3) warm: Runde auf Runde
struct Warm {
    Reihe cpuWarm, wandWarm, netzWarm, helferWarm;
};
// Here the pauses are skipped, so caches stay filled between rounds. The difference to the rhythm
// in (1) shows what the sleep in between costs.
Warm warm_messen(const Optionen& o) {
    Warm erg;
    printf("(3) warm, Runde auf Runde: %d Runden ...\n", o.warmRunden);
    haken::cpu_messen(true);
    int anfang3 = tafel::runden_anzahl();
    haken::uhr_setzen(haken::Uhrart::schnell);
    // Ten rounds more than asked, to make up for the ten dropped below as the transition to the
    // fast clock.
    warten_bis(60, fertig_ab, tafel::fertige_runden() + o.warmRunden + 10);
    // Back to the real clock before evaluating, so the worker does not go on running at full load
    // beside this thread.
    haken::uhr_setzen(haken::Uhrart::echt);
    // Longer than one 300 ms period, which gives the round in progress time to end before the
    // rounds are counted.
    Sleep(400);
    int ende3 = tafel::runden_anzahl();
    for (int i = anfang3 + 10; i < ende3; ++i) {
        Wert w = auswerten(i);
        if (!w.mitCpu || !vollstaendig(w)) continue;
        erg.cpuWarm.dazu(w.cpuUs);
        erg.wandWarm.dazu(w.wandUs);
        erg.netzWarm.dazu(w.netzUs);
        erg.helferWarm.dazu(w.helferUs);
    }
    return erg;
}

// (4) Leerlauf: kein Zeitgeber fällig, daneben die bloße Schleife
struct Leerlauf {
    Reihe cpuArbeiter, cpuSchleife, wachArbeiter, wachSchleife, taktArbeiter, taktSchleife, leerVerhaeltnis;
    Reihe cpuFensterSchleife, wachFensterSchleife;
    int rundenImLeerlauf = 0;
};
// The worker and both loops run at the same time and are read over the same window, so a change in
// the machine's load hits all three.
Leerlauf leerlauf_messen(const Optionen& o) {
    Leerlauf erg;
    printf("(4) Leerlauf: %d Fenster zu %.1f s ...\n", o.fenster, o.leerlaufS);
    haken::cpu_messen(false);
    haken::uhr_setzen(haken::Uhrart::steht);
    // Lets a round that was still running come to its end, so that it does not fall into the first
    // window.
    Sleep(500);
    // The second loop is built with windows, to show how much of the idle cost comes from having
    // windows at all.
    nackt::Schleife schleife, fensterSchleife(true);
    schleife.starten();
    fensterSchleife.starten();
    haken::Faden* a = arbeiter();
    // Ends at once without a worker, and the series stay empty.
    for (int f = 0; f < o.fenster && a; ++f) {
        int r0 = tafel::runden_anzahl();
        // CPU clocks, context switches and counters are totals; each is read before and after the
        // sleep and the difference is used.
        int64_t a0 = uhr::cpu_ns_von(a->tid), s0 = uhr::cpu_ns_von(schleife.faden());
        int64_t f0 = uhr::cpu_ns_von(fensterSchleife.faden());
        int64_t av0 = 0, ae0 = 0, sv0 = 0, se0 = 0, fv0 = 0, fe0 = 0;
        uhr::kontextwechsel(a->tid, &av0, &ae0);
        uhr::kontextwechsel(schleife.faden(), &sv0, &se0);
        bool fkw = uhr::kontextwechsel(fensterSchleife.faden(), &fv0, &fe0);
        int64_t p0 = haken::zaehler().pausen, l0 = schleife.runden();
        double t0 = uhr::qpc_us();
        Sleep(DWORD(o.leerlaufS * 1000));
        int64_t a1 = uhr::cpu_ns_von(a->tid), s1 = uhr::cpu_ns_von(schleife.faden());
        int64_t f1 = uhr::cpu_ns_von(fensterSchleife.faden());
        int64_t av1 = 0, ae1 = 0, sv1 = 0, se1 = 0, fv1 = 0, fe1 = 0;
        bool kw = uhr::kontextwechsel(a->tid, &av1, &ae1) && uhr::kontextwechsel(schleife.faden(), &sv1, &se1);
        fkw = fkw && uhr::kontextwechsel(fensterSchleife.faden(), &fv1, &fe1);
        int64_t p1 = haken::zaehler().pausen, l1 = schleife.runden();
        // The true length of the window including the time taken by the readings. All rates below
        // are divided by it and not by the requested time.
        double s = (uhr::qpc_us() - t0) / 1e6;
        // Should stay 0, since no timer falls due while the clock stands. Any other number in the
        // report means that the window was not idle.
        erg.rundenImLeerlauf += tafel::runden_anzahl() - r0;
        // Entered before the test below, so a missing value of the worker does not cost the sample
        // of this loop.
        if (f0 >= 0 && f1 >= 0) erg.cpuFensterSchleife.dazu(double(f1 - f0) / 1000.0 / s);
        if (fkw) erg.wachFensterSchleife.dazu(double(fv1 - fv0) / s);
        if (a0 < 0 || a1 < 0 || s0 < 0 || s1 < 0) continue;
        erg.cpuArbeiter.dazu(double(a1 - a0) / 1000.0 / s);
        erg.cpuSchleife.dazu(double(s1 - s0) / 1000.0 / s);
        erg.leerVerhaeltnis.dazu(double(a1 - a0) / double(s1 - s0));
        if (kw) {
            erg.wachArbeiter.dazu(double(av1 - av0) / s);
            erg.wachSchleife.dazu(double(sv1 - sv0) / s);
        }
        // The pause is 25 ms long, so at most 40 cycles fit into a second.
        erg.taktArbeiter.dazu(double(p1 - p0) / s);
        erg.taktSchleife.dazu(double(l1 - l0) / s);
    }
    // Both loops end before the real clock returns, so they do not disturb the parts that follow.
    schleife.beenden();
    fensterSchleife.beenden();
    haken::uhr_setzen(haken::Uhrart::echt);
    return erg;
}

// (5) Stopp
struct Stopps {
    Reihe stopp[3], cpuStart;  // stopp: antwortet, schweigt, Kopf dann Stillstand
    int spaet = 0, faedenDanach = 0, stoppFehler = 0;
};
// The plugin runs when this begins and is stopped when it ends. With 7 stops per state there are
// 21 stops but 20 starts, because the first stop uses the plugin left running by (4).
Stopps stopps_messen(const Optionen& o) {
    Stopps erg;
    printf("(5) Stopp: je %d Mal bei antwortendem, schweigendem, nach dem Kopf stillstehendem Server ...\n",
           o.stopps);
    haken::cpu_messen(true);
    // null stands for the server that answers normally, with the padded answers still switched on.
    const char* modi[3] = {nullptr, "schweigen", "kopf_dann_stillstand"};
    for (int m = 0; m < 3; ++m) {
        // With 7 stops the delay takes the values 20, 160, 300, 440, 580, 720 and 860 ms; with a
        // single stop it is 20 ms, and the test there avoids a division by zero.
        for (int k = 0; k < o.stopps; ++k) {
            // Verteilt über die Zeit, die eine stillstehende Anfrage höchstens wartet.
            int verzug = 20 + (o.stopps > 1 ? k * 840 / (o.stopps - 1) : 0);
            if (!plugin.laeuft) {
                // The number of rounds so far is the index of the first round after this start.
                // That round must be remembered before starten, because afterwards the worker is
                // already adding to the list.
                int erste = tafel::runden_anzahl();
                starten();
                if (warten_bis(5, fertig_ab, tafel::fertige_runden() + 2)) {
                    Wert w = auswerten(erste);
                    if (w.mitCpu && vollstaendig(w)) erg.cpuStart.dazu(w.cpuUs);
                }
            }
            if (modi[m]) {
                char s[256];
                snprintf(s, sizeof s,
                         "{\"pfad\": \"/ts/umgebung\", \"genau\": true, \"modus\": \"%s\", \"anzahl\": -1, "
                         "\"parameter\": {\"ms\": 5000}}",
                         modi[m]);
                // Waits below until two more sends have been counted. The first may have gone out
                // before the server had the new disturbance; the second is certain to meet it.
                int64_t s0 = haken::zaehler().sendungen;
                steuerung::senden("stoerungen/leeren", "{}");
                steuerung::senden("stoerung", s);
                double ende = uhr::qpc_us() + 3e6;
                while (haken::zaehler().sendungen <= s0 + 1 && uhr::qpc_us() < ende) Sleep(1);
                // The delay counts from the send itself and not from the moment this loop noticed
                // it, so the stop hits the waiting request at the intended age.
                uint64_t gesendet = haken::letztes_senden();
                while (uhr::tsc_us(uhr::tsc() - gesendet) < verzug * 1000.0) Sleep(1);
            } else {
                // With an answering server the delay counts from the end of a round, and the
                // remainder keeps it within one period: 440 ms becomes 140 ms, 860 ms becomes 260
                // ms.
                warten_bis(3, fertig_ab, tafel::fertige_runden() + 1);
                Sleep(DWORD(verzug % 300));
            }
            // Read before the stop, so that just the calls arriving during and after it are added.
            int spaet0 = tafel::spaete_aufrufe();
            double seitSenden = uhr::tsc_us(uhr::tsc() - haken::letztes_senden()) / 1000.0;
            double ms = stoppen();
            if (o.einzeln)
                printf("    Stopp %s, Verzug %d ms: %.0f ms nach dem letzten Senden, Stopp %.1f ms, %lld Sendungen\n",
                       modi[m] ? modi[m] : "antwortet", verzug, seitSenden, ms, (long long)haken::zaehler().sendungen);
            // Counted directly after the return. After the wait below, a thread that ended late
            // would no longer be seen.
            int lebend = lebende_faeden();
            Sleep(1300);  // kommt danach noch ein Aufruf beim Host an?
            erg.spaet += tafel::spaete_aufrufe() - spaet0;
            erg.faedenDanach += lebend;
            erg.stopp[m].dazu(ms);
            // Back to the normal answer before the next start, whose first rounds must be complete
            // to count.
            if (!riesig_setzen()) ++erg.stoppFehler;
        }
    }
    return erg;
}

// (6) Zeichnen: jede Szene im echten Takt, neben dem Leerlauf im Takt
struct Zeichnen {
    // tafel_ausgeben relies on eight scenes in this order: index 0 is the idle counterpart, 1 the
    // map with the reference picture, 5 the map with the large picture.
    std::vector<Szene> szenen;
    bool grossGut = false;
};
// The keys work as switches, so every F2 or F4 that opens something has a second one that closes
// it. Leaving one out would turn the state of all later scenes round.
Zeichnen zeichnen_messen(const Optionen& o) {
    Zeichnen erg;
    printf("(6) Zeichnen: Leerlauf im Takt, Karte (Referenzbild und %d × %d), Plakette, Menü, Streifen ...\n",
           o.grossesBild, o.grossesBild);
    // The scenes read the worker's clock from outside, so readings inside the hooks would just add
    // to the measured time.
    haken::cpu_messen(false);
    haken::uhr_setzen(haken::Uhrart::echt);
    riesig_setzen();
    // Gives up after 10 s without a message; the scene that follows is then measured in whatever
    // state was reached.
    auto nach_runden = [](int n) { return warten_bis(10, fertig_ab, tafel::fertige_runden() + n); };
    auto bewegt = [](double) { karte_weiter(); };
    if (!plugin.laeuft) starten();
    nach_runden(3);
    // The map point moves here too although nothing is shown. The rounds thus carry the same data
    // as in the next scene, and the difference is the drawing.
    erg.szenen.push_back(szene("Leerlauf im Takt (alles verborgen)", o.szeneS, bewegt));
    haken::taste_druecken(VK_F2, 100);
    Sleep(600);
    erg.szenen.push_back(szene("Karte gezeigt, bewegt, Referenzbild", o.szeneS, bewegt));
    haken::taste_druecken(VK_F2, 100);
    Sleep(600);
    // Presses F1 at 0, 1 and 2 s. The counter is static and therefore survives the scene, which is
    // why it is set back when t is close to 0.
    erg.szenen.push_back(szene("Plakette (F1 je Sekunde)", 3.0, [](double t) {
        static int gedrueckt = 0;
        if (t < 0.05) gedrueckt = 0;
        if (gedrueckt < 3 && t >= gedrueckt * 1.0) {
            haken::taste_druecken(VK_F1, 100);
            ++gedrueckt;
        }
    }));
    Sleep(2500);
    haken::taste_druecken(VK_F4, 100);
    Sleep(600);
    // An empty step: no messages go to the server while the menu is open.
    erg.szenen.push_back(szene("Lager-Menü offen", o.szeneS, [](double) {}));
    haken::taste_druecken(VK_F4, 100);
    Sleep(600);
    {
        char j[200];
        snprintf(j, sizeof j, "{\"code\": \"%s\", \"typ\": \"deleted\", \"nr\": 3, \"wachstum\": 10, \"art\": \"Triceratops\"}",
                 CODE);
        steuerung::senden("ereignis/roh", j);
    }
    // Das Ereignis kommt mit der nächsten Abfrage (alle 3 s), steht 8 s und blendet aus.
    erg.szenen.push_back(szene("Streifen: Ereignis, Stehen, Ausblenden", 13.0, [](double) {}));
    // Stopped so that the new picture is in place before the next start loads it.
    stoppen();
    std::string cache = o.appdata + "\\FarnekVoice\\gateway-map.bmp";
    // Fails harmlessly if the folder is already there.
    CreateDirectoryA((o.appdata + "\\FarnekVoice").c_str(), nullptr);
    // Noise, so that there is no even area anywhere in the picture. The result is printed at the
    // end, because without the file the scenes with the large picture would not show it.
    erg.grossGut = rauschbild_schreiben(cache, o.grossesBild, o.grossesBild);
    // Der Abruf scheitert (404): es bleibt das große Bild des Zwischenspeichers.
    steuerung::senden("stoerung",
                      "{\"pfad\": \"/download/gateway-map.bmp\", \"genau\": true, \"modus\": \"status\", \"anzahl\": -1, "
                      "\"parameter\": {\"code\": 404}}");
    // Started after the 404 is set. In the other order the plugin could fetch the reference
    // picture first.
    starten();
    nach_runden(3);
    haken::taste_druecken(VK_F2, 100);
    Sleep(600);
    char grossName[96];
    snprintf(grossName, sizeof grossName, "Karte gezeigt, bewegt, %d × %d × 24", o.grossesBild, o.grossesBild);
    erg.szenen.push_back(szene(grossName, o.szeneS, bewegt));
    haken::taste_druecken(VK_F2, 100);
    Sleep(600);
    // Map hidden again, large picture still loaded: shows whether merely holding the picture costs
    // time.
    erg.szenen.push_back(szene("Leerlauf im Takt, großes Bild geladen", o.szeneS, bewegt));
    // Der Spieler steht: jede Antwort bringt dieselben Kartenzahlen.
    haken::taste_druecken(VK_F2, 100);
    Sleep(600);
    snprintf(grossName, sizeof grossName, "Karte gezeigt, Spieler steht, %d × %d × 24", o.grossesBild, o.grossesBild);
    // With no step the server keeps sending the last map numbers. Compared with the scene at index
    // 5, this shows what the movement costs.
    erg.szenen.push_back(szene(grossName, o.szeneS, [](double) {}));
    haken::taste_druecken(VK_F2, 100);
    Sleep(600);
    return erg;
}

// (7) Taste → Wirkung: F1 wie ein Spieler (150 ms, alle 450 ms), bis zur
// Logzeile der neuen Sprachweite; bei gesundem Server und bei einer Umgebung,
// die erst nach 2 s antwortet (die Runde endet dann an ihrem Stillstand).
const int TASTE_DRUECKE = 10;  // F1 je Serverzustand

// Times in ms from the key press to the log line. Presses without effect are counted separately,
// because a series of times alone would hide them.
struct Taste {
    Reihe tasteGesund, tasteLangsam;
    int verpasstGesund = 0, verpasstLangsam = 0;
};
Taste taste_messen() {
    Taste erg;
    printf("(7) Taste → Wirkung: je %d F1 bei gesundem und bei 2 s langsamem Server ...\n", TASTE_DRUECKE);
    // Every press gets a slot of 450 ms, however soon its effect appears. That keeps the rhythm
    // equal in both states, and an effect that comes later counts as missed.
    auto f1_reihe = [](Reihe* r, int* verpasst) {
        for (int i = 0; i < TASTE_DRUECKE; ++i) {
            // The effect is recognised by one more log line, so no other part of the program may
            // change the voice range during this time.
            int vorher = tafel::sprachweiten_zeilen();
            double t0 = uhr::qpc_us();
            haken::taste_druecken(VK_F1, 150);
            while (tafel::sprachweiten_zeilen() == vorher && uhr::qpc_us() - t0 < 450000.0) Sleep(1);
            if (tafel::sprachweiten_zeilen() != vorher)
                r->dazu((double(tafel::letzte_sprachweite_us()) - t0) / 1000.0);
            else
                ++*verpasst;
            while (uhr::qpc_us() - t0 < 450000.0) Sleep(5);
        }
    };
    f1_reihe(&erg.tasteGesund, &erg.verpasstGesund);
    // Set without clearing first, so the padding stays in force as well.
    steuerung::senden("stoerung",
                      "{\"pfad\": \"/ts/umgebung\", \"genau\": true, \"modus\": \"verzoegert\", \"anzahl\": -1, "
                      "\"parameter\": {\"ms\": 2000}}");
    // Longer than the delay of 2 s, so the presses that follow already meet the slow server.
    Sleep(2500);
    f1_reihe(&erg.tasteLangsam, &erg.verpasstLangsam);
    steuerung::senden("stoerungen/leeren", "{}");
    Sleep(1500);
    // Leaves the plugin stopped and the server with its normal answers, as (8) starts and stops
    // the plugin itself.
    stoppen();
    riesig_setzen();
    // Takes back the fixed map numbers that karte_weiter set during the scenes.
    steuerung::senden("spieler", std::string("{\"code\": \"") + CODE + "\", \"karte\": null}");
    return erg;
}

// Alles, was die Tafel am Ende liest.
struct Lauf {
    // Filled by main in the order of the parts. A part that yields nothing leaves empty series,
    // which the table shows as dashes.
    KaltUndTakt takt;
    Aufschluesselung auf;
    Wandzeit wand;
    Warm warm;
    Leerlauf leerlauf;
    Stopps stopps;
    Zeichnen zeichnen;
    Taste taste;
    vergleich::Ergebnis vergleichErgebnis;  // (8), nur mit --vergleich-n > 0
    double hostUs = 0;                      // Host allein, CPU je Runde
    haken::Zaehler zEnde;                   // Zähler am Ende des ganzen Laufs
};

// Die Tafel und die Aufschlüsselung darunter.
void tafel_ausgeben(const Optionen& o, const Lauf& l) {
    printf("\n==================== Farnek-Voice unter Wine: die ausgelieferte DLL ====================\n");
    printf("100 Clients im Kanal, Umgebungsantwort vom Referenzserver: %s Bytes, 64 \"nah \"-Zeilen.\n",
           l.takt.bytes.leer() ? "—" : zahl(l.takt.bytes.median(), 0).c_str());
    printf("min / Median / max über die Proben eines Laufs; Verhältnis = Median / Median des Gegenstücks.\n\n");
    // For counts the maximum is printed, since a single round with a heap block matters and a
    // median would hide it.
    auto ganz = [](const Reihe& r) { return r.leer() ? std::string("—") : zahl(r.max(), 0); };
    // The target is tested against the maximum: one block in one round is enough to miss it. The
    // same holds for threads and kernel objects below.
    zeile("Heapblöcke je Runde (ab der 2.)", "Stück", l.takt.heap, 0, "", "", "0",
          l.takt.heap.leer() ? -1 : l.takt.heap.max() == 0);
    zeile("Fäden je Runde (ab der 2.)", "Stück", l.takt.faeden, 0, "", "", "0",
          l.takt.faeden.leer() ? -1 : l.takt.faeden.max() == 0);
    zeile("Kernobjekte je Runde (ab der 2.)", "Stück", l.takt.objekte, 0, "", "", "0",
          l.takt.objekte.leer() ? -1 : l.takt.objekte.max() == 0);
    // One socket per round is the normal case here. A round that opened two would raise the
    // maximum to 2 and miss the target.
    zeile("Sockel je Runde (ab der 2.)", "Stück", l.takt.sockel, 0, "", "", "1",
          l.takt.sockel.leer() ? -1 : l.takt.sockel.max() == 1);
    std::string uebergabeText = "bloße Übergabe an einen Faden " +
                                (l.wand.uebergabe.leer() ? std::string("—") : zahl(l.wand.uebergabe.median(), 1)) +
                                " µs";
    zeile("Eigene CPU je Runde, im 300-ms-Takt", "µs", l.takt.cpuTakt, 1,
          "Host allein " + zahl(l.hostUs, 1) + " µs; " + uebergabeText, "", "< 30",
          l.takt.cpuTakt.leer() ? -1 : l.takt.cpuTakt.median() < 30);
    zeile("Eigene CPU je Runde, warm (Runde auf Runde)", "µs", l.warm.cpuWarm, 1,
          "Host allein " + zahl(l.hostUs, 1) + " µs", "", "< 15",
          l.warm.cpuWarm.leer() ? -1 : l.warm.cpuWarm.median() < 15);
    zeile("Eigene CPU, 1. Runde nach dem Laden", "µs", l.takt.cpuKalt, 1, "", "", "", -1);
    zeile("Eigene CPU, 2.–5. Runde nach dem Laden", "µs", l.takt.kalt25, 1, "", "", "", -1);
    zeile("Eigene CPU, 1. Runde nach jedem neuen Start", "µs", l.stopps.cpuStart, 1, "", "", "", -1);
    // -1 means there is no ratio, and the row then gets neither number nor verdict.
    double v =
        (!l.wand.wandRunde.leer() && !l.wand.wandGet.leer()) ? l.wand.wandRunde.median() / l.wand.wandGet.median() : -1;
    zeile("Wandzeit Runde (1. bis letzter Host-Aufruf)", "µs", l.wand.wandRunde, 0,
          "bloßes Winsock-GET " + (l.wand.wandGet.leer() ? std::string("—") : zahl(l.wand.wandGet.median(), 0)) +
              " µs; WinINet-GET " +
              (l.wand.wandWininet.leer() ? std::string("—") : zahl(l.wand.wandWininet.median(), 0)) + " µs",
          v < 0 ? "—"
                : zahl(v, 2) + " (paarweise " + zahl(l.wand.verhaeltnisse.min(), 2) + "–" +
                      zahl(l.wand.verhaeltnisse.max(), 2) + ")",
          "≤ 1,1×", v < 0 ? -1 : v <= 1.1);
    // One check is enough because both series are filled together in leerlauf_messen.
    double lv = l.leerlauf.cpuArbeiter.leer() ? -1 : l.leerlauf.cpuArbeiter.median() / l.leerlauf.cpuSchleife.median();
    zeile("Leerlauf: CPU des Arbeiters je s, kein Zeitgeber fällig", "µs/s", l.leerlauf.cpuArbeiter, 0,
          "bloße Schleife " +
              (l.leerlauf.cpuSchleife.leer() ? std::string("—") : zahl(l.leerlauf.cpuSchleife.median(), 0)) +
              " µs/s; mit vier Fenstern " +
              (l.leerlauf.cpuFensterSchleife.leer() ? std::string("—")
                                                    : zahl(l.leerlauf.cpuFensterSchleife.median(), 0)) +
              " µs/s",
          lv < 0
              ? "—"
              : zahl(lv, 2) +
                    (l.leerlauf.cpuFensterSchleife.leer()
                         ? std::string()
                         : " (mit Fenstern " +
                               zahl(l.leerlauf.cpuArbeiter.median() / l.leerlauf.cpuFensterSchleife.median(), 2) + ")"),
          "≤ 1,2×", lv < 0 ? -1 : lv <= 1.2);
    // The limit follows from the pause: 1000 ms / 25 ms gives 40 wake-ups per second, and one more
    // is allowed.
    zeile("Leerlauf: Aufwachen je s (freiwillige Kontextwechsel)", "1/s", l.leerlauf.wachArbeiter, 1,
          "bloße Schleife " +
              (l.leerlauf.wachSchleife.leer() ? std::string("—") : zahl(l.leerlauf.wachSchleife.median(), 1)) +
              "/s; mit vier Fenstern " +
              (l.leerlauf.wachFensterSchleife.leer() ? std::string("—")
                                                     : zahl(l.leerlauf.wachFensterSchleife.median(), 1)) +
              "/s",
          l.leerlauf.wachArbeiter.leer() || l.leerlauf.wachSchleife.median() <= 0
              ? "—"
              : zahl(l.leerlauf.wachArbeiter.median() / l.leerlauf.wachSchleife.median(), 2),
          "≤ 41", l.leerlauf.wachArbeiter.leer() ? -1 : l.leerlauf.wachArbeiter.median() <= 41);
    zeile("Leerlauf: Takte je s (Pausen von 25 ms)", "1/s", l.leerlauf.taktArbeiter, 1,
          "bloße Schleife " +
              (l.leerlauf.taktSchleife.leer() ? std::string("—") : zahl(l.leerlauf.taktSchleife.median(), 1)) + "/s",
          "", "", -1);
    std::string stoppGegen =
        "Server antwortet: " + (l.stopps.stopp[0].leer() ? std::string("—") : zahl(l.stopps.stopp[0].median(), 1)) +
        " ms";
    // Two conditions: the median shows the usual stop, the maximum catches a single stop that
    // waited for the silent server.
    zeile("Stopp, Server schweigt", "ms", l.stopps.stopp[1], 1, stoppGegen, "", "Median < 100, max < 300",
          l.stopps.stopp[1].leer() ? -1 : l.stopps.stopp[1].median() < 100 && l.stopps.stopp[1].max() < 300);
    zeile("Stopp, Kopf dann Stillstand", "ms", l.stopps.stopp[2], 1, stoppGegen, "", "Median < 100, max < 300",
          l.stopps.stopp[2].leer() ? -1 : l.stopps.stopp[2].median() < 100 && l.stopps.stopp[2].max() < 300);
    zeile("Taste → Wirkung (F1), Server gesund", "ms", l.taste.tasteGesund, 1,
          std::to_string(l.taste.verpasstGesund) + " von " + std::to_string(TASTE_DRUECKE) + " verpasst", "", "", -1);
    // A single missed press fails the target, whatever the times of the others are. With 20 ms on
    // the healthy server, the slow one may take up to 30 ms.
    zeile("Taste → Wirkung (F1), Umgebung 2 s langsam", "ms", l.taste.tasteLangsam, 1,
          std::to_string(l.taste.verpasstLangsam) + " von " + std::to_string(TASTE_DRUECKE) + " verpasst; gesund " +
              (l.taste.tasteGesund.leer() ? std::string("—") : zahl(l.taste.tasteGesund.median(), 1)) + " ms",
          l.taste.tasteGesund.leer() || l.taste.tasteLangsam.leer() || l.taste.tasteGesund.median() <= 0
              ? "—"
              : zahl(l.taste.tasteLangsam.median() / l.taste.tasteGesund.median(), 2),
          "keiner verpasst, ≤ 1,5 × gesund",
          l.taste.verpasstLangsam == 0 && !l.taste.tasteGesund.leer() && !l.taste.tasteLangsam.leer() &&
              l.taste.tasteLangsam.median() <= 1.5 * l.taste.tasteGesund.median());
    zeile("Antwort da (Rückkehr des letzten recv) → letzter 3D-Aufruf", "µs", l.wand.latenz, 1, "", "", "max < 100",
          l.wand.latenz.leer() ? -1 : l.wand.latenz.max() < 100);
    // The rows depend on fixed positions in the list, so they are written only if it is complete.
    if (l.zeichnen.szenen.size() == 8) {
        const Szene& leer = l.zeichnen.szenen[0];
        auto gegen_leer = [&](const Szene& z) {
            return leer.cpuGesamtJeS > 0 ? zahl(z.cpuGesamtJeS / leer.cpuGesamtJeS, 2) : std::string("—");
        };
        for (size_t i = 0; i < l.zeichnen.szenen.size(); ++i) {
            const Szene& z = l.zeichnen.szenen[i];
            Reihe r;
            r.w = z.cpuJeS.w;
            bool gross = i == 5;
            // Ratio to scene 1, the same map with the reference picture. Only the row with the
            // large picture uses it, and just that row has a target.
            double v = l.zeichnen.szenen[1].cpuGesamtJeS > 0 ? z.cpuGesamtJeS / l.zeichnen.szenen[1].cpuGesamtJeS : -1;
            zeile("Zeichnen: " + z.name + ", CPU des Arbeiters je s", "µs/s", r, 0,
                  i == 0 ? std::string("(das Gegenstück)") : "Leerlauf im Takt " + zahl(leer.cpuGesamtJeS, 0) + " µs/s",
                  i == 0 ? std::string("")
                         : gegen_leer(z) + (gross ? " (gegen das Referenzbild " + zahl(v, 2) + ")" : ""),
                  gross ? "≤ 1,3 × Referenzbild" : "", gross ? (v < 0 ? -1 : v <= 1.3) : -1);
        }
        // One value per scene, so min, median and max run over scenes and not over single
        // drawings.
        Reihe laengste;
        for (const Szene& z : l.zeichnen.szenen) laengste.dazu(laengste_zeichnung_ms(z));
        zeile("Zeichnen: längste Zeichnung je Szene (BeginPaint bis EndPaint)", "ms", laengste, 2, "", "", "max ≤ 5",
              laengste.max() <= 5.0);
    }
    // Comes last, so the rows of (8) stand at the end of the table. tafel_drucken must follow
    // every zeile call.
    vergleich_zeilen(l.vergleichErgebnis);
    tafel_drucken();

    printf("\nAufschlüsselung und Gegenproben:\n");
    printf(
        "  Runden: %d im Takt (%d unvollständig), %zu mit CPU im Takt, %zu warm, %zu Paare Runde/GET (%d GET "
        "fehlerhaft)\n",
        l.takt.n1, l.takt.unvollstaendig, l.takt.cpuTakt.w.size(), l.warm.cpuWarm.w.size(), l.wand.wandRunde.w.size(),
        l.wand.getFehler);
    printf(
        "  je Runde ohne eigene Zeit: CPU in Winsock und Registrierung im Takt Median %s µs, warm %s µs (abgezogen)\n",
        l.takt.netzTakt.leer() ? "—" : zahl(l.takt.netzTakt.median()).c_str(),
        l.warm.netzWarm.leer() ? "—" : zahl(l.warm.netzWarm.median()).c_str());
    printf("  davon in Fäden, die die Runde anlegt (ohne Winsock): im Takt Median %s µs, warm %s µs\n",
           l.takt.helferTakt.leer() ? "—" : zahl(l.takt.helferTakt.median()).c_str(),
           l.warm.helferWarm.leer() ? "—" : zahl(l.warm.helferWarm.median()).c_str());
    auto med = [](const Reihe& r) { return r.leer() ? std::string("—") : zahl(r.median()); };
    printf(
        "  Aufschlüsselung (%zu Runden im Takt, mit Lesungen auch um kernel32): eigen %s µs = Arbeiter %s + "
        "Fäden der Runde %s; darin kernel32 (Fäden anlegen, Ereignisse, Warten, Griffe) %s µs; Winsock %s µs\n",
        l.auf.aufEigen.w.size(), med(l.auf.aufEigen).c_str(), med(l.auf.aufArbeiter).c_str(),
        med(l.auf.aufHelfer).c_str(), med(l.auf.aufKernel).c_str(), med(l.auf.aufNetz).c_str());
    printf(
        "  bloßes Winsock-GET: CPU dieses Fadens Median %s µs (mit Winsock; zum Vergleich mit der Winsock-CPU oben)\n",
        l.wand.cpuGet.leer() ? "—" : zahl(l.wand.cpuGet.median()).c_str());
    printf("  Wandzeit warm (Runde auf Runde): Median %s µs\n",
           l.warm.wandWarm.leer() ? "—" : zahl(l.warm.wandWarm.median(), 0).c_str());
    printf(
        "  bloßes GET ohne sein Schließen: "
        "Median %s µs, Runde / das: %s\n",
        l.wand.wandGetOffen.leer() ? "—" : zahl(l.wand.wandGetOffen.median(), 0).c_str(),
        l.wand.wandGetOffen.leer() || l.wand.wandRunde.leer()
            ? "—"
            : zahl(l.wand.wandRunde.median() / l.wand.wandGetOffen.median(), 2).c_str());
    // The counterpart to the heap row in the table: that one covers the rounds, this one the time
    // between them.
    printf("  Heapblöcke zwischen zwei Runden im Takt (Takte ohne Runde): max %s\n", ganz(l.takt.heapZwischen).c_str());
    printf(
        "  ganzer Lauf: %lld Heapblöcke, %lld Freigaben, %lld Fäden, %lld Kernobjekte von der DLL; "
        "im Takt-Teil (%.1f s) %lld Heapblöcke\n",
        (long long)l.zEnde.heap, (long long)l.zEnde.frei, (long long)l.zEnde.faeden, (long long)l.zEnde.objekte,
        l.takt.sekunden1, (long long)l.takt.z1.heap);
    printf("  Leerlauf: %d Runden in den Fenstern (0 = kein Zeitgeber war fällig); Takte der Schleife je s %s\n",
           l.leerlauf.rundenImLeerlauf,
           l.leerlauf.taktSchleife.leer() ? "—" : zahl(l.leerlauf.taktSchleife.median()).c_str());
    printf(
        "  Stopp: %d Aufrufe beim Host nach der Rückkehr des Stopps, %d Fäden des Plugins liefen danach noch "
        "(über alle %d Stopps)%s\n",
        l.stopps.spaet, l.stopps.faedenDanach, 3 * o.stopps,
        l.stopps.stoppFehler ? "; Steuerung des Servers scheiterte" : "");
    // Shown for orientation only: the plugin's CPU figures still contain the host's share.
    printf("  Host allein (dasselbe Aufrufmuster ohne Plugin): %.1f µs CPU je Runde, nicht abgezogen\n", l.hostUs);
    printf(
        "  bloße Übergabe an einen Helferfaden und zurück (Bedingungsvariablen, im Takt, CPU beider Fäden): "
        "Median %s µs (%s–%s), %zu Proben\n",
        l.wand.uebergabe.leer() ? "—" : zahl(l.wand.uebergabe.median()).c_str(),
        l.wand.uebergabe.leer() ? "—" : zahl(l.wand.uebergabe.min()).c_str(),
        l.wand.uebergabe.leer() ? "—" : zahl(l.wand.uebergabe.max()).c_str(), l.wand.uebergabe.w.size());
    printf("  bloße Schleife mit vier verborgenen Fenstern: CPU Median %s µs/s (Arbeiter / sie: %s), Aufwachen %s/s\n",
           l.leerlauf.cpuFensterSchleife.leer() ? "—" : zahl(l.leerlauf.cpuFensterSchleife.median(), 0).c_str(),
           l.leerlauf.cpuFensterSchleife.leer() || l.leerlauf.cpuArbeiter.leer()
               ? "—"
               : zahl(l.leerlauf.cpuArbeiter.median() / l.leerlauf.cpuFensterSchleife.median(), 2).c_str(),
           l.leerlauf.wachFensterSchleife.leer() ? "—" : zahl(l.leerlauf.wachFensterSchleife.median(), 1).c_str());
    printf("  Uhr: eine Lesung %.0f ns; je Probe berichtigt um die Lesungen in ihrem Fenster\n", uhr::lesung_ns());
    printf(
        "  Zeichnen (je Szene: CPU des Arbeiters im Mittel, je volle Sekunde min–max; Zeichnungen je Fensterart):\n");
    for (const Szene& z : l.zeichnen.szenen) szene_drucken(z);
    printf("    großes Bild (%d × %d × 24, Rauschen) %sgeschrieben und aus dem Zwischenspeicher geladen (Abruf: 404)\n",
           o.grossesBild, o.grossesBild, l.zeichnen.grossGut ? "" : "NICHT ");
    if (o.vergleichN > 0) vergleich_drucken(o, l.vergleichErgebnis);
}

}  // namespace

// Exit codes: 2 for a wrong command line, 1 if the setup failed or the comparison alone did not
// succeed, 0 otherwise. A missed target does not change the code; it appears just in the table.
int main(int argc, char** argv) {
    // Without buffering, the progress lines appear at once even if the output goes to a file, and
    // they survive a crash inside the DLL.
    setvbuf(stdout, nullptr, _IONBF, 0);
    Optionen o;
    if (!optionen_lesen(argc, argv, &o)) {
        fprintf(stderr,
                "Aufruf: farnek_messen_wine.exe <farnek_voice_win64.dll> --server 127.0.0.1:PORT --welt "
                "<messung.json> --appdata <ordner>\n"
                "        [--takt-runden 40] [--warm-runden 100] [--stopps 7] [--leerlauf-s 2] [--fenster 5]\n"
                "        [--szene-s 4] [--grosses-bild 4096] [--vergleich-s 30] [--vergleich-n 3]\n"
                "        [--wineserver PID] [--xvfb PID] [--praefix-linux PFAD] [--nur vergleich]\n"
                "        [--https <DLL über https> --https-server 127.0.0.1:PORT]\n");
        return 2;
    }
    if (!einrichten(o)) return 1;
    if (o.nur == "vergleich") return nur_vergleich(o);

    // The order is fixed: each part takes over the plugin, the clock and the server as the one
    // before left them. Part (1) must come first because only it sees a freshly loaded DLL.
    Lauf l;
    l.takt = kalt_und_im_takt(o);
    l.auf = aufschluesseln(o);
    l.wand = wandzeit_messen(o);
    l.warm = warm_messen(o);
    l.leerlauf = leerlauf_messen(o);
    l.stopps = stopps_messen(o);
    l.zeichnen = zeichnen_messen(o);
    l.taste = taste_messen();
    // (8) ganze Prozesse
    if (o.vergleichN > 0) l.vergleichErgebnis = vergleich_laufen(o);

    // Schluss
    int64_t hostNs[101];
    // An odd number of samples, so that after sorting index 50 is the exact middle. The median
    // keeps single interruptions out.
    for (int64_t& h : hostNs) h = tafel::host_allein_ns();
    std::sort(hostNs, hostNs + 101);
    l.hostUs = double(hostNs[50]) / 1000.0;
    // Read before the DLL is unloaded, so that its cleaning up does not enter the totals.
    l.zEnde = haken::zaehler();
    FreeLibrary(plugin.modul);

    tafel_ausgeben(o, l);
    return 0;
}
