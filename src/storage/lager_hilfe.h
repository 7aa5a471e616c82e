// Die Bitte ans Team um Hilfe mit dem Lager (der Knopf im Menü).
#pragma once

// Merkt die Bitte vor und gibt sie der Aktionsbahn, sobald sie frei ist. Ohne
// Code nichts; ist schon eine unterwegs oder vorgemerkt, auch nichts.
void lager_hilfe_bitten();
// Gibt eine vorgemerkte Bitte der Aktionsbahn, sobald sie frei ist.
void lager_hilfe_anstossen();
// Die Aktionsbahn ist mit der Bitte fertig: die Antwort (gesäubert) in Chat und
// Log, oder dass der Server nicht erreichbar war oder nicht antwortete. Gibt
// die Bahn frei.
void lager_hilfe_uebernehmen();
void lager_hilfe_zuruecksetzen();
