// Die Bitte ans Team um Hilfe mit dem Lager (der Knopf im Menü).
#pragma once

#include "net/bahn.h"

// Merkt die Bitte vor und gibt sie ihrer Bahn, sobald sie frei ist. Ohne
// Code nichts; ist schon eine unterwegs oder vorgemerkt, auch nichts.
void lager_hilfe_bitten();
// Gibt eine vorgemerkte Bitte ihrer Bahn, sobald sie frei ist.
void lager_hilfe_anstossen();
// Die Bahn ist mit der Bitte fertig: die Antwort (gesäubert) in Chat und Log,
// oder dass der Server nicht erreichbar war oder nicht antwortete.
void lager_hilfe_uebernehmen(const BahnErgebnis& e);
