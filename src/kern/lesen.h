// Ein kleiner Scanner für die Zeilen der Serverantworten, mit der Bedeutung der
// sscanf-Muster "%f" und "%Ns", aber ohne Haldenspeicher: sscanf der
// mingw-Laufzeit legt bei jedem Aufruf einen Block an, und eine Runde liest
// Dutzende Zeilen. Gleichheit mit sscanf der C-Bibliothek prüft ein Fuzzer.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Wie "%f": Leerraum überspringen, dann die längste Zahl, die sscanf nähme
// (Vorzeichen, Dezimal- oder Hex-Ziffern mit Punkt und Exponent, "inf",
// "infinity", "nan"). 1 und *p hinter der Zahl, sonst 0 (*p unverändert).
int lesen_float(const char** p, float* wert);

// Wie "%Ns" mit N = groesse − 1: Leerraum überspringen, dann höchstens N Bytes
// bis zum nächsten Leerraum. 1 und *p dahinter, sonst 0 (kein Wort mehr).
int lesen_wort(const char** p, char* ziel, size_t groesse);

// Das erste LF oder die erste 0 in [p, ende), sonst ende. Sieht acht Bytes auf
// einmal an (eine Antwort kann 16 KB Füllzeilen tragen; strchr der
// Wine-Laufzeit geht Byte für Byte durch einen Aufruf in eine andere DLL).
const char* lesen_zeilenende(const char* p, const char* ende);

// ---- Gemeinsame Werkzeuge aller Leser einer Serverantwort.

// Die nächste Zeile aus [*p, ende) (ohne LF; eine 0 beendet den Text) nach
// zeile, höchstens groesse − 1 Bytes: eine längere Zeile wird nach ihren ersten
// Bytes gelesen, die nächste beginnt trotzdem hinter ihrem LF. 0, wenn keine
// mehr kommt: nach der letzten Zeile, und nach einem LF, hinter dem nichts mehr
// steht (eine leere Zeile davor zählt). *p ist danach null oder der Anfang der
// nächsten Zeile.
int lesen_zeile(const char** p, const char* ende, char* zeile, size_t groesse);

// Ein Blank eines scanf-Musters: beliebig viel Leerraum, auch keiner.
void lesen_leerraum(const char** p);

// Wie "%d" und "%ld": Leerraum, ein Vorzeichen, mindestens eine Ziffer. Der Wert
// läuft nicht über (bei sscanf undefiniert): hat er 2^40 erreicht, zählt keine
// weitere Ziffer, sein Betrag bleibt also unter 10 · 2^40, weit jenseits von
// int32; der Aufrufer entscheidet, was zu groß ist. 1 und *p hinter der Zahl, sonst 0.
int lesen_ganzzahl(const char** p, int64_t* wert);
// Dasselbe, an den Grenzen von int32 geklemmt.
int lesen_int32(const char** p, int32_t* wert);

// Wie "%N[^t]" mit N = groesse − 1 und dem Trenner t: kein Leerraum wird
// übersprungen, 1 bis N Bytes bis vor t (oder das Ende). 1 und *p dahinter, sonst 0.
int lesen_feld(const char** p, char* ziel, size_t groesse, char trenner);
