// Win32-Backend, Fenster: Modul, Klassen, die vier Fensterprozeduren, Anlegen,
// Zeigen und Verbergen, der Bildschirm des Vordergrundfensters und das Laden des
// Kartenbilds (seine gestreckte Kopie und das Löschen in win32_malen.cpp).
//
// Die Prozeduren beantworten Trefferprobe, Hintergrundlöschen und das Aktivieren
// durch die Maus (nie) selbst und geben das Zeichnen (und die Klicks ins Menü) an
// die Rückrufe des Arbeiters. Jede hat einen switch mit einem ausdrücklichen Ergebnis je Fall;
// DefWindowProcA kommt zuletzt.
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

// Vom Arbeiter übergeben, bevor er die Fenster anlegt.
FensterMalen malenRueckruf = nullptr;
FensterKlick klickRueckruf = nullptr;

// Zeichnet zwischen BeginPaint und EndPaint; der Teil, dem das Fenster gehört,
// malt die ganze Fläche.
void malen(HWND fenster, int art) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(fenster, &ps);
    if (dc) {
        PlattformMalen m;
        ZeroMemory(&m, sizeof m);
        m.dc = dc;
        m.fenster = fenster;
        if (malenRueckruf) malenRueckruf(art, &m);
        mal_schriften_loeschen(&m);
    }
    EndPaint(fenster, &ps);
}

}  // namespace

namespace {

// Was jede Prozedur tut. Bis auf das Lager-Menü fällt die Maus durch aufs Spiel
// (HTTRANSPARENT); keines wird durch einen Klick aktiv: WS_EX_NOACTIVATE allein
// hält Wine nicht davon ab, das Menü beim Klick zum aktiven Fenster zu machen,
// und danach wartet jedes Verbergen (ohne Fenstermanager) 2 s im Arbeiter.
LRESULT prozedur(HWND fenster, UINT nachricht, WPARAM w, LPARAM l, int art, int nimmtKlicks) {
    switch (nachricht) {
    case WM_NCHITTEST:
        if (!nimmtKlicks) return HTTRANSPARENT;
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        malen(fenster, art);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
        if (!nimmtKlicks) break;
        // Beide Hälften vorzeichenbehaftet: links oder über dem Fenster wird negativ.
        if (klickRueckruf) klickRueckruf(art, (int)(short)LOWORD(l), (int)(short)HIWORD(l));
        return 0;
    default:
        break;
    }
    return DefWindowProcA(fenster, nachricht, w, l);
}

}  // namespace

void plattform_fenster_rueckrufe(FensterMalen malen, FensterKlick klick) {
    malenRueckruf = malen;
    klickRueckruf = klick;
}

LRESULT CALLBACK overlay_prozedur(HWND f, UINT n, WPARAM w, LPARAM l) { return prozedur(f, n, w, l, FENSTER_OVERLAY, 0); }
LRESULT CALLBACK karte_prozedur(HWND f, UINT n, WPARAM w, LPARAM l) { return prozedur(f, n, w, l, FENSTER_KARTE, 0); }
LRESULT CALLBACK stall_prozedur(HWND f, UINT n, WPARAM w, LPARAM l) { return prozedur(f, n, w, l, FENSTER_STALL, 0); }
LRESULT CALLBACK stall_menu_prozedur(HWND f, UINT n, WPARAM w, LPARAM l) {
    return prozedur(f, n, w, l, FENSTER_STALL_MENU, 1);
}

ModulGriff plattform_eigenes_modul() {
    HMODULE modul = NULL;
    // Ohne Referenz: das Festhalten des Moduls ist Sache des Fadens.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)(void*)&overlay_prozedur, &modul)) {
        return nullptr;
    }
    return (ModulGriff)modul;
}

int plattform_klasse_anmelden(int art, const char* klasse, ModulGriff modul) {
    WNDPROC prozedur;
    switch (art) {
    case FENSTER_OVERLAY:
        prozedur = overlay_prozedur;
        break;
    case FENSTER_KARTE:
        prozedur = karte_prozedur;
        break;
    case FENSTER_STALL:
        prozedur = stall_prozedur;
        break;
    case FENSTER_STALL_MENU:
        prozedur = stall_menu_prozedur;
        break;
    default:
        return 0;
    }
    WNDCLASSEXA k;
    ZeroMemory(&k, sizeof k);
    k.cbSize = sizeof k;
    k.style = CS_HREDRAW | CS_VREDRAW;
    k.lpfnWndProc = prozedur;
    k.cbClsExtra = 0;
    k.cbWndExtra = 0;
    k.hInstance = (HINSTANCE)modul;
    k.hIcon = NULL;
    k.hCursor = LoadCursor(NULL, IDC_ARROW);
    k.hbrBackground = NULL;  // jede Prozedur malt ihre ganze Fläche selbst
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
                                       int hoehe, ModulGriff modul) {
    HWND f = CreateWindowExA((DWORD)exStil, klasse, titel, WS_POPUP, 0, 0, breite, hoehe, NULL, NULL,
                             (HINSTANCE)modul, NULL);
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

