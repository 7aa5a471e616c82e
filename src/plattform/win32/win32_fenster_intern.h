// Gemeinsames der Fensterdateien des Win32-Backends.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "plattform/plattform.h"

// Schriften einer Zeichnung: jede verschiedene entsteht beim ersten Text, der sie
// braucht, und alle werden am Ende der Zeichnung gelöscht. Vier reichen: das Menü
// braucht drei, der Streifen und die Karte je zwei.
enum { MAL_SCHRIFTEN_MAX = 4 };
struct MalSchrift {
    Schrift art;
    HFONT griff;
};

// Eine Zeichnung: der Gerätekontext von BeginPaint, sein Fenster und die
// Schriften, die sie bisher brauchte.
struct PlattformMalen {
    HDC dc;
    HWND fenster;
    MalSchrift schriften[MAL_SCHRIFTEN_MAX];
    int schriftAnzahl;
};

// Am Ende der Zeichnung, vor EndPaint: löscht die Schriften der Zeichnung.
void mal_schriften_loeschen(PlattformMalen* m);

// Die Werte der Naht sind die von Win32; die Werte der Schichten darüber gehen
// unverändert durch.
static_assert(FENSTER_EX_OBENAUF == WS_EX_TOPMOST, "WS_EX_TOPMOST");
static_assert(FENSTER_EX_DURCHKLICK == WS_EX_TRANSPARENT, "WS_EX_TRANSPARENT");
static_assert(FENSTER_EX_WERKZEUG == WS_EX_TOOLWINDOW, "WS_EX_TOOLWINDOW");
static_assert(FENSTER_EX_GESCHICHTET == WS_EX_LAYERED, "WS_EX_LAYERED");
static_assert(FENSTER_EX_NIE_AKTIV == WS_EX_NOACTIVATE, "WS_EX_NOACTIVATE");
static_assert(TEXT_LINKS == DT_LEFT, "DT_LEFT");
static_assert(TEXT_MITTE == DT_CENTER, "DT_CENTER");
static_assert(TEXT_RECHTS == DT_RIGHT, "DT_RIGHT");
static_assert(TEXT_SENKRECHT_MITTE == DT_VCENTER, "DT_VCENTER");
static_assert(TEXT_UMBRUCH == DT_WORDBREAK, "DT_WORDBREAK");
static_assert(TEXT_EINZEILIG == DT_SINGLELINE, "DT_SINGLELINE");
static_assert(TEXT_AUSLASSUNG == DT_END_ELLIPSIS, "DT_END_ELLIPSIS");
