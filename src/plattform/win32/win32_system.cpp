// Win32-Backend, Systemteil: Tickzähler, Schlaf, globaler Tastenzustand, der
// kritische Abschnitt, der Faden, Dateien, Ordner, Umgebung und die Nachrichten.
#ifndef _CRT_SECURE_NO_WARNINGS
#define _CRT_SECURE_NO_WARNINGS  // fopen ist hier gewollt: "wb" schreibt byte-genau
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "plattform/plattform.h"
#include "plattform/win32/win32_netz_faden.h"

#include <new>
#include <string.h>

namespace {

CRITICAL_SECTION pluginSchloss;

// Irgendeine Adresse in diesem Modul: an ihr erkennt GetModuleHandleExA die DLL.
const char modulAnker = 0;

struct FadenStart {
    PlattformFadenFunktion funktion;
    void* argument;
    HMODULE modul;
};

// Der Faden gibt das Modul als Allerletztes frei. FreeLibraryAndExitThread kehrt
// nicht zurück; so läuft nach dem Freigeben keine Zeile dieser DLL mehr.
DWORD WINAPI faden_einstieg(LPVOID arg) {
    FadenStart* start = (FadenStart*)arg;
    PlattformFadenFunktion funktion = start->funktion;
    void* argument = start->argument;
    HMODULE modul = start->modul;
    delete start;
    win32_netz_faden_beginn();
    DWORD ergebnis = funktion(argument);
    win32_netz_faden_ende();
    if (modul) FreeLibraryAndExitThread(modul, ergebnis);
    return ergebnis;
}

}  // namespace

struct PlattformFaden {
    HANDLE griff;
};

// ---------------------------------------------------------------- Zeit

uint32_t plattform_ticks() { return (uint32_t)GetTickCount(); }

void plattform_schlafen(uint32_t ms) { Sleep(ms); }

// ---------------------------------------------------------------- Tasten

uint16_t plattform_taste(int vk) { return (uint16_t)GetAsyncKeyState(vk); }

// ---------------------------------------------------------------- Sperre

// Vor dem Anlegen und nach dem Löschen läuft kein Arbeiter: ruft der Client dann
// doch ein Export, das die Sperre nimmt, geht es ohne sie, statt an einem nie
// angelegten (oder gelöschten) kritischen Abschnitt hängen zu bleiben.
static int schlossAngelegt = 0;

void plattform_schloss_anlegen() {
    if (schlossAngelegt) return;
    InitializeCriticalSection(&pluginSchloss);
    schlossAngelegt = 1;
}
void plattform_schloss_nehmen() {
    if (schlossAngelegt) EnterCriticalSection(&pluginSchloss);
}
void plattform_schloss_freigeben() {
    if (schlossAngelegt) LeaveCriticalSection(&pluginSchloss);
}
void plattform_schloss_loeschen() {
    if (!schlossAngelegt) return;
    schlossAngelegt = 0;
    DeleteCriticalSection(&pluginSchloss);
}

// ---------------------------------------------------------------- Faden

// Das Modul wird festgehalten, bevor der Faden entsteht, nicht erst in ihm: sonst
// könnte die DLL entladen werden, ehe der neue Faden seine erste Zeile ausführt.
PlattformFadenGriff plattform_faden_starten(PlattformFadenFunktion funktion, void* argument) {
    if (!funktion) return NULL;
    PlattformFaden* faden = new (std::nothrow) PlattformFaden;
    FadenStart* start = new (std::nothrow) FadenStart;
    if (!faden || !start) {
        delete faden;
        delete start;
        return NULL;
    }
    start->funktion = funktion;
    start->argument = argument;
    start->modul = NULL;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &modulAnker, &start->modul))
        start->modul = NULL;
    HMODULE modul = start->modul;
    faden->griff = CreateThread(NULL, 0, faden_einstieg, start, 0, NULL);
    if (!faden->griff) {
        if (modul) FreeLibrary(modul);
        delete start;
        delete faden;
        return NULL;
    }
    return faden;
}

int plattform_faden_warten(PlattformFadenGriff faden, uint32_t ms) {
    if (!faden) return 1;
    return WaitForSingleObject(faden->griff, ms) == WAIT_OBJECT_0 ? 1 : 0;
}

void plattform_faden_schliessen(PlattformFadenGriff faden) {
    if (!faden) return;
    CloseHandle(faden->griff);
    delete faden;
}

