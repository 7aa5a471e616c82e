// Der Testhost als Bibliothek: Modell der Verbindungen, die 14 Funktionen der
// Tafel, ihre Aufzeichnung, das Speicherbuch und der Bau der Tafel nach Index.
//
// Ein Mutex schützt den ganzen Zustand; er wird nie über einen Aufruf ins Plugin
// gehalten, so kann das Plugin aus jedem Faden zurückrufen. Wartende und hängende
// Aufrufe geben ihn frei, solange sie warten.
#include "testhost.h"

#include <chrono>
#include <thread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace testhost {
namespace {

// ---- Typen der Client-Schnittstelle, wie die Datendatei sie nennt
struct TS3_VECTOR {
    float x;
    float y;
    float z;
};
static_assert(sizeof(TS3_VECTOR) == 12, "drei 32-bit-Gleitzahlen");

const int PLAETZE = 230;

// Zurückgegebene Blöcke bleiben so lange belegt, bis so viele da sind: solange
// kann keine neue Ausgabe dieselbe Adresse bekommen, und ein zweites Freigeben
// wird sicher als doppelt erkannt statt als Freigabe eines fremden Blocks.
const size_t QUARANTAENE = 1 << 16;

// Ein Aufruf, der gerade hängt; lebt auf dem Stapel seines Fadens.
struct Haengend {
    std::string glied;
    bool geloest = false;  // freigegeben, aber vielleicht noch nicht aufgewacht
};

struct Zustand {
    std::mutex m;

    std::vector<Verbindung> verbindungen;
    uint64 aktuell = 0;
    std::map<std::string, Verhalten> verhalten;

    std::vector<Aufruf> aufrufe;
    std::vector<std::string> chat;
    std::vector<LogZeile> log;
    std::map<std::pair<uint64, anyID>, Vektor> positionen;
    std::map<uint64, std::pair<Vektor, Vektor>> hoerer;  // Position und Blick je Verbindung

    std::unordered_map<void*, std::string> offen;         // ausgegeben, nicht zurück
    std::unordered_map<void*, std::string> zurueck;       // zurück, noch belegt
    std::deque<void*> zurueckFolge;
    std::vector<std::string> speicherfehler;

    bool gestoppt = false;

    bool angehalten = false;
    std::string angehaltenesGlied;     // leer: keines einzeln angehalten
    std::vector<std::string> wartend;  // Glieder, deren Aufruf gerade am Tor wartet
    std::condition_variable_any tor;   // wartet auf m, das die Glieder schon halten

