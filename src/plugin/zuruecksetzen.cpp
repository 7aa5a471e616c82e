// Die Zurücksetzer aller Teile, an einer Stelle gesammelt. Karte, Stimme und
// Lager setzen je ihren Satz mit einer Zuweisung zurück.
#include "plugin/zuruecksetzen.h"

#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "map/karte.h"
#include "net/bahn.h"
#include "storage/lager.h"
#include "voice/sprach_zustand.h"
#include "worker/arbeiter.h"

void plugin_zuruecksetzen() {
    kern_zuruecksetzen();
    code_zuruecksetzen();
    karte_zuruecksetzen();
    sprache_zuruecksetzen();
    lager_zuruecksetzen();
    bahnen_beenden();
    arbeiter_zuruecksetzen();
}
