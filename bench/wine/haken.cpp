#include <winsock2.h>
#include <ws2tcpip.h>

#include "haken.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "uhren.h"

namespace haken {
namespace {

// ---------------------------------------------------------------- Zustand

std::atomic<int> uhrArt{0};
std::atomic<uint32_t> uhrVersatz{0};  // schnell: so weit ist die Uhr des Plugins vor
std::atomic<uint32_t> uhrStand{0};    // steht: dieser Wert
std::atomic<int> cpuAn{0};
std::atomic<int> kernelAn{0};
// The number of the current round, stamped into the record of a thread created by the DLL; -1
// until offene_runde is called.
std::atomic<int> offen{-1};

// Running totals that are never set back, so a measurement takes the difference of two readings. A
// realloc counts as one allocation and not as a release.
std::atomic<int64_t> zHeap{0}, zFrei{0}, zFaeden{0}, zObjekte{0}, zPausen{0}, zWarten{0}, zGelesen{0},
    zSendungen{0}, zSockel{0};
// TSC values, 0 until the first event: lesenTsc is taken after a recv that brought data, sendenTsc
// before the send.
std::atomic<uint64_t> lesenTsc{0}, sendenTsc{0};

// A record is never given back, so a Faden pointer stays valid after its thread has ended and
// endeCpu can still be read.
enum { FAEDEN_MAX = 16384, LEBENDE_MAX = 8 };
Faden faedenFeld[FAEDEN_MAX];
std::atomic<int> faedenZahl{0};
// Running threads that came through trampolin; null marks a free place. Threads that got their
// record from eigener_faden are not listed here.
std::atomic<Faden*> lebende[LEBENDE_MAX];
DWORD tlsPlatz = TLS_OUT_OF_INDEXES;

// Guards zielWert as a whole: h_send writes it on a thread of the DLL while ziel copies it on
// another.
SRWLOCK zielSperre = SRWLOCK_INIT;
Ziel zielWert;

Faden* neuer_faden() {
    // fetch_add gives two threads that start at once different indexes. Once the array is full,
    // the counter is set back to FAEDEN_MAX and the caller gets null, so it has to manage without
    // a record.
    int i = faedenZahl.fetch_add(1);
    if (i >= FAEDEN_MAX) {
        faedenZahl.store(FAEDEN_MAX);
        return nullptr;
    }
    return &faedenFeld[i];
}

void lebend(Faden* f, bool ja) {
    // Enters and removes with the same exchange: null becomes f, or f becomes null. If all eight
    // places are taken, the thread is not entered and aufnehmen does not see it.
    for (auto& p : lebende) {
        // Must be set anew for each place, because a failed exchange overwrites it with the value
        // it found.
        Faden* erwartet = ja ? nullptr : f;
        if (p.compare_exchange_strong(erwartet, ja ? f : nullptr)) return;
    }
}

Faden* mein_faden() { return static_cast<Faden*>(TlsGetValue(tlsPlatz)); }

bool ist_arbeiter() {
    // A thread without a record, or without the arbeiter mark, is not the worker; its waits then
    // run unchanged and no beat is measured for it.
    Faden* f = mein_faden();
    return f && f->arbeiter.load(std::memory_order_relaxed);
}

// CPU-Zeit eines Aufrufs an Winsock und die Registrierung (oder kernel32) dem rufenden Faden anschreiben.
template <bool NETZ>
struct ImSystem {
    // Stays null if the measurement was off on entry or no record was left. The destructor goes by
    // this and not by the switches, so switching during a call cannot leave half a measurement.
    Faden* f = nullptr;
    int64_t c0 = 0;
    ImSystem() {
        if (!cpuAn.load(std::memory_order_relaxed)) return;
        if (!NETZ && !kernelAn.load(std::memory_order_relaxed)) return;
        f = eigener_faden();
        // The clock is read last here and first in the destructor, which keeps the search for the
        // record and the booking out of the measured span.
        c0 = uhr::cpu_ns();
    }
    ~ImSystem() {
        if (!f) return;
        // Each measured call adds its span and one pair, so netzNs divided by netzPaare is the
        // mean per call; the same holds for the kernel values.
        int64_t c1 = uhr::cpu_ns();
        (NETZ ? f->netzNs : f->kernelNs).fetch_add(c1 - c0, std::memory_order_relaxed);
        (NETZ ? f->netzPaare : f->kernelPaare).fetch_add(1, std::memory_order_relaxed);
    }
};
typedef ImSystem<true> ImNetz;
typedef ImSystem<false> InKernel;

// Die Taktpause des Arbeiters: im schnellen Modus übersprungen.
bool taktpause(DWORD ms) {
    // Returns true if the caller is to drop the wait. zWarten counts the worker's waits of
    // whatever length, zPausen only those of exactly 25 ms.
    if (!ist_arbeiter()) return false;
    zWarten.fetch_add(1, std::memory_order_relaxed);
    if (ms != 25) return false;
    zPausen.fetch_add(1, std::memory_order_relaxed);
    if (uhrArt.load() == int(Uhrart::schnell)) {
        // In exchange for the skipped pause the DLL's clock jumps ahead by 300 ms: after four
        // pauses h_GetTickCount is 1200 ms further on, though hardly any real time has passed.
        uhrVersatz.fetch_add(300);
        return true;
    }
    return false;
}

// Ein Takt des Arbeiters: von der Rückkehr einer Taktpause (Sleep(25)) bis zum
// Eintritt in die nächste. Nur der Arbeiter schreibt.
uint64_t taktAnfang = 0;
std::atomic<int64_t> taktLaengsterNs{0};
std::atomic<int64_t> taktAnzahl{0};

void takt_ende() {
    // A taktAnfang of 0 means no open beat, as before the first Sleep(25). A Sleep of any length
    // closes an open beat, but only one of 25 ms opens the next.
    if (!ist_arbeiter() || !taktAnfang) return;
    int64_t ns = int64_t(uhr::tsc_us(uhr::tsc() - taktAnfang) * 1000.0);
    if (ns > taktLaengsterNs.load(std::memory_order_relaxed)) taktLaengsterNs.store(ns, std::memory_order_relaxed);
    taktAnzahl.fetch_add(1, std::memory_order_relaxed);
    taktAnfang = 0;
}
void takt_beginn(DWORD ms) {
    if (ms == 25 && ist_arbeiter()) taktAnfang = uhr::tsc();
}

// Zeichnungen je Fensterart: BeginPaint bis zur Rückkehr von EndPaint.
struct MalStand {
    // laengsteNs goes by wall time and teuersteNs by CPU time, so the two may come from different
    // drawings.
    std::atomic<int64_t> anzahl{0}, cpuNs{0}, wandNs{0}, laengsteNs{0}, teuersteNs{0}, schriften{0};
};
MalStand malStand[MAL_ARTEN];
// Start values from h_BeginPaint for h_EndPaint. Being per thread, windows that are drawn on
// different threads do not mix; one thread can hold one open drawing at a time.
thread_local uint64_t malTsc = 0;
thread_local int64_t malCpu = 0;
thread_local int malArtJetzt = -1;  // die Art der laufenden Zeichnung dieses Fadens

// Compares only the beginning of the class name, so whatever follows it does not matter. -1 stands
// for a window whose drawings are not counted, also when its class cannot be read.
int mal_art(HWND f) {
    char name[64] = "";
    if (GetClassNameA(f, name, sizeof name) <= 0) return -1;
    // Die längeren Namen zuerst: "FarnekVoiceStallMenu" beginnt wie "FarnekVoiceStall".
    if (strncmp(name, "FarnekVoiceStallMenu", 20) == 0) return MAL_MENU;
    if (strncmp(name, "FarnekVoiceStall", 16) == 0) return MAL_STREIFEN;
    if (strncmp(name, "FarnekVoiceMap", 14) == 0) return MAL_KARTE;
    if (strncmp(name, "FarnekVoiceOverlay", 18) == 0) return MAL_PLAKETTE;
    return -1;
}

// Tasten, die das Programm für die DLL drückt: gehalten bis haltenBis (qpc, µs).
std::atomic<uint64_t> haltenBis[256];
// 1 as long as a press has not been queried; the first query takes it away.
std::atomic<int> angetippt[256];

// ---------------------------------------------------------------- Originale

void* (*o_malloc)(size_t);
void* (*o_calloc)(size_t, size_t);
void* (*o_realloc)(void*, size_t);
void (*o_free)(void*);
char* (*o_strdup)(const char*);
uintptr_t (*o_beginthreadex)(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned, unsigned*);

// decltype takes over signature and calling convention from the system headers. A pointer stays
// null if the DLL does not import the function, and then no table entry leads to its h_ function
// either.
decltype(&HeapAlloc) o_HeapAlloc;
decltype(&HeapReAlloc) o_HeapReAlloc;
decltype(&HeapFree) o_HeapFree;
decltype(&LocalAlloc) o_LocalAlloc;
decltype(&LocalFree) o_LocalFree;
decltype(&GlobalAlloc) o_GlobalAlloc;
decltype(&GlobalFree) o_GlobalFree;
decltype(&CreateThread) o_CreateThread;
decltype(&CreateEventA) o_CreateEventA;
decltype(&CreateEventW) o_CreateEventW;
decltype(&CreateEventExA) o_CreateEventExA;
decltype(&CreateEventExW) o_CreateEventExW;
decltype(&CreateSemaphoreA) o_CreateSemaphoreA;
decltype(&CreateSemaphoreW) o_CreateSemaphoreW;
decltype(&CreateMutexA) o_CreateMutexA;
decltype(&CreateMutexW) o_CreateMutexW;
decltype(&DuplicateHandle) o_DuplicateHandle;
decltype(&Sleep) o_Sleep;
decltype(&SleepEx) o_SleepEx;
decltype(&WaitForSingleObject) o_WaitForSingleObject;
decltype(&WaitForSingleObjectEx) o_WaitForSingleObjectEx;
decltype(&WaitForMultipleObjects) o_WaitForMultipleObjects;
decltype(&MsgWaitForMultipleObjects) o_MsgWaitForMultipleObjects;
decltype(&MsgWaitForMultipleObjectsEx) o_MsgWaitForMultipleObjectsEx;
decltype(&GetTickCount) o_GetTickCount;
decltype(&CloseHandle) o_CloseHandle;
decltype(&SetEvent) o_SetEvent;
decltype(&ResetEvent) o_ResetEvent;
decltype(&GetModuleHandleExA) o_GetModuleHandleExA;
decltype(&BeginPaint) o_BeginPaint;
decltype(&EndPaint) o_EndPaint;
decltype(&GetAsyncKeyState) o_GetAsyncKeyState;
decltype(&CreateFontA) o_CreateFontA;
decltype(&FreeLibrary) o_FreeLibrary;
decltype(&FreeLibraryAndExitThread) o_FreeLibraryAndExitThread;

decltype(&WSAStartup) o_WSAStartup;
decltype(&WSASocketW) o_WSASocketW;
decltype(&socket) o_socket;
decltype(&ioctlsocket) o_ioctlsocket;
decltype(&connect) o_connect;
decltype(&select) o_select;
decltype(&send) o_send;
decltype(&recv) o_recv;
decltype(&WSASend) o_WSASend;
decltype(&WSARecv) o_WSARecv;
decltype(&WSAEventSelect) o_WSAEventSelect;
decltype(&WSAEnumNetworkEvents) o_WSAEnumNetworkEvents;
decltype(&WSACreateEvent) o_WSACreateEvent;
decltype(&WSACloseEvent) o_WSACloseEvent;
decltype(&WSAResetEvent) o_WSAResetEvent;
decltype(&WSAWaitForMultipleEvents) o_WSAWaitForMultipleEvents;
decltype(&WSAPoll) o_WSAPoll;
decltype(&closesocket) o_closesocket;
decltype(&getsockopt) o_getsockopt;
decltype(&getaddrinfo) o_getaddrinfo;
decltype(&freeaddrinfo) o_freeaddrinfo;
decltype(&inet_pton) o_inet_pton;
decltype(&RegOpenKeyExA) o_RegOpenKeyExA;
decltype(&RegQueryValueExA) o_RegQueryValueExA;
decltype(&RegCloseKey) o_RegCloseKey;

// ---------------------------------------------------------------- Speicher

void* h_malloc(size_t n) {
    // Calls are counted, not bytes, and a failed call counts as well.
    zHeap.fetch_add(1, std::memory_order_relaxed);
    return o_malloc(n);
}
void* h_calloc(size_t a, size_t b) {
    zHeap.fetch_add(1, std::memory_order_relaxed);
    return o_calloc(a, b);
}
void* h_realloc(void* p, size_t n) {
    zHeap.fetch_add(1, std::memory_order_relaxed);
    return o_realloc(p, n);
}
void h_free(void* p) {
    // free(nullptr) releases nothing and is left out, so that it does not distort the comparison
    // of zFrei with zHeap.
    if (p) zFrei.fetch_add(1, std::memory_order_relaxed);
    o_free(p);
}
char* h_strdup(const char* s) {
    zHeap.fetch_add(1, std::memory_order_relaxed);
    return o_strdup(s);
}
// A malloc is not counted twice here: the C runtime reaches the heap through its own imports, and
// those are not redirected.
LPVOID WINAPI h_HeapAlloc(HANDLE h, DWORD f, SIZE_T n) {
    zHeap.fetch_add(1, std::memory_order_relaxed);
    return o_HeapAlloc(h, f, n);
}
LPVOID WINAPI h_HeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
    zHeap.fetch_add(1, std::memory_order_relaxed);
    return o_HeapReAlloc(h, f, p, n);
}
BOOL WINAPI h_HeapFree(HANDLE h, DWORD f, LPVOID p) {
    zFrei.fetch_add(1, std::memory_order_relaxed);
    return o_HeapFree(h, f, p);
}
HLOCAL WINAPI h_LocalAlloc(UINT f, SIZE_T n) {
    zHeap.fetch_add(1, std::memory_order_relaxed);
    return o_LocalAlloc(f, n);
}
HLOCAL WINAPI h_LocalFree(HLOCAL p) {
    zFrei.fetch_add(1, std::memory_order_relaxed);
    return o_LocalFree(p);
}
HGLOBAL WINAPI h_GlobalAlloc(UINT f, SIZE_T n) {
    zHeap.fetch_add(1, std::memory_order_relaxed);
    return o_GlobalAlloc(f, n);
}
HGLOBAL WINAPI h_GlobalFree(HGLOBAL p) {
    zFrei.fetch_add(1, std::memory_order_relaxed);
    return o_GlobalFree(p);
}

// ---------------------------------------------------------------- Fäden und Kernobjekte

// Jeder Faden der DLL startet hier: er bekommt seinen Eintrag (Linux-Kennung für
// die Uhr von außen) und meldet sein Ende mit der CPU-Zeit, die er bis dahin hatte.
DWORD WINAPI trampolin(LPVOID p) {
    Faden* f = static_cast<Faden*>(p);
    // Has to come before the start function, since the hooks called from there find their record
    // through this slot.
    TlsSetValue(tlsPlatz, f);
    f->winId = GetCurrentThreadId();
    f->tid = uhr::linux_faden();
    // Only after tid is set, because aufnehmen reads the CPU time of every listed thread by that
    // id.
    lebend(f, true);
    DWORD r = f->start(f->parameter);
    // Stored before the thread leaves the list, so whoever no longer finds it there can already
    // read its final CPU time.
    f->endeCpu.store(uhr::cpu_ns());
    lebend(f, false);
    return r;
}

HANDLE WINAPI h_CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stapel, LPTHREAD_START_ROUTINE start, LPVOID p,
                             DWORD flags, LPDWORD id) {
    zFaeden.fetch_add(1, std::memory_order_relaxed);
    Faden* f = neuer_faden();
    // Without a record the thread starts directly, past trampolin: it runs normally but is missing
    // from the per-thread values.
    if (!f) return o_CreateThread(sa, stapel, start, p, flags, id);
    // The record travels in place of the parameter and carries the real start function and
    // parameter. It must be complete before the original is called, as the new thread may run
    // before that call returns.
    f->start = start;
    f->parameter = p;
    f->runde = offen.load();
    InKernel k;
    return o_CreateThread(sa, stapel, trampolin, f, flags, id);
}