    std::vector<Haengend*> haengend;   // in der Reihenfolge ihrer Ankunft
    bool ueberStopp = false;           // ein Aufruf hing beim oder nach dem Stopp
};

// Nie zerstört: ein Arbeiter des Plugins darf auch beim Beenden noch hineinrufen.
Zustand& z() {
    static Zustand* zustand = new Zustand;
    return *zustand;
}

std::string zeiger_text(const void* p) {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%p", p);
    return puffer;
}

// ---- Nachschlagen im Modell (nur unter z().m)

Verbindung* verbindung_finden(uint64 id) {
    for (Verbindung& v : z().verbindungen)
        if (v.id == id) return &v;
    return nullptr;
}

const Client* client_finden(const Verbindung& v, anyID id) {
    for (const Client& c : v.clients)
        if (c.id == id) return &c;
    return nullptr;
}

Verhalten verhalten_von(const char* glied) {
    auto it = z().verhalten.find(glied);
    return it == z().verhalten.end() ? Verhalten::normal : it->second;
}

// Hält den Aufruf, bis loesen(), ein anderes Verhalten oder zuruecksetzen() ihn
// freigibt, und liefert dann das Verhalten, das er bekommt (unter z().m).
Verhalten haengen(const std::string& glied) {
    Haengend h;
    h.glied = glied;
    if (z().gestoppt) z().ueberStopp = true;
    z().haengend.push_back(&h);
    z().tor.wait(z().m, [&h] { return h.geloest; });
    z().haengend.erase(std::find(z().haengend.begin(), z().haengend.end(), &h));
    // Wer freigab, wartet darauf, dass der Aufruf den Host verlässt; bis zum Ende
    // der Funktion hält er z().m, danach ist er draußen.
    z().tor.notify_all();
    Verhalten v = verhalten_von(glied.c_str());
    // fehlt ändert die schon übergebene Tafel nicht: der Aufruf läuft normal weiter.
    return v == Verhalten::fehler || v == Verhalten::leer ? v : Verhalten::normal;
}

// Gibt die hängenden Aufrufe dieses Glieds (leer: alle) frei und wartet, bis sie
// den Host verlassen haben (unter z().m). Liefert ihre Zahl.
int haengende_freigeben(const std::string& glied) {
    int n = 0;
    for (Haengend* h : z().haengend) {
        if (!h->geloest && (glied.empty() || h->glied == glied)) {
            h->geloest = true;
            ++n;
        }
    }
    if (n == 0) return 0;
    z().tor.notify_all();
    z().tor.wait(z().m, [] {
        for (const Haengend* h : z().haengend)
            if (h->geloest) return false;
        return true;
    });
    return n;
}

// Zeichnet einen Aufruf auf und liefert das Verhalten, das er bekommt.
Verhalten aufzeichnen(Aufruf a) {
    a.imClientFaden = auf_client_faden();
    // Der Aufrufer hält z().m; das Warten gibt ihn frei und nimmt ihn wieder.
    const std::string glied = a.glied;
    auto offen = [&glied] { return !z().angehalten && glied != z().angehaltenesGlied; };
    if (!a.imClientFaden && !offen()) {
        z().wartend.push_back(glied);
        z().tor.wait(z().m, offen);
        z().wartend.erase(std::find(z().wartend.begin(), z().wartend.end(), glied));
    }
    a.nachStopp = z().gestoppt;
    bool fremd = !a.imClientFaden;
    // Vor dem Hängen aufgezeichnet: der Test sieht, wann der Aufruf kam, nicht,
    // wann er freigegeben wurde.
    z().aufrufe.push_back(std::move(a));
    Verhalten v = verhalten_von(glied.c_str());
    // Der Client-Faden hängt nie: an ihm hängen shutdown und der ganze Lauf.
    if (v == Verhalten::haengt) v = fremd ? haengen(glied) : Verhalten::normal;
    return v;
}

Aufruf aufruf(const char* glied, uint64 verbindung = 0) {
    Aufruf a;
    a.glied = glied;
    a.verbindung = verbindung;
    return a;
}

Vektor vektor(const TS3_VECTOR* v) {
    Vektor w;
    if (v) {
        w.x = v->x;
        w.y = v->y;
        w.z = v->z;
    }
    return w;
}

void* block_ausgeben(size_t groesse, std::string beschreibung) {
    void* p = std::malloc(groesse);
    if (p) z().offen.emplace(p, std::move(beschreibung));
    return p;
}

char* text_ausgeben(const std::string& text, const char* glied) {
    char* p = static_cast<char*>(block_ausgeben(text.size() + 1, std::string("Text von ") + glied +
                                                                     " \"" + text + "\""));
    if (p) std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

anyID* liste_ausgeben(const std::vector<anyID>& ids, const char* glied) {
    std::string beschreibung = std::string("Liste von ") + glied + " {";
    for (anyID id : ids) beschreibung += " " + std::to_string(id);
    beschreibung += " 0 }";
    anyID* p = static_cast<anyID*>(block_ausgeben((ids.size() + 1) * sizeof(anyID), beschreibung));
    if (p) {
        for (size_t i = 0; i < ids.size(); ++i) p[i] = ids[i];
        p[ids.size()] = 0;
    }
    return p;
}

const char* oder_leer(const char* s) { return s ? s : ""; }

}  // namespace

// ---- die 14 Funktionen, mit den Namen und Signaturen der Datendatei
namespace abi {
namespace {

unsigned int freeMemory(void* zeiger) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("freeMemory");
    a.zeiger = zeiger;
    Verhalten v = aufzeichnen(std::move(a));
    // Freigeben von null ist wie free(NULL) harmlos.
    if (!zeiger) return v == Verhalten::fehler ? 1 : 0;
    auto it = z().offen.find(zeiger);
    if (it != z().offen.end()) {
        // Auch bei Verhalten::fehler gilt der Block als zurückgegeben: das Plugin hat
        // seinen Teil getan, der Fehlercode prüft nur, ob es ihn verträgt.
        z().zurueck.emplace(zeiger, std::move(it->second));
        z().offen.erase(it);
        z().zurueckFolge.push_back(zeiger);
        if (z().zurueckFolge.size() > QUARANTAENE) {
            void* alt = z().zurueckFolge.front();
            z().zurueckFolge.pop_front();
            z().zurueck.erase(alt);
            std::free(alt);
        }
    } else {
        auto z2 = z().zurueck.find(zeiger);
        if (z2 != z().zurueck.end())
            z().speicherfehler.push_back("doppelt freigegeben: " + z2->second + " bei " +
                                         zeiger_text(zeiger));
        else
            z().speicherfehler.push_back("unbekannter Zeiger freigegeben: " + zeiger_text(zeiger));
    }
    return v == Verhalten::fehler ? 1 : 0;
}

unsigned int logMessage(const char* text, int stufe, const char* kanal, uint64 logId) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("logMessage");
    a.text = oder_leer(text);
    if (aufzeichnen(std::move(a)) == Verhalten::fehler) return 1;
    LogZeile zeile;
    zeile.text = oder_leer(text);
    zeile.stufe = stufe;
    zeile.kanal = oder_leer(kanal);
    zeile.logId = logId;
    z().log.push_back(std::move(zeile));
    return 0;
}

unsigned int systemset3DListenerAttributes(uint64 verbindung, const TS3_VECTOR* position,
                                           const TS3_VECTOR* vorwaerts, const TS3_VECTOR* oben) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("systemset3DListenerAttributes", verbindung);
    a.position = vektor(position);
    a.vorwaerts = vektor(vorwaerts);
    a.oben = vektor(oben);
    std::pair<Vektor, Vektor> h(a.position, a.vorwaerts);
    if (aufzeichnen(std::move(a)) == Verhalten::fehler) return 1;
    z().hoerer[verbindung] = h;
    return 0;
}

