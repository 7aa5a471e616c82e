// Geschwindigkeit des Plugins im nativen Bau, gemessen statt geprüft (kein Test,
// nicht in ctest). bench/laufen.sh baut, startet den Referenzserver mit der
// Messwelt (spielserver/welten/messung.json: 64 Spieler in Hörweite, jede
// Umgebungsantwort auf 16383 Bytes aufgefüllt) und ruft dieses Programm:
//   (1) Lesen der echten Umgebungsantwort des Servers (16383 Bytes, 64 "nah ");
//   (2) eigene CPU-Zeit einer Runde mit 100 Clients im Kanal, mit echter Anfrage
//       an den Server: die CPU-Zeit des Fadens über die ganze Runde, abzüglich
//       nur der Zeit in den teuren Aufrufen an libcurl (gemessen in Hüllen um
//       sie, --wrap); der Code des Backends zählt ganz. Im Wechsel mit einem
//       bloßen libcurl-GET derselben URL aus demselben Faden (das Gegenstück;
//       "Runde − GET" steht als Gegenprobe daneben). Kalt (die ersten Runden im
//       Prozess), im 300-ms-Takt und warm (Paar auf Paar);
//   (2b) dasselbe mit 1000 Clients, deren Kennungen 20 Bytes Vorsilbe teilen;
//   (2c) der Kern allein: dieselbe Antwort ohne Netz (das Backend umgangen);
//   (3) Wandzeit der Runde neben dem bloßen GET, dieselben Paare;
//   (4) CPU-Zeit des Arbeiters je Sekunde, solange kein Zeitgeber fällig ist.
//
// Wie das Netz für (2c) herausfällt: das Programm wird mit --wrap auf die
// Textanfrage des Backends gelinkt (plattform_http_text); steht eine feste
// Antwort bereit, legt __wrap_… sie in den Puffer, sonst geht die Anfrage an das
// echte Backend. Die CPU-Zeit ist die des rufenden Fadens
// (CLOCK_THREAD_CPUTIME_ID), je Probe die Kosten einer Lesung der Uhr abgezogen.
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
#include "net/bahn.h"
#include "voice/runde.h"
#include "voice/sprach_zustand.h"
#include "voice/umgebung_lesen.h"
#include "worker/arbeiter.h"
#include "map/karte.h"
#include "map/kartenbild.h"
#include "storage/lager.h"
#include "storage/lager_zustand.h"
#include "voice/reichweite_anzeige.h"
#include "worker/overlay_start.h"

// ---------------------------------------------------------------- die Umlenkungen

extern "C" int32_t __real_plattform_http_text(const char* url, char* puffer, int32_t kapazitaet,
                                              const NetzGrenzen* grenzen, int32_t* status);
extern "C" void __real_plattform_schlafen(uint32_t ms);
extern "C" {
CURL* __real_curl_easy_init();
void __real_curl_easy_cleanup(CURL* e);
CURLM* __real_curl_multi_init();
CURLMcode __real_curl_multi_cleanup(CURLM* m);
CURLMcode __real_curl_multi_add_handle(CURLM* m, CURL* e);
CURLMcode __real_curl_multi_remove_handle(CURLM* m, CURL* e);
CURLMcode __real_curl_multi_perform(CURLM* m, int* laufend);
CURLMcode __real_curl_multi_poll(CURLM* m, struct curl_waitfd* extra, unsigned int n, int ms, int* anzahl);
CURLcode __real_curl_global_init(long flags);
}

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

// CPU-Zeit dieses Fadens in libcurl und die Zahl der Lesungspaare dafür.
thread_local int64_t libcurlNs = 0;
thread_local int64_t libcurlPaare = 0;

template <class F>
auto in_libcurl(F&& f) -> decltype(f()) {
    int64_t t0 = faden_cpu_ns();
    auto r = f();
    libcurlNs += faden_cpu_ns() - t0;
    ++libcurlPaare;
    return r;
}

// Der Faden, der plattform_schlafen ruft, ist der Arbeiter; jeder Ruf ist ein Takt.
std::atomic<int> arbeiterBekannt{0};
pthread_t arbeiterFaden;
std::atomic<long> takte{0};

}  // namespace