uintptr_t h_beginthreadex(void* sa, unsigned stapel, unsigned(__stdcall* start)(void*), void* p, unsigned flags,
                          unsigned* id) {
    // Only counts. The runtime creates the thread through its own import, so trampolin is not
    // involved; such a thread gets a record when eigener_faden first runs on it, and is not in
    // lebende.
    zFaeden.fetch_add(1, std::memory_order_relaxed);
    return o_beginthreadex(sa, stapel, start, p, flags, id);
}

void WINAPI h_FreeLibraryAndExitThread(HMODULE m, DWORD code) {
    // The original does not return, so the end of trampolin is never reached on this way out. Its
    // two closing steps are therefore done here, in the same order.
    Faden* f = mein_faden();
    if (f) {
        f->endeCpu.store(uhr::cpu_ns());
        lebend(f, false);
    }
    o_FreeLibraryAndExitThread(m, code);
}

// As in the other creating functions below, the count comes before the call and includes failed
// attempts, while InKernel spans just the original.
HANDLE WINAPI h_CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL m, BOOL s, LPCSTR n) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_CreateEventA(sa, m, s, n);
}
HANDLE WINAPI h_CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL m, BOOL s, LPCWSTR n) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_CreateEventW(sa, m, s, n);
}
HANDLE WINAPI h_CreateEventExA(LPSECURITY_ATTRIBUTES sa, LPCSTR n, DWORD f, DWORD z) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_CreateEventExA(sa, n, f, z);
}
HANDLE WINAPI h_CreateEventExW(LPSECURITY_ATTRIBUTES sa, LPCWSTR n, DWORD f, DWORD z) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_CreateEventExW(sa, n, f, z);
}
HANDLE WINAPI h_CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG a, LONG b, LPCSTR n) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_CreateSemaphoreA(sa, a, b, n);
}
HANDLE WINAPI h_CreateSemaphoreW(LPSECURITY_ATTRIBUTES sa, LONG a, LONG b, LPCWSTR n) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_CreateSemaphoreW(sa, a, b, n);
}
HANDLE WINAPI h_CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL b, LPCSTR n) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_CreateMutexA(sa, b, n);
}
HANDLE WINAPI h_CreateMutexW(LPSECURITY_ATTRIBUTES sa, BOOL b, LPCWSTR n) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_CreateMutexW(sa, b, n);
}
// Counts as an object because a successful call yields one more handle that has to be closed.
BOOL WINAPI h_DuplicateHandle(HANDLE a, HANDLE b, HANDLE c, LPHANDLE d, DWORD e, BOOL f, DWORD g) {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    InKernel k;
    return o_DuplicateHandle(a, b, c, d, e, f, g);
}