unsigned int systemset3DSettings(uint64 verbindung, float faktor, float abfall) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("systemset3DSettings", verbindung);
    a.faktor = faktor;
    a.abfall = abfall;
    return aufzeichnen(std::move(a)) == Verhalten::fehler ? 1 : 0;
}

unsigned int channelset3DAttributes(uint64 verbindung, anyID client, const TS3_VECTOR* position) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("channelset3DAttributes", verbindung);
    a.client = client;
    a.position = vektor(position);
    Vektor p = a.position;
    if (aufzeichnen(std::move(a)) == Verhalten::fehler) return 1;
    z().positionen[{verbindung, client}] = p;
    return 0;
}

unsigned int getClientID(uint64 verbindung, anyID* eigeneId) {
    std::lock_guard<std::mutex> sperre(z().m);
    Verhalten v = aufzeichnen(aufruf("getClientID", verbindung));
    const Verbindung* vb = verbindung_finden(verbindung);
    if (v == Verhalten::fehler || !vb) return 1;
    if (eigeneId) *eigeneId = v == Verhalten::leer ? 0 : vb->eigeneId;
    return 0;
}

unsigned int getClientSelfVariableAsString(uint64 verbindung, size_t merkmal, char** text) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("getClientSelfVariableAsString", verbindung);
    a.merkmal = merkmal;
    Verhalten v = aufzeichnen(std::move(a));
    const Verbindung* vb = verbindung_finden(verbindung);
    const Client* c = vb ? client_finden(*vb, vb->eigeneId) : nullptr;
    // Der Host kennt nur Merkmal 0, die eindeutige Kennung.
    if (v == Verhalten::fehler || !c || merkmal != 0 || !text) return 1;
    *text = v == Verhalten::leer ? nullptr : text_ausgeben(c->kennung, "getClientSelfVariableAsString");
    return 0;
}

