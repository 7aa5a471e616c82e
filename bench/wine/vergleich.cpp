/*
 * Compares the cost and latency of the plugin with that of a bare GET sent at the same rhythm.
 * messen goes through the variants in turn, lets each settle, takes a Stand of all CPU clocks
 * before and after a window, then fetches the server's log and matches client probes to log
 * entries by arrival time. That matching needs client and server on one clock, which uhr_pruefen
 * tests at both ends of the run. Missing values travel as -1 throughout and are left out or passed
 * on as -1, not counted as zero.
 */
#include "vergleich.h"

#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "haken.h"
#include "nackt.h"
#include "steuerung.h"
#include "tafel.h"
#include "uhren.h"

namespace vergleich {
namespace {

// Nach dem Start des Plugins: so lange, bis Fenster, Karte und die ersten
// Runden hinter ihm liegen; nach dem Stopp: bis seine Bahnen zu Ende sind
// (längstens BAHN_ENDE_MS); nach dem Start eines bloßen Fadens: bis er im Takt ist.
const DWORD EINSCHWINGEN_PLUGIN_MS = 3000;
const DWORD NACH_STOPP_MS = 2000;
const DWORD EINSCHWINGEN_GET_MS = 1500;

// ---------------------------------------------------------------- Protokoll des Servers

struct Eintrag {
    // The -1 stays wherever the key is absent from the object or null, and messen treats such an
    // entry as no match.
    int64_t nr = -1;
    bool umgebung = false;
    int64_t angekommen = -1, zuletzt = -1, zuletztVor = -1;
};

// Die Zahl nach "schluessel": im Objekt [a, e); null gilt als -1.
bool zahl_nach(const std::string& t, size_t a, size_t e, const char* schluessel, int64_t* wert) {
    // The key is searched with its quotes and exactly one space after the colon, as the server's
    // JSON writes it.
    std::string k = std::string("\"") + schluessel + "\": ";
    size_t p = t.find(k, a);
    // A hit at or behind e belongs to a later object, so it counts as absent and *wert keeps its
    // old value.
    if (p == std::string::npos || p >= e) return false;
    p += k.size();
    *wert = t.compare(p, 4, "null") == 0 ? -1 : _atoi64(t.c_str() + p);
    return true;
}

// Die Einträge aus der JSON-Antwort von /steuerung/protokoll: je Objekt in
// "anfragen" Nummer, Pfad und die beiden Zeitstempel. Klammern in Texten zählen nicht.
std::vector<Eintrag> eintraege_lesen(const std::string& t) {
    std::vector<Eintrag> liste;
    const std::string kopf = "\"anfragen\": [";
    size_t p = t.find(kopf);
    if (p == std::string::npos) return liste;
    // imText marks being inside a string, flucht that the previous character was a backslash; an
    // escaped quote therefore does not end the string.
    bool imText = false, flucht = false;
    int tiefe = 0;
    size_t anfang = 0;
    for (size_t i = p + kopf.size(); i < t.size(); ++i) {
        char c = t[i];
        if (imText) {
            if (flucht)
                flucht = false;
            else if (c == '\\')
                flucht = true;
            else if (c == '"')
                imText = false;
            continue;
        }
        if (c == '"') {
            imText = true;
        } else if (c == '{') {
            // Remembers where an outer object begins; nested ones only raise the depth, so one
            // entry results per outer object.
            if (tiefe++ == 0) anfang = i;
        } else if (c == '}') {
            if (--tiefe != 0) continue;
            Eintrag e;
            zahl_nach(t, anfang, i, "nr", &e.nr);
            zahl_nach(t, anfang, i, "angekommen_ns", &e.angekommen);
            zahl_nach(t, anfang, i, "zuletzt_ns", &e.zuletzt);
            zahl_nach(t, anfang, i, "zuletzt_vor_ns", &e.zuletztVor);
            size_t u = t.find("\"pfad_klar\": \"/ts/umgebung\"", anfang);
            // The search may run on into later objects, so a hit counts only if it lies before
            // this object's closing bracket.
            e.umgebung = u != std::string::npos && u < i;
            liste.push_back(e);
        } else if (c == ']' && tiefe == 0) {
            // At depth 0 this bracket closes the "anfragen" list; brackets of inner lists appear
            // at a higher depth.
            break;
        }
    }
    return liste;
}

// Alle Einträge des Servers auf platz nach Nummer ab; ab rückt auf die letzte vor.
std::vector<Eintrag> protokoll_holen(int64_t* ab, int platz) {
    char j[64];
    snprintf(j, sizeof j, "{\"ab\": %lld}", (long long)*ab);
    // If the request fails this stays empty, the list is empty too and ab does not move, so the
    // next call asks from the same number.
    std::string antwort;
    steuerung::senden("protokoll", j, &antwort, platz);
    std::vector<Eintrag> l = eintraege_lesen(antwort);
    for (const Eintrag& e : l)
        if (e.nr > *ab) *ab = e.nr;
    return l;
}

// Die Umgebungsanfrage, die in [von, bis] beim Server ankam (jede höchstens einmal).
const Eintrag* eintrag_in(const std::vector<Eintrag>& l, std::vector<char>* benutzt, int64_t von, int64_t bis) {
    // The first free entry in log order wins, and both bounds count as inside. benutzt must be as
    // long as l, and the returned pointer is valid only as long as l is.
    for (size_t i = 0; i < l.size(); ++i) {
        const Eintrag& e = l[i];
        if ((*benutzt)[i] || !e.umgebung || e.angekommen < von || e.angekommen > bis) continue;
        (*benutzt)[i] = 1;
        return &e;
    }
    return nullptr;
}

// ---------------------------------------------------------------- die gemeinsame Uhr

// QueryPerformanceCounter minus eine Linux-Uhr, in µs (die Uhr um den QPC herum gelesen).
double qpc_abstand_us(int64_t (*linux_uhr)()) {
    // The narrowest of 50 brackets wins, since a short gap between the two Linux readings leaves
    // the least doubt about when QPC was read.
    double bester = 0, breite = 1e30;
    for (int i = 0; i < 50; ++i) {
        int64_t a = linux_uhr();
        int64_t q = uhr::qpc_ns();
        int64_t b = linux_uhr();
        if (double(b - a) < breite) {
            breite = double(b - a);
            // The QPC value is set against the middle of the bracket: a = 1000, b = 1400 and q =
            // 6200 give 5000 ns, so 5 µs.
            bester = (double(q) - (double(a) + double(b - a) / 2)) / 1000.0;
        }
    }
    return bester;
}

void uhr_pruefen(Uhr* u, int n) {
    for (int i = 0; i < n; ++i) {
        int64_t vor = uhr::mono_ns();
        std::string antwort;
        bool gut = steuerung::senden("uhr", "{}", &antwort);
        int64_t nach = uhr::mono_ns();
        int64_t server = -1;
        // A failed request or a reply without a usable time is skipped and does not count as a
        // probe.
        if (!gut || !zahl_nach(antwort, 0, antwort.size(), "monotonic_ns", &server) || server < 0) continue;
        ++u->proben;
        u->rundlaufUs.push_back(double(nach - vor) / 1000.0);
        // On a common clock the server's time must fall between sending and receiving; anything
        // else shows that the clocks differ.
        if (server >= vor && server <= nach) {
            ++u->dazwischen;
        } else {
            // The distance to the nearer edge: a server time of 900 with vor at 1000 gives 100 ns.
            int64_t ab = server < vor ? vor - server : server - nach;
            if (ab > u->schlimmsteNs) u->schlimmsteNs = ab;
        }
    }
}

// ---------------------------------------------------------------- ein Fenster

enum { ANDERE_MAX = 64 };

// A snapshot of all CPU clocks at one edge of a window. Only the first andere elements of both
// arrays are filled.
struct Stand {
    int64_t mono, prozess, wineserver, xvfb;
    int andere = 0;
    long kennung[ANDERE_MAX];
    int64_t cpu[ANDERE_MAX];
};

// Am Anfang eines Fensters: erst die übrigen Prozesse suchen (das kostet selbst
// etwas), dann alle Uhren; am Ende erst die Uhren derselben Prozesse, dann suchen,
// wer dazukam. So liegt keine Suche im Fenster.
Stand stand_anfang(const Einstellung& e, bool* grob) {
    Stand s;
    s.andere = uhr::andere_wine_prozesse(e.praefix.c_str(), e.wineserver, s.kennung, ANDERE_MAX);
    // stand_ende reads the clocks in this same order, so the small delay of each one behind mono
    // largely cancels out in the difference.
    s.mono = uhr::mono_ns();
    s.prozess = uhr::prozess_cpu_ns();
    s.wineserver = uhr::prozess_cpu_ns_von(e.wineserver, grob);
    s.xvfb = uhr::prozess_cpu_ns_von(e.xvfb);
    for (int i = 0; i < s.andere; ++i) s.cpu[i] = uhr::prozess_cpu_ns_von(s.kennung[i]);
    return s;
}

Stand stand_ende(const Einstellung& e, const Stand& anfang, bool* grob, int* neu) {
    Stand s;
    s.andere = anfang.andere;
    // The ids are taken over from the start, so index i means the same process in both snapshots
    // and their clocks can be subtracted.
    for (int i = 0; i < s.andere; ++i) s.kennung[i] = anfang.kennung[i];
    s.mono = uhr::mono_ns();
    s.prozess = uhr::prozess_cpu_ns();
    s.wineserver = uhr::prozess_cpu_ns_von(e.wineserver, grob);
    s.xvfb = uhr::prozess_cpu_ns_von(e.xvfb);
    for (int i = 0; i < s.andere; ++i) s.cpu[i] = uhr::prozess_cpu_ns_von(s.kennung[i]);
    long jetzt[ANDERE_MAX];
    int n = uhr::andere_wine_prozesse(e.praefix.c_str(), e.wineserver, jetzt, ANDERE_MAX);
    *neu = 0;
    // Counts processes found now that were not there at the start; their CPU time is not included
    // in the sum.
    for (int j = 0; j < n; ++j) {
        bool bekannt = false;
        for (int i = 0; i < anfang.andere && !bekannt; ++i) bekannt = anfang.kennung[i] == jetzt[j];
        if (!bekannt) ++*neu;
    }
    return s;
}

// CPU-Zeit der übrigen Prozesse, die das ganze Fenster lebten; wer ging oder kam, zählt nur als Zahl.
void andere_zaehlen(const Stand& a, const Stand& b, int neu, Fenster* f) {
    int64_t summe = 0;
    int beide = 0;
    for (int i = 0; i < a.andere; ++i) {
        // A clock that could not be read at one edge has no usable difference, so that process
        // drops out of the sum.
        if (a.cpu[i] < 0 || b.cpu[i] < 0) continue;
        summe += b.cpu[i] - a.cpu[i];
        ++beide;
    }
    f->andere = beide;
    // Gone plus new: 6 at the start, 5 of them readable at both edges and 2 new ones give (6 - 5)
    // + 2 = 3.
    f->andereNeu = (a.andere - beide) + neu;
    // Needs f->sekunden to be set already; -1 stands for a window without length.
    f->andereJeS = f->sekunden > 0 ? double(summe) / 1000.0 / f->sekunden : -1;
}

// Turns two readings in ns into µs per second: 4,000,000 ns more over 10 s give 400. A missing
// reading gives -1.
double je_s(int64_t a, int64_t b, double s) { return a < 0 || b < 0 || s <= 0 ? -1 : double(b - a) / 1000.0 / s; }

// Eine Runde zählt wie im übrigen Programm nur ganz: Antwort da, alle 64 Nahen
// der Messwelt gesetzt, 99 Clients bedient.
bool vollstaendig(const tafel::Runde& r) { return r.fertig && r.nah == 64 && r.dreiD == 99; }

}  // namespace

const char* name(int art) {
    switch (art) {
        case PLUGIN: return "(a) Plugin im Takt";
        case GET: return "(b) bloßes GET im Takt";
        case PLUGIN_TLS: return "(t) Plugin über https im Takt";
        default: return "(c) bloßes GET im Takt mit vier Fenstern";
    }
}

// Repeats the whole sequence of variants e.n times instead of measuring one variant in a block, so
// slow drift of the machine touches them all. On an early exit gut is not set and fehler holds the
// reason.
Ergebnis messen(const Einstellung& e) {
    Ergebnis r;
    if (!uhr::unter_wine() || uhr::mono_ns() < 0 || uhr::prozess_cpu_ns() < 0) {
        r.fehler = "nur unter Wine (Uhren des Linux-Kerns)";
        return r;
    }
    const Bedienung klar = {e.starten, e.stoppen, e.laeuft};
    auto bedienung = [&](int art) -> const Bedienung& { return art == PLUGIN_TLS ? e.tls : klar; };
    // Die Anfragen von (t) stehen im Protokoll des Servers über https (Platz 1).
    auto platz = [](int art) { return art == PLUGIN_TLS ? 1 : 0; };
    // Without https only slot 0 is asked, and the list for slot 1 stays empty.
    const int plaetze = e.https ? 2 : 1;
    // Ab hier zählt das Protokoll neu (die Nummern laufen weiter).
    int64_t ab[2] = {0, 0};
    for (int p = 0; p < plaetze; ++p) steuerung::senden("protokoll/leeren", "{}", nullptr, p);
    uhr_pruefen(&r.uhr, 20);
    int64_t uhrAnfang = uhr::mono_ns();
    r.uhr.qpcMonoAnfangUs = qpc_abstand_us(uhr::mono_ns);
    r.uhr.qpcRohAnfangUs = qpc_abstand_us(uhr::mono_roh_ns);

    bool grob = false;
    // Ein Start, dessen erste Runde nach dem nächsten Fenster (mit dem Protokoll) ausgewertet wird.
    struct Offen {
        Start s;
        int r0 = 0, r1 = 0;  // Runden seit init: ab r0, das Einschwingen endet vor r1
    };
    std::vector<Offen> offen;
    int startZahl[ARTEN] = {};
    int64_t m0 = 0, p0 = 0, w0 = 0;
    // Takes the clocks before starten, so the cost of starting falls into the Start record; r0 is
    // noted first so that no round of this start is missed.
    auto start_beginn = [&](int art) {
        Offen o;
        o.s.art = art;
        o.s.nummer = ++startZahl[art];
        o.r0 = tafel::runden_anzahl();
        m0 = uhr::mono_ns();
        p0 = uhr::prozess_cpu_ns();
        w0 = uhr::prozess_cpu_ns_von(e.wineserver, &grob);
        bedienung(art).starten();
        offen.push_back(o);
    };
    // Am Ende des Einschwingens (die Uhren des Fensters, das gleich beginnt).
    auto start_ende = [&](int64_t m1, int64_t p1, int64_t w1) {
        Offen& o = offen.back();
        o.s.sekunden = double(m1 - m0) / 1e9;
        o.s.prozessUs = p0 < 0 || p1 < 0 ? -1 : double(p1 - p0) / 1000.0;
        o.s.wineserverUs = w0 < 0 || w1 < 0 ? -1 : double(w1 - w0) / 1000.0;
        o.r1 = tafel::runden_anzahl();
        for (int i = o.r0; i < o.r1; ++i) o.s.runden += vollstaendig(tafel::runde(i)) ? 1 : 0;
    };
    auto andere_stoppen = [&](int art) {
        for (int p : {PLUGIN, PLUGIN_TLS}) {
            // For the two GET variants neither plugin matches art, so both are stopped. The pause
            // is taken only after a real stop.
            if (p == art || (p == PLUGIN_TLS && !e.https) || !bedienung(p).laeuft()) continue;
            bedienung(p).stoppen();
            Sleep(NACH_STOPP_MS);
        }
    };

    // Das GET der Runde kennt das Programm erst, wenn das Plugin einmal fragte.
    // Dieser erste Start schwingt so lange ein wie die späteren.
    if (!e.laeuft()) {
        start_beginn(PLUGIN);
        // Waits for three more finished rounds, but at most 500 times 20 ms, so 10 seconds.
        int ziel0 = tafel::fertige_runden() + 3;
        for (int i = 0; i < 500 && tafel::fertige_runden() < ziel0; ++i) Sleep(20);
        // Fills up to the common settling time: if the three rounds took 1200 ms, 1800 ms are
        // left. A negative rest means no further wait.
        int64_t rest = int64_t(EINSCHWINGEN_PLUGIN_MS) - (uhr::mono_ns() - m0) / 1000000;
        if (rest > 0) Sleep(DWORD(rest));
        int64_t m1 = uhr::mono_ns(), p1 = uhr::prozess_cpu_ns(), w1 = uhr::prozess_cpu_ns_von(e.wineserver, &grob);
        start_ende(m1, p1, w1);
    }
    haken::Ziel ziel = haken::ziel();
    if (!ziel.bekannt) {
        r.fehler = "die DLL fragte /ts/umgebung nie an";
        return r;
    }
    std::vector<int> folge = {PLUGIN, GET, GET_FENSTER};
    if (e.https) folge = {PLUGIN, PLUGIN_TLS, GET, GET_FENSTER};
    for (int k = 1; k <= e.n; ++k) {
        for (int art : folge) {
            // Belongs to one pass: it stays empty for the plugin variants and is released at the
            // end of the pass, after its probes have been read.
            std::unique_ptr<nackt::Takt> takt;
            bool gestartet = false;
            if (art == PLUGIN || art == PLUGIN_TLS) {
                andere_stoppen(art);
                if (!bedienung(art).laeuft()) {
                    start_beginn(art);
                    gestartet = true;
                }
                Sleep(EINSCHWINGEN_PLUGIN_MS);
            } else {
                andere_stoppen(art);
                takt.reset(new nackt::Takt(ziel, art == GET_FENSTER));
                takt->starten();
                Sleep(EINSCHWINGEN_GET_MS);
            }
            // A round counts from its opening call, so one still running here has the index r0 - 1
            // and stays out of the window.
            int r0 = tafel::runden_anzahl();
            Stand s0 = stand_anfang(e, &grob);
            // The settling ends with the very readings that open the window, so no CPU time falls
            // between them or is counted twice.
            if (gestartet) start_ende(s0.mono, s0.prozess, s0.wineserver);
            Sleep(DWORD(e.sekunden * 1000.0));
            int neu = 0;
            Stand s1 = stand_ende(e, s0, &grob, &neu);
            int r1 = tafel::runden_anzahl();
            // Ends the bare thread before its probes are evaluated below, and after the closing
            // snapshot so that stopping it costs nothing in the window.
            if (takt) takt->beenden();
            // Holds the answer of the latest wineserver reading; once coarse, the result keeps the
            // mark for the whole run.
            if (grob) r.wineserverGrob = true;

            Fenster f;
            f.art = art;
            f.nummer = k;
            f.sekunden = double(s1.mono - s0.mono) / 1e9;
            f.prozessJeS = je_s(s0.prozess, s1.prozess, f.sekunden);
            f.wineserverJeS = je_s(s0.wineserver, s1.wineserver, f.sekunden);
            f.xvfbJeS = je_s(s0.xvfb, s1.xvfb, f.sekunden);
            // Without a prefix no other processes were searched for, so the fields keep their
            // defaults.
            if (!e.praefix.empty()) andere_zaehlen(s0, s1, neu, &f);

            std::vector<Eintrag> listen[2];
            // Both logs are fetched after each window, whichever variant ran, because the pending
            // starts below may belong to either slot.
            for (int p = 0; p < plaetze; ++p) listen[p] = protokoll_holen(&ab[p], p);
            const std::vector<Eintrag>& l = listen[platz(art)];
            std::vector<char> benutzt(l.size(), 0);
            Zeiten& z = r.zeiten[art];
            // Books one probe. Wall times are kept even if no log entry is found; a negative
            // offenUs means the variant has no such value.
            auto zuordnen = [&](double wandUs, double offenUs, int64_t anfang, int64_t ende) {
                ++f.proben;
                if (wandUs >= 0) z.wand.push_back(wandUs);
                if (offenUs >= 0) z.wandOffen.push_back(offenUs);
                const Eintrag* t = anfang >= 0 && ende >= 0 ? eintrag_in(l, &benutzt, anfang, ende) : nullptr;
                if (!t || t->zuletzt < 0 || t->zuletztVor < 0) {
                    ++z.ohneEintrag;
                    return;
                }
                ++f.zugeordnet;
                // Start to arrival at the server: 1,000,000 and 1,250,000 ns give 250 µs.
                z.hin.push_back(double(t->angekommen - anfang) / 1000.0);
                z.zurueck.push_back(double(ende - t->zuletztVor) / 1000.0);
                z.serverSenden.push_back(double(t->zuletzt - t->zuletztVor) / 1000.0);
                // The client can have read everything before the server takes its closing time.
                // Such probes are counted separately instead of adding a negative duration.
                if (ende < t->zuletzt)
                    ++z.vorDerUhr;
                else
                    z.zurueckNach.push_back(double(ende - t->zuletzt) / 1000.0);
            };
            if (art == PLUGIN || art == PLUGIN_TLS) {
                for (int i = r0; i < r1; ++i) {
                    const tafel::Runde& runde = tafel::runde(i);
                    // Skips the round possibly still open at r1 and those with missing 3D calls.
                    if (!vollstaendig(runde) || runde.letzter3D == 0) continue;
                    // The wall time runs to the end of the round, but the log entry is sought only
                    // up to the last 3D call, by which the answer had been processed.
                    zuordnen(uhr::tsc_us(runde.ende.tsc - runde.anfang.tsc), -1,
                             uhr::mono_bei(runde.anfang.tsc, runde.endePaar),
                             uhr::mono_bei(runde.letzter3D, runde.endePaar));
                }
            } else {
                for (const nackt::Get& g : takt->proben()) {
                    // The bare thread also runs while settling and during the process search, so
                    // GETs that began outside the snapshots are dropped.
                    if (!g.gut || g.anfangMono < s0.mono || g.anfangMono > s1.mono) continue;
                    zuordnen(g.wandUs, g.wandOhneSchliessenUs, g.anfangMono, g.letztesLesenMono);
                }
            }
            // Die erste ganze Runde jedes Starts seit dem letzten Fenster (das
            // Protokoll dazu kam eben mit).
            for (Offen& o : offen) {
                const std::vector<Eintrag>& lo = listen[platz(o.s.art)];
                // Separate marks from those of the window, since the same round may already have
                // claimed its entry there.
                std::vector<char> frei(lo.size(), 0);
                // Runs to r1 and not to o.r1: if settling brought no whole round, the first one
                // inside the window is taken.
                for (int i = o.r0; i < r1; ++i) {
                    const tafel::Runde& runde = tafel::runde(i);
                    if (!vollstaendig(runde) || runde.letzter3D == 0) continue;
                    o.s.wandUs = uhr::tsc_us(runde.ende.tsc - runde.anfang.tsc);
                    int64_t anfang = uhr::mono_bei(runde.anfang.tsc, runde.endePaar);
                    int64_t ende = uhr::mono_bei(runde.letzter3D, runde.endePaar);
                    const Eintrag* t = eintrag_in(lo, &frei, anfang, ende);
                    if (t && t->zuletztVor >= 0) {
                        o.s.hinUs = double(t->angekommen - anfang) / 1000.0;
                        o.s.zurueckUs = double(ende - t->zuletztVor) / 1000.0;
                    }
                    break;
                }
                // Added even if no whole round was found; the time fields then keep their
                // defaults.
                r.starts.push_back(o.s);
            }
            // Emptied so that a start is evaluated once, against the log that covers it.
            offen.clear();
            r.fenster.push_back(f);
            printf("    %s, Fenster %d: %.1f s, Prozess %.0f µs/s, wineserver %.0f µs/s, übrige Wine-Prozesse "
                   "%.0f µs/s (%d), Xvfb %.0f µs/s, %d Proben (%d beim Server gefunden)\n",
                   name(art), k, f.sekunden, f.prozessJeS, f.wineserverJeS, f.andereJeS, f.andere, f.xvfbJeS,
                   f.proben, f.zugeordnet);
        }
    }
    // The last variant has normally stopped the plugin already; with e.n at 0 the loop did not run
    // and the opening start may still be active.
    if (e.laeuft()) e.stoppen();
    if (e.https && e.tls.laeuft()) e.tls.stoppen();
    // The time between the two sets of QPC distances, so that their change can be read as a drift
    // per second.
    r.uhr.spanneS = double(uhr::mono_ns() - uhrAnfang) / 1e9;
    r.uhr.qpcMonoEndeUs = qpc_abstand_us(uhr::mono_ns);
    r.uhr.qpcRohEndeUs = qpc_abstand_us(uhr::mono_roh_ns);
    uhr_pruefen(&r.uhr, 20);
    r.gut = true;
    return r;
}

}  // namespace vergleich
