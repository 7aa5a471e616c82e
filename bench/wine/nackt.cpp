#include <winsock2.h>
#include <ws2tcpip.h>

#include "nackt.h"

#include <windows.h>
#include <wininet.h>
#include <stdio.h>
#include <string.h>

#include "uhren.h"

namespace nackt {

Get holen(const haken::Ziel& z) {
    Get g;
    static char puffer[16384 + 4096];
    uint64_t t0 = uhr::tsc(), tLesen = 0;
    int64_t c0 = uhr::cpu_ns();
    double w0 = uhr::qpc_us();
    SOCKET s = socket(z.adresse.ss_family, SOCK_STREAM, IPPROTO_TCP);
    int bytes = 0;
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<const sockaddr*>(&z.adresse), z.adressLaenge) == 0 &&
        send(s, z.anfrage, z.laenge, 0) == z.laenge) {
        g.gut = true;
        for (;;) {
            if (bytes >= int(sizeof puffer) - 1) break;
            int r = recv(s, puffer + bytes, int(sizeof puffer - 1 - bytes), 0);
            if (r < 0) g.gut = false;
            if (r <= 0) break;
            tLesen = uhr::tsc();
            bytes += r;
        }
    }
    g.wandOhneSchliessenUs = uhr::qpc_us() - w0;
    if (s != INVALID_SOCKET) closesocket(s);
    g.wandUs = uhr::qpc_us() - w0;
    g.cpuNs = uhr::cpu_ns() - c0 - int64_t(uhr::lesung_ns());
    uhr::Paar p = uhr::paar();
    g.anfangMono = uhr::mono_bei(t0, p);
    g.letztesLesenMono = uhr::mono_bei(tLesen, p);
    puffer[bytes] = 0;
    // Nur der Körper zählt wie beim GET über WinINet.
    const char* koerper = strstr(puffer, "\r\n\r\n");
    koerper = koerper ? koerper + 4 : puffer + bytes;
    g.bytes = int(puffer + bytes - koerper);
    g.mitPosition = strncmp(koerper, "selbst ", 7) == 0;
    return g;
}

