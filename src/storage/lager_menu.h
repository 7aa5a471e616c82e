// Die Daten des Lager-Menüs (Figur, Plätze, Punkte) und das Öffnen und
// Schließen des Menüfensters. Alles auf dem Arbeiterfaden; geholt wird auf der
// Abfragebahn.
#pragma once

#include "net/bahn.h"

// Merkt eine Auffrischung vor (die Punkte bei jeder fünften) und gibt sie der
// Abfragebahn, sobald sie frei ist; läuft schon eine, nichts. Ohne Code nichts.
void stall_menu_aktualisieren();

// Gibt eine vorgemerkte Auffrischung der Bahn, wenn sie frei ist. 1, wenn gesendet.
int lager_menu_anstossen();

// Die Abfragebahn ist mit Punkten und Lager fertig: übernimmt, was gültig
// ankam, und lässt das Menü neu zeichnen.
void lager_menu_uebernehmen(const BahnErgebnis& e);

// Öffnet das Menü (mit Auffrischen und Platz auf dem Bildschirm des
// Vordergrundfensters) oder schließt es. Ohne Menüfenster nichts; ohne Code
// bleibt es zu, mit dem Kein-Code-Text im Chat.
void stall_menu_umschalten();
