/*
 * Plays the host for the plugin: it hands over a table of function pointers whose functions answer
 * from fixed arrays and record what they see. A round opens with
 * getCurrentServerConnectionHandlerID, collects the channelset3DAttributes calls and closes when
 * freeMemory gets the channel list back. Calls are sorted by thread, so uebergeben must run on the
 * client thread, and welt_setzen has to fill the lists before a worker asks for them. The
 * measuring code reads the rounds through the atomic counters.
 */
#include "tafel.h"

#include <winsock2.h>
#include <windows.h>
#include <string.h>

#include <type_traits>

#include "uhren.h"

namespace tafel {

typedef uint64_t uint64;
typedef uint16_t anyID;
struct TS3_VECTOR {
    float x, y, z;
};

namespace {

enum { CLIENTS_MAX = 1024, RUNDEN_MAX = 8192, PLAETZE = 230 };
// Compared exactly with the x of a 3D call; a different value makes the client count as near.
const float FERN_X = 100000.0f;

// Up to 63 characters and the closing 0; the getters hand out pointers straight into this array.
char kennung[CLIENTS_MAX][64];
// One element more than the clients, because callers walk the list until they meet a 0.
anyID kanalListe[CLIENTS_MAX + 1];
anyID alleListe[CLIENTS_MAX + 1];
int anzahl = 0;

Runde* runden = new Runde[RUNDEN_MAX];
std::atomic<int> rundenZahl{0};
std::atomic<int> fertigZahl{0};
int aktuelle = -1;  // nur der Arbeiter schreibt
// True from the return of the channel list until the next round opens; 3D calls in that span move
// the end of the round.
bool listeZurueck = false;

DWORD clientFaden = 0;
std::atomic<int> istGestoppt{0};
std::atomic<int> spaete{0};
std::atomic<int> imClient{0};
char chatzeile[512];
std::atomic<int> trocken{0};  // host_allein_ns läuft: nichts aufzeichnen
std::atomic<int> sprachweiten{0};
std::atomic<int64_t> sprachweiteUs{0};

// Jeder Aufruf: vom Client-Faden gezählt, nach dem Stopp als spät, sonst
// gehört er dem Arbeiter. true, wenn er vom Arbeiter kam.
inline bool vom_arbeiter() {
    if (GetCurrentThreadId() == clientFaden) {
        imClient.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // A late call is counted but still treated as the worker's, so it can also go into a round.
    if (istGestoppt.load(std::memory_order_relaxed) && !trocken.load(std::memory_order_relaxed)) spaete.fetch_add(1);
    return true;
}

// Gives nullptr before the first round and during host_allein_ns, so the recording functions do
// nothing then.
Runde* offene() { return aktuelle >= 0 && !trocken.load(std::memory_order_relaxed) ? &runden[aktuelle] : nullptr; }

// Can run several times for one round, each run replacing the end. The clock pair comes last so
// that its system calls fall after the end reading.
void runde_beenden(Runde* r) {
    haken::aufnehmen(&r->ende, false);
    r->letztesLesen = haken::letztes_lesen();
    r->endePaar = uhr::paar();
}

}  // namespace

// ---- die 14 Glieder, unter ihren Namen in host-tabelle.tsv
namespace abi {

unsigned int freeMemory(void* p) {
    if (!vom_arbeiter()) return 0;
    Runde* r = offene();
    // The pointer decides: released names pass through here without effect, and a second release
    // of the list does not count the round twice.
    if (r && p == kanalListe && !listeZurueck) {
        runde_beenden(r);
        listeZurueck = true;
        haken::offene_runde(-1);
        r->fertig = true;
        // Raised after fertig is set, so a thread that reads the new count also sees this round
        // marked as finished.
        fertigZahl.fetch_add(1);
    }
    return 0;
}
unsigned int logMessage(const char* text, int, const char*, uint64) {
    vom_arbeiter();
    if (text && strncmp(text, "[Farnek-Voice] Sprachweite:", 27) == 0) {
        // The time is stored before the counter rises, so whoever sees a new line counted finds a
        // time at least that recent.
        sprachweiteUs.store(static_cast<int64_t>(uhr::qpc_us()));
        sprachweiten.fetch_add(1);
    }
    return 0;
}
unsigned int systemset3DListenerAttributes(uint64, const TS3_VECTOR*, const TS3_VECTOR*, const TS3_VECTOR*) {
    vom_arbeiter();
    return 0;
}
unsigned int systemset3DSettings(uint64, float, float) {
    vom_arbeiter();
    return 0;
}
unsigned int channelset3DAttributes(uint64, anyID, const TS3_VECTOR* p) {
    if (!vom_arbeiter()) return 0;
    Runde* r = offene();
    if (!r) return 0;
    r->letzter3D = uhr::tsc();
    ++r->dreiD;
    if (p && p->x != FERN_X) ++r->nah;
    // Setzt das Plugin Clients erst nach der Rückgabe der Liste, endet die Runde später.
    if (listeZurueck) runde_beenden(r);
    return 0;
}
unsigned int getClientID(uint64, anyID* id) {
    vom_arbeiter();
    *id = 1;
    return 0;
}
unsigned int getClientSelfVariableAsString(uint64, size_t, char** t) {
    vom_arbeiter();
    *t = kennung[0];
    return 0;
}
unsigned int getClientVariableAsString(uint64, anyID c, size_t, char** t) {
    vom_arbeiter();
    // Ids start at 1, so id 1 reads kennung[0]. An unknown id returns 1 as an error and leaves the
    // caller's pointer untouched.
    if (c < 1 || c > anzahl) return 1;
    *t = kennung[c - 1];
    return 0;
}
unsigned int getClientList(uint64, anyID** l) {
    vom_arbeiter();
    *l = alleListe;
    return 0;
}
unsigned int getChannelOfClient(uint64, anyID, uint64* k) {
    vom_arbeiter();
    *k = 10;
    return 0;
}
unsigned int getChannelClientList(uint64, uint64, anyID** l) {
    vom_arbeiter();
    *l = kanalListe;
    return 0;
}
unsigned int getConnectionStatus(uint64, int* s) {
    vom_arbeiter();
    *s = 4;
    return 0;
}
uint64 getCurrentServerConnectionHandlerID() {
    if (!vom_arbeiter()) return 1;
    // Der Faden, der die Runde ruft, ist der Arbeiter: seine 25-ms-Pausen sind die Takte.
    haken::Faden* f = haken::eigener_faden();
    if (f) f->arbeiter.store(1);
    int i = rundenZahl.load();
    if (i >= RUNDEN_MAX) return 1;
    Runde* r = &runden[i];
    *r = Runde();
    // From here offene() leads to this round, so the slot has to be reset beforehand.
    aktuelle = i;
    listeZurueck = false;
    haken::aufnehmen(&r->anfang, true);
    haken::offene_runde(i);
    // Published last, so readers staying below the count meet a reset slot; the newest round may
    // still be running.
    rundenZahl.store(i + 1);
    return 1;
}
void printMessageToCurrentTab(const char* text) {
    vom_arbeiter();
    if (text) {
        strncpy(chatzeile, text, sizeof chatzeile - 1);
        chatzeile[sizeof chatzeile - 1] = 0;
    }
}

}  // namespace abi

namespace {

// The list in host_tafel_plaetze.inc is expanded twice: here into signature checks at compile
// time, and in uebergeben into the assignments that fill the table.
#define FARNEK_HOST_GLIED(platz, glied, rueckgabe, parameter)                          \
    static_assert(std::is_same<decltype(&abi::glied), rueckgabe(*) parameter>::value, \
                  #glied ": Signatur weicht von host-tabelle.tsv ab");
#include "host_tafel_plaetze.inc"
#undef FARNEK_HOST_GLIED

struct HostTafel {
    void* platz[PLAETZE];
};
static_assert(sizeof(HostTafel) == 1840, "230 Zeiger zu 8 Byte");

}  // namespace

void welt_setzen(const std::vector<std::string>& kennungen) {
    // Names beyond 1024 are dropped. With 100 names the lists hold the ids 1 to 100 and a 0 at
    // index 100.
    anzahl = int(kennungen.size() < size_t(CLIENTS_MAX) ? kennungen.size() : size_t(CLIENTS_MAX));
    for (int i = 0; i < anzahl; ++i) {
        strncpy(kennung[i], kennungen[i].c_str(), sizeof kennung[i] - 1);
        kennung[i][sizeof kennung[i] - 1] = 0;
        kanalListe[i] = alleListe[i] = anyID(i + 1);
    }
    kanalListe[anzahl] = alleListe[anzahl] = 0;
}

void uebergeben(void* setFunctionPointers) {
    // Must be noted before the plugin gets the table, since vom_arbeiter compares against it from
    // the first call on.
    clientFaden = GetCurrentThreadId();
    HostTafel t;
    // Slots without an entry in the list stay null instead of holding stack contents.
    for (void*& p : t.platz) p = nullptr;
#define FARNEK_HOST_GLIED(nummer, glied, rueckgabe, parameter) t.platz[nummer] = reinterpret_cast<void*>(&abi::glied);
#include "host_tafel_plaetze.inc"
#undef FARNEK_HOST_GLIED
    reinterpret_cast<void (*)(HostTafel)>(setFunctionPointers)(t);
}

int runden_anzahl() { return rundenZahl.load(); }
int fertige_runden() { return fertigZahl.load(); }
const Runde& runde(int i) { return runden[i]; }

void gestoppt(bool ja) { istGestoppt.store(ja ? 1 : 0); }
int spaete_aufrufe() { return spaete.load(); }
int client_aufrufe() { return imClient.load(); }
std::string letzte_chatzeile() { return chatzeile; }

int64_t host_allein_ns() {
    // Wie eine Runde: Verbindung, Status, eigene Kennung, Hörer, eigene Id, Kanal,
    // Liste, je Client Kennung, Rückgabe und Platz, zuletzt die Liste zurück. Aus
    // einem fremden Faden, damit die Aufrufe wie die des Arbeiters laufen; ohne
    // Runde, damit nichts aufgezeichnet wird.
    struct Lauf {
        int64_t ns = 0;
        static DWORD WINAPI los(LPVOID p) {
            Lauf* l = static_cast<Lauf*>(p);
            TS3_VECTOR v = {1, 2, 3};
            // Read inside the thread itself, because cpu_ns measures the calling thread.
            int64_t t0 = uhr::cpu_ns();
            int s = 0;
            char* text = nullptr;
            anyID id = 0, *liste = nullptr;
            uint64 k = 0;
            abi::getConnectionStatus(1, &s);
            abi::getClientSelfVariableAsString(1, 0, &text);
            abi::freeMemory(text);
            abi::systemset3DListenerAttributes(1, &v, &v, &v);
            abi::getClientID(1, &id);
            abi::getChannelOfClient(1, id, &k);
            abi::getChannelClientList(1, k, &liste);
            for (anyID* c = liste; *c; ++c) {
                // The own client is skipped, so 100 clients give 99 passes, like the 99 3D calls
                // of a full round.
                if (*c == id) continue;
                abi::getClientVariableAsString(1, *c, 0, &text);
                abi::channelset3DAttributes(1, *c, &v);
                abi::freeMemory(text);
            }
            abi::freeMemory(liste);
            // Between two readings lies roughly the cost of one, so one is taken off.
            l->ns = uhr::cpu_ns() - t0 - int64_t(uhr::lesung_ns());
            return 0;
        }
    };
    // Nur, wenn kein Arbeiter läuft: die Aufrufe gingen sonst in seine Runde ein.
    trocken.store(1);
    // Lives on this stack while the thread writes into it; the unlimited wait below keeps it alive
    // long enough.
    Lauf l;
    HANDLE f = CreateThread(nullptr, 0, Lauf::los, &l, 0, nullptr);
    WaitForSingleObject(f, INFINITE);
    CloseHandle(f);
    trocken.store(0);
    return l.ns;
}

int sprachweiten_zeilen() { return sprachweiten.load(); }
int64_t letzte_sprachweite_us() { return sprachweiteUs.load(); }

}  // namespace tafel