// Closing does not lower zObjekte, which tells how many were created and not how many are open.
BOOL WINAPI h_CloseHandle(HANDLE h) {
    InKernel k;
    return o_CloseHandle(h);
}
BOOL WINAPI h_SetEvent(HANDLE h) {
    InKernel k;
    return o_SetEvent(h);
}
BOOL WINAPI h_ResetEvent(HANDLE h) {
    InKernel k;
    return o_ResetEvent(h);
}
BOOL WINAPI h_GetModuleHandleExA(DWORD f, LPCSTR n, HMODULE* m) {
    InKernel k;
    return o_GetModuleHandleExA(f, n, m);
}
BOOL WINAPI h_FreeLibrary(HMODULE m) {
    InKernel k;
    return o_FreeLibrary(m);
}

// ---------------------------------------------------------------- Schlaf, Warten, Uhr

void WINAPI h_Sleep(DWORD ms) {
    // The beat ends before the pause and starts again after it, so the pause itself is not part of
    // it. Example: Sleep(25), 3 ms of work, Sleep(25) gives one beat of about 3 ms. In fast mode
    // the next beat starts at once.
    takt_ende();
    if (!taktpause(ms)) o_Sleep(ms);
    takt_beginn(ms);
}
DWORD WINAPI h_SleepEx(DWORD ms, BOOL w) {
    // 0 is what SleepEx returns when the time has run out, so a skipped pause looks like a
    // finished one. Beats are not measured on this path.
    if (taktpause(ms)) return 0;
    return o_SleepEx(ms, w);
}
DWORD WINAPI h_WaitForSingleObject(HANDLE h, DWORD ms) {
    if (taktpause(ms)) ms = 0;  // ein Stoppsignal bleibt so sichtbar
    // Measures CPU time and not duration: a thread blocked in the wait uses hardly any, so long
    // waits do not swell kernelNs.
    InKernel k;
    return o_WaitForSingleObject(h, ms);
}
DWORD WINAPI h_WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL w) {
    if (taktpause(ms)) ms = 0;
    InKernel k;
    return o_WaitForSingleObjectEx(h, ms, w);
}
DWORD WINAPI h_WaitForMultipleObjects(DWORD n, const HANDLE* h, BOOL alle, DWORD ms) {
    if (taktpause(ms)) ms = 0;
    InKernel k;
    return o_WaitForMultipleObjects(n, h, alle, ms);
}
DWORD WINAPI h_MsgWaitForMultipleObjects(DWORD n, const HANDLE* h, BOOL alle, DWORD ms, DWORD maske) {
    if (taktpause(ms)) ms = 0;
    InKernel k;
    return o_MsgWaitForMultipleObjects(n, h, alle, ms, maske);
}
DWORD WINAPI h_MsgWaitForMultipleObjectsEx(DWORD n, const HANDLE* h, DWORD ms, DWORD maske, DWORD flags) {
    if (taktpause(ms)) ms = 0;
    InKernel k;
    return o_MsgWaitForMultipleObjectsEx(n, h, ms, maske, flags);
}
DWORD WINAPI h_GetTickCount() {
    // Otherwise the offset is added in the other modes too, so leaving fast mode does not turn the
    // clock back: with the system at 5000 and four skipped pauses the DLL reads 6200. The sum
    // wraps at 32 bits like the original value.
    if (uhrArt.load(std::memory_order_relaxed) == int(Uhrart::steht)) return uhrStand.load();
    return o_GetTickCount() + uhrVersatz.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------- Zeichnen und Tasten

HDC WINAPI h_BeginPaint(HWND f, LPPAINTSTRUCT ps) {
    malTsc = uhr::tsc();
    malCpu = uhr::cpu_ns();
    // Kept for the rest of the drawing, so that h_CreateFontA and h_EndPaint need not ask for the
    // window class again. The clocks are already running, so this lookup counts as part of the
    // drawing.
    malArtJetzt = mal_art(f);
    return o_BeginPaint(f, ps);
}
BOOL WINAPI h_EndPaint(HWND f, const PAINTSTRUCT* ps) {
    // The original runs before the clocks are read, so its own cost belongs to the drawing.
    BOOL b = o_EndPaint(f, ps);
    int64_t cpu = uhr::cpu_ns() - malCpu;
    int64_t wand = int64_t(uhr::tsc_us(uhr::tsc() - malTsc) * 1000.0);
    int art = malArtJetzt;
    // Marks the drawing as over; fonts created afterwards are not charged to it.
    malArtJetzt = -1;
    if (art >= 0) {
        MalStand& m = malStand[art];
        m.anzahl.fetch_add(1);
        m.cpuNs.fetch_add(cpu);
        m.wandNs.fetch_add(wand);
        if (wand > m.laengsteNs.load()) m.laengsteNs.store(wand);
        if (cpu > m.teuersteNs.load()) m.teuersteNs.store(cpu);
    }
    return b;
}
HFONT WINAPI h_CreateFontA(int h, int b, int e, int o, int g, DWORD k, DWORD u, DWORD d, DWORD z, DWORD p,
                           DWORD c, DWORD q, DWORD f, LPCSTR n) {
    // Charges the font to the drawing open on this thread; fonts created outside a counted drawing
    // are passed through uncounted.
    if (malArtJetzt >= 0) malStand[malArtJetzt].schriften.fetch_add(1);
    return o_CreateFontA(h, b, e, o, g, k, u, d, z, p, c, q, f, n);
}
SHORT WINAPI h_GetAsyncKeyState(int vk) {
    // Within 0 to 255 the real keyboard is never asked, so the user's keys cannot disturb a run.
    // The high bit means held, the low bit pressed since the last query. After taste_druecken(65,
    // 50) the first query within 50 ms gives 0x8001, further ones 0x8000, and later ones 0.
    if (vk < 0 || vk > 255) return o_GetAsyncKeyState(vk);
    SHORT wert = 0;
    if (uint64_t(uhr::qpc_us()) < haltenBis[vk].load()) wert = SHORT(0x8000);
    // exchange reads and clears in one step, so a press is reported to exactly one query, even if
    // several threads ask.
    if (angetippt[vk].exchange(0)) wert = SHORT(wert | 1);
    return wert;
}

// ---------------------------------------------------------------- Winsock und Registrierung

int WSAAPI h_WSAStartup(WORD v, LPWSADATA d) {
    ImNetz w;
    return o_WSAStartup(v, d);
}
SOCKET WSAAPI h_WSASocketW(int a, int t, int p, LPWSAPROTOCOL_INFOW i, GROUP g, DWORD f) {
    zSockel.fetch_add(1);
    ImNetz w;
    return o_WSASocketW(a, t, p, i, g, f);
}
SOCKET WSAAPI h_socket(int a, int t, int p) {
    zSockel.fetch_add(1);
    ImNetz w;
    return o_socket(a, t, p);
}
int WSAAPI h_ioctlsocket(SOCKET s, long c, u_long* a) {
    ImNetz w;
    return o_ioctlsocket(s, c, a);
}
int WSAAPI h_connect(SOCKET s, const sockaddr* a, int n) {
    ImNetz w;
    return o_connect(s, a, n);
}
int WSAAPI h_select(int n, fd_set* r, fd_set* s, fd_set* e, PTIMEVAL t) {
    ImNetz w;
    return o_select(n, r, s, e, t);
}
// Die Anfrage an /ts/umgebung, Byte für Byte, und wohin sie ging: daraus baut
// das bloße GET dieselbe Anfrage.
void anfrage_merken(SOCKET s, const char* p, int n) {
    sendenTsc.store(uhr::tsc());
    zSendungen.fetch_add(1);
    if (!p || n <= 4 || n >= int(sizeof zielWert.anfrage) || strncmp(p, "GET ", 4) != 0) return;
    // Der Puffer endet nicht mit einer 0: gesucht wird nur in der ersten Zeile.
    const char* zeilenEnde = static_cast<const char*>(memchr(p, '\n', size_t(n)));
    static const char PFAD[] = "/ts/umgebung";
    const char* treffer = zeilenEnde ? std::search(p, zeilenEnde, PFAD, PFAD + sizeof PFAD - 1) : nullptr;
    if (!zeilenEnde || treffer == zeilenEnde) return;
    AcquireSRWLockExclusive(&zielSperre);
    memcpy(zielWert.anfrage, p, size_t(n));
    zielWert.anfrage[n] = 0;
    zielWert.laenge = n;
    zielWert.adressLaenge = sizeof zielWert.adresse;
    if (getpeername(s, reinterpret_cast<sockaddr*>(&zielWert.adresse), &zielWert.adressLaenge) == 0)
        zielWert.bekannt = true;
    ReleaseSRWLockExclusive(&zielSperre);
}
void gelesen_merken(long n) {
    if (n <= 0) return;
    lesenTsc.store(uhr::tsc());
    zGelesen.fetch_add(n);
}
int WSAAPI h_send(SOCKET s, const char* p, int n, int f) {
    anfrage_merken(s, p, n);
    ImNetz w;
    return o_send(s, p, n, f);
}
int WSAAPI h_recv(SOCKET s, char* p, int n, int f) {
    int r;
    {
        ImNetz w;
        r = o_recv(s, p, n, f);
    }
    gelesen_merken(r);
    return r;
}
// Dasselbe über WSASend und WSARecv (nur synchron: ohne Überlappung kommt das
// Ergebnis mit der Rückkehr); die Anfrage steht dann im ersten Puffer.
int WSAAPI h_WSASend(SOCKET s, LPWSABUF b, DWORD n, LPDWORD gesendet, DWORD f, LPWSAOVERLAPPED o,
                     LPWSAOVERLAPPED_COMPLETION_ROUTINE r) {
    if (b && n > 0) anfrage_merken(s, b[0].buf, int(b[0].len));
    ImNetz w;
    return o_WSASend(s, b, n, gesendet, f, o, r);
}
int WSAAPI h_WSARecv(SOCKET s, LPWSABUF b, DWORD n, LPDWORD gelesen, LPDWORD f, LPWSAOVERLAPPED o,
                     LPWSAOVERLAPPED_COMPLETION_ROUTINE r) {
    int e;
    {
        ImNetz w;
        e = o_WSARecv(s, b, n, gelesen, f, o, r);
    }
    if (e == 0 && !o && gelesen) gelesen_merken(long(*gelesen));
    return e;
}
// Warten auf Sockel ohne select: Ereignisse an Sockeln und WSAPoll. Ein Ereignis
// von WSACreateEvent ist ein Kernobjekt wie eines von CreateEvent.
int WSAAPI h_WSAEventSelect(SOCKET s, WSAEVENT e, long m) {
    ImNetz w;
    return o_WSAEventSelect(s, e, m);
}
int WSAAPI h_WSAEnumNetworkEvents(SOCKET s, WSAEVENT e, LPWSANETWORKEVENTS n) {
    ImNetz w;
    return o_WSAEnumNetworkEvents(s, e, n);
}
WSAEVENT WSAAPI h_WSACreateEvent() {
    zObjekte.fetch_add(1, std::memory_order_relaxed);
    ImNetz w;
    return o_WSACreateEvent();
}
BOOL WSAAPI h_WSACloseEvent(WSAEVENT e) {
    ImNetz w;
    return o_WSACloseEvent(e);
}
BOOL WSAAPI h_WSAResetEvent(WSAEVENT e) {
    ImNetz w;
    return o_WSAResetEvent(e);
}
DWORD WSAAPI h_WSAWaitForMultipleEvents(DWORD n, const WSAEVENT* e, BOOL alle, DWORD ms, BOOL wach) {
    ImNetz w;
    return o_WSAWaitForMultipleEvents(n, e, alle, ms, wach);
}
int WSAAPI h_WSAPoll(LPWSAPOLLFD f, ULONG n, INT ms) {
    ImNetz w;
    return o_WSAPoll(f, n, ms);
}
int WSAAPI h_closesocket(SOCKET s) {
    ImNetz w;
    return o_closesocket(s);
}
int WSAAPI h_getsockopt(SOCKET s, int l, int o, char* v, int* n) {
    ImNetz w;
    return o_getsockopt(s, l, o, v, n);
}
INT WSAAPI h_getaddrinfo(PCSTR k, PCSTR d, const ADDRINFOA* h, PADDRINFOA* e) {
    ImNetz w;
    return o_getaddrinfo(k, d, h, e);
}
void WSAAPI h_freeaddrinfo(PADDRINFOA e) {
    ImNetz w;
    o_freeaddrinfo(e);
}
INT WSAAPI h_inet_pton(INT f, PCSTR t, PVOID a) {
    ImNetz w;
    return o_inet_pton(f, t, a);
}
LSTATUS APIENTRY h_RegOpenKeyExA(HKEY k, LPCSTR n, DWORD o, REGSAM r, PHKEY e) {
    ImNetz w;
    return o_RegOpenKeyExA(k, n, o, r, e);
}
LSTATUS APIENTRY h_RegQueryValueExA(HKEY k, LPCSTR n, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD l) {
    ImNetz w;
    return o_RegQueryValueExA(k, n, r, t, d, l);
}
LSTATUS APIENTRY h_RegCloseKey(HKEY k) {
    ImNetz w;
    return o_RegCloseKey(k);
}

// ---------------------------------------------------------------- die Tafel der Haken

struct Haken {
    // dll is compared without regard to case, name exactly. alt points to the o_ pointer that
    // receives the original address.
    const char* dll;
    const char* name;
    void* neu;
    void** alt;
};

#define H(dll, name, neu, alt) {dll, name, reinterpret_cast<void*>(&neu), reinterpret_cast<void**>(&alt)}
const Haken HAKEN[] = {
    H("msvcrt.dll", "malloc", h_malloc, o_malloc),
    H("msvcrt.dll", "calloc", h_calloc, o_calloc),
    H("msvcrt.dll", "realloc", h_realloc, o_realloc),
    H("msvcrt.dll", "free", h_free, o_free),
    H("msvcrt.dll", "_strdup", h_strdup, o_strdup),
    H("msvcrt.dll", "_beginthreadex", h_beginthreadex, o_beginthreadex),
    H("kernel32.dll", "HeapAlloc", h_HeapAlloc, o_HeapAlloc),
    H("kernel32.dll", "HeapReAlloc", h_HeapReAlloc, o_HeapReAlloc),
    H("kernel32.dll", "HeapFree", h_HeapFree, o_HeapFree),
    H("kernel32.dll", "LocalAlloc", h_LocalAlloc, o_LocalAlloc),
    H("kernel32.dll", "LocalFree", h_LocalFree, o_LocalFree),
    H("kernel32.dll", "GlobalAlloc", h_GlobalAlloc, o_GlobalAlloc),
    H("kernel32.dll", "GlobalFree", h_GlobalFree, o_GlobalFree),
    H("kernel32.dll", "CreateThread", h_CreateThread, o_CreateThread),
    H("kernel32.dll", "CreateEventA", h_CreateEventA, o_CreateEventA),
    H("kernel32.dll", "CreateEventW", h_CreateEventW, o_CreateEventW),
    H("kernel32.dll", "CreateEventExA", h_CreateEventExA, o_CreateEventExA),
    H("kernel32.dll", "CreateEventExW", h_CreateEventExW, o_CreateEventExW),
    H("kernel32.dll", "CreateSemaphoreA", h_CreateSemaphoreA, o_CreateSemaphoreA),
    H("kernel32.dll", "CreateSemaphoreW", h_CreateSemaphoreW, o_CreateSemaphoreW),
    H("kernel32.dll", "CreateMutexA", h_CreateMutexA, o_CreateMutexA),
    H("kernel32.dll", "CreateMutexW", h_CreateMutexW, o_CreateMutexW),
    H("kernel32.dll", "DuplicateHandle", h_DuplicateHandle, o_DuplicateHandle),
    H("kernel32.dll", "CloseHandle", h_CloseHandle, o_CloseHandle),
    H("kernel32.dll", "SetEvent", h_SetEvent, o_SetEvent),
    H("kernel32.dll", "ResetEvent", h_ResetEvent, o_ResetEvent),
    H("kernel32.dll", "GetModuleHandleExA", h_GetModuleHandleExA, o_GetModuleHandleExA),
    H("kernel32.dll", "FreeLibrary", h_FreeLibrary, o_FreeLibrary),
    H("kernel32.dll", "Sleep", h_Sleep, o_Sleep),
    H("kernel32.dll", "SleepEx", h_SleepEx, o_SleepEx),
    H("kernel32.dll", "WaitForSingleObject", h_WaitForSingleObject, o_WaitForSingleObject),
    H("kernel32.dll", "WaitForSingleObjectEx", h_WaitForSingleObjectEx, o_WaitForSingleObjectEx),
    H("kernel32.dll", "WaitForMultipleObjects", h_WaitForMultipleObjects, o_WaitForMultipleObjects),
    H("user32.dll", "MsgWaitForMultipleObjects", h_MsgWaitForMultipleObjects, o_MsgWaitForMultipleObjects),
    H("user32.dll", "MsgWaitForMultipleObjectsEx", h_MsgWaitForMultipleObjectsEx, o_MsgWaitForMultipleObjectsEx),
    H("kernel32.dll", "GetTickCount", h_GetTickCount, o_GetTickCount),
    H("user32.dll", "BeginPaint", h_BeginPaint, o_BeginPaint),
    H("user32.dll", "EndPaint", h_EndPaint, o_EndPaint),
    H("user32.dll", "GetAsyncKeyState", h_GetAsyncKeyState, o_GetAsyncKeyState),
    H("gdi32.dll", "CreateFontA", h_CreateFontA, o_CreateFontA),
    H("kernel32.dll", "FreeLibraryAndExitThread", h_FreeLibraryAndExitThread, o_FreeLibraryAndExitThread),
    H("ws2_32.dll", "WSAStartup", h_WSAStartup, o_WSAStartup),
    H("ws2_32.dll", "WSASocketW", h_WSASocketW, o_WSASocketW),
    H("ws2_32.dll", "socket", h_socket, o_socket),
    H("ws2_32.dll", "ioctlsocket", h_ioctlsocket, o_ioctlsocket),
    H("ws2_32.dll", "connect", h_connect, o_connect),
    H("ws2_32.dll", "select", h_select, o_select),
    H("ws2_32.dll", "send", h_send, o_send),
    H("ws2_32.dll", "recv", h_recv, o_recv),
    H("ws2_32.dll", "WSASend", h_WSASend, o_WSASend),
    H("ws2_32.dll", "WSARecv", h_WSARecv, o_WSARecv),
    H("ws2_32.dll", "WSAEventSelect", h_WSAEventSelect, o_WSAEventSelect),
    H("ws2_32.dll", "WSAEnumNetworkEvents", h_WSAEnumNetworkEvents, o_WSAEnumNetworkEvents),
    H("ws2_32.dll", "WSACreateEvent", h_WSACreateEvent, o_WSACreateEvent),
    H("ws2_32.dll", "WSACloseEvent", h_WSACloseEvent, o_WSACloseEvent),
    H("ws2_32.dll", "WSAResetEvent", h_WSAResetEvent, o_WSAResetEvent),
    H("ws2_32.dll", "WSAWaitForMultipleEvents", h_WSAWaitForMultipleEvents, o_WSAWaitForMultipleEvents),
    H("ws2_32.dll", "WSAPoll", h_WSAPoll, o_WSAPoll),
    H("ws2_32.dll", "closesocket", h_closesocket, o_closesocket),
    H("ws2_32.dll", "getsockopt", h_getsockopt, o_getsockopt),
    H("ws2_32.dll", "getaddrinfo", h_getaddrinfo, o_getaddrinfo),
    H("ws2_32.dll", "freeaddrinfo", h_freeaddrinfo, o_freeaddrinfo),
    H("ws2_32.dll", "inet_pton", h_inet_pton, o_inet_pton),
    H("advapi32.dll", "RegOpenKeyExA", h_RegOpenKeyExA, o_RegOpenKeyExA),
    H("advapi32.dll", "RegQueryValueExA", h_RegQueryValueExA, o_RegQueryValueExA),
    H("advapi32.dll", "RegCloseKey", h_RegCloseKey, o_RegCloseKey),
};
#undef H

}  // namespace

