// Die Bahnen des Dino-Lagers.
#include "storage/lager_bahn.h"

Bahn lagerAbfrageBahn;
Bahn lagerAktionsBahn;
Bahn lagerHilfeBahn;