unsigned int getClientVariableAsString(uint64 verbindung, anyID client, size_t merkmal,
                                       char** text) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("getClientVariableAsString", verbindung);
    a.client = client;
    a.merkmal = merkmal;
    Verhalten v = aufzeichnen(std::move(a));
    const Verbindung* vb = verbindung_finden(verbindung);
    const Client* c = vb ? client_finden(*vb, client) : nullptr;
    if (v == Verhalten::fehler || !c || merkmal != 0 || !text) return 1;
    *text = v == Verhalten::leer ? nullptr : text_ausgeben(c->kennung, "getClientVariableAsString");
    return 0;
}

unsigned int getClientList(uint64 verbindung, anyID** liste) {
    std::lock_guard<std::mutex> sperre(z().m);
    Verhalten v = aufzeichnen(aufruf("getClientList", verbindung));
    const Verbindung* vb = verbindung_finden(verbindung);
    if (v == Verhalten::fehler || !vb || !liste) return 1;
    if (v == Verhalten::leer) {
        *liste = nullptr;
        return 0;
    }
    std::vector<anyID> ids;
    for (const Client& c : vb->clients) ids.push_back(c.id);
    *liste = liste_ausgeben(ids, "getClientList");
    return 0;
}

unsigned int getChannelOfClient(uint64 verbindung, anyID client, uint64* kanal) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("getChannelOfClient", verbindung);
    a.client = client;
    Verhalten v = aufzeichnen(std::move(a));
    const Verbindung* vb = verbindung_finden(verbindung);
    const Client* c = vb ? client_finden(*vb, client) : nullptr;
    if (v == Verhalten::fehler || !c) return 1;
    if (kanal) *kanal = v == Verhalten::leer ? 0 : c->kanal;
    return 0;
}

unsigned int getChannelClientList(uint64 verbindung, uint64 kanal, anyID** liste) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("getChannelClientList", verbindung);
    a.kanal = kanal;
    Verhalten v = aufzeichnen(std::move(a));
    const Verbindung* vb = verbindung_finden(verbindung);
    if (v == Verhalten::fehler || !vb || !liste) return 1;
    if (v == Verhalten::leer) {
        *liste = nullptr;
        return 0;
    }
    std::vector<anyID> ids;
    for (const Client& c : vb->clients)
        if (c.kanal == kanal) ids.push_back(c.id);
    *liste = liste_ausgeben(ids, "getChannelClientList");
    return 0;
}

unsigned int getConnectionStatus(uint64 verbindung, int* status) {
    std::lock_guard<std::mutex> sperre(z().m);
    Verhalten v = aufzeichnen(aufruf("getConnectionStatus", verbindung));
    const Verbindung* vb = verbindung_finden(verbindung);
    if (v == Verhalten::fehler || !vb) return 1;
    if (status) *status = v == Verhalten::leer ? 0 : vb->status;
    return 0;
}

// Ohne Fehlercode: bei Verhalten::fehler und ::leer heißt die Antwort "keine" (0).
uint64 getCurrentServerConnectionHandlerID(void) {
    std::lock_guard<std::mutex> sperre(z().m);
    Verhalten v = aufzeichnen(aufruf("getCurrentServerConnectionHandlerID"));
    return v == Verhalten::normal ? z().aktuell : 0;
}

// Ohne Fehlercode: bei Verhalten::fehler erscheint die Zeile nicht im Chat.
void printMessageToCurrentTab(const char* text) {
    std::lock_guard<std::mutex> sperre(z().m);
    Aufruf a = aufruf("printMessageToCurrentTab");
    a.text = oder_leer(text);
    if (aufzeichnen(std::move(a)) == Verhalten::fehler) return;
    z().chat.push_back(oder_leer(text));
}

}  // namespace
}  // namespace abi

