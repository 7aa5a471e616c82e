// Simulierte Anzeige: Modul, Klassen, Fenster und Bildschirm als Aufzeichnungen,
// mit den Regeln von Win32, die die Schichten darüber sehen: eine vorhandene
// Klasse lässt sich nicht noch einmal anmelden, ein Fenster braucht eine
// angemeldete Klasse, eine Klasse mit lebenden Fenstern lässt sich nicht abmelden. Dazu die
// Nachrichtenpumpe, die wartende Fenster zeichnet wie WM_PAINT.
//
// Der Griff eines Fensters ist seine laufende Nummer, nicht sein Platz: Plätze
// zerstörter Fenster werden wieder vergeben (viele Starts in einem Prozess), ein
// alter Griff trifft dann aber kein neues Fenster.
#include <stdio.h>
#include <string.h>

#include "plattform/sim/sim_fenster_intern.h"

// Keeps a table of windows and window classes in memory and answers the platform calls from it, so
// window logic runs and can be inspected without a real display. A class is registered first, then
// a window is created from it; showing or invalidating a window marks it dirty, and the pump or an
// immediate paint passes its slot to sim_malen_ausfuehren. Handles are turned back into slots on
// each call, so calls on dead windows do nothing. The sim_ functions read this state, force
// failures and trigger paints or clicks.
std::recursive_mutex simAnzeige;
SimFenster simFenster[SIM_FENSTER_MAX];

namespace {

struct SimKlasse {
    int angemeldet;
    char name[SIM_NAME_GROESSE];
};

// An entry is free while angemeldet is 0; the name of an unregistered class stays behind and is
// ignored.
SimKlasse klassen[SIM_KLASSEN_MAX];
int fensterNummer = 0;  // zuletzt vergebene Nummer

char protokoll[8192];
size_t protokollLaenge = 0;

// Das Modul ist irgendeine feste Adresse des Plugins.
char modulMarke;

int modulVerweigern = 0;
int monitorVerweigern = 0;
Rechteck monitor = {0, 0, 1920, 1080};

enum { SCHALTER_MAX = 4 };
// An empty first character marks a free entry, so an empty name can never be refused.
char klasseVerweigert[SCHALTER_MAX][SIM_NAME_GROESSE];
char fensterVerweigert[SCHALTER_MAX][SIM_NAME_GROESSE];

}  // namespace

// Appends at protokollLaenge and advances only if the whole line fitted. After an overflow the
// length stays put, so the next entry overwrites the cut-off one and the remaining size passed to
// snprintf never reaches zero.
void sim_protokollieren(const char* was, const char* name) {
    int n = snprintf(protokoll + protokollLaenge, sizeof protokoll - protokollLaenge, "%s %s\n", was, name);
    if (n > 0 && protokollLaenge + (size_t)n < sizeof protokoll) protokollLaenge += (size_t)n;
}

namespace {

// Cuts names to SIM_NAME_GROESSE - 1 characters plus terminator; null is stored as an empty name.
void name_kopieren(char* ziel, const char* quelle) {
    snprintf(ziel, SIM_NAME_GROESSE, "%s", quelle ? quelle : "");
}

int in_liste(char liste[SCHALTER_MAX][SIM_NAME_GROESSE], const char* name) {
    for (int i = 0; i < SCHALTER_MAX; ++i) {
        if (liste[i][0] && name && strcmp(liste[i], name) == 0) return 1;
    }
    return 0;
}

// The first pass looks for the name so that switching on twice keeps one entry and switching off
// clears it. Only then is a free entry taken; with all four in use, a fifth name is not stored.
void liste_schalten(char liste[SCHALTER_MAX][SIM_NAME_GROESSE], const char* name, int an) {
    if (!name) return;
    for (int i = 0; i < SCHALTER_MAX; ++i) {
        if (liste[i][0] && strcmp(liste[i], name) == 0) {
            if (!an) liste[i][0] = 0;
            return;
        }
    }
    if (!an) return;
    for (int i = 0; i < SCHALTER_MAX; ++i) {
        if (!liste[i][0]) {
            name_kopieren(liste[i], name);
            return;
        }
    }
}

SimKlasse* klasse_suchen(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < SIM_KLASSEN_MAX; ++i) {
        if (klassen[i].angemeldet && strcmp(klassen[i].name, name) == 0) return &klassen[i];
    }
    return nullptr;
}

