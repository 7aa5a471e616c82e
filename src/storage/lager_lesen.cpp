// Leser der Lager-Antworten (Platzhalter).
#include "storage/lager_lesen.h"

#include <string.h>

void lager_ergebnis_lesen(const char* antwort, LagerErgebnis* e) {
    (void)antwort;
    memset(e, 0, sizeof *e);
}
void lager_ereignisse_lesen(const char* antwort, LagerEreignisse* e) {
    (void)antwort;
    memset(e, 0, sizeof *e);
}
void lager_menu_lesen(const char* antwort, LagerMenuDaten* e) {
    (void)antwort;
    memset(e, 0, sizeof *e);
}
int punkte_lesen(const char* antwort, int32_t* stand, int32_t* rest, char rang[PUNKTE_RANG_GROESSE]) {
    (void)antwort;
    (void)stand;
    (void)rest;
    (void)rang;
    return 0;
}
