// Der eine Arbeiterfaden des Plugins und sein Takt.
//
// Der Takt ist eine Funktion der Tickzeit `jetzt`, damit Tests ihn ohne Faden und
// ohne Warten mit gewählten Zeiten treiben können (auch nahe am 32-Bit-Überlauf).
#pragma once

#include <stdint.h>

#include "kern/frist.h"
#include "plattform/plattform.h"

enum {
    TAKT_PAUSE_MS = 25,
    RUNDE_ABSTAND_MS = 300,
    EREIGNIS_ERSTE_MS = 4000,
    EREIGNIS_ABSTAND_MS = 3000,
    MENU_ABSTAND_MS = 3000,
};

// Die Fadenfunktion: Fenster anlegen, Takte bis `laeuft` fällt, aufräumen. Ergebnis 0.
uint32_t arbeiter();
uint32_t arbeiter_faden(void*);
// Weckt den Arbeiter aus seiner Pause (der Stopp: so sieht er `laeuft` gleich).
void arbeiter_wecken();

// Startet `arbeiter` als Faden; null, wenn er nicht angelegt werden kann.
PlattformFadenGriff arbeiter_starten();
// 1 vom Start des Fadens bis zu seinem letzten Schritt.
int arbeiter_lebt();

// Setzt die Fristen wie beim Fadenstart: die erste Runde im ersten Takt, die
// erste Ereignisabfrage 4000 ms nach start, die erste Menü-Auffrischung im
// ersten Takt mit offenem Menü.
void arbeiter_beginnen(uint32_t start);
// Fristen und Tasten wie beim Laden.
void arbeiter_zuruecksetzen();

// Was in einem Takt lief (Bits), damit Tests die Taktung sehen.
enum {
    TAKT_LIEF_RUNDE = 1,
    TAKT_LIEF_EREIGNISSE = 2,
    TAKT_LIEF_MENU = 4,
};

// Ein Takt mit der Tickzeit jetzt, ohne Schlaf.
int arbeiter_takt(uint32_t jetzt);