extern "C" int32_t __wrap_plattform_http_text(const char* url, char* puffer, int32_t kapazitaet,
                                              const NetzGrenzen* grenzen, int32_t* status) {
    const std::string* fest = festeAntwort.load();
    if (fest) {
        int32_t n = static_cast<int32_t>(fest->size());
        if (n > kapazitaet - 1) n = kapazitaet - 1;
        memcpy(puffer, fest->data(), static_cast<size_t>(n));
        puffer[n] = 0;
        if (status) *status = 200;
        return n;
    }
    return __real_plattform_http_text(url, puffer, kapazitaet, grenzen, status);
}

extern "C" {
CURL* __wrap_curl_easy_init() { return in_libcurl([] { return __real_curl_easy_init(); }); }
void __wrap_curl_easy_cleanup(CURL* e) {
    in_libcurl([e] {
        __real_curl_easy_cleanup(e);
        return 0;
    });
}
CURLM* __wrap_curl_multi_init() { return in_libcurl([] { return __real_curl_multi_init(); }); }
CURLMcode __wrap_curl_multi_cleanup(CURLM* m) { return in_libcurl([m] { return __real_curl_multi_cleanup(m); }); }
CURLMcode __wrap_curl_multi_add_handle(CURLM* m, CURL* e) {
    return in_libcurl([m, e] { return __real_curl_multi_add_handle(m, e); });
}
CURLMcode __wrap_curl_multi_remove_handle(CURLM* m, CURL* e) {
    return in_libcurl([m, e] { return __real_curl_multi_remove_handle(m, e); });
}
CURLMcode __wrap_curl_multi_perform(CURLM* m, int* laufend) {
    return in_libcurl([m, laufend] { return __real_curl_multi_perform(m, laufend); });
}
CURLMcode __wrap_curl_multi_poll(CURLM* m, struct curl_waitfd* extra, unsigned int n, int ms, int* anzahl) {
    return in_libcurl([=] { return __real_curl_multi_poll(m, extra, n, ms, anzahl); });
}
CURLcode __wrap_curl_global_init(long flags) { return in_libcurl([flags] { return __real_curl_global_init(flags); }); }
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

// Eine ganze Runde auf diesem Faden: main verweigert Fäden, also holt die
// Positionsbahn beim Beginnen selbst, und das Übernehmen wendet die Antwort an.
void runde() {
    runde_beginnen();
    bahnen_uebernehmen();
}

// ---------------------------------------------------------------- Einstellungen und Welt

std::string serverAdresse;  // "127.0.0.1:<port>" des Referenzservers, leer = alles mit Netz entfällt
std::string serverUrl;      // die Umgebungsanfrage des eigenen Spielers, wie die Runde sie baut
std::string weltDatei;      // spielserver/welten/messung.json
double leerlaufSekunden = 3;
int taktPaare = 30;
int warmPaare = 200;

const char* const MESS_CODE = "messung";
const char* const PRAEFIX = "FarnekMessungPraefix";  // 20 Bytes
enum { KANAL_CLIENTS = 100, VIELE_CLIENTS = 1000, NAH_ZEILEN = 64 };

std::vector<std::string> kanalKennungen;   // Platz 0 = eigener Client
std::vector<std::string> weltCodes;        // die Codes der Welt, in derselben Folge
std::vector<std::string> vieleKennungen;   // 1000, alle mit PRAEFIX
std::string grosseAntwort, fuellAntwort, kleineAntwort, praefixAntwort;
bool antwortVomServer = false;

std::vector<std::string> felder_lesen(const std::string& text, const std::string& feld) {
    std::vector<std::string> w;
    const std::string marke = "\"" + feld + "\": \"";
    for (size_t p = text.find(marke); p != std::string::npos; p = text.find(marke, p)) {
        p += marke.size();
        size_t e = text.find('"', p);
        if (e == std::string::npos) break;
        w.push_back(text.substr(p, e - p));
    }
    return w;
}

size_t sammeln(char* daten, size_t g, size_t n, void* ziel) {
    static_cast<std::string*>(ziel)->append(daten, g * n);
    return g * n;
}

// Ein bloßes GET mit libcurl, frischer Griff je Aufruf: das Gegenstück der Runde.
bool libcurl_holen(const std::string& url, std::string* koerper) {
    CURL* e = curl_easy_init();
    if (!e) return false;
    koerper->clear();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, sammeln);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, koerper);
    bool gut = curl_easy_perform(e) == CURLE_OK;
    curl_easy_cleanup(e);
    return gut;
}