// ---------------------------------------------------------------- nach außen

bool einhaengen(HMODULE dll, std::string* bericht) {
    // Ein Platz für alle eingehängten DLLs: die Fäden, die schon einen Eintrag haben, behalten ihn.
    if (tlsPlatz == TLS_OUT_OF_INDEXES) tlsPlatz = TlsAlloc();
    if (tlsPlatz == TLS_OUT_OF_INDEXES) return false;
    BYTE* basis = reinterpret_cast<BYTE*>(dll);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(basis);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(basis + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& verz = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!verz.VirtualAddress) return false;
    std::string gefunden, ohne;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(basis + verz.VirtualAddress); d->Name; ++d) {
        const char* dllName = reinterpret_cast<const char*>(basis + d->Name);
        auto* namen = reinterpret_cast<IMAGE_THUNK_DATA*>(basis + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                         : d->FirstThunk));
        auto* tafel = reinterpret_cast<IMAGE_THUNK_DATA*>(basis + d->FirstThunk);
        for (; namen->u1.AddressOfData; ++namen, ++tafel) {
            if (IMAGE_SNAP_BY_ORDINAL(namen->u1.Ordinal)) continue;
            const char* name =
                reinterpret_cast<const char*>(reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(basis + namen->u1.AddressOfData)->Name);
            bool getroffen = false;
            for (const Haken& h : HAKEN) {
                if (_stricmp(dllName, h.dll) != 0 || strcmp(name, h.name) != 0) continue;
                DWORD alt;
                VirtualProtect(&tafel->u1.Function, sizeof(void*), PAGE_READWRITE, &alt);
                *h.alt = reinterpret_cast<void*>(tafel->u1.Function);
                tafel->u1.Function = reinterpret_cast<ULONG_PTR>(h.neu);
                VirtualProtect(&tafel->u1.Function, sizeof(void*), alt, &alt);
                gefunden += std::string(gefunden.empty() ? "" : " ") + name;
                getroffen = true;
                break;
            }
            if (!getroffen && (_stricmp(dllName, "ws2_32.dll") == 0 || _stricmp(dllName, "advapi32.dll") == 0))
                ohne += std::string(ohne.empty() ? "" : " ") + name;
        }
    }
    if (bericht)
        *bericht = "eingehängt: " + gefunden + "\nWinsock und Registrierung ohne Haken (ihre CPU-Zeit zählte zum Plugin): " +
                   (ohne.empty() ? "keine" : ohne);
    // Ohne malloc, free, ein Lesen und ein Senden am Sockel wäre die Messung blind.
    return o_malloc && o_free && (o_recv || o_WSARecv) && (o_send || o_WSASend) && o_Sleep && o_GetTickCount;
}