// Gate for calls that act on a window: yields null for unknown handles and for destroyed windows,
// whose records sim_fenster can still find.
SimFenster* lebendes(FensterGriff fenster) {
    int platz = sim_fenster_platz(fenster);
    if (platz < 0 || !simFenster[platz].lebt) return nullptr;
    return &simFenster[platz];
}

}  // namespace

int sim_fenster_platz(FensterGriff fenster) {
    intptr_t n = (intptr_t)fenster;
    // Numbers start at 1, so the lower bound also keeps a null handle from matching unused slots,
    // which carry number 0.
    if (n < 1 || n > fensterNummer) return -1;
    for (int i = 0; i < SIM_FENSTER_MAX; ++i) {
        // Compares the number, not the index. If window 1 is destroyed and its slot goes to window
        // 33, handle 1 finds nothing and handle 33 finds that slot.
        if (simFenster[i].nummer == n) return i;
    }
    return -1;
}

namespace {

// Ein nie benutzter Platz, sonst der des am längsten zerstörten Fensters: so
// bleibt ein eben zerstörtes Fenster am längsten lesbar. −1, wenn alle leben.
int freier_platz() {
    int bester = -1;
    for (int i = 0; i < SIM_FENSTER_MAX; ++i) {
        if (simFenster[i].nummer == 0) return i;
        // Age is measured by number: with dead windows 5 and 9 and no unused slot, the slot of 5
        // is taken.
        if (!simFenster[i].lebt && (bester < 0 || simFenster[i].nummer < simFenster[bester].nummer)) bester = i;
    }
    return bester;
}

}  // namespace

// ---------------------------------------------------------------- Naht

ModulGriff plattform_eigenes_modul() {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    // The address serves merely as a non-null handle; registering a class and creating a window
    // both fail without one.
    return modulVerweigern ? nullptr : (ModulGriff)&modulMarke;
}

int plattform_klasse_anmelden(const char* klasse, ModulGriff modul) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    if (!klasse || !modul) return 0;
    // Checked before the lookup, so a refused class fails even if it is already registered.
    if (in_liste(klasseVerweigert, klasse)) return 0;
    if (klasse_suchen(klasse)) return 1;  // ERROR_CLASS_ALREADY_EXISTS zählt als Erfolg
    for (int i = 0; i < SIM_KLASSEN_MAX; ++i) {
        if (!klassen[i].angemeldet) {
            klassen[i].angemeldet = 1;
            name_kopieren(klassen[i].name, klasse);
            sim_protokollieren("klasse+", klasse);
            return 1;
        }
    }
    return 0;
}

void plattform_klasse_abmelden(const char* klasse, ModulGriff modul) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    (void)modul;
    SimKlasse* k = klasse_suchen(klasse);
    if (!k) return;
    for (int i = 0; i < SIM_FENSTER_MAX; ++i) {
        // Destroyed windows keep their class name in the table, hence the test of lebt; without it
        // they would block unregistering.
        if (simFenster[i].lebt && strcmp(simFenster[i].klasse, klasse) == 0) return;  // wie ERROR_CLASS_HAS_WINDOWS
    }
    k->angemeldet = 0;
    sim_protokollieren("klasse-", klasse);
}