// Die Steuerung des Referenzservers (POST mit JSON).
bool steuern(const std::string& befehl, const std::string& json) {
    CURL* e = curl_easy_init();
    if (!e) return false;
    std::string antwort;
    std::string url = "http://" + serverAdresse + "/steuerung/" + befehl;
    curl_slist* koepfe = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, koepfe);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, json.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, sammeln);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &antwort);
    bool gut = curl_easy_perform(e) == CURLE_OK && antwort.find("\"ok\": true") != std::string::npos;
    curl_easy_cleanup(e);
    curl_slist_free_all(koepfe);
    return gut;
}

int nah_zaehlen(const std::string& antwort) {
    static UmgebungAntwort a;
    umgebung_lesen(antwort.c_str(), antwort.size(), &a);
    return a.hatSelbst ? a.nahAnzahl : -1;
}

// Die Kennungen: mit Weltdatei die 100 Spieler der Messwelt, sonst gebaute. Die
// 1000 Kennungen: 20 Bytes PRAEFIX, dann 7 Zeichen und "=", so lang wie die
// eines Sprach-Clients.
bool welt_lesen() {
    for (int i = 0; i < VIELE_CLIENTS; ++i) vieleKennungen.push_back(PRAEFIX + kennung_bauen(i).substr(0, 7) + "=");
    if (weltDatei.empty()) {
        for (int i = 0; i < KANAL_CLIENTS; ++i) kanalKennungen.push_back(kennung_bauen(i));
        return true;
    }
    FILE* d = fopen(weltDatei.c_str(), "rb");
    std::string text;
    char puffer[4096];
    size_t n;
    while (d && (n = fread(puffer, 1, sizeof puffer, d)) > 0) text.append(puffer, n);
    if (d) fclose(d);
    kanalKennungen = felder_lesen(text, "kennung");
    weltCodes = felder_lesen(text, "code");
    if (kanalKennungen.size() != KANAL_CLIENTS || weltCodes.size() != KANAL_CLIENTS) {
        fprintf(stderr, "%s: 100 Spieler erwartet\n", weltDatei.c_str());
        return false;
    }
    return true;
}

// Die Antworten: mit Server seine echte (16383 Bytes, 64 nah), sonst gebaute gleicher Größe.
bool antworten_bauen() {
    std::vector<std::string> nah(kanalKennungen.begin() + 1, kanalKennungen.begin() + 1 + NAH_ZEILEN);
    fuellAntwort = nur_fuellzeilen();
    kleineAntwort = kleine_antwort({nah[0], nah[1], nah[2]});
    std::vector<std::string> nahViele(vieleKennungen.begin() + 1, vieleKennungen.begin() + 1 + NAH_ZEILEN);
    praefixAntwort = grosse_antwort(nahViele);  // ersetzt der Server, sobald er die Vorsilben kennt
    if (serverAdresse.empty()) {
        grosseAntwort = grosse_antwort(nah);
        return true;
    }
    if (!libcurl_holen(serverUrl, &grosseAntwort) || grosseAntwort.size() != GROSSE_ANTWORT_BYTES ||
        nah_zaehlen(grosseAntwort) != NAH_ZEILEN) {
        fprintf(stderr, "der Referenzserver gibt nicht 16383 Bytes mit 64 \"nah \"-Zeilen (%zu Bytes, %d nah)\n",
                grosseAntwort.size(), nah_zaehlen(grosseAntwort));
        return false;
    }
    antwortVomServer = true;
    return true;
}

// Der Server bekommt für die 100 Spieler der Messwelt die Kennungen mit Vorsilbe
// (an denselben Plätzen wie im Kanal), oder wieder seine Weltdatei.
bool praefix_welt(bool an) {
    if (!an) return steuern("zuruecksetzen", "{\"stoerungen\": false, \"protokoll\": false}");
    for (int i = 0; i < KANAL_CLIENTS; ++i)
        if (!steuern("spieler", "{\"code\": \"" + weltCodes[i] + "\", \"kennung\": \"" + vieleKennungen[i] + "\"}"))
            return false;
    return true;
}