void uhr_setzen(Uhrart art) {
    // Freezes the value the DLL sees at this moment, offset included, so the clock does not jump
    // on stopping; if it already stands, it keeps its value. It is stored before the mode, so no
    // reader meets the stopped clock with an old value. einhaengen must have found GetTickCount by
    // then.
    if (art == Uhrart::steht) uhrStand.store(h_GetTickCount());
    uhrArt.store(int(art));
}

void cpu_messen(bool an) { cpuAn.store(an ? 1 : 0); }
bool cpu_wird_gemessen() { return cpuAn.load() != 0; }
// Has an effect only while cpu_messen is on as well, since InKernel checks both switches.
void kernel_messen(bool an) { kernelAn.store(an ? 1 : 0); }

Faden* eigener_faden() {
    // For threads that did not come through trampolin, such as those of the measuring program. The
    // first call creates the record and later ones find it in the slot; null means that the array
    // is full.
    Faden* f = mein_faden();
    if (f) return f;
    f = neuer_faden();
    if (!f) return nullptr;
    f->winId = GetCurrentThreadId();
    f->tid = uhr::linux_faden();
    TlsSetValue(tlsPlatz, f);
    return f;
}

// Counts a record from the moment it is drawn, so the newest one may not be filled in yet. It
// includes records made by eigener_faden.
int faeden_anzahl() { return faedenZahl.load(); }
// The index is not checked; it must lie between 0 and faeden_anzahl() - 1.
Faden* faden(int i) { return &faedenFeld[i]; }

