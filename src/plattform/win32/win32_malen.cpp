// Win32-Backend, Zeichnen: die kleine Zeichensprache der Naht auf GDI. Jeder
// Aufruf legt seine Stifte und Pinsel an, wählt danach die vorigen wieder aus und
// löscht die eigenen; Schriften leben eine Zeichnung lang (mal_schriften_loeschen).
// Dazu die gestreckten Kopien der Bilder: sie leben neben dem Bild, bis es
// gelöscht wird.
#include <string.h>

#include "plattform/win32/win32_fenster_intern.h"

namespace {

// Gestreckte Kopien, nach ihrem Bild. Nur der Arbeiter lädt, zeichnet und löscht
// Bilder; mehr als das gezeigte und ein neues im Tausch leben nie zugleich.
enum { KOPIEN_MAX = 4 };
struct BildKopie {
    HBITMAP bild;
    HBITMAP kopie;
    int32_t breite, hoehe;
};
BildKopie kopien[KOPIEN_MAX];

BildKopie* kopie_von(HBITMAP bild) {
    for (int i = 0; i < KOPIEN_MAX; ++i)
        if (bild && kopien[i].bild == bild) return &kopien[i];
    return nullptr;
}

void kopie_freigeben(BildKopie* k) {
    if (!k) return;
    if (k->kopie) DeleteObject(k->kopie);
    k->bild = NULL;
    k->kopie = NULL;
    k->breite = k->hoehe = 0;
}

// Das ganze Bild gestreckt auf (x, y, breite, hoehe) des Ziels, wie mal_bild es
// immer tat. 1 bei Erfolg.
int strecken(HDC ziel, int x, int y, int breite, int hoehe, HBITMAP bild) {
    BITMAP daten;
    if (GetObjectA(bild, sizeof daten, &daten) != (int)sizeof daten) return 0;
    HDC speicher = CreateCompatibleDC(ziel);
    if (!speicher) return 0;
    int gut = 0;
    HGDIOBJ altesBild = SelectObject(speicher, bild);
    if (altesBild) {
        SetStretchBltMode(ziel, HALFTONE);
        SetBrushOrgEx(ziel, 0, 0, NULL);  // nach HALFTONE verlangt
        gut = StretchBlt(ziel, x, y, breite, hoehe, speicher, 0, 0, daten.bmWidth, daten.bmHeight, SRCCOPY) != 0;
        SelectObject(speicher, altesBild);
    }
    DeleteDC(speicher);
    return gut;
}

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

void mal_bild(MalGriff m, BildGriff bild, Rechteck r) {
    if (!m || !bild) return;
    const int breite = r.rechts - r.links, hoehe = r.unten - r.oben;
    BildKopie* k = kopie_von((HBITMAP)bild);
    if (k && k->kopie && k->breite == breite && k->hoehe == hoehe) {
        HDC speicher = CreateCompatibleDC(m->dc);
        if (speicher) {
            HGDIOBJ altesBild = SelectObject(speicher, k->kopie);
            int gut = altesBild && BitBlt(m->dc, r.links, r.oben, breite, hoehe, speicher, 0, 0, SRCCOPY);
            if (altesBild) SelectObject(speicher, altesBild);
            DeleteDC(speicher);
            if (gut) return;
        }
    }
    strecken(m->dc, r.links, r.oben, breite, hoehe, (HBITMAP)bild);
}

int plattform_bild_vorbereiten(BildGriff bild, int32_t breite, int32_t hoehe) {
    if (!bild || breite <= 0 || hoehe <= 0) return 0;
    BildKopie* k = kopie_von((HBITMAP)bild);
    kopie_freigeben(k);
    for (int i = 0; !k && i < KOPIEN_MAX; ++i)
        if (!kopien[i].bild) k = &kopien[i];
    if (!k) return 0;
    // 32 Bit wie die Fläche eines Fensters: dieselben Bildpunkte, die das Strecken
    // dort gab, und die Kopie beim Zeichnen ist ein bloßes BitBlt.
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = breite;
    info.bmiHeader.biHeight = -hoehe;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = NULL;
    HBITMAP kopie = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (!kopie) return 0;
    HDC ziel = CreateCompatibleDC(NULL);
    int gut = 0;
    if (ziel) {
        HGDIOBJ altes = SelectObject(ziel, kopie);
        if (altes) {
            gut = strecken(ziel, 0, 0, breite, hoehe, (HBITMAP)bild);
            SelectObject(ziel, altes);
        }
        DeleteDC(ziel);
    }
    if (!gut) {
        DeleteObject(kopie);
        return 0;
    }
    k->bild = (HBITMAP)bild;
    k->kopie = kopie;
    k->breite = breite;
    k->hoehe = hoehe;
    return 1;
}

void plattform_bild_loeschen(BildGriff bild) {
    if (!bild) return;
    kopie_freigeben(kopie_von((HBITMAP)bild));
    DeleteObject((HBITMAP)bild);
}
