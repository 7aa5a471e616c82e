// Geschwindigkeit des Plugins, gemessen statt geprüft (kein Test, nicht in ctest):
//   (1) Lesen der größten Umgebungsantwort (16383 Bytes, 64 "nah "-Zeilen);
//   (2) eigene CPU-Zeit einer ganzen Runde mit 100 Clients im Kanal, ohne Netz;
//   (3) Wandzeit einer Runde gegen den Referenzserver neben einem nackten GET;
//   (4) CPU-Zeit des Arbeiters je Sekunde, solange kein Zeitgeber fällig ist.
// bench/laufen.sh baut, startet den Server, misst curl und ruft dieses Programm.
//
// Wie das Netz herausfällt: das Programm wird mit --wrap auf die Textanfrage des
// Backends gelinkt (plattform_http_text). Jeder Aufruf aus dem Kern landet in
// __wrap_…, das je nach Messung entweder eine feste Antwort in den Puffer legt
// (kein Sockel, kein curl: was bleibt, ist Plugin plus Host) oder die echte
// Anfrage stellt und deren CPU-Zeit auf diesem Faden mitschreibt, damit sie von
// der CPU-Zeit der Runde abgezogen werden kann. http_holen selbst, der URL-Bau
// und alles danach bleiben Code des Plugins und zählen mit.
//
// Die CPU-Zeit ist die des rufenden Fadens (CLOCK_THREAD_CPUTIME_ID), je Probe
// einzeln gelesen, der Aufwand der Uhr selbst abgezogen; berichtet werden Median,
// Mittel und Minimum. Der Host für (2) ist eine schlanke Tafel (schlanker_host.h),
// damit die Buchführung des Testhosts nicht als Zeit des Plugins erscheint; der
// Testhost läuft zum Vergleich mit.
//
// (3) misst Runde, bloßen Abruf des Backends und ein GET mit libcurl im Wechsel;
// curl als Programm misst das Skript. (4) misst den echten Arbeiterfaden über
// ts3plugin_init mit seiner Faden-Uhr, daneben im selben Zeitfenster einen Faden,
// der nur schläft (der Boden der Maschine), und den Takt ohne Schlaf direkt.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/antworten.h"
#include "bench/schlanker_host.h"
#include "host/testhost.h"
#include "plattform/plattform.h"
#include "plattform/sim/sim_steuerung.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "tests/hilfen/plugin_direkt.h"
#include "tests/hilfen/testserver.h"
#include "voice/runde.h"
#include "voice/umgebung_lesen.h"
#include "worker/arbeiter.h"
#include "map/karte.h"
#include "map/kartenbild.h"
#include "storage/lager_fenster.h"
#include "voice/reichweite_anzeige.h"
#include "worker/overlay_start.h"

// ---------------------------------------------------------------- die Umlenkungen

extern "C" int32_t __real_plattform_http_text(const char* url, char* puffer, int32_t kapazitaet);
extern "C" void __real_plattform_schlafen(uint32_t ms);