FensterGriff plattform_fenster_anlegen(const char* klasse, const char* titel, uint32_t exStil, int breite,
                                       int hoehe, ModulGriff modul, FensterMalen malen, FensterKlick klick) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimKlasse* k = klasse_suchen(klasse);
    if (!k || !modul || in_liste(fensterVerweigert, klasse)) return nullptr;
    int platz = freier_platz();
    // All refusals come before this point, so a failed creation uses up no number and writes no
    // log line.
    if (platz < 0) return nullptr;
    SimFenster* f = &simFenster[platz];
    // Wipes whatever the slot's previous window left, including counters and dirty flags. The new
    // window therefore starts hidden and clean until it is shown.
    memset(f, 0, sizeof *f);
    f->platz = platz;
    f->nummer = ++fensterNummer;
    f->lebt = 1;
    f->malen = malen;
    f->klick = klick;
    name_kopieren(f->klasse, klasse);
    name_kopieren(f->titel, titel);
    f->exStil = exStil;
    f->modul = modul;
    f->breite = breite;
    f->hoehe = hoehe;
    // Marks that no opacity has been set yet, which a plain 0 could not express.
    f->alpha = -1;
    sim_protokollieren("fenster+", klasse);
    // The number is at least 1 here, so a successful handle differs from the null returned on
    // failure.
    return (FensterGriff)(intptr_t)f->nummer;
}

void plattform_fenster_zerstoeren(FensterGriff fenster) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimFenster* f = lebendes(fenster);
    if (!f) return;
    // Number, class and counters stay in place, so the record remains readable until the slot is
    // reused. A second destroy stops at lebendes and logs nothing.
    f->lebt = 0;
    f->sichtbar = 0;
    sim_protokollieren("fenster-", f->klasse);
}

void plattform_fenster_deckkraft(FensterGriff fenster, int alpha, int mitSchluessel, Farbe schluessel) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimFenster* f = lebendes(fenster);
    // Without the layered style the call leaves no trace, not even in the call counter.
    if (!f || !(f->exStil & FENSTER_EX_GESCHICHTET)) return;
    f->alpha = alpha;
    f->hatSchluessel = mitSchluessel ? 1 : 0;
    // The key is stored as 0 when unused, so hatSchluessel must be consulted before reading it.
    f->schluessel = mitSchluessel ? schluessel : 0;
    ++f->deckkraftAufrufe;
}

void plattform_fenster_zeigen(FensterGriff fenster, int x, int y, int breite, int hoehe) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimFenster* f = lebendes(fenster);
    if (!f) return;
    // Ein Fenster, das sichtbar wird, will ganz gezeichnet werden.
    if (!f->sichtbar) {
        // Must run before sichtbar is set below. Showing a window that is already visible moves or
        // resizes it without marking it dirty.
        f->ungueltig = 1;
        f->ungueltigLoeschen = 1;
    }
    f->x = x;
    f->y = y;
    f->breite = breite;
    f->hoehe = hoehe;
    f->sichtbar = 1;
    f->obenauf = 1;
    static int stapelZaehler = 0;
    // A higher value means shown more recently; each call raises the window again, even if it was
    // visible.
    f->stapel = ++stapelZaehler;
    ++f->zeigenAufrufe;
}

void plattform_fenster_verbergen(FensterGriff fenster) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimFenster* f = lebendes(fenster);
    if (f) f->sichtbar = 0;
}

int plattform_fenster_sichtbar(FensterGriff fenster) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimFenster* f = lebendes(fenster);
    return f && f->sichtbar ? 1 : 0;
}

void plattform_fenster_ungueltig(FensterGriff fenster, int loeschen) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimFenster* f = lebendes(fenster);
    if (!f) return;
    f->ungueltig = 1;
    // The latest call decides: invalidating with 1 and then with 0 leaves 0.
    f->ungueltigLoeschen = loeschen ? 1 : 0;
    ++f->ungueltigAufrufe;
}

void plattform_fenster_sofort_malen(FensterGriff fenster) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimFenster* f = lebendes(fenster);
    // Paints inside this call, before it returns; hidden or clean windows are left alone.
    if (f && f->sichtbar && f->ungueltig) sim_malen_ausfuehren(f->platz);
}

int plattform_vordergrund_monitor(Rechteck* ziel) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    // On failure the target rectangle stays untouched.
    if (monitorVerweigern || !ziel) return 0;
    *ziel = monitor;
    return 1;
}

// ---------------------------------------------------------------- Steuerung

