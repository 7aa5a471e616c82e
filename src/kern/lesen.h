// Ein kleiner Scanner für die Zeilen der Serverantworten, mit der Bedeutung der
// sscanf-Muster "%f" und "%Ns", aber ohne Haldenspeicher: sscanf der
// mingw-Laufzeit legt bei jedem Aufruf einen Block an, und eine Runde liest
// Dutzende Zeilen. Gleichheit mit sscanf der C-Bibliothek prüft ein Fuzzer.
#pragma once

#include <stddef.h>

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
