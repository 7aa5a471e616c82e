// Der Satz der Stimme.
#include "voice/sprach_zustand.h"

SprachZustand sprache;

void sprache_zuruecksetzen() { sprache = SprachZustand{}; }
