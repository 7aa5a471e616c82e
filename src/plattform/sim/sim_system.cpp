// Simuliertes Backend, Systemteil: Uhr, Schlaf, Tasten, Sperre, Faden, Dateien,
// Umgebung. Die Uhr und die Tasten stellt der Test; Faden, Sperre und Dateien sind
// echt (pthread und POSIX), damit die Tests die wirklichen Fehlerwege sehen.
// Fenster, Zeichnen und die Nachrichtenpumpe stehen in sim_fenster.cpp.
#include "plattform/plattform.h"
#include "plattform/sim/sim_steuerung.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

std::atomic<int> uhrGestellt{0};
std::atomic<uint32_t> uhrWert{0};
std::atomic<int> schlafenEcht{1};

// Win32 zählt 256 virtuelle Tastencodes.
std::atomic<uint16_t> tastenWerte[256];

std::mutex pluginSchloss;

std::atomic<int> fadenVerweigern{0};

uint32_t monoton_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t ms = (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
    return (uint32_t)ms;
}

}  // namespace

// ---------------------------------------------------------------- Zeit

uint32_t plattform_ticks() {
    if (uhrGestellt.load()) return uhrWert.load();
    return monoton_ms();
}

void plattform_schlafen(uint32_t ms) {
    if (!schlafenEcht.load()) return;
    struct timespec t;
    t.tv_sec = (time_t)(ms / 1000u);
    t.tv_nsec = (long)(ms % 1000u) * 1000000L;
    // Ein Signal unterbricht nanosleep; der Rest wird weitergeschlafen.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void sim_uhr_setzen(uint32_t ms) {
    uhrWert.store(ms);
    uhrGestellt.store(1);
}

void sim_uhr_echt() { uhrGestellt.store(0); }

void sim_schlafen_echt(int an) { schlafenEcht.store(an ? 1 : 0); }

// ---------------------------------------------------------------- Tasten

uint16_t plattform_taste(int vk) {
    if (vk < 0 || vk > 255) return 0;
    // Wie GetAsyncKeyState: das Tipp-Bit gilt nur für die erste Abfrage.
    return tastenWerte[vk].fetch_and((uint16_t)~0x0001u);
}

void sim_taste_setzen(int vk, uint16_t wert) {
    if (vk < 0 || vk > 255) return;
    tastenWerte[vk].store(wert);
}

void sim_tasten_loesen() {
    for (int i = 0; i < 256; ++i) tastenWerte[i].store(0);
}

// ---------------------------------------------------------------- Sperre

// Ein std::mutex braucht weder Anlegen noch Löschen; die beiden Aufrufe bleiben,
// damit die Schichten darüber dieselbe Reihenfolge einhalten wie mit dem
// kritischen Abschnitt.
void plattform_schloss_anlegen() {}
void plattform_schloss_nehmen() { pluginSchloss.lock(); }
void plattform_schloss_freigeben() { pluginSchloss.unlock(); }
void plattform_schloss_loeschen() {}

// ---------------------------------------------------------------- Faden

// Griff und Faden teilen sich den Block; wer ihn zuletzt loslässt, gibt ihn frei.
// So darf der Griff geschlossen werden, während der Faden noch läuft.
struct PlattformFaden {
    pthread_t id;
    PlattformFadenFunktion funktion;
    void* argument;
    std::mutex zustand;
    std::condition_variable ende;
    bool fertig;
    std::atomic<int> halter;
};

namespace {

void faden_loslassen(PlattformFaden* f) {
    if (f->halter.fetch_sub(1) == 1) delete f;
}

void* faden_einstieg(void* arg) {
    PlattformFaden* f = (PlattformFaden*)arg;
    f->funktion(f->argument);
    {
        std::lock_guard<std::mutex> sperre(f->zustand);
        f->fertig = true;
    }
    f->ende.notify_all();
    faden_loslassen(f);
    return nullptr;
}

}  // namespace

PlattformFadenGriff plattform_faden_starten(PlattformFadenFunktion funktion, void* argument) {
    if (!funktion || fadenVerweigern.load()) return nullptr;
    PlattformFaden* f = new (std::nothrow) PlattformFaden;
    if (!f) return nullptr;
    f->funktion = funktion;
    f->argument = argument;
    f->fertig = false;
    f->halter.store(2);
    if (pthread_create(&f->id, nullptr, faden_einstieg, f) != 0) {
        delete f;
        return nullptr;
    }
    return f;
}

int plattform_faden_warten(PlattformFadenGriff faden, uint32_t ms) {
    if (!faden) return 1;
    std::unique_lock<std::mutex> sperre(faden->zustand);
    bool fertig = faden->ende.wait_for(sperre, std::chrono::milliseconds(ms),
                                       [faden] { return faden->fertig; });
    return fertig ? 1 : 0;
}

