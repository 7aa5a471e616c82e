// Win32-Backend, Zeichnen: die kleine Zeichensprache der Naht auf GDI. Jeder
// Aufruf legt seine Stifte und Pinsel an, wählt danach die vorigen wieder aus und
// löscht die eigenen; Schriften leben eine Zeichnung lang (mal_schriften_loeschen).
// Das Kartenbild zeichnet win32_bild.cpp.
#include <string.h>

#include "plattform/win32/win32_fenster_intern.h"

namespace {

// Die Schrift der Zeichnung zu dieser Art: beim ersten Bedarf angelegt. Ist die
// Tafel voll, eine eigene für diesen Text (*eigene = 1, der Rufer löscht sie).
HFONT schrift_holen(MalGriff m, const Schrift& art, int* eigene) {
    *eigene = 0;
    for (int i = 0; i < m->schriftAnzahl; ++i) {
        const Schrift& s = m->schriften[i].art;
        if (s.hoehe == art.hoehe && s.gewicht == art.gewicht && s.name && art.name && strcmp(s.name, art.name) == 0)
            return m->schriften[i].griff;
    }
    // Positive Höhe: Zellhöhe. Breite 0, keine Neigung, nichts kursiv, unter- oder durchgestrichen.
    HFONT f = CreateFontA(art.hoehe, 0, 0, 0, art.gewicht, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, art.name);
    if (!f) return NULL;
    if (m->schriftAnzahl < MAL_SCHRIFTEN_MAX && art.name) {
        m->schriften[m->schriftAnzahl].art = art;
        m->schriften[m->schriftAnzahl].griff = f;
        ++m->schriftAnzahl;
    } else {
        *eigene = 1;
    }
    return f;
}

// Text in UTF-8 über einen Puffer von 1024 UTF-16-Einheiten, deren letzte immer
// NUL ist. Wählt nichts aus und ändert keine Farbe: das tut der Rufer vorher.
// Misslingt die Umwandlung (auch bei zu langem Text), wird der leere Text gezeichnet.
void DrawUtf8(HDC dc, const char* text, RECT* r, UINT flags) {
    wchar_t breit[1024];
    breit[0] = 0;
    int n = MultiByteToWideChar(CP_UTF8, 0, text ? text : "", -1, breit, 1024);
    breit[1023] = 0;
    if (n <= 0) breit[0] = 0;
    DrawTextW(dc, breit, -1, r, flags);
}

RECT als_rect(Rechteck r) {
    RECT w = {r.links, r.oben, r.rechts, r.unten};
    return w;
}

}  // namespace

Rechteck mal_fensterflaeche(MalGriff m) {
    RECT r = {0, 0, 0, 0};
    if (m) GetClientRect(m->fenster, &r);
    return Rechteck{r.left, r.top, r.right, r.bottom};
}

void mal_fuellen(MalGriff m, Rechteck r, Farbe f) {
    if (!m) return;
    RECT w = als_rect(r);
    HBRUSH pinsel = CreateSolidBrush((COLORREF)f);
    if (!pinsel) return;
    FillRect(m->dc, &w, pinsel);
    DeleteObject(pinsel);
}

void mal_rahmen(MalGriff m, Rechteck r, int stiftBreite, Farbe stift) {
    if (!m) return;
    HPEN s = CreatePen(PS_SOLID, stiftBreite, (COLORREF)stift);
    if (!s) return;
    HGDIOBJ alterStift = SelectObject(m->dc, s);
    HGDIOBJ alterPinsel = SelectObject(m->dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(m->dc, r.links, r.oben, r.rechts, r.unten);
    SelectObject(m->dc, alterPinsel);
    SelectObject(m->dc, alterStift);
    DeleteObject(s);
}

void mal_ellipse(MalGriff m, Rechteck r, Farbe fuellung, int stiftBreite, Farbe stift) {
    if (!m) return;
    HBRUSH pinsel = CreateSolidBrush((COLORREF)fuellung);
    HPEN s = CreatePen(PS_SOLID, stiftBreite, (COLORREF)stift);
    if (pinsel && s) {
        HGDIOBJ alterPinsel = SelectObject(m->dc, pinsel);
        HGDIOBJ alterStift = SelectObject(m->dc, s);
        Ellipse(m->dc, r.links, r.oben, r.rechts, r.unten);
        SelectObject(m->dc, alterStift);
        SelectObject(m->dc, alterPinsel);
    }
    if (s) DeleteObject(s);
    if (pinsel) DeleteObject(pinsel);
}

void mal_linie(MalGriff m, int x1, int y1, int x2, int y2, int stiftBreite, Farbe stift) {
    if (!m) return;
    HPEN s = CreatePen(PS_SOLID, stiftBreite, (COLORREF)stift);
    if (!s) return;
    HGDIOBJ alterStift = SelectObject(m->dc, s);
    MoveToEx(m->dc, x1, y1, NULL);
    LineTo(m->dc, x2, y2);
    SelectObject(m->dc, alterStift);
    DeleteObject(s);
}

void mal_text(MalGriff m, const char* text, Rechteck r, Schrift schrift, uint32_t flags, Farbe f) {
    if (!m) return;
    int eigene = 0;
    HFONT s = schrift_holen(m, schrift, &eigene);
    // Die vorige Schrift kommt nach jedem Text zurück: so hält der Kontext beim
    // Löschen am Ende der Zeichnung keine eigene mehr.
    HGDIOBJ alteSchrift = s ? SelectObject(m->dc, s) : NULL;
    SetBkMode(m->dc, TRANSPARENT);
    SetTextColor(m->dc, (COLORREF)f);
    RECT w = als_rect(r);
    DrawUtf8(m->dc, text, &w, (UINT)flags);
    if (s) {
        SelectObject(m->dc, alteSchrift);
        if (eigene) DeleteObject(s);
    }
}

void mal_schriften_loeschen(PlattformMalen* m) {
    if (!m) return;
    for (int i = 0; i < m->schriftAnzahl; ++i) DeleteObject(m->schriften[i].griff);
    m->schriftAnzahl = 0;
}