// Die URL der Runde für eine eigene Kennung: wie die des Skripts, Kennung prozentkodiert.
std::string url_fuer(const std::string& kennung) {
    static const char hex[] = "0123456789ABCDEF";
    std::string k;
    for (unsigned char c : kennung) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            k += char(c);
        } else {
            k += '%';
            k += hex[c >> 4];
            k += hex[c & 15];
        }
    }
    return "http://" + serverAdresse + "/ts/umgebung?code=" + MESS_CODE + "&kennung=" + k + "&modus=normal";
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
    code_setzen(MESS_CODE);
    sprache.sprachmodus.store(1);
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
    bool leer() const { return us.empty(); }
    double q(double anteil) const {
        if (us.empty()) return -1;
        std::vector<double> s = us;
        std::sort(s.begin(), s.end());
        return s[size_t(anteil * double(s.size() - 1) + 0.5)];
    }
    double min() const { return q(0); }
    double median() const { return q(0.5); }
    double max() const { return q(1); }
    void melden(benchmark::State& state, const std::string& vorsilbe = "") {
        if (us.empty()) return;
        state.counters[vorsilbe + "median_us"] = median();
        state.counters[vorsilbe + "min_us"] = min();
        state.counters[vorsilbe + "max_us"] = max();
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
            umgebung_lesen(antwort->c_str(), antwort->size(), &e);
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

// ---------------------------------------------------------------- (2c) der Kern allein

// Verdrängt Daten und Code des Plugins aus den Caches, wie es eine Anfrage und
// 300 ms anderer Arbeit tun: 64 MiB lesen und schreiben (außerhalb der Messung).
void caches_leeren() {
    static std::vector<unsigned char> gross(64u << 20);
    static unsigned char wert = 0;
    ++wert;
    for (size_t i = 0; i < gross.size(); i += 64) gross[i] = static_cast<unsigned char>(gross[i] + wert);
    benchmark::DoNotOptimize(gross.data());
}

// Dieselbe Antwort ohne Netz: das Backend wird umgangen, was bleibt, ist Lesen
// und Anwenden (Plugin plus Host). Warm, Runde auf Runde; mit kalt vor jeder
// Runde die Caches geleert.
void kern_cpu(benchmark::State& state, Host host, const std::vector<std::string>* kennungen,
              const std::string* antwort, bool kalt) {
    host_bereiten(host, *kennungen);
    festeAntwort.store(antwort);
    // Vorlauf und Probe: die Runde muss bis zum Ende kommen und jeden setzen.
    schlank::zaehler_leeren();
    runde();
    std::string s = status_text();
    int clients = int(kennungen->size()) - 1;
    if (!laeuft_status(s) ||
        (host == Host::schlank && (schlank::zaehler().platziert != NAH_ZEILEN ||
                                   schlank::zaehler().fern != clients - NAH_ZEILEN))) {
        state.SkipWithError(("Runde setzt nicht 64 nah und den Rest fern: " + s).c_str());
        festeAntwort.store(nullptr);
        return;
    }
    Proben proben;
    for (auto _ : state) {
        if (kalt) caches_leeren();
        int64_t t0 = faden_cpu_ns();
        runde();
        int64_t t1 = faden_cpu_ns();
        double ns = double(t1 - t0) - leerNs;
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
}

// ---------------------------------------------------------------- (2) und (3) Runde gegen bloßes GET

// Paare aus einer ganzen Runde (echte Anfrage) und einem bloßen GET derselben
// URL, im Wechsel auf diesem Faden: CPU-Zeit und Wandzeit beider.
struct Paare {
    Proben rundeCpu, getCpu, eigen, differenz, libcurl, rundeWand, getWand;
    int unvollstaendig = 0;
    int64_t paare = 0;  // Lesungspaare um libcurl-Aufrufe, über alle Runden
};

// pauseMs > 0: je Paar Runde, halbe Pause, GET, halbe Pause (der 300-ms-Takt).
Paare runde_gegen_get(const std::vector<std::string>& kennungen, const std::string& url, int anzahl, int pauseMs,
                      bool vorlauf = true) {
    Paare p;
    host_bereiten(Host::schlank, kennungen);
    festeAntwort.store(nullptr);
    sim_netz_ziel_setzen(serverAdresse.c_str());
    std::string koerper;
    int clients = int(kennungen.size()) - 1;
    if (vorlauf) {
        runde();
        libcurl_holen(url, &koerper);
    }
    for (int i = 0; i < anzahl; ++i) {
        schlank::zaehler_leeren();
        auto w0 = std::chrono::steady_clock::now();
        int64_t l0 = libcurlNs, lp0 = libcurlPaare;
        int64_t c0 = faden_cpu_ns();
        runde();
        int64_t c1 = faden_cpu_ns();
        int64_t l1 = libcurlNs, lp1 = libcurlPaare;
        auto w1 = std::chrono::steady_clock::now();
        bool gut = laeuft_status(status_text()) && schlank::zaehler().platziert == NAH_ZEILEN &&
                   schlank::zaehler().fern == clients - NAH_ZEILEN;
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs / 2));
        auto w2 = std::chrono::steady_clock::now();
        int64_t c2 = faden_cpu_ns();
        bool getGut = libcurl_holen(url, &koerper);
        int64_t c3 = faden_cpu_ns();
        auto w3 = std::chrono::steady_clock::now();
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs - pauseMs / 2));
        if (!gut || !getGut || koerper.size() != GROSSE_ANTWORT_BYTES) {
            ++p.unvollstaendig;
            continue;
        }
        // Im Fenster der Runde: eine Lesung von den Rändern, je libcurl-Aufruf eine.
        double r = (double(c1 - c0) - leerNs) / 1000.0, g = (double(c3 - c2) - leerNs) / 1000.0;
        double lib = double(l1 - l0) / 1000.0;
        p.rundeCpu.dazu(r - double(lp1 - lp0) * leerNs / 1000.0);
        p.getCpu.dazu(g);
        p.libcurl.dazu(lib);
        p.eigen.dazu(r - lib - double(lp1 - lp0) * leerNs / 1000.0);
        p.differenz.dazu(r - g);
        p.paare += lp1 - lp0;
        p.rundeWand.dazu(std::chrono::duration<double, std::micro>(w1 - w0).count());
        p.getWand.dazu(std::chrono::duration<double, std::micro>(w3 - w2).count());
    }
    sim_netz_ziel_setzen("");
    return p;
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

