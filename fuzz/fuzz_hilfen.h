// Kleine Hilfen der Fuzzer, die eine Serverantwort wie das Plugin einlesen.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// Die Eingabe als Antwort, wie http_holen sie hinterließe: höchstens kapazitaet − 1
// Bytes, dahinter eine 0.
inline void antwort_setzen(char* antwort, size_t kapazitaet, const uint8_t* daten, size_t groesse) {
    if (groesse > kapazitaet - 1) groesse = kapazitaet - 1;
    memcpy(antwort, daten, groesse);
    antwort[groesse] = 0;
}

// Eine Ziffernfolge mit 10 und mehr Stellen könnte int32 sprengen: dort ist
// sscanf undefiniert und taugt nicht zum Vergleich.
inline int hat_lange_zahl(const char* s) {
    int lauf = 0;
    for (; *s; ++s) {
        lauf = (*s >= '0' && *s <= '9') ? lauf + 1 : 0;
        if (lauf >= 10) return 1;
    }
    return 0;
}
