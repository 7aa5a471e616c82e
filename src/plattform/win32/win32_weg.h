// Win32-Backend, Netz: der Weg einer Anfrage, ihr Sockel mit Ereignis und
// Fristen, und was über ihn geht (win32_netz.cpp). Die TLS-Schicht
// (win32_tls.cpp) sendet und empfängt ihre Bytes über ihn.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Weg {
    uintptr_t sockel;      // SOCKET
    void* ereignis;        // WSAEVENT, meldet Schreiben, Lesen und Schließen
    uint64_t gesamt;       // Frist der ganzen Anfrage (GetTickCount64)
    uint32_t stillstandMs; // längste Pause ohne ein Byte
    long lauf;             // der Lauf der Anfrage (siehe Abbruch)
    uint64_t letztes;      // wann zuletzt ein Byte ging oder kam
};

// Sendet n Bytes ganz, wartend binnen der Fristen. *angenommen: so viele nahm
// send() an. 1, wenn es alle sind.
int weg_senden(Weg* w, const char* daten, size_t n, size_t* angenommen);
// Empfängt bis zu n Bytes, wartend binnen der Fristen: > 0 Bytes, 0 die
// Gegenseite schloss, −1 Fehler, Frist oder Abbruch.
int weg_empfangen(Weg* w, char* ziel, size_t n);
