// Gemeinsamer Zustand der simulierten Anzeige: Fenster, Klassen, Zeichnungen,
// Bilder. Nur für sim_fenster.cpp, sim_malen.cpp, sim_bild.cpp und
// sim_vorfuehrung.cpp.
#pragma once

#include <mutex>

#include "plattform/plattform.h"
#include "plattform/sim/sim_steuerung.h"

enum { SIM_FENSTER_MAX = 32, SIM_KLASSEN_MAX = 16 };

// Rekursiv, weil eine Zeichnung in die Schichten darüber ruft und die wieder
// zeichnen.
extern std::recursive_mutex simAnzeige;
extern SimFenster simFenster[SIM_FENSTER_MAX];

// Platz des Griffs oder −1. Griffe sind Platz + 1.
int sim_fenster_platz(FensterGriff fenster);
// Zeichnet das Fenster auf dem Platz (unter simAnzeige).
void sim_malen_ausfuehren(int platz);
// Vergisst alle Zeichnungen bzw. alle Bilder.
void sim_malen_leeren();
void sim_bilder_leeren();
// Eine Zeile ins Lebenslauf-Protokoll (unter simAnzeige).
void sim_protokollieren(const char* was, const char* name);
// Laufende Nummer eines geladenen Bildes und seine Größe; 0, wenn der Griff keins ist.
int sim_bild_daten(BildGriff bild, int* nummer, int* breite, int* hoehe);
// 1, wenn das Bild eine gestreckte Kopie genau dieser Größe hat (unter simAnzeige).
int sim_bild_kopie_fuer(BildGriff bild, int breite, int hoehe);