// Der echte Arbeiterfaden über ts3plugin_init, keine aktuelle Verbindung. Die Uhr
// steht: nach dem ersten Takt ist nie wieder ein Zeitgeber fällig.
Leerlauf leerlauf_messen() {
    Leerlauf l;
    testhost_welt(kanalKennungen, 0);
    testhost::Exporte e = plugin_direkt();
    testhost::tafel_uebergeben(e);
    sim_schlafen_echt(1);
    sim_uhr_setzen(5000);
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
        long k0 = takte.load();
        auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(leerlaufSekunden));
        int64_t a1 = uhr_ns(uhrA), b1 = uhr_ns(uhrB);
        long k1 = takte.load();
        double sek = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        l.gut = true;
        l.fadenUsJeS = (a1 - a0) / 1000.0 / sek;
        l.bodenUsJeS = (b1 - b0) / 1000.0 / sek;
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
            // Mit fester Zahl von Durchläufen hängt Google Benchmark "/iterations:N" an.
            size_t durchlaeufe = name.find("/iterations:");
            if (durchlaeufe != std::string::npos) name.resize(durchlaeufe);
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


std::string zahl(double v, int stellen = 1) {
    if (v < 0 && v > -1e-9) v = 0;
    char t[64];
    snprintf(t, sizeof t, "%.*f", stellen, v);
    return t;
}

struct Zeile {
    std::string groesse, min, median, max, gegen, verhaeltnis, ziel, urteil;
};
std::vector<Zeile> zeilen;

void zeile(const std::string& groesse, double mi, double me, double ma, int stellen, const std::string& gegen,
           const std::string& verhaeltnis, const std::string& ziel, int erfuellt) {
    Zeile z;
    z.groesse = groesse;
    z.min = mi < -1e8 || me < -0.5 ? "—" : zahl(mi, stellen);
    z.median = me < -0.5 ? "—" : zahl(me, stellen);
    z.max = me < -0.5 ? "—" : zahl(ma, stellen);
    z.gegen = gegen;
    z.verhaeltnis = verhaeltnis;
    z.ziel = ziel;
    z.urteil = me < -0.5 || erfuellt < 0 ? "—" : erfuellt ? "erfüllt" : "VERFEHLT";
    zeilen.push_back(z);
}
void zeile(const std::string& groesse, const Proben& p, int stellen, const std::string& gegen,
           const std::string& verhaeltnis, const std::string& ziel, int erfuellt) {
    if (p.leer()) {
        zeile(groesse, -1, -1, -1, stellen, gegen, verhaeltnis, ziel, -1);
        return;
    }
    zeile(groesse, p.min(), p.median(), p.max(), stellen, gegen, verhaeltnis, ziel, erfuellt);
}
// Aus Google Benchmark: min, Median, max eines Laufs.
void zeile(const std::string& groesse, const std::string& name, int stellen, const std::string& ziel, double grenze) {
    double me = wert(name, "median_us");
    zeile(groesse, wert(name, "min_us"), me, wert(name, "max_us"), stellen, "", "", ziel,
          grenze < 0 || me < 0 ? -1 : me < grenze);
}

