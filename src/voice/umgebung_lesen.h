// Leser der Antwort von "/ts/umgebung": eine reine Funktion vom Antworttext zu
// einem kleinen Ergebnis. Zeilen mit LF, CR und Leerzeichen am Zeilenende zählen
// nicht; erkannt wird am Zeilenanfang "selbst ", "karte ", "beute ", "nah ", "aus".
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kern/ts3_funktionen.h"

enum { NAH_MAX = 64, NAH_KENNUNG_GROESSE = 64, GRUND_GROESSE = 128, UMGEBUNG_ZEILE_MAX = 255 };

enum BeuteErlaubnis { BEUTE_UNGESAGT = 0, BEUTE_ERLAUBT = 1, BEUTE_VERBOTEN = 2 };

struct NahSpieler {
    char kennung[NAH_KENNUNG_GROESSE];
    TS3_VECTOR position;
};

struct UmgebungAntwort {
    int32_t hatSelbst;   // eine "selbst "-Zeile mit sechs Zahlen kam
    TS3_VECTOR position;
    TS3_VECTOR vorwaerts;
    int32_t hatKarte;    // eine "karte "-Zeile mit zwei Zahlen kam
    float karteX;        // 0, solange keine gültige "karte "-Zeile kam
    float karteY;
    int32_t beute;       // BeuteErlaubnis
    int32_t nahAnzahl;   // gültige "nah "-Zeilen, höchstens 64
    NahSpieler nah[NAH_MAX];
    char grund[GRUND_GROESSE];  // Rest der "aus"-Zeile ab dem vierten Byte
};

// Liest den Antworttext: die ersten laenge Bytes, bis zur ersten 0 darin.
// Überschreibt ergebnis ganz.
void umgebung_lesen(const char* antwort, size_t laenge, UmgebungAntwort* ergebnis);
