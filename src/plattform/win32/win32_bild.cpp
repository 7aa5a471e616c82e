// Win32-Backend, Bilder: das Kartenbild laden (nach der vorsichtigen Prüfung der
// BMP-Datei), seine gestreckte Kopie vorbereiten, es zeichnen und löschen. Die
// gestreckten Kopien leben neben dem Bild, bis es gelöscht wird.
#include "plattform/bmp_pruefen.h"
#include "plattform/win32/win32_fenster_intern.h"

namespace {

// Liest Kopf und Länge der Datei für bmp_pruefen; 1, wenn das Bild brauchbar ist.
int bmp_datei_pruefen(const char* pfad) {
    HANDLE datei = CreateFileA(pfad, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (datei == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER laenge;
    unsigned char kopf[BMP_KOPF_LESEN];
    DWORD gelesen = 0;
    int gut = GetFileSizeEx(datei, &laenge) && ReadFile(datei, kopf, sizeof kopf, &gelesen, NULL);
    CloseHandle(datei);
    int32_t breite = 0, hoehe = 0;
    return gut && bmp_pruefen(kopf, gelesen, (int64_t)laenge.QuadPart, &breite, &hoehe);
}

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

}  // namespace

BildGriff plattform_bild_laden(const char* pfad) {
    // LoadImage selbst liest bei falsch angegebener Größe über das Dateiende hinaus.
    if (!pfad || !bmp_datei_pruefen(pfad)) return nullptr;
    HBITMAP bild = (HBITMAP)LoadImageA(NULL, pfad, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!bild) return nullptr;
    // Ein Bild ohne Fläche taugt nicht zum Strecken.
    BITMAP b;
    if (GetObjectA(bild, sizeof b, &b) != (int)sizeof b || b.bmWidth <= 0 || b.bmHeight == 0) {
        DeleteObject(bild);
        return nullptr;
    }
    return (BildGriff)bild;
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