// ---------------------------------------------------------------- Dateien

FILE* plattform_datei_anlegen(const char* pfad) {
    if (!pfad) return NULL;
    return fopen(pfad, "wb");
}

int plattform_datei_ersetzen(const char* quelle, const char* ziel) {
    if (!quelle || !ziel) return 0;
    return MoveFileExA(quelle, ziel, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

int plattform_ordner_anlegen(const char* pfad) {
    if (!pfad) return 0;
    if (CreateDirectoryA(pfad, NULL)) return 1;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    DWORD art = GetFileAttributesA(pfad);
    return art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int plattform_umgebung(const char* name, char* puffer, size_t groesse) {
    if (puffer && groesse > 0) puffer[0] = 0;
    if (!name) return 0;
    // Ist der Puffer zu klein, schreibt GetEnvironmentVariableA nichts; darum erst
    // ganz holen (Umgebungswerte sind unter Windows höchstens 32767 Zeichen lang)
    // und dann abgeschnitten kopieren.
    char voll[32768];
    SetLastError(0);
    DWORD laenge = GetEnvironmentVariableA(name, voll, (DWORD)sizeof(voll));
    if (laenge == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 0;
    if (laenge >= sizeof(voll)) return 0;
    if (puffer && groesse > 0) {
        size_t kopie = laenge < groesse - 1 ? laenge : groesse - 1;
        memcpy(puffer, voll, kopie);
        puffer[kopie] = 0;
    }
    return 1;
}

// ---------------------------------------------------------------- Fenster

void plattform_nachrichten_pumpen() {
    MSG nachricht;
    while (PeekMessageA(&nachricht, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&nachricht);
        DispatchMessageA(&nachricht);
    }
}

// ---------------------------------------------------------------- Wecker

// Sperre und Bedingungsvariable statt eines Ereignisses: unter Wine ist das ein
// Futex, ein Ereignis je Setzen und Warten eine Anfrage an den wineserver.
struct PlattformWecker {
    SRWLOCK sperre;
    CONDITION_VARIABLE bedingung;
    int gestellt;
};

WeckerGriff plattform_wecker_anlegen() {
    PlattformWecker* w = new (std::nothrow) PlattformWecker;
    if (!w) return NULL;
    InitializeSRWLock(&w->sperre);
    InitializeConditionVariable(&w->bedingung);
    w->gestellt = 0;
    return w;
}

void plattform_wecker_stellen(WeckerGriff w) {
    if (!w) return;
    AcquireSRWLockExclusive(&w->sperre);
    w->gestellt = 1;
    ReleaseSRWLockExclusive(&w->sperre);
    WakeConditionVariable(&w->bedingung);
}

// Millisekunden seit beginn auf der genauen Uhr: GetTickCount springt unter Wine
// und Windows in Schritten von etwa 16 ms, und ein Rest, der danach gerechnet
// wird, machte aus einer Pause von 25 ms eine von 35 bis 50 ms mit zwei
// Aufwachen.
static uint32_t vergangen_ms(const LARGE_INTEGER& beginn) {
    LARGE_INTEGER jetzt, frequenz;
    QueryPerformanceCounter(&jetzt);
    QueryPerformanceFrequency(&frequenz);
    if (frequenz.QuadPart <= 0) return 0xFFFFFFFFu;
    return (uint32_t)((jetzt.QuadPart - beginn.QuadPart) * 1000 / frequenz.QuadPart);
}

int plattform_wecker_warten(WeckerGriff w, uint32_t ms) {
    if (!w) return 0;
    LARGE_INTEGER beginn;
    QueryPerformanceCounter(&beginn);
    AcquireSRWLockExclusive(&w->sperre);
    uint32_t rest = ms;
    while (!w->gestellt) {
        // Ohne Wecken lief die ganze Zeit ab; nur ein unechtes Aufwachen wartet den Rest.
        if (!SleepConditionVariableSRW(&w->bedingung, &w->sperre, rest, 0)) break;
        uint32_t vergangen = vergangen_ms(beginn);
        if (vergangen >= ms) break;
        rest = ms - vergangen;
    }
    int war = w->gestellt;
    w->gestellt = 0;
    ReleaseSRWLockExclusive(&w->sperre);
    return war;
}

int plattform_wecker_schlafen(WeckerGriff w, uint32_t ms) { return plattform_wecker_warten(w, ms); }

void plattform_wecker_loeschen(WeckerGriff w) { delete w; }
