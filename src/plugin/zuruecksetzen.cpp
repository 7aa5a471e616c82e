// Die Zurücksetzer aller Teile, an einer Stelle gesammelt.
#include "plugin/zuruecksetzen.h"

#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "map/karte.h"
#include "net/bahn.h"
#include "storage/lager.h"
#include "voice/reichweite_anzeige.h"
#include "voice/runde.h"
#include "worker/arbeiter.h"

void plugin_zuruecksetzen() {
    kern_zuruecksetzen();
    code_zuruecksetzen();
    karte_zuruecksetzen();
    reichweite_zuruecksetzen();
    lager_zuruecksetzen();
    bahnen_beenden();
    runde_zuruecksetzen();
    arbeiter_zuruecksetzen();
}
