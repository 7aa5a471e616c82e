// Simulierte Anzeige, Bilder: dieselbe vorsichtige Prüfung der BMP-Datei wie im
// Win32-Backend, damit die Tests mit kaputten Dateien den Weg ohne Kartenbild
// erreichen. Gelesen werden nur die Köpfe; die Pixel müssen in der Datei stehen,
// aber niemand sieht sie an. Eine gestreckte Kopie ist hier nur ihre Größe.
#include <stdio.h>
#include <string.h>

#include "plattform/bmp_pruefen.h"
#include "plattform/sim/sim_fenster_intern.h"

namespace {

// Keeps loaded pictures in a fixed table and hands out slot + 1 as the handle, so slot 0 becomes
// handle 1 and nullptr stays free for failure. Loading checks the file, preparing records the size
// of a stretched copy, deleting frees the slot again. Handles therefore come back after a
// deletion; the running number tells such pictures apart. The functions that take simAnzeige
// themselves can be nested, because the mutex is recursive.
enum { BILDER_MAX = 8 };

struct SimBild {
    // Must stay 0 or 1, since sim_bilder_lebend adds these values up to count.
    int lebt;
    int nummer;
    int breite;
    int hoehe;
    int kopieBreite;  // die gestreckte Kopie, 0 × 0 ohne
    int kopieHoehe;
};

SimBild bilder[BILDER_MAX];
int bildNummer = 0;
int bildVerweigern = 0;
int streckungen = 0;
int vorbereitenVerweigern = 0;

// Liest die Köpfe und die Länge der Datei und prüft sie wie das Win32-Backend.
int bmp_datei_pruefen(FILE* datei, int* breite, int* hoehe) {
    if (fseek(datei, 0, SEEK_END) != 0) return 0;
    long dateiLaenge = ftell(datei);
    // ftell reports failure as a negative value. Going back to the start matters, because
    // otherwise the fread below would stand at the end and get no header.
    if (dateiLaenge < 0 || fseek(datei, 0, SEEK_SET) != 0) return 0;
    unsigned char kopf[BMP_KOPF_LESEN];
    // A short read is no error here: bmp_pruefen gets the count and decides with it.
    size_t gelesen = fread(kopf, 1, sizeof kopf, datei);
    int32_t b = 0, h = 0;
    if (!bmp_pruefen(kopf, gelesen, (int64_t)dateiLaenge, &b, &h)) return 0;
    *breite = b;
    *hoehe = h;
    return 1;
}

}  // namespace

// Leaves bildVerweigern alone; sim_fenster_zuruecksetzen switches that off separately. After this
// the next picture gets number 1 again.
void sim_bilder_leeren() {
    memset(bilder, 0, sizeof bilder);
    bildNummer = 0;
    streckungen = 0;
    vorbereitenVerweigern = 0;
}

int sim_bild_kopie_fuer(BildGriff bild, int breite, int hoehe) {
    intptr_t n = (intptr_t)bild;
    if (n < 1 || n > BILDER_MAX || !bilder[n - 1].lebt) return 0;
    // The test for a width above 0 keeps a picture without a copy, stored as 0 × 0, from matching
    // a request for 0 × 0.
    return bilder[n - 1].kopieBreite > 0 && bilder[n - 1].kopieBreite == breite && bilder[n - 1].kopieHoehe == hoehe;
}

int sim_bild_daten(BildGriff bild, int* nummer, int* breite, int* hoehe) {
    intptr_t n = (intptr_t)bild;
    if (n < 1 || n > BILDER_MAX || !bilder[n - 1].lebt) return 0;
    *nummer = bilder[n - 1].nummer;
    *breite = bilder[n - 1].breite;
    *hoehe = bilder[n - 1].hoehe;
    return 1;
}

BildGriff plattform_bild_laden(const char* pfad) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    if (!pfad || bildVerweigern) return nullptr;
    FILE* datei = fopen(pfad, "rb");
    if (!datei) return nullptr;
    int breite = 0, hoehe = 0;
    int gut = bmp_datei_pruefen(datei, &breite, &hoehe);
    fclose(datei);
    if (!gut) return nullptr;
    // The first free slot wins. With all eight taken the loop runs through and the result is
    // nullptr, even though the file passed the check.
    for (int i = 0; i < BILDER_MAX; ++i) {
        if (bilder[i].lebt) continue;
        bilder[i].lebt = 1;
        bilder[i].nummer = ++bildNummer;
        bilder[i].breite = breite;
        bilder[i].hoehe = hoehe;
        char name[16];
        snprintf(name, sizeof name, "%d", bilder[i].nummer);
        sim_protokollieren("bild+", name);
        return (BildGriff)(intptr_t)(i + 1);
    }
    return nullptr;
}

int plattform_bild_vorbereiten(BildGriff bild, int32_t breite, int32_t hoehe) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    intptr_t n = (intptr_t)bild;
    // A size of zero or less is turned away before the old copy is dropped, so that copy survives
    // such a call. A refusal by the switch further down comes later and leaves the picture without
    // a copy.
    if (n < 1 || n > BILDER_MAX || !bilder[n - 1].lebt || breite <= 0 || hoehe <= 0) return 0;
    // Wie im Win32-Backend: die alte Kopie ist fort, bevor die neue entsteht.
    bilder[n - 1].kopieBreite = bilder[n - 1].kopieHoehe = 0;
    if (vorbereitenVerweigern) return 0;
    bilder[n - 1].kopieBreite = breite;
    bilder[n - 1].kopieHoehe = hoehe;
    ++streckungen;
    return 1;
}

int sim_bild_streckungen() {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    return streckungen;
}

int sim_bild_kopie(BildGriff bild, int* breite, int* hoehe) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    intptr_t n = (intptr_t)bild;
    if (n < 1 || n > BILDER_MAX || !bilder[n - 1].lebt || bilder[n - 1].kopieBreite <= 0) return 0;
    if (breite) *breite = bilder[n - 1].kopieBreite;
    if (hoehe) *hoehe = bilder[n - 1].kopieHoehe;
    return 1;
}

void sim_bild_vorbereiten_verweigern(int an) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    vorbereitenVerweigern = an ? 1 : 0;
}

void plattform_bild_loeschen(BildGriff bild) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    intptr_t n = (intptr_t)bild;
    if (n < 1 || n > BILDER_MAX || !bilder[n - 1].lebt) return;
    // Only the life mark and the copy go. The number stays in the slot, which is why the log line
    // below can still name the picture.
    bilder[n - 1].lebt = 0;
    bilder[n - 1].kopieBreite = bilder[n - 1].kopieHoehe = 0;
    char name[16];
    snprintf(name, sizeof name, "%d", bilder[n - 1].nummer);
    sim_protokollieren("bild-", name);
}

int sim_bilder_lebend() {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    int n = 0;
    for (int i = 0; i < BILDER_MAX; ++i) n += bilder[i].lebt;
    return n;
}

int sim_bild_groesse(BildGriff bild, int* breite, int* hoehe) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    int nummer = 0, b = 0, h = 0;
    // Reads into locals first, because sim_bild_daten writes through all its pointers, while
    // callers here may pass null for a value they don't need.
    if (!sim_bild_daten(bild, &nummer, &b, &h)) return 0;
    if (breite) *breite = b;
    if (hoehe) *hoehe = h;
    return 1;
}

void sim_bild_verweigern(int an) {
    std::lock_guard<std::recursive_mutex> sperre(simAnzeige);
    bildVerweigern = an ? 1 : 0;
}
