// Reine Leser der Antworten des Dino-Lagers: vom Antworttext zu einem kleinen
// Ergebnis, ohne Zustand, ohne Netz. Jeder Leser überschreibt sein Ergebnis ganz.
#pragma once

#include <stdint.h>

#include "storage/lager_zustand.h"

// ---------------------------------------------------------------- Einlagern, Rausholen, Löschen

struct LagerErgebnis {
    int32_t erfolg;                    // 1: die Antwort beginnt mit "ok"
    char grund[STALL_GRUND_GROESSE];   // die Nachricht; bei Misserfolg nie leer
    int32_t hatWerte;                  // ein gültiger "werte "-Anhang kam
    char art[STALL_ART_GROESSE];
    int32_t wachstum;
    int32_t platz;                     // 0, wenn der Anhang keinen Platz nennt
};

// Statuswort ("ok" Erfolg; "nein" oder "aus" Misserfolg, sonst Misserfolg ohne
// entferntes Wort), Leerzeichen, Nachricht bis zum ersten LF + "werte " (höchstens
// 255 Bytes), Anhang "art|wachstum|platz". Eine leere Nachricht eines
// Misserfolgs wird "Keine Antwort vom Server.".
void lager_ergebnis_lesen(const char* antwort, LagerErgebnis* ergebnis);

// ---------------------------------------------------------------- Ereignisse

enum { LAGER_EREIGNISSE_MAX = 128 };

struct LagerEreignisse {
    int32_t ok;                 // die Antwort beginnt mit "ok"
    int32_t startpunkt;         // Zahl der letzten gültigen "jetzt "-Zeile, sonst 0
    int32_t hatStartpunkt;      // 1, wenn eine gültige "jetzt "-Zeile kam
    int32_t anzahl;             // vollständige "ereignis "-Zeilen, in Antwortreihenfolge
    LagerEreignis liste[LAGER_EREIGNISSE_MAX];
};

// Zeilen mit LF, je höchstens 255 Bytes; "jetzt N" und "ereignis id art platz
// wachstum spezies". Unvollständige Ereigniszeilen fehlen in der Liste, ebenso
// eine Id außerhalb von int32. Ohne "ok" am Anfang bleibt alles 0.
void lager_ereignisse_lesen(const char* antwort, LagerEreignisse* ergebnis);

// ---------------------------------------------------------------- Menüdaten

struct LagerMenuDaten {
    int32_t ok;                 // die Antwort beginnt mit "ok"
    int32_t hatFigur;           // eine gültige "figur "-Zeile kam (die letzte zählt)
    char figurArt[STALL_FIGUR_ART_GROESSE];
    int32_t figurWachstum;
    int32_t figurLeben;
    int32_t einparkenMoeglich;
    char einparkenGrund[STALL_FIGUR_GRUND_GROESSE];
    int32_t anzahl;             // gültige "platz "-Zeilen, höchstens 3
    StallPlatz plaetze[STALL_PLAETZE];
};

// "figur art|wachstum|leben|möglich|grund" und "platz nr|art|wachstum|zustand|
// rausholbar|grund"; Zeilen je höchstens 255 Bytes. Ohne "ok" am Anfang bleibt alles 0.
void lager_menu_lesen(const char* antwort, LagerMenuDaten* ergebnis);

// "ok " und dann "%d %d %47s": Punkte, Sekunden bis zum nächsten, Rang ("_" für
// ein Leerzeichen, darf fehlen). 1, wenn mindestens die beiden Zahlen kamen;
// dann stehen sie in *stand und *rest und der Rang (Unterstriche schon zu
// Leerzeichen, leer ohne Rang) in rang. Sonst 0, und nichts ist geschrieben.
int punkte_lesen(const char* antwort, int32_t* stand, int32_t* rest, char rang[PUNKTE_RANG_GROESSE]);
