// Sicherer Stopp des Arbeiters.
//
// Der Arbeiter oder eine Bahn des Lagers kann gerade in einer Anfrage an einen
// Server stecken, der nie antwortet. Der Abbruch-Schalter beendet jede laufende
// Anfrage binnen etwa 50 ms und lässt jede weitere sofort scheitern. So endet der
// Arbeiter weit innerhalb der Wartezeit (an seinem Ende wartet er auf die Bahnen
// des Lagers und den Kartenabruf); die Nachfrist ist Reserve.
#include "plugin/stopp.h"

#include "kern/ts3_aufrufe.h"
#include "worker/arbeiter.h"

int stopp_alten_arbeiter_abwarten() {
    for (uint32_t gewartet = 0; arbeiter_lebt() && gewartet < STOPP_WARTEN_MS + STOPP_NACHFRIST_MS;
         gewartet += 10) {
        plattform_schlafen(10);
    }
    return arbeiter_lebt();
}

int stopp_arbeiter_abwarten(PlattformFadenGriff faden) {
    plattform_netz_abbrechen(1);
    return plattform_faden_warten(faden, STOPP_WARTEN_MS) || plattform_faden_warten(faden, STOPP_NACHFRIST_MS);
}

void stopp_stimmen_zuruecksetzen() {
    if (!ts3_nach_dem_tor_hat_alles_fuer_die_stimmen()) return;
    uint64 verbindung = ts3_nach_dem_tor_verbindung();
    if (verbindung == 0) return;
    int status = 0;
    if (ts3_nach_dem_tor_verbindungsstatus(verbindung, &status) != 0 || status != STATUS_CONNECTION_ESTABLISHED)
        return;

    static const TS3_VECTOR NULLPUNKT = {0.0f, 0.0f, 0.0f};
    static const TS3_VECTOR BLICK = {0.0f, 0.0f, 1.0f};
    static const TS3_VECTOR OBEN = {0.0f, 1.0f, 0.0f};
    anyID* liste = nullptr;
    if (ts3_nach_dem_tor_client_liste(verbindung, &liste) == 0 && liste) {
        for (anyID* c = liste; *c; ++c) ts3_nach_dem_tor_position_setzen(verbindung, *c, &NULLPUNKT);
        ts3_nach_dem_tor_freigeben(liste);
    }
    ts3_nach_dem_tor_hoerer_setzen(verbindung, &NULLPUNKT, &BLICK, &OBEN);
}