namespace {

// Jede Funktion muss genau die Signatur haben, die die Datendatei ihrem Namen gibt.
#define FARNEK_HOST_GLIED(platz, glied, rueckgabe, parameter)                          \
    static_assert(std::is_same<decltype(&abi::glied), rueckgabe(*) parameter>::value, \
                  #glied ": Signatur weicht von host-tabelle.tsv ab");
#include "host_tafel_plaetze.inc"
#undef FARNEK_HOST_GLIED

struct Platz {
    int platz;
    const char* glied;
    void* funktion;
};

// Die Plätze stehen allein in der Datendatei; die Kopfdateien des Plugins
// kennt der Host nicht.
#define FARNEK_HOST_GLIED(platz, glied, rueckgabe, parameter) \
    {platz, #glied, reinterpret_cast<void*>(&abi::glied)},
const Platz plaetze[] = {
#include "host_tafel_plaetze.inc"
};
#undef FARNEK_HOST_GLIED

struct HostTafel {
    void* platz[PLAETZE];
};
static_assert(sizeof(HostTafel) == 1840, "230 Zeiger zu 8 Byte");

const Platz* platz_finden(const std::string& glied) {
    for (const Platz& p : plaetze)
        if (glied == p.glied) return &p;
    return nullptr;
}

}  // namespace

// ---- Tafel

int platz_von(const std::string& glied) {
    const Platz* p = platz_finden(glied);
    return p ? p->platz : -1;
}

void verhalten_setzen(const std::string& glied, Verhalten v) {
    // Ein Tippfehler im Namen ließe einen Test still das Falsche prüfen.
    if (!platz_finden(glied)) {
        std::fprintf(stderr, "testhost: verhalten_setzen für unbekanntes Glied '%s'\n",
                     glied.c_str());
        std::abort();
    }
    std::lock_guard<std::mutex> sperre(z().m);
    z().verhalten[glied] = v;
    if (v != Verhalten::haengt) haengende_freigeben(glied);
}

Verhalten verhalten_lesen(const std::string& glied) {
    std::lock_guard<std::mutex> sperre(z().m);
    return verhalten_von(glied.c_str());
}

void tafel_uebergeben(const Exporte& exporte) {
    HostTafel tafel;
    for (void*& p : tafel.platz) p = nullptr;
    {
        std::lock_guard<std::mutex> sperre(z().m);
        for (const Platz& p : plaetze)
            if (verhalten_von(p.glied) != Verhalten::fehlt) tafel.platz[p.platz] = p.funktion;
    }
    if (!exporte.setFunctionPointers) return;
    reinterpret_cast<void (*)(HostTafel)>(exporte.setFunctionPointers)(tafel);
}

// ---- Modell

void welt_setzen(const std::vector<Verbindung>& verbindungen, uint64 aktuell) {
    std::lock_guard<std::mutex> sperre(z().m);
    z().verbindungen = verbindungen;
    z().aktuell = aktuell;
}

void aktuelle_verbindung_setzen(uint64 id) {
    std::lock_guard<std::mutex> sperre(z().m);
    z().aktuell = id;
}

void status_setzen(uint64 verbindung, int status) {
    std::lock_guard<std::mutex> sperre(z().m);
    if (Verbindung* v = verbindung_finden(verbindung)) v->status = status;
}

void kanal_setzen(uint64 verbindung, anyID client, uint64 kanal) {
    std::lock_guard<std::mutex> sperre(z().m);
    if (Verbindung* v = verbindung_finden(verbindung))
        for (Client& c : v->clients)
            if (c.id == client) c.kanal = kanal;
}

// ---- Aufzeichnung

std::vector<Aufruf> aufrufe() {
    std::lock_guard<std::mutex> sperre(z().m);
    return z().aufrufe;
}

size_t aufrufe_anzahl() {
    std::lock_guard<std::mutex> sperre(z().m);
    return z().aufrufe.size();
}

std::vector<std::string> chatzeilen() {
    std::lock_guard<std::mutex> sperre(z().m);
    return z().chat;
}

std::vector<LogZeile> logzeilen() {
    std::lock_guard<std::mutex> sperre(z().m);
    return z().log;
}

bool position_von(uint64 verbindung, anyID client, Vektor* position) {
    std::lock_guard<std::mutex> sperre(z().m);
    auto it = z().positionen.find({verbindung, client});
    if (it == z().positionen.end()) return false;
    if (position) *position = it->second;
    return true;
}

bool hoerer_von(uint64 verbindung, Vektor* position, Vektor* vorwaerts) {
    std::lock_guard<std::mutex> sperre(z().m);
    auto it = z().hoerer.find(verbindung);
    if (it == z().hoerer.end()) return false;
    if (position) *position = it->second.first;
    if (vorwaerts) *vorwaerts = it->second.second;
    return true;
}

void aufzeichnung_leeren() {
    std::lock_guard<std::mutex> sperre(z().m);
    z().aufrufe.clear();
    z().chat.clear();
    z().log.clear();
    z().positionen.clear();
    z().hoerer.clear();
}

void aufrufe_kuerzen() {
    std::lock_guard<std::mutex> sperre(z().m);
    z().aufrufe.clear();
    z().chat.clear();
    z().log.clear();
}

// ---- Speicher

int offene_bloecke() {
    std::lock_guard<std::mutex> sperre(z().m);
    return static_cast<int>(z().offen.size());
}

std::vector<std::string> offene_bloecke_liste() {
    std::lock_guard<std::mutex> sperre(z().m);
    std::vector<std::string> liste;
    for (const auto& b : z().offen) liste.push_back(b.second + " bei " + zeiger_text(b.first));
    return liste;
}

std::vector<std::string> speicherfehler() {
    std::lock_guard<std::mutex> sperre(z().m);
    return z().speicherfehler;
}

// ---- Stopp

void stopp_markieren(bool gestoppt) {
    std::lock_guard<std::mutex> sperre(z().m);
    z().gestoppt = gestoppt;
    if (!gestoppt) return;
    for (const Haengend* h : z().haengend)
        if (!h->geloest) z().ueberStopp = true;
}

int aufrufe_nach_stopp() {
    std::lock_guard<std::mutex> sperre(z().m);
    int n = 0;
    for (const Aufruf& a : z().aufrufe)
        if (a.nachStopp) ++n;
    return n;
}

// ---- Anhalten

void fremde_faeden_anhalten(bool an) {
    {
        std::lock_guard<std::mutex> sperre(z().m);
        z().angehalten = an;
        if (!an) z().angehaltenesGlied.clear();
    }
    z().tor.notify_all();
    if (an) return;
    // Erst zurück, wenn die Wartenden durch das Tor sind: sie zeichnen unter der
    // Sperre auf, also ist ihr Aufruf danach in den Listen.
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard<std::mutex> sperre(z().m);
            if (z().wartend.empty()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void glied_anhalten(const std::string& glied) {
    {
        std::lock_guard<std::mutex> sperre(z().m);
        z().angehaltenesGlied = glied;
    }
    z().tor.notify_all();
}

std::vector<std::string> wartende_glieder() {
    std::lock_guard<std::mutex> sperre(z().m);
    return z().wartend;
}

// ---- Hängen

int loesen(const std::string& glied) {
    if (!glied.empty() && !platz_finden(glied)) {
        std::fprintf(stderr, "testhost: loesen für unbekanntes Glied '%s'\n", glied.c_str());
        std::abort();
    }
    std::lock_guard<std::mutex> sperre(z().m);
    return haengende_freigeben(glied);
}

std::vector<std::string> haengende_glieder() {
    std::lock_guard<std::mutex> sperre(z().m);
    std::vector<std::string> glieder;
    for (const Haengend* h : z().haengend)
        if (!h->geloest) glieder.push_back(h->glied);
    return glieder;
}

bool ueber_stopp_gehangen() {
    std::lock_guard<std::mutex> sperre(z().m);
    return z().ueberStopp;
}

// ---- alles zurück

void zuruecksetzen() {
    std::lock_guard<std::mutex> sperre(z().m);
    Zustand& s = z();
    // Zuerst die hängenden Aufrufe hinaus, mit normalem Verhalten: was sie noch
    // ausgeben, räumt der Rest gleich mit ab.
    s.verhalten.clear();
    haengende_freigeben("");
    s.ueberStopp = false;
    s.verbindungen.clear();
    s.aktuell = 0;
    s.aufrufe.clear();
    s.chat.clear();
    s.log.clear();
    s.positionen.clear();
    s.hoerer.clear();
    for (auto& b : s.offen) std::free(b.first);
    s.offen.clear();
    for (void* p : s.zurueckFolge) std::free(p);
    s.zurueckFolge.clear();
    s.zurueck.clear();
    s.speicherfehler.clear();
    s.gestoppt = false;
    s.angehalten = false;
    s.angehaltenesGlied.clear();
    s.tor.notify_all();
}

}  // namespace testhost