Zaehler zaehler() {
    // The values are read one after another and not at a single instant, so they can differ
    // slightly while the DLL is working.
    Zaehler z;
    z.heap = zHeap.load();
    z.frei = zFrei.load();
    z.faeden = zFaeden.load();
    z.objekte = zObjekte.load();
    z.pausen = zPausen.load();
    z.warten = zWarten.load();
    z.gelesen = zGelesen.load();
    z.sendungen = zSendungen.load();
    z.sockel = zSockel.load();
    return z;
}

uint64_t letztes_lesen() { return lesenTsc.load(); }
uint64_t letztes_senden() { return sendenTsc.load(); }

Ziel ziel() {
    AcquireSRWLockShared(&zielSperre);
    // Copied under the lock so that request, length and address belong to the same send.
    Ziel z = zielWert;
    ReleaseSRWLockShared(&zielSperre);
    return z;
}

void aufnehmen(Aufnahme* a, bool anfang) {
    // Fetched before the first reading, so that creating the record does not fall into the
    // measured span.
    Faden* ich = eigener_faden();
    auto eigene = [&] {
        a->cpu = uhr::cpu_ns();
        a->netzNs = ich ? ich->netzNs.load() : 0;
        a->netzPaare = ich ? ich->netzPaare.load() : 0;
        a->kernelNs = ich ? ich->kernelNs.load() : 0;
        a->kernelPaare = ich ? ich->kernelPaare.load() : 0;
    };
    auto andere = [&] {
        a->andere = 0;
        for (auto& p : lebende) {
            Faden* f = p.load();
            // The calling thread is left out because eigene covers it.
            if (!f || f == ich || a->andere >= 8) continue;
            int i = a->andere++;
            // The place follows the order in lebende, which shifts when a thread ends. Two
            // recordings must therefore be matched by the pointer in anderer and not by i.
            a->anderer[i] = f;
            // Another thread's CPU time has to be asked for from outside, by its Linux id.
            a->andererCpu[i] = uhr::cpu_ns_von(f->tid);
            a->andererNetz[i] = f->netzNs.load();
            a->andererPaare[i] = f->netzPaare.load();
            a->andererKernelPaare[i] = f->kernelPaare.load();
        }
    };
    // The two branches mirror each other: the caller's own CPU time is read last at the start and
    // first at the end, so the slower reading of the other threads stays outside its span. With
    // cpu_messen off only z and tsc are written, and the other fields keep what they held.
    if (anfang) {
        if (cpuAn.load()) andere();
        a->z = zaehler();
        a->tsc = uhr::tsc();
        if (cpuAn.load()) eigene();
    } else {
        if (cpuAn.load()) eigene();
        a->tsc = uhr::tsc();
        a->z = zaehler();
        if (cpuAn.load()) andere();
    }
}

