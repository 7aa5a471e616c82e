// Hinweisstreifen (Platzhalter, bis er gezeichnet wird).
#include "storage/lager_streifen.h"

#include "storage/lager_fenster.h"
#include "storage/lager_zustand.h"

int32_t lager_breite(int32_t monitorBreite) {
    int32_t b = monitorBreite * 46 / 100;
    if (b < 720) b = 720;
    if (b > 1150) b = 1150;
    return b;
}

void stall_zeigen() {}
void stall_verbergen() {
    if (stallFenster && stallSichtbar) plattform_fenster_verbergen(stallFenster);
    stallSichtbar = stallAusblenden = stallAlpha = 0;
}
void stall_malen(MalGriff m) { (void)m; }