Get holen_wininet(const haken::Ziel& z) {
    Get g;
    // Aus der Anfrage der DLL: Ziel der Anfragezeile und Agent; Host und Port aus der Adresse.
    char objekt[4096] = "", agent[256] = "", host[64] = "";
    sscanf(z.anfrage, "GET %4095s", objekt);
    const char* a = strstr(z.anfrage, "\r\nUser-Agent: ");
    // 14 is the length of the searched text including its leading line break; the value runs up to
    // the next carriage return, at most 255 characters.
    if (a) sscanf(a + 14, "%255[^\r]", agent);
    int port = 0;
    // For any other address family host stays empty and port stays 0.
    if (z.adresse.ss_family == AF_INET) {
        const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(&z.adresse);
        inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        port = ntohs(v4->sin_port);
    }
    static char puffer[16384];
    int64_t c0 = uhr::cpu_ns();
    double w0 = uhr::qpc_us();
    HINTERNET n = InternetOpenA(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET v = n ? InternetConnectA(n, host, INTERNET_PORT(port), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)
                    : nullptr;
    HINTERNET r = v ? HttpOpenRequestA(v, "GET", objekt, nullptr, nullptr, nullptr,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE, 0)
                    : nullptr;
    int bytes = 0;
    if (r && HttpSendRequestA(r, nullptr, 0, nullptr, 0)) {
        g.gut = true;
        for (;;) {
            DWORD gelesen = 0;
            if (bytes >= int(sizeof puffer) - 1) break;
            if (!InternetReadFile(r, puffer + bytes, DWORD(sizeof puffer - 1 - bytes), &gelesen)) {
                g.gut = false;
                break;
            }
            // A successful read of 0 bytes is how WinINet reports the end of the body.
            if (gelesen == 0) break;
            bytes += int(gelesen);
        }
    }
    g.wandOhneSchliessenUs = uhr::qpc_us() - w0;
    // Closed from request to session, children before parents, and inside wandUs but outside
    // wandOhneSchliessenUs.
    if (r) InternetCloseHandle(r);
    if (v) InternetCloseHandle(v);
    if (n) InternetCloseHandle(n);
    g.wandUs = uhr::qpc_us() - w0;
    g.cpuNs = uhr::cpu_ns() - c0 - int64_t(uhr::lesung_ns());
    puffer[bytes] = 0;
    g.bytes = bytes;
    g.mitPosition = strncmp(puffer, "selbst ", 7) == 0;
    return g;
}
namespace {

LRESULT CALLBACK leere_prozedur(HWND f, UINT n, WPARAM w, LPARAM l) { return DefWindowProcA(f, n, w, l); }

// Vier verborgene Fenster wie die des Plugins (Plakette, Karte, Streifen, Menü).
void fenster_anlegen(HWND* fenster) {
    WNDCLASSEXA k = {};
    k.cbSize = sizeof k;
    k.lpfnWndProc = leere_prozedur;
    k.hInstance = GetModuleHandleA(nullptr);
    k.lpszClassName = "FarnekMessenLeer";
    // A repeated registration fails harmlessly, since the windows are created by class name and
    // find the existing class.
    RegisterClassExA(&k);
    const DWORD overlay = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE;
    const DWORD stile[4] = {overlay | WS_EX_TRANSPARENT, overlay, overlay | WS_EX_TRANSPARENT, overlay};
    for (int i = 0; i < 4; ++i)
        fenster[i] = CreateWindowExA(stile[i], k.lpszClassName, "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                     k.hInstance, nullptr);
}

}  // namespace

unsigned long __stdcall Schleife::lauf(void* p) {
    Schleife* s = static_cast<Schleife*>(p);
    HWND fenster[4] = {};
    // The windows must be created on this thread: PeekMessageA only sees messages of its own
    // thread, and DestroyWindow only works from the creating one.
    if (s->fenster) fenster_anlegen(fenster);
    s->tid.store(uhr::linux_faden());
    static const int TASTEN[8] = {VK_F1, VK_F2, VK_F3, VK_F4, VK_NUMPAD0, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3};
    volatile SHORT summe = 0;
    while (!s->ende.load()) {
        Sleep(25);
        for (int t : TASTEN) summe = SHORT(summe + GetAsyncKeyState(t));
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        s->anzahl.fetch_add(1);
    }
    for (HWND f : fenster)
        if (f) DestroyWindow(f);
    return 0;
}

// Waiting for anzahl to reach 2 keeps thread start and window creation out of a measurement begun
// afterwards.
void Schleife::starten() {
    ende.store(0);
    griff = CreateThread(nullptr, 0, lauf, this, 0, nullptr);
    while (anzahl.load() < 2) Sleep(5);
}

void Schleife::beenden() {
    ende.store(1);
    // The thread notices ende only after finishing its current round, and it uses this object
    // until then, so the join must come first.
    WaitForSingleObject(griff, INFINITE);
    CloseHandle(griff);
}

// ---------------------------------------------------------------- Takt

unsigned long __stdcall Takt::lauf(void* p) {
    Takt* t = static_cast<Takt*>(p);
    HWND fenster[4] = {};
    if (t->fenster) fenster_anlegen(fenster);
    t->liste.reserve(4096);
    static const int TASTEN[8] = {VK_F1, VK_F2, VK_F3, VK_F4, VK_NUMPAD0, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3};
    volatile SHORT summe = 0;
    const double TAKT_US = 300000.0;
    double faellig = uhr::qpc_us();
    t->bereit.store(1);
    while (!t->ende.load()) {
        double jetzt = uhr::qpc_us();
        if (jetzt >= faellig) {
            Get g = holen(t->ziel);
            if (t->liste.size() < t->liste.capacity()) t->liste.push_back(g);
            faellig += TAKT_US;
            if (faellig < jetzt) faellig = jetzt + TAKT_US;
            continue;
        }
        if (!t->fenster) {
            Sleep(DWORD((faellig - jetzt) / 1000.0) + 1);
            continue;
        }
        Sleep(25);
        for (int k : TASTEN) summe = SHORT(summe + GetAsyncKeyState(k));
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    for (HWND f : fenster)
        if (f) DestroyWindow(f);
    return 0;
}

void Takt::starten() {
    ende.store(0);
    bereit.store(0);
    liste.clear();
    griff = CreateThread(nullptr, 0, lauf, this, 0, nullptr);
    while (!bereit.load()) Sleep(5);
}

void Takt::beenden() {
    ende.store(1);
    WaitForSingleObject(griff, INFINITE);
    CloseHandle(griff);
}

// ---------------------------------------------------------------- Übergabe

unsigned long __stdcall Uebergabe::lauf(void* p) {
    // stand carries the protocol: 0 idle, 1 order placed, 2 order done, 3 end. The condition is
    // rechecked after each wake-up because condition variables can wake without cause.
    Uebergabe* u = static_cast<Uebergabe*>(p);
    u->tid.store(uhr::linux_faden());
    for (;;) {
        AcquireSRWLockExclusive(&u->sperre);
        while (u->stand.load() != 1 && u->stand.load() != 3)
            SleepConditionVariableSRW(&u->auftrag, &u->sperre, INFINITE, 0);
        bool ende = u->stand.load() == 3;
        if (!ende) u->stand.store(2);
        ReleaseSRWLockExclusive(&u->sperre);
        if (ende) break;
        WakeAllConditionVariable(&u->fertig);
    }
    return 0;
}

void Uebergabe::starten() {
    stand.store(0);
    griff = CreateThread(nullptr, 0, lauf, this, 0, nullptr);
    while (tid.load() == 0) Sleep(1);
    Sleep(20);  // bis er schläft
}

// Returns the CPU nanoseconds both threads spend on one handover, or -1 if the helper's clock
// cannot be read. Only one caller at a time, because stand holds a single order. With 9000 for the
// caller, 6000 for the helper and 500 per reading, the result is 14500.
int64_t Uebergabe::einmal() {
    int64_t h0 = uhr::cpu_ns_von(tid.load());
    int64_t c0 = uhr::cpu_ns();
    // Changing stand under the lock prevents a lost wake-up: the helper cannot be between its
    // check and its sleep. If it finishes before the caller waits, stand is already 2 and the wait
    // is skipped.
    AcquireSRWLockExclusive(&sperre);
    stand.store(1);
    ReleaseSRWLockExclusive(&sperre);
    WakeAllConditionVariable(&auftrag);
    AcquireSRWLockExclusive(&sperre);
    while (stand.load() != 2) SleepConditionVariableSRW(&fertig, &sperre, INFINITE, 0);
    stand.store(0);
    ReleaseSRWLockExclusive(&sperre);
    int64_t c1 = uhr::cpu_ns();
    Sleep(2);  // bis der Helfer wieder schläft
    int64_t h1 = uhr::cpu_ns_von(tid.load());
    if (h0 < 0 || h1 < 0) return -1;
    // Im Fenster des Rufers liegt eine Lesung (je die Hälfte von c0 und c1); die
    // Lesungen der Uhr des Helfers kosten den Helfer nichts.
    return (c1 - c0) + (h1 - h0) - int64_t(uhr::lesung_ns());
}

// Must not overlap with einmal: a helper that sees 3 exits without ever storing 2, and the caller
// would wait forever.
void Uebergabe::beenden() {
    AcquireSRWLockExclusive(&sperre);
    stand.store(3);
    ReleaseSRWLockExclusive(&sperre);
    WakeAllConditionVariable(&auftrag);
    WaitForSingleObject(griff, INFINITE);
    CloseHandle(griff);
}

}  // namespace nackt