void offene_runde(int nummer) { offen.store(nummer); }

void taste_druecken(int vk, int ms) {
    if (vk < 0 || vk > 255) return;
    // The end is in microseconds: 50 ms adds 50000. With 0 the key is never seen as held, but the
    // press is still reported once. A new press replaces the old end, even if that lay later.
    haltenBis[vk].store(uint64_t(uhr::qpc_us()) + uint64_t(ms) * 1000u);
    angetippt[vk].store(1);
}

MalZahlen mal_zahlen(int art) {
    MalZahlen z;
    // An unknown kind, such as the -1 from mal_art, returns the freshly made MalZahlen without
    // touching the array.
    if (art < 0 || art >= MAL_ARTEN) return z;
    z.anzahl = malStand[art].anzahl.load();
    z.cpuNs = malStand[art].cpuNs.load();
    z.wandNs = malStand[art].wandNs.load();
    z.laengsteNs = malStand[art].laengsteNs.load();
    z.teuersteNs = malStand[art].teuersteNs.load();
    z.schriften = malStand[art].schriften.load();
    return z;
}

void mal_zahlen_leeren() {
    for (MalStand& m : malStand) {
        m.anzahl.store(0);
        m.cpuNs.store(0);
        m.wandNs.store(0);
        m.laengsteNs.store(0);
        m.teuersteNs.store(0);
        m.schriften.store(0);
    }
    // The beat values are cleared along with the drawings, so read both before calling this.
    // Totals such as zHeap stay as they are.
    taktLaengsterNs.store(0);
    taktAnzahl.store(0);
}

int64_t laengster_takt_ns() { return taktLaengsterNs.load(); }
int64_t takte() { return taktAnzahl.load(); }

}  // namespace haken
