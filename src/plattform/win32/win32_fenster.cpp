// Win32-Backend, Fenster: Modul, Klassen, die eine Fensterprozedur, Anlegen,
// Zeigen und Verbergen und der Bildschirm des Vordergrundfensters (das Kartenbild
// in win32_bild.cpp).
//
// Die Prozedur beantwortet Trefferprobe, Hintergrundlöschen und das Aktivieren
// durch die Maus (nie) selbst und gibt das Zeichnen und die Klicks an die
// Routinen, die das Fenster beim Anlegen bekam (in seinen Fensterdaten). Ein
// switch mit einem ausdrücklichen Ergebnis je Fall; DefWindowProcA kommt zuletzt.
#include "plattform/win32/win32_fenster_intern.h"

namespace {

// Die Routinen eines Fensters stehen in seinen Fensterdaten (cbWndExtra).
enum { PLATZ_MALEN = 0, PLATZ_KLICK = sizeof(LONG_PTR), FENSTER_DATEN = 2 * sizeof(LONG_PTR) };

// Was CreateWindowExA als Erzeugungsdaten bekommt; WM_NCCREATE legt es ab.
struct Routinen {
    FensterMalen malen;
    FensterKlick klick;
};

FensterMalen malen_von(HWND fenster) { return (FensterMalen)GetWindowLongPtrA(fenster, PLATZ_MALEN); }
FensterKlick klick_von(HWND fenster) { return (FensterKlick)GetWindowLongPtrA(fenster, PLATZ_KLICK); }

// Zeichnet zwischen BeginPaint und EndPaint; der Teil, dem das Fenster gehört,
// malt die ganze Fläche.
void malen(HWND fenster) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(fenster, &ps);
    if (dc) {
        PlattformMalen m;
        ZeroMemory(&m, sizeof m);
        m.dc = dc;
        m.fenster = fenster;
        FensterMalen routine = malen_von(fenster);
        if (routine) routine(&m);
        mal_schriften_loeschen(&m);
    }
    EndPaint(fenster, &ps);
}

}  // namespace

// Die eine Prozedur. Ein Fenster ohne Klick-Routine lässt die Maus durch aufs
// Spiel (HTTRANSPARENT); keines wird durch einen Klick aktiv: WS_EX_NOACTIVATE
// allein hält Wine nicht davon ab, das Menü beim Klick zum aktiven Fenster zu
// machen, und danach wartet jedes Verbergen (ohne Fenstermanager) 2 s im Arbeiter.
static LRESULT CALLBACK fenster_prozedur(HWND fenster, UINT nachricht, WPARAM w, LPARAM l) {
    switch (nachricht) {
    case WM_NCCREATE: {
        const CREATESTRUCTA* c = (const CREATESTRUCTA*)l;
        const Routinen* r = c ? (const Routinen*)c->lpCreateParams : nullptr;
        SetWindowLongPtrA(fenster, PLATZ_MALEN, r ? (LONG_PTR)r->malen : 0);
        SetWindowLongPtrA(fenster, PLATZ_KLICK, r ? (LONG_PTR)r->klick : 0);
        break;
    }
    case WM_NCHITTEST:
        if (!klick_von(fenster)) return HTTRANSPARENT;
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        malen(fenster);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN: {
        FensterKlick klick = klick_von(fenster);
        if (!klick) break;
        // Beide Hälften vorzeichenbehaftet: links oder über dem Fenster wird negativ.
        klick((int)(short)LOWORD(l), (int)(short)HIWORD(l));
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcA(fenster, nachricht, w, l);
}

ModulGriff plattform_eigenes_modul() {
    HMODULE modul = NULL;
    // Ohne Referenz: das Festhalten des Moduls ist Sache des Fadens.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)(void*)&fenster_prozedur, &modul)) {
        return nullptr;
    }
    return (ModulGriff)modul;
}

int plattform_klasse_anmelden(const char* klasse, ModulGriff modul) {
    WNDCLASSEXA k;
    ZeroMemory(&k, sizeof k);
    k.cbSize = sizeof k;
    k.style = CS_HREDRAW | CS_VREDRAW;
    k.lpfnWndProc = fenster_prozedur;
    k.cbClsExtra = 0;
    k.cbWndExtra = FENSTER_DATEN;
    k.hInstance = (HINSTANCE)modul;
    k.hIcon = NULL;
    k.hCursor = LoadCursor(NULL, IDC_ARROW);
    k.hbrBackground = NULL;  // jedes Fenster malt seine ganze Fläche selbst
    k.lpszMenuName = NULL;
    k.lpszClassName = klasse;
    k.hIconSm = NULL;
    if (RegisterClassExA(&k)) return 1;
    // Noch von einem früheren Start im selben Prozess angemeldet: gut so.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? 1 : 0;
}

void plattform_klasse_abmelden(const char* klasse, ModulGriff modul) {
    UnregisterClassA(klasse, (HINSTANCE)modul);
}

FensterGriff plattform_fenster_anlegen(const char* klasse, const char* titel, uint32_t exStil, int breite,
                                       int hoehe, ModulGriff modul, FensterMalen malen, FensterKlick klick) {
    // Lebt nur bis zur Rückkehr: WM_NCCREATE kopiert es in die Fensterdaten.
    Routinen routinen = {malen, klick};
    HWND f = CreateWindowExA((DWORD)exStil, klasse, titel, WS_POPUP, 0, 0, breite, hoehe, NULL, NULL,
                             (HINSTANCE)modul, &routinen);
    return (FensterGriff)f;
}

void plattform_fenster_zerstoeren(FensterGriff fenster) {
    if (fenster) DestroyWindow((HWND)fenster);
}

void plattform_fenster_deckkraft(FensterGriff fenster, int alpha, int mitSchluessel, Farbe schluessel) {
    if (!fenster) return;
    DWORD art = LWA_ALPHA | (mitSchluessel ? LWA_COLORKEY : 0);
    SetLayeredWindowAttributes((HWND)fenster, mitSchluessel ? (COLORREF)schluessel : 0, (BYTE)alpha, art);
}

void plattform_fenster_zeigen(FensterGriff fenster, int x, int y, int breite, int hoehe) {
    if (fenster) SetWindowPos((HWND)fenster, HWND_TOPMOST, x, y, breite, hoehe, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void plattform_fenster_verbergen(FensterGriff fenster) {
    if (fenster) ShowWindow((HWND)fenster, SW_HIDE);
}

int plattform_fenster_sichtbar(FensterGriff fenster) {
    return fenster && IsWindowVisible((HWND)fenster) ? 1 : 0;
}

void plattform_fenster_ungueltig(FensterGriff fenster, int loeschen) {
    if (fenster) InvalidateRect((HWND)fenster, NULL, loeschen ? TRUE : FALSE);
}

void plattform_fenster_sofort_malen(FensterGriff fenster) {
    if (fenster) UpdateWindow((HWND)fenster);
}

int plattform_vordergrund_monitor(Rechteck* ziel) {
    if (!ziel) return 0;
    HMONITOR monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return 0;
    ziel->links = info.rcMonitor.left;
    ziel->oben = info.rcMonitor.top;
    ziel->rechts = info.rcMonitor.right;
    ziel->unten = info.rcMonitor.bottom;
    return 1;
}