void sim_fenster_zuruecksetzen() {
    // Numbering restarts at 1, so handles from before the reset must not be used afterwards: an
    // old handle 1 would match the first new window. The drawing records are cleared along with
    // it, since they refer to windows by number.
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    memset(simFenster, 0, sizeof simFenster);
    memset(klassen, 0, sizeof klassen);
    memset(klasseVerweigert, 0, sizeof klasseVerweigert);
    memset(fensterVerweigert, 0, sizeof fensterVerweigert);
    fensterNummer = 0;
    protokoll[0] = 0;
    protokollLaenge = 0;
    modulVerweigern = 0;
    monitorVerweigern = 0;
    monitor = Rechteck{0, 0, 1920, 1080};
    sim_malen_leeren();
    sim_bilder_leeren();
    sim_bild_verweigern(0);
}

// Finds destroyed windows too, as long as their slot has not been reused. The pointer leads into
// the shared table, so its contents change with later calls.
const SimFenster* sim_fenster(FensterGriff fenster) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    int platz = sim_fenster_platz(fenster);
    return platz < 0 ? nullptr : &simFenster[platz];
}

const SimFenster* sim_fenster_nach_klasse(const char* klasse) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    if (!klasse) return nullptr;
    // Das jüngste ist das mit der höchsten Nummer, wo auch immer es liegt.
    const SimFenster* lebend = nullptr;
    const SimFenster* tot = nullptr;
    for (int i = 0; i < SIM_FENSTER_MAX; ++i) {
        const SimFenster* f = &simFenster[i];
        if (f->nummer == 0 || strcmp(f->klasse, klasse) != 0) continue;
        // Tracks the youngest living and the youngest dead match separately. With window 3 alive
        // and window 7 destroyed, the result is 3; 7 is returned only if none of the class is
        // alive.
        const SimFenster** wahl = f->lebt ? &lebend : &tot;
        if (!*wahl || f->nummer > (*wahl)->nummer) *wahl = f;
    }
    return lebend ? lebend : tot;
}

int sim_fenster_lebend() {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    int n = 0;
    for (int i = 0; i < SIM_FENSTER_MAX; ++i) n += simFenster[i].lebt;
    return n;
}

int sim_klasse_angemeldet(const char* klasse) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    return klasse_suchen(klasse) ? 1 : 0;
}


int sim_klassen_angemeldet() {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    int n = 0;
    for (int i = 0; i < SIM_KLASSEN_MAX; ++i) n += klassen[i].angemeldet;
    return n;
}

const char* sim_fenster_protokoll() { return protokoll; }

// Goes through the slots in index order and returns the number of paints. A window invalidated
// from within a paint callback is still drawn in this pass if its slot comes later; otherwise it
// waits for the next one.
int sim_malen_ausstehend() {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    int n = 0;
    for (int i = 0; i < SIM_FENSTER_MAX; ++i) {
        if (simFenster[i].lebt && simFenster[i].sichtbar && simFenster[i].ungueltig) {
            sim_malen_ausfuehren(i);
            ++n;
        }
    }
    return n;
}

// Die einzigen Nachrichten der simulierten Anzeige sind die Zeichnungen.
void plattform_nachrichten_pumpen() { sim_malen_ausstehend(); }

// Forces a paint even if the window is hidden or clean, unlike the pump.
void sim_fenster_malen(FensterGriff fenster) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    SimFenster* f = lebendes(fenster);
    if (f) sim_malen_ausfuehren(f->platz);
}

int sim_fenster_klick(FensterGriff fenster, int x, int y) {
    // The callback is fetched under the lock but called after its release, so the click handler
    // does not hold up other threads. Returns 0 if the window is dead, hidden or has no handler.
    FensterKlick klick = nullptr;
    {
        std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
        SimFenster* f = lebendes(fenster);
        if (f && f->sichtbar) klick = f->klick;
    }
    if (!klick) return 0;
    klick(x, y);
    return 1;
}

void sim_monitor_setzen(Rechteck neu) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    monitor = neu;
}

void sim_modul_verweigern(int an) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    modulVerweigern = an ? 1 : 0;
}

void sim_klasse_verweigern(const char* klasse, int an) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    liste_schalten(klasseVerweigert, klasse, an);
}

void sim_fenster_verweigern(const char* klasse, int an) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    liste_schalten(fensterVerweigert, klasse, an);
}

void sim_monitor_verweigern(int an) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    monitorVerweigern = an ? 1 : 0;
}