size_t breite(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
std::string auf(const std::string& s, size_t b) { return s + std::string(b > breite(s) ? b - breite(s) : 0, ' '); }

void tafel_drucken() {
    std::vector<std::string> kopf = {"Größe (µs, wo nicht anders)", "min", "Median", "max",
                                     "bloßes Gegenstück (Median)", "Verhältnis", "Ziel", "Urteil"};
    std::vector<size_t> b;
    for (const std::string& k : kopf) b.push_back(breite(k));
    auto felder = [](const Zeile& z) {
        return std::vector<std::string>{z.groesse, z.min, z.median, z.max, z.gegen, z.verhaeltnis, z.ziel, z.urteil};
    };
    for (const Zeile& z : zeilen) {
        std::vector<std::string> f = felder(z);
        for (size_t i = 0; i < f.size(); ++i) b[i] = std::max(b[i], breite(f[i]));
    }
    auto drucken = [&](const std::vector<std::string>& f) {
        printf("|");
        for (size_t i = 0; i < f.size(); ++i) printf(" %s |", auf(f[i], b[i]).c_str());
        printf("\n");
    };
    drucken(kopf);
    printf("|");
    for (size_t x : b) printf("%s|", std::string(x + 2, '-').c_str());
    printf("\n");
    for (const Zeile& z : zeilen) drucken(felder(z));
}

std::string med(const Proben& p, int stellen = 1) { return p.leer() ? "—" : zahl(p.median(), stellen); }
std::string verh(const Proben& a, const Proben& b) {
    return a.leer() || b.leer() || b.median() <= 0 ? "—" : zahl(a.median() / b.median(), 2);
}

// Gegenstück der eigenen CPU-Zeit: das bloße GET, die ganze Runde und ihre Zeit in libcurl.
std::string paare(const Paare& p) {
    return "GET " + med(p.getCpu) + "; Runde ganz " + med(p.rundeCpu) + ", darin libcurl " + med(p.libcurl) +
           "; Runde − GET " + med(p.differenz);
}

struct Mit {
    Proben kalt1, kalt25, kalt1Ganz, kalt25Ganz;
    Paare kalt, takt, warm, vieleTakt, vieleWarm;
    bool viele = false;
};

void zusammenfassen(const Mit& m, const Leerlauf& leer) {
    printf("\n==================== Farnek-Voice nativ: Messwerte ====================\n");
    printf("Umgebungsantwort: %zu Bytes, 64 \"nah \"-Zeilen, %s; 100 Clients im Kanal (Runde).\n",
           grosseAntwort.size(), antwortVomServer ? "vom Referenzserver (Messwelt)" : "gebaut (kein Server)");
    printf("min / Median / max über die Proben; eigen = CPU-Zeit der ganzen Runde mit echter Anfrage ohne die Zeit "
           "in libcurl;\nGegenstück = bloßes libcurl-GET derselben URL, Paar für Paar im Wechsel auf demselben Faden.\n\n");
    zeile("Lesen der Antwort (16383 Bytes, 64 nah)", "1_lesen/16383_Bytes_64_nah", 2, "", -1);
    zeile("Lesen, gleich groß, nur Füllzeilen", "1_lesen/16383_Bytes_nur_Fuellzeilen", 2, "", -1);
    zeile("Eigene CPU je Runde, 100 Clients, im 300-ms-Takt", m.takt.eigen, 1,
          paare(m.takt), "", "< 50",
          m.takt.eigen.leer() ? -1 : m.takt.eigen.median() < 50);
    zeile("Eigene CPU je Runde, 100 Clients, warm", m.warm.eigen, 1,
          paare(m.warm), "", "< 50",
          m.warm.eigen.leer() ? -1 : m.warm.eigen.median() < 50);
    zeile("Eigene CPU, 1. Runde im Prozess (kalt)", m.kalt1, 1,
          "Runde ganz " + med(m.kalt1Ganz) + " (mit curl_global_init)", "", "", -1);
    zeile("Eigene CPU, 2.–5. Runde im Prozess", m.kalt25, 1, "Runde ganz " + med(m.kalt25Ganz), "", "", -1);
    zeile("Eigene CPU je Runde, 1000 Clients mit 20 Bytes Vorsilbe, im Takt", m.vieleTakt.eigen, 1,
          paare(m.vieleTakt), "", "< 40",
          m.vieleTakt.eigen.leer() ? -1 : m.vieleTakt.eigen.median() < 40);
    zeile("Eigene CPU je Runde, 1000 Clients mit 20 Bytes Vorsilbe, warm", m.vieleWarm.eigen, 1,
          paare(m.vieleWarm), "", "< 40",
          m.vieleWarm.eigen.leer() ? -1 : m.vieleWarm.eigen.median() < 40);
    zeile("Kern allein (ohne Backend), 100 Clients, warm", "2_kern/100_Clients_ohne_Netz", 1, "", -1);
    zeile("Kern allein (ohne Backend), 1000 Clients Vorsilbe, warm", "2_kern/1000_Clients_Vorsilbe_ohne_Netz", 1, "",
          -1);
    zeile("Kern allein, Caches vorher geleert, 100 Clients", "2_kern/100_Clients_ohne_Netz_kalt", 1, "", -1);
    zeile("Kern allein, Caches vorher geleert, 1000 Clients Vorsilbe", "2_kern/1000_Clients_Vorsilbe_ohne_Netz_kalt", 1,
          "", -1);
    zeile("Kern allein mit dem Testhost des Projekts, 100 Clients", "2_kern/Testhost_100_Clients_ohne_Netz", 1, "", -1);
    double v = m.takt.rundeWand.leer() ? -1 : m.takt.rundeWand.median() / m.takt.getWand.median();
    zeile("Wandzeit Runde, 100 Clients, im Takt", m.takt.rundeWand, 0, "GET " + med(m.takt.getWand, 0),
          verh(m.takt.rundeWand, m.takt.getWand), "≤ 1,5×", v < 0 ? -1 : v <= 1.5);
    zeile("Wandzeit Runde, 100 Clients, warm", m.warm.rundeWand, 0, "GET " + med(m.warm.getWand, 0),
          verh(m.warm.rundeWand, m.warm.getWand), "", -1);
    if (leer.gut) {
        zeile("Leerlauf: CPU des Arbeiters je s (µs/s), kein Zeitgeber fällig", leer.fadenUsJeS, leer.fadenUsJeS,
              leer.fadenUsJeS, 0, "bloßer Schlaf " + zahl(leer.bodenUsJeS, 0) + " µs/s",
              leer.bodenUsJeS > 0 ? zahl(leer.fadenUsJeS / leer.bodenUsJeS, 2) : "—", "< 1000 µs/s",
              leer.fadenUsJeS < 1000);
        zeile("Leerlauf: Takte je s", leer.takteJeS, leer.takteJeS, leer.takteJeS, 1, "", "", "", -1);
    }
    zeile("Ein Takt ohne fälligen Zeitgeber, ohne Schlaf", "4_takt/ohne_faelligen_Zeitgeber", 2, "", -1);
    tafel_drucken();
    printf("\nPaare: im Takt %zu (%d unvollständig), warm %zu (%d), 1000 Clients %zu (%d) / %zu (%d); "
           "Lesung der Faden-Uhr %.0f ns, je Probe berichtigt (Ränder und %.1f Lesungspaare um libcurl je Runde).\n",
           m.takt.eigen.us.size(), m.takt.unvollstaendig, m.warm.eigen.us.size(), m.warm.unvollstaendig,
           m.vieleTakt.eigen.us.size(), m.vieleTakt.unvollstaendig, m.vieleWarm.eigen.us.size(),
           m.vieleWarm.unvollstaendig, leerNs,
           m.takt.eigen.leer() ? 0.0 : double(m.takt.paare) / double(m.takt.eigen.us.size()));
    printf("Die Rückrufe des Backends (Körper kopieren, Abbruch prüfen) laufen in libcurl und gehen mit ihm ab: "
           "ein memcpy von 16 KB.\n");
    if (!m.viele) printf("1000 Clients: der Server nahm die Kennungen mit Vorsilbe nicht an.\n");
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
        if (nach("--farnek-server", &serverAdresse) || nach("--farnek-welt", &weltDatei)) continue;
        if (nach("--farnek-leerlauf-s", &w)) { leerlaufSekunden = atof(w.c_str()); continue; }
        if (nach("--farnek-takt-paare", &w)) { taktPaare = atoi(w.c_str()); continue; }
        if (nach("--farnek-warm-paare", &w)) { warmPaare = atoi(w.c_str()); continue; }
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
    leerNs = leer_messen();
    if (!serverAdresse.empty() && weltDatei.empty()) {
        fprintf(stderr, "--farnek-server braucht --farnek-welt (die Messwelt des Servers)\n");
        return 1;
    }
    if (!welt_lesen()) return 1;
    if (!serverAdresse.empty()) serverUrl = url_fuer(kanalKennungen[0]);
    if (!antworten_bauen()) {
        ordner_entfernen();
        return 1;
    }

    Mit m;
    // Kalt: die ersten Runden dieses Prozesses, vor allem anderen.
    if (!serverAdresse.empty()) {
        m.kalt = runde_gegen_get(kanalKennungen, serverUrl, 5, 300, false);
        for (size_t i = 0; i < m.kalt.eigen.us.size(); ++i) {
            (i == 0 ? m.kalt1 : m.kalt25).dazu(m.kalt.eigen.us[i]);
            (i == 0 ? m.kalt1Ganz : m.kalt25Ganz).dazu(m.kalt.rundeCpu.us[i]);
        }
    }

    auto us = benchmark::kMicrosecond;
    benchmark::RegisterBenchmark("1_lesen/16383_Bytes_64_nah", lesen, &grosseAntwort)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("1_lesen/16383_Bytes_nur_Fuellzeilen", lesen, &fuellAntwort)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("1_lesen/klein_3_nah", lesen, &kleineAntwort)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("2_kern/100_Clients_ohne_Netz", kern_cpu, Host::schlank, &kanalKennungen,
                                 &grosseAntwort, false)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("2_kern/1000_Clients_Vorsilbe_ohne_Netz", kern_cpu, Host::schlank, &vieleKennungen,
                                 &praefixAntwort, false)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("2_kern/100_Clients_ohne_Netz_kalt", kern_cpu, Host::schlank, &kanalKennungen,
                                 &grosseAntwort, true)->UseManualTime()->Unit(us)->Iterations(300);
    benchmark::RegisterBenchmark("2_kern/1000_Clients_Vorsilbe_ohne_Netz_kalt", kern_cpu, Host::schlank,
                                 &vieleKennungen, &praefixAntwort, true)->UseManualTime()->Unit(us)->Iterations(300);
    benchmark::RegisterBenchmark("2_kern/Testhost_100_Clients_ohne_Netz", kern_cpu, Host::testhost, &kanalKennungen,
                                 &grosseAntwort, false)->UseManualTime()->Unit(us);
    benchmark::RegisterBenchmark("4_takt/ohne_faelligen_Zeitgeber", takt_leer)->UseManualTime()->Unit(us);

    // Die Antwort für 1000 Clients kommt, wenn ein Server da ist, auch von ihm.
    if (!serverAdresse.empty() && praefix_welt(true)) {
        std::string a;
        if (libcurl_holen(url_fuer(vieleKennungen[0]), &a) && a.size() == GROSSE_ANTWORT_BYTES &&
            nah_zaehlen(a) == NAH_ZEILEN) {
            praefixAntwort = a;
            m.viele = true;
        }
        praefix_welt(false);
    }

    Sammler sammler;
    benchmark::RunSpecifiedBenchmarks(&sammler);

    if (!serverAdresse.empty()) {
        printf("\n(2)/(3) Runde gegen bloßes GET: %d Paare im Takt, %d warm, je für 100 und 1000 Clients ...\n",
               taktPaare, warmPaare);
        fflush(stdout);
        m.takt = runde_gegen_get(kanalKennungen, serverUrl, taktPaare, 300);
        m.warm = runde_gegen_get(kanalKennungen, serverUrl, warmPaare, 0);
        if (m.viele && praefix_welt(true)) {
            std::string url = url_fuer(vieleKennungen[0]);
            m.vieleTakt = runde_gegen_get(vieleKennungen, url, taktPaare, 300);
            m.vieleWarm = runde_gegen_get(vieleKennungen, url, warmPaare, 0);
            praefix_welt(false);
        }
    }

    printf("\n(4) Arbeiter im Leerlauf: %.0f s ...\n", leerlaufSekunden);
    fflush(stdout);
    Leerlauf leer = leerlauf_messen();

    zusammenfassen(m, leer);
    benchmark::Shutdown();
    ordner_entfernen();
    return 0;
}