namespace {

int64_t faden_cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int64_t uhr_ns(clockid_t uhr) {
    timespec t;
    clock_gettime(uhr, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double prozess_cpu_us() {
    rusage r;
    getrusage(RUSAGE_SELF, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e6 + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
}

// CPU-Zeit zwischen zwei unmittelbar folgenden Lesungen der Faden-Uhr (Median):
// so viel legt jede Messung von selbst drauf; sie wird von jeder Probe abgezogen.
double leerNs = 0;

double leer_messen() {
    std::vector<int64_t> d;
    for (int i = 0; i < 2001; ++i) {
        int64_t a = faden_cpu_ns();
        int64_t b = faden_cpu_ns();
        d.push_back(b - a);
    }
    std::sort(d.begin(), d.end());
    return double(d[d.size() / 2]);
}

// Null: echte Anfrage. Sonst liegt hier die Antwort, die sofort zurückkommt.
std::atomic<const std::string*> festeAntwort{nullptr};
// CPU-Zeit, die echte Anfragen auf diesem Faden verbraucht haben.
thread_local int64_t abrufCpuNs = 0;

// Der Faden, der plattform_schlafen ruft, ist der Arbeiter; jeder Ruf ist ein Takt.
std::atomic<int> arbeiterBekannt{0};
pthread_t arbeiterFaden;
std::atomic<long> takte{0};

}  // namespace

extern "C" int32_t __wrap_plattform_http_text(const char* url, char* puffer, int32_t kapazitaet) {
    const std::string* fest = festeAntwort.load();
    if (fest) {
        int32_t n = static_cast<int32_t>(fest->size());
        if (n > kapazitaet - 1) n = kapazitaet - 1;
        memcpy(puffer, fest->data(), static_cast<size_t>(n));
        puffer[n] = 0;
        return n;
    }
    int64_t t0 = faden_cpu_ns();
    int32_t r = __real_plattform_http_text(url, puffer, kapazitaet);
    abrufCpuNs += faden_cpu_ns() - t0;
    return r;
}

extern "C" void __wrap_plattform_schlafen(uint32_t ms) {
    if (!arbeiterBekannt.load(std::memory_order_acquire)) {
        arbeiterFaden = pthread_self();
        arbeiterBekannt.store(1, std::memory_order_release);
    }
    takte.fetch_add(1, std::memory_order_relaxed);
    __real_plattform_schlafen(ms);
}

namespace {

// ---------------------------------------------------------------- Einstellungen und Welt

std::string serverAdresse;  // "127.0.0.1:<port>" des Referenzservers, leer = (3) entfällt
std::string serverUrl;      // dieselbe URL, die curl im Skript holt
double curlProgrammUs = 0;  // curl als Programm, ganze Laufzeit je Aufruf (Mittel)
double curlUebertragungUs = 0;  // curl als Programm, nur seine time_total (Median)
double leerlaufSekunden = 3;

const char* const REFERENZ_CODE = "test-wasser";
const char* const REFERENZ_KENNUNG = "Test+Wasser/1=";
enum { KANAL_CLIENTS = 100, NAH_ZEILEN = 64 };

std::vector<std::string> kanalKennungen;  // Platz 0 = eigener Client
std::vector<std::string> nahKennungen;
std::string grosseAntwort, fuellAntwort, kleineAntwort;

// 100 Clients im Kanal. Die 64 "nah "-Zeilen nennen die Clients 2 bis 65 in
// umgekehrter Reihenfolge (die Suche läuft im Mittel über die halbe Liste), die
// Clients 66 bis 100 stehen in keiner Zeile (die Suche läuft über alle 64).
void welt_bauen() {
    for (int i = 0; i < KANAL_CLIENTS; ++i) kanalKennungen.push_back(kennung_bauen(i));
    for (int j = 0; j < NAH_ZEILEN; ++j) nahKennungen.push_back(kanalKennungen[NAH_ZEILEN - j]);
    grosseAntwort = grosse_antwort(nahKennungen);
    fuellAntwort = nur_fuellzeilen();
    kleineAntwort = kleine_antwort({nahKennungen[0], nahKennungen[1], nahKennungen[2]});
}

std::vector<std::string> mit_eigener(const std::string& eigene) {
    std::vector<std::string> k = kanalKennungen;
    k[0] = eigene;
    return k;
}

void testhost_welt(const std::vector<std::string>& kennungen, uint64_t aktuell) {
    testhost::zuruecksetzen();
    testhost::Verbindung v;
    v.id = 1;
    v.status = 4;
    v.eigeneId = 1;
    for (size_t i = 0; i < kennungen.size(); ++i)
        v.clients.push_back({static_cast<testhost::anyID>(i + 1), kennungen[i], 10});
    testhost::welt_setzen({v}, aktuell);
}

enum class Host { schlank, testhost };

// Wie nach ts3plugin_init, nur ohne Arbeiterfaden: das Tor zum Client offen,
// der Lauf-Merker gesetzt. Sonst endete jede Runde vor dem ersten Aufruf.
void wie_gestartet() {
    ts3_tor_oeffnen();
    laeuft.store(1);
}

void host_bereiten(Host host, const std::vector<std::string>& kennungen) {
    if (host == Host::schlank) {
        schlank::welt_setzen(kennungen);
        schlank::tafel_uebergeben();
    } else {
        testhost_welt(kennungen, 1);
        testhost::tafel_uebergeben(plugin_direkt());
    }
    wie_gestartet();
}

std::string status_text() {
    char t[MELDUNG_GROESSE];
    meldung_kopieren(t, sizeof t);
    return t;
}

bool laeuft_status(const std::string& s) { return s.rfind("l\xC3\xA4uft", 0) == 0; }

struct Proben {
    std::vector<double> us;
    void dazu(double wert) { us.push_back(wert); }
    void melden(benchmark::State& state, const std::string& vorsilbe = "") {
        if (us.empty()) return;
        std::vector<double> s = us;
        std::sort(s.begin(), s.end());
        double summe = 0;
        for (double v : s) summe += v;
        state.counters[vorsilbe + "median_us"] = s[s.size() / 2];
        state.counters[vorsilbe + "mittel_us"] = summe / s.size();
        state.counters[vorsilbe + "min_us"] = s.front();
    }
};

// ---------------------------------------------------------------- (1) Lesen

// Je Probe ein Stapel von Lesungen, damit auch die kleinen Antworten weit über
// dem Aufwand der Uhr liegen; die Probe ist die Zeit je Lesung.
void lesen(benchmark::State& state, const std::string* antwort) {
    static UmgebungAntwort e;
    const int stapel = antwort->size() > 4096 ? 4 : 64;
    Proben proben;
    for (auto _ : state) {
        int64_t t0 = faden_cpu_ns();
        for (int i = 0; i < stapel; ++i) {
            umgebung_lesen(antwort->c_str(), &e);
            benchmark::DoNotOptimize(&e);
            benchmark::ClobberMemory();
        }
        int64_t t1 = faden_cpu_ns();
        // Google Benchmark bekommt die Zeit des Stapels, die Proben die je Stück.
        state.SetIterationTime(double(t1 - t0) * 1e-9);
        double ns = (double(t1 - t0) - leerNs) / stapel;
        proben.dazu(ns / 1000.0);
    }
    proben.melden(state);
    state.counters["bytes"] = double(antwort->size());
    state.counters["nah"] = e.nahAnzahl;
}

// ---------------------------------------------------------------- (2) CPU-Zeit einer Runde

// Netz: fest = Antwort ohne Netz; loopback = echte Anfrage an einen Testserver
// mit derselben Antwort, ihre CPU-Zeit abgezogen.
void runde_cpu(benchmark::State& state, Host host, const std::string* antwort, bool loopback) {
    host_bereiten(host, mit_eigener(kanalKennungen[0]));
    code_setzen("messung");
    sprachmodus.store(1);
    TestServer server;
    if (loopback) {
        if (!server.starten()) {
            state.SkipWithError("Testserver startet nicht");
            return;
        }
        server.antwort_setzen("/ts/umgebung", TestAntwort::text(200, *antwort));
        sim_netz_ziel_setzen(server.adresse().c_str());
        festeAntwort.store(nullptr);
    } else {
        festeAntwort.store(antwort);
    }
    // Vorlauf und Probe: die Runde muss bis zum Ende kommen.
    schlank::zaehler_leeren();
    runde();
    runde();
    std::string s = status_text();
    if (!laeuft_status(s)) {
        state.SkipWithError(("Runde endet mit: " + s).c_str());
        festeAntwort.store(nullptr);
        return;
    }
    if (host == Host::schlank && schlank::zaehler().platziert + schlank::zaehler().fern != 2 * (KANAL_CLIENTS - 1)) {
        state.SkipWithError("nicht jeder Client wurde gesetzt");
        festeAntwort.store(nullptr);
        return;
    }

    Proben proben;
    for (auto _ : state) {
        abrufCpuNs = 0;
        int64_t t0 = faden_cpu_ns();
        runde();
        int64_t t1 = faden_cpu_ns();
        // Mit echter Anfrage liegen zwei Lesungen mehr im Fenster (die in der Hülle).
        double ns = double(t1 - t0 - abrufCpuNs) - (loopback ? 2 : 1) * leerNs;
        state.SetIterationTime(ns * 1e-9);
        proben.dazu(ns / 1000.0);
        if (host == Host::testhost) testhost::aufrufe_kuerzen();
    }
    proben.melden(state);
    if (host == Host::testhost) {
        testhost::aufzeichnung_leeren();
        if (testhost::offene_bloecke() != 0 || !testhost::speicherfehler().empty())
            state.SkipWithError("Speicher des Hosts nicht sauber zurückgegeben");
    }
    festeAntwort.store(nullptr);
    sim_netz_ziel_setzen("");
}

// ---------------------------------------------------------------- (3) Wandzeit gegen den Referenzserver

std::string ab_pfad(const std::string& url) {
    size_t schema = url.find("://");
    size_t pfad = url.find('/', schema == std::string::npos ? 0 : schema + 3);
    return pfad == std::string::npos ? std::string() : url.substr(pfad);
}

bool referenz_bereiten(benchmark::State& state, Host host) {
    host_bereiten(host, mit_eigener(REFERENZ_KENNUNG));
    code_setzen(REFERENZ_CODE);
    sprachmodus.store(1);
    festeAntwort.store(nullptr);
    sim_netz_ziel_setzen(serverAdresse.c_str());
    runde();
    std::string s = status_text();
    if (!laeuft_status(s)) {
        state.SkipWithError(("Runde gegen den Referenzserver endet mit: " + s).c_str());
        return false;
    }
    if (ab_pfad(sim_netz_letzte_url()) != ab_pfad(serverUrl)) {
        state.SkipWithError(("andere URL als curl: " + std::string(sim_netz_letzte_url())).c_str());
        return false;
    }
    return true;
}

template <class F>
void wand_messen(benchmark::State& state, F&& f) {
    Proben proben;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        proben.dazu(s * 1e6);
        testhost::aufrufe_kuerzen();  // außerhalb der Messung: die Aufzeichnung wächst sonst ohne Ende
    }
    proben.melden(state);
}

void referenz_runde(benchmark::State& state, Host host) {
    if (!referenz_bereiten(state, host)) return;
    wand_messen(state, [] { runde(); });
    testhost::aufzeichnung_leeren();
    sim_netz_ziel_setzen("");
}

size_t sammeln(char* daten, size_t g, size_t n, void* ziel) {
    static_cast<std::string*>(ziel)->append(daten, g * n);
    return g * n;
}

// libcurl im Prozess, wie curl als Programm ohne dessen Start: frischer Griff je GET.
void libcurl_holen(std::string* koerper) {
    CURL* e = curl_easy_init();
    if (!e) abort();
    koerper->clear();
    curl_easy_setopt(e, CURLOPT_URL, serverUrl.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, sammeln);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, koerper);
    if (curl_easy_perform(e) != CURLE_OK) abort();
    curl_easy_cleanup(e);
}

template <class F>
double wand_us(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Runde, bloßer Abruf des Backends und libcurl im steten Wechsel: der Server wird
// mit der Zeit schneller oder langsamer, so trifft es alle drei gleich.
void referenz_im_wechsel(benchmark::State& state) {
    if (!referenz_bereiten(state, Host::schlank)) return;
    std::string url = sim_netz_letzte_url();
    static char puffer[16384];
    std::string koerper;
    Proben rundeP, abrufP, libcurlP;
    for (auto _ : state) {
        double a = wand_us([] { runde(); });
        double b = wand_us([&] {
            if (__real_plattform_http_text(url.c_str(), puffer, sizeof puffer) < 0) abort();
        });
        double c = wand_us([&] { libcurl_holen(&koerper); });
        state.SetIterationTime((a + b + c) * 1e-6);
        rundeP.dazu(a);
        abrufP.dazu(b);
        libcurlP.dazu(c);
    }
    rundeP.melden(state, "runde_");
    abrufP.melden(state, "abruf_");
    libcurlP.melden(state, "libcurl_");
    if (koerper.rfind("selbst ", 0) != 0) state.SkipWithError("libcurl bekam keine Position");
    if (!laeuft_status(status_text())) state.SkipWithError("die Runde kam nicht bis zum Ende");
    sim_netz_ziel_setzen("");
}

// ---------------------------------------------------------------- (4) ein Takt ohne fälligen Zeitgeber

// Der Takt des Arbeiters ohne seinen Schlaf, auf diesem Faden: mit den Fenstern,
// wie der Arbeiter sie anlegt, und einer Uhr, die nach dem ersten Takt stehen
// bleibt. Je Probe ein Stapel von Takten.
void takt_leer(benchmark::State& state) {
    testhost_welt(kanalKennungen, 0);
    testhost::tafel_uebergeben(plugin_direkt());
    wie_gestartet();
    sim_fenster_zuruecksetzen();  // frische Anzeige, ohne Fenster früherer Messungen
    sim_netz_verweigern(1);       // das Kartenbild beim Anlegen nicht holen
    int fenster = overlay_starten();
    sim_netz_verweigern(0);
    arbeiter_beginnen(1000);
    arbeiter_takt(1000);  // die erste Runde; danach ist bis 1300 nichts fällig
    const int stapel = 1024;
    Proben proben;
    for (auto _ : state) {
        int64_t t0 = faden_cpu_ns();
        for (int i = 0; i < stapel; ++i) {
            if (arbeiter_takt(1001) != 0) abort();
        }
        int64_t t1 = faden_cpu_ns();
        // Google Benchmark bekommt die Zeit des Stapels, die Proben die je Stück.
        state.SetIterationTime(double(t1 - t0) * 1e-9);
        double ns = (double(t1 - t0) - leerNs) / stapel;
        proben.dazu(ns / 1000.0);
    }
    proben.melden(state);
    state.counters["fenster"] = fenster;
    overlay_beenden();
    testhost::zuruecksetzen();
}

// ---------------------------------------------------------------- (4) der Arbeiter im Leerlauf

struct Leerlauf {
    bool gut = false;
    double fadenUsJeS = 0;   // Arbeiterfaden
    double takteJeS = 0;
    double bodenUsJeS = 0;   // der bloße Schlaf-Faden im selben Fenster
    double prozessUsJeS = 0; // ganzer Prozess, beide Fäden eingeschlossen
};

// Der Boden dieser Maschine: ein Faden, der nichts tut als den Schlaf des
// Backends (25 ms) zu rufen. Er läuft im selben Fenster wie der Arbeiter; was
// der Arbeiter darüber hinaus braucht, ist seins.
struct SchlafFaden {
    std::atomic<int> ende{0};
    std::atomic<long> runden{0};
    pthread_t faden;
    std::thread t;
    void starten() {
        t = std::thread([this] {
            faden = pthread_self();
            while (!ende.load()) {
                __real_plattform_schlafen(TAKT_PAUSE_MS);
                runden.fetch_add(1);
            }
        });
        while (runden.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void beenden() {
        ende.store(1);
        t.join();
    }
};

// Der echte Arbeiterfaden über ts3plugin_init, keine aktuelle Verbindung. Steht
// die Uhr, ist nach dem ersten Takt nie wieder ein Zeitgeber fällig; läuft sie,
// kommt alle 300 ms die Runde, die ohne Verbindung sofort endet.
Leerlauf leerlauf_messen(bool uhrSteht) {
    Leerlauf l;
    testhost_welt(kanalKennungen, 0);
    testhost::Exporte e = plugin_direkt();
    testhost::tafel_uebergeben(e);
    sim_schlafen_echt(1);
    if (uhrSteht)
        sim_uhr_setzen(5000);
    else
        sim_uhr_echt();
    sim_faden_verweigern(0);
    testhost::stopp_markieren(false);
    arbeiterBekannt.store(0);
    takte.store(0);
    sim_fenster_zuruecksetzen();
    SchlafFaden boden;
    boden.starten();
    testhost::im_client_faden([&] { e.init(); });

    // Die ersten Takte (Fenster, erste Runde) gehören nicht zum Leerlauf.
    for (int i = 0; i < 200 && takte.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    clockid_t uhrA, uhrB;
    if (arbeiterBekannt.load() && pthread_getcpuclockid(arbeiterFaden, &uhrA) == 0 &&
        pthread_getcpuclockid(boden.faden, &uhrB) == 0) {
        int64_t a0 = uhr_ns(uhrA), b0 = uhr_ns(uhrB);
        double p0 = prozess_cpu_us();
        long k0 = takte.load();
        auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(leerlaufSekunden));
        int64_t a1 = uhr_ns(uhrA), b1 = uhr_ns(uhrB);
        double p1 = prozess_cpu_us();
        long k1 = takte.load();
        double sek = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        l.gut = true;
        l.fadenUsJeS = (a1 - a0) / 1000.0 / sek;
        l.bodenUsJeS = (b1 - b0) / 1000.0 / sek;
        l.prozessUsJeS = (p1 - p0) / sek;
        l.takteJeS = (k1 - k0) / sek;
    }
    testhost::im_client_faden([&] { e.shutdown(); });
    testhost::stopp_markieren(true);
    boden.beenden();
    sim_faden_verweigern(1);
    sim_uhr_echt();
    testhost::zuruecksetzen();
    return l;
}

// ---------------------------------------------------------------- Ergebnisse sammeln

struct Ergebnis {
    double cpuUs = 0;
    std::map<std::string, double> zaehler;
    bool gut = false;
};
std::map<std::string, Ergebnis> ergebnisse;

class Sammler : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            Ergebnis e;
            e.gut = !r.error_occurred;
            e.cpuUs = r.GetAdjustedCPUTime();  // alle Messungen in µs
            for (const auto& z : r.counters) e.zaehler[z.first] = z.second.value;
            std::string name = r.benchmark_name();
            const std::string hand = "/manual_time";
            if (name.size() > hand.size() && name.compare(name.size() - hand.size(), hand.size(), hand) == 0)
                name.resize(name.size() - hand.size());
            ergebnisse[name] = e;
        }
    }
};

double wert(const std::string& name, const char* zaehler) {
    auto it = ergebnisse.find(name);
    if (it == ergebnisse.end() || !it->second.gut) return -1;
    if (!zaehler) return it->second.cpuUs;
    auto z = it->second.zaehler.find(zaehler);
    return z == it->second.zaehler.end() ? -1 : z->second;
}

std::string zahl(double v, const char* einheit) {
    if (v < 0) return "—";
    char t[64];
    // Zwei Nachkommastellen unter 100: 49,96 soll nicht als 50,0 neben „erfüllt“ stehen.
    snprintf(t, sizeof t, v < 100 ? "%.2f %s" : "%.1f %s", v, einheit);
    return t;
}

const char* urteil(bool erfuellt) { return erfuellt ? "ERFÜLLT" : "VERFEHLT"; }

// "Median (Minimum)" einer Messung mit Proben.
std::string mm(const std::string& name, const std::string& vorsilbe = "") {
    double m = wert(name, (vorsilbe + "median_us").c_str()), n = wert(name, (vorsilbe + "min_us").c_str());
    if (m < 0) return "—";
    return zahl(m, "µs") + " (min " + zahl(n, "µs") + ")";
}

void zusammenfassen(const Leerlauf& steht, const Leerlauf& laeuft) {
    printf("\n==================== Farnek-Voice: Messwerte ====================\n");
    printf("Angaben: Median der Proben, in Klammern das Minimum (die Maschine schwankt; das Minimum\n"
           "ist die eigentliche Arbeit, der Median das, was ein Lauf hier typisch sieht).\n\n");
    printf("(1) Lesen einer Umgebungsantwort von %zu Bytes (64 \"nah \"-Zeilen, Füllzeilen bis 1000 Bytes)\n",
           grosseAntwort.size());
    printf("      %s CPU je Antwort\n", mm("1_lesen/16383_Bytes_64_nah").c_str());
    printf("      gleich groß, nur Füllzeilen:                  %s\n", mm("1_lesen/16383_Bytes_nur_Fuellzeilen").c_str());
    printf("      wie vom Referenzserver (%zu Bytes, 3 \"nah \"):  %s\n", kleineAntwort.size(),
           mm("1_lesen/klein_3_nah").c_str());

    const std::string r2 = "2_runde_cpu/schlanker_Host_ohne_Netz";
    double m2 = wert(r2, "median_us"), n2 = wert(r2, "min_us");
    printf("\n(2) Eigene CPU-Zeit einer Runde, 100 Clients im Kanal, dieselbe große Antwort, ohne Netz\n");
    printf("      %s   Ziel < 50 µs: Median %s, Minimum %s\n", mm(r2).c_str(), m2 < 0 ? "—" : urteil(m2 < 50),
           n2 < 0 ? "—" : urteil(n2 < 50));
    printf("      Methode: Faden-CPU-Zeit um runde(); die Antwort kommt ohne Netz aus der umgelenkten\n"
           "      Textanfrage des Backends; Host = schlanke Tafel ohne Aufzeichnung (kostet fast nichts)\n");
    printf("      gegengeprüft: echte Anfrage über Loopback, CPU des Abrufs abgezogen  %s\n",
           mm("2_runde_cpu/schlanker_Host_Loopback_Abruf_abgezogen").c_str());
    printf("      mit dem Testhost des Projekts (Aufzeichnung, Speicherbuch)          %s\n",
           mm("2_runde_cpu/Testhost_ohne_Netz").c_str());
    printf("      kleine Antwort wie vom Referenzserver (3 \"nah \"), schlanker Host    %s\n",
           mm("2_runde_cpu/schlanker_Host_kleine_Antwort").c_str());
    printf("      Aufwand der Messung selbst (zwei Lesungen der Faden-Uhr): %.0f ns, von jeder Probe abgezogen\n", leerNs);

    printf("\n(3) Wandzeit einer Runde gegen den Referenzserver auf Loopback\n");
    if (serverAdresse.empty()) {
        printf("      entfällt: kein --farnek-server angegeben\n");
    } else {
        const std::string w = "3_wand/im_Wechsel";
        double rundeMittel = wert(w, "runde_mittel_us"), rundeMedian = wert(w, "runde_median_us");
        double lib = wert(w, "libcurl_median_us");
        printf("      URL %s\n", serverUrl.c_str());
        printf("      im steten Wechsel gemessen:\n");
        printf("        Runde (schlanker Host, 100 Clients)   %s, Mittel %s\n", mm(w, "runde_").c_str(),
               zahl(rundeMittel, "µs").c_str());
        printf("        nur der Abruf des Backends            %s\n", mm(w, "abruf_").c_str());
        printf("        libcurl im Prozess, frischer Griff    %s\n", mm(w, "libcurl_").c_str());
        printf("      Runde mit dem Testhost (100 Clients)    %s\n", mm("3_wand/Runde_Testhost").c_str());
        printf("      curl als Programm, ganzer Aufruf        Mittel %s (mit dem Start des Programms)\n",
               zahl(curlProgrammUs > 0 ? curlProgrammUs : -1, "µs").c_str());
        printf("      curl als Programm, nur time_total       Median %s\n",
               zahl(curlUebertragungUs > 0 ? curlUebertragungUs : -1, "µs").c_str());
        if (rundeMittel > 0 && curlProgrammUs > 0) {
            double v = rundeMittel / curlProgrammUs;
            printf("      Runde / GET mit curl (Mittel):   %.2f   Ziel ≤ 1,5: %s\n", v, urteil(v <= 1.5));
        }
        if (rundeMedian > 0 && curlUebertragungUs > 0)
            printf("      Runde / time_total von curl:     %.2f\n", rundeMedian / curlUebertragungUs);
        if (rundeMedian > 0 && lib > 0)
            printf("      Runde / libcurl im Prozess:      %.2f   (der faire Vergleich; Ziel ≤ 1,5: %s)\n",
                   rundeMedian / lib, urteil(rundeMedian / lib <= 1.5));
    }

    printf("\n(4) CPU-Zeit des Arbeiterfadens je Sekunde Wandzeit, keine Verbindung (echter Faden über ts3plugin_init),\n"
           "    daneben im selben Fenster ein Faden, der nur den 25-ms-Schlaf des Backends ruft\n");
    const Leerlauf* fall[2] = {&steht, &laeuft};
    const char* name[2] = {"kein Zeitgeber fällig (Uhr steht)  ", "Uhr läuft, Runde alle 300 ms      "};
    for (int i = 0; i < 2; ++i) {
        const Leerlauf& l = *fall[i];
        if (!l.gut) {
            printf("      %s Messung misslang\n", name[i]);
            continue;
        }
        // Der Unterschied ist klein gegen das Rauschen zwischen zwei Fäden und darf negativ sein.
        printf("      %s Arbeiter %s/s bei %.1f Takten/s; bloßer Schlaf %s/s; Unterschied %+.0f µs/s\n", name[i],
               zahl(l.fadenUsJeS, "µs").c_str(), l.takteJeS, zahl(l.bodenUsJeS, "µs").c_str(),
               l.fadenUsJeS - l.bodenUsJeS);
    }
    double takt = wert("4_takt/ohne_faelligen_Zeitgeber", "median_us");
    double takteJeS = steht.gut ? steht.takteJeS : 1000.0 / TAKT_PAUSE_MS;
    printf("      ein Takt ohne fälligen Zeitgeber, ohne Schlaf (direkt gemessen): %s → %s je s bei %.1f Takten/s\n",
           mm("4_takt/ohne_faelligen_Zeitgeber").c_str(), zahl(takt < 0 ? -1 : takt * takteJeS, "µs").c_str(), takteJeS);
    if (steht.gut)
        printf("      Ziel < 1 ms/s (Uhr steht): ganzer Arbeiterfaden %s; eigene Arbeit der Takte %s\n",
               urteil(steht.fadenUsJeS < 1000), takt < 0 ? "—" : urteil(takt * takteJeS < 1000));
    printf("==================================================================\n");
}

// Eigene Schalter heraussuchen, den Rest bekommt Google Benchmark.
void schalter_lesen(int* argc, char** argv) {
    int rest = 1;
    for (int i = 1; i < *argc; ++i) {
        std::string a = argv[i];
        auto nach = [&](const char* name, std::string* ziel) {
            std::string p = std::string(name) + "=";
            if (a.rfind(p, 0) != 0) return false;
            *ziel = a.substr(p.size());
            return true;
        };
        std::string w;
        if (nach("--farnek-server", &serverAdresse) || nach("--farnek-url", &serverUrl)) continue;
        if (nach("--farnek-curl-programm-us", &w)) { curlProgrammUs = atof(w.c_str()); continue; }
        if (nach("--farnek-curl-uebertragung-us", &w)) { curlUebertragungUs = atof(w.c_str()); continue; }
        if (nach("--farnek-leerlauf-s", &w)) { leerlaufSekunden = atof(w.c_str()); continue; }
        argv[rest++] = argv[i];
    }
    *argc = rest;
}

// Ein eigener Ordner als APPDATA: der Zugangscode wird beim Setzen gespeichert.
std::string ordner;

void ordner_bereiten() {
    char vorlage[] = "/tmp/farnek-messen-XXXXXX";
    if (!mkdtemp(vorlage)) abort();
    ordner = vorlage;
    setenv("APPDATA", vorlage, 1);
    setenv("LOCALAPPDATA", vorlage, 1);
    mkdir((ordner + "/TS3Client").c_str(), 0700);
}

void ordner_entfernen() {
    std::error_code fehler;
    std::filesystem::remove_all(ordner, fehler);
    if (fehler) fprintf(stderr, "%s blieb liegen\n", ordner.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    schalter_lesen(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ordner_bereiten();
    plattform_schloss_anlegen();
    sim_faden_verweigern(1);
    welt_bauen();
    leerNs = leer_messen();

    // Die große Antwort muss so gelesen werden, wie sie gemeint ist.
    {
        static UmgebungAntwort probe;
        umgebung_lesen(grosseAntwort.c_str(), &probe);
        if (grosseAntwort.size() != GROSSE_ANTWORT_BYTES || !probe.hatSelbst || !probe.hatKarte ||
            probe.beute != BEUTE_ERLAUBT || probe.nahAnzahl != NAH_ZEILEN) {
            fprintf(stderr, "die große Antwort liest sich nicht wie gebaut\n");
            ordner_entfernen();
            return 1;
        }
    }

    auto us = benchmark::kMicrosecond;
    benchmark::RegisterBenchmark("1_lesen/16383_Bytes_64_nah", lesen, &grosseAntwort)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("1_lesen/16383_Bytes_nur_Fuellzeilen", lesen, &fuellAntwort)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("1_lesen/klein_3_nah", lesen, &kleineAntwort)->UseManualTime()->Unit(us);

    benchmark::RegisterBenchmark("2_runde_cpu/schlanker_Host_ohne_Netz", runde_cpu, Host::schlank, &grosseAntwort, false)
        ->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("2_runde_cpu/schlanker_Host_Loopback_Abruf_abgezogen", runde_cpu, Host::schlank,
                                 &grosseAntwort, true)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("2_runde_cpu/Testhost_ohne_Netz", runde_cpu, Host::testhost, &grosseAntwort, false)
        ->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("2_runde_cpu/schlanker_Host_kleine_Antwort", runde_cpu, Host::schlank, &kleineAntwort,
                                 false)->UseManualTime()->Unit(us);

    if (!serverAdresse.empty()) {
        benchmark::RegisterBenchmark("3_wand/im_Wechsel", referenz_im_wechsel)->UseManualTime()->Unit(us);
        benchmark::RegisterBenchmark("3_wand/Runde_Testhost", referenz_runde, Host::testhost)->UseManualTime()->Unit(us);
    }

    benchmark::RegisterBenchmark("4_takt/ohne_faelligen_Zeitgeber", takt_leer)->UseManualTime()->Unit(us);

    Sammler sammler;
    benchmark::RunSpecifiedBenchmarks(&sammler);

    printf("\n(4) Arbeiter im Leerlauf: zweimal %.0f s ...\n", leerlaufSekunden);
    fflush(stdout);
    Leerlauf steht = leerlauf_messen(true);
    Leerlauf laeuft = leerlauf_messen(false);

    zusammenfassen(steht, laeuft);
    benchmark::Shutdown();
    ordner_entfernen();
    return 0;
}