void plattform_faden_schliessen(PlattformFadenGriff faden) {
    if (!faden) return;
    bool fertig;
    {
        std::lock_guard<std::mutex> sperre(faden->zustand);
        fertig = faden->fertig;
    }
    // Ein beendeter Faden wird eingesammelt, ein laufender läuft losgelöst weiter.
    if (fertig)
        pthread_join(faden->id, nullptr);
    else
        pthread_detach(faden->id);
    faden_loslassen(faden);
}

void sim_faden_verweigern(int an) { fadenVerweigern.store(an ? 1 : 0); }

// ---------------------------------------------------------------- Dateien

FILE* plattform_datei_anlegen(const char* pfad) {
    if (!pfad) return nullptr;
    int fd = open(pfad, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // O_CREAT lässt die Rechte einer schon vorhandenen Datei stehen; der Zugangscode
    // soll aber auch dann nur für den Eigentümer lesbar sein.
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* datei = fdopen(fd, "wb");
    if (!datei) close(fd);
    return datei;
}

namespace {

// Schreibt den Inhalt einer Datei oder eines Ordners auf die Platte durch.
int durchschreiben(const char* pfad, int flags) {
    int fd = open(pfad, flags | O_CLOEXEC);
    if (fd < 0) return 0;
    int gut = fsync(fd) == 0;
    close(fd);
    return gut;
}

}  // namespace

int plattform_datei_ersetzen(const char* quelle, const char* ziel) {
    if (!quelle || !ziel) return 0;
    // Erst die Daten, dann der Name: nach einem Absturz steht sonst ein leeres Ziel da.
    if (!durchschreiben(quelle, O_RDONLY)) return 0;
    if (rename(quelle, ziel) != 0) return 0;
    char ordner[4096];
    const char* schraeg = strrchr(ziel, '/');
    if (!schraeg) {
        ordner[0] = '.';
        ordner[1] = 0;
    } else {
        size_t laenge = (size_t)(schraeg - ziel);
        if (laenge == 0) laenge = 1;
        if (laenge >= sizeof(ordner)) return 1;
        memcpy(ordner, ziel, laenge);
        ordner[laenge] = 0;
    }
    // Der Name steht schon; ein Ordner, der sich nicht durchschreiben lässt, macht
    // das Ersetzen nicht rückgängig.
    durchschreiben(ordner, O_RDONLY | O_DIRECTORY);
    return 1;
}

int plattform_ordner_anlegen(const char* pfad) {
    if (!pfad) return 0;
    if (mkdir(pfad, 0700) == 0) return 1;
    if (errno != EEXIST) return 0;
    struct stat info;
    return stat(pfad, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

int plattform_umgebung(const char* name, char* puffer, size_t groesse) {
    const char* wert = name ? getenv(name) : nullptr;
    if (puffer && groesse > 0) {
        size_t laenge = wert ? strlen(wert) : 0;
        if (laenge > groesse - 1) laenge = groesse - 1;
        if (laenge) memcpy(puffer, wert, laenge);
        puffer[laenge] = 0;
    }
    return wert ? 1 : 0;
}

// ---------------------------------------------------------------- Wecker

struct PlattformWecker {
    std::mutex sperre;
    std::condition_variable bedingung;
    int gestellt = 0;
};

WeckerGriff plattform_wecker_anlegen() { return new (std::nothrow) PlattformWecker; }

void plattform_wecker_stellen(WeckerGriff w) {
    if (!w) return;
    {
        std::lock_guard<std::mutex> sperre(w->sperre);
        w->gestellt = 1;
    }
    w->bedingung.notify_one();
}

// Echte Zeit, auch wenn der Test die Uhr des Plugins stellt: hier wartet ein Faden.
int plattform_wecker_warten(WeckerGriff w, uint32_t ms) {
    if (!w) return 0;
    std::unique_lock<std::mutex> sperre(w->sperre);
    w->bedingung.wait_for(sperre, std::chrono::milliseconds(ms), [w] { return w->gestellt != 0; });
    int war = w->gestellt;
    w->gestellt = 0;
    return war;
}

int plattform_wecker_schlafen(WeckerGriff w, uint32_t ms) {
    if (schlafenEcht.load()) return plattform_wecker_warten(w, ms);
    if (!w) return 0;
    std::lock_guard<std::mutex> sperre(w->sperre);
    int war = w->gestellt;
    w->gestellt = 0;
    return war;
}

void plattform_wecker_loeschen(WeckerGriff w) { delete w; }
