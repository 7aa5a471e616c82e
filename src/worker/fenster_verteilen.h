// Wohin das Zeichnen und die Klicks der Fenster gehen: an den Teil, dem das
// Fenster gehört. Der Arbeiter übergibt beide der Naht (plattform_fenster_rueckrufe).
#pragma once

#include "plattform/plattform.h"

// WM_PAINT des Fensters der Art art (FENSTER_*).
void fenster_malen(int art, MalGriff m);
// Ein Linksklick ins Fenster der Art art, in Fensterkoordinaten.
void fenster_klick(int art, int x, int y);
