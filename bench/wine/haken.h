// Haken in der Importtafel der geladenen DLL: jeder Aufruf, den das Plugin an
// msvcrt, kernel32, Winsock (ws2_32) und die Registrierung (advapi32) richtet,
// geht zuerst durch eine Funktion dieses Programms. So zählt die Messung
// Heapblöcke, Fäden, Kernobjekte und Sockel des Plugins, misst die CPU-Zeit in
// Winsock und der Registrierung (die des Systems, nicht die des Plugins), sieht
// die letzten gelesenen Bytes einer Antwort und die Pausen des Arbeiters und
// stellt seine Uhr (GetTickCount) still oder vor. Aufrufe des Programms selbst
// gehen an den Haken vorbei.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <stdint.h>

#include <atomic>
#include <string>

namespace haken {

// Patcht die Importtafel. bericht nennt, was gefunden wurde und welche Importe
// aus ws2_32 und advapi32 ohne Haken blieben (deren CPU-Zeit zählte dann zum Plugin).
bool einhaengen(HMODULE dll, std::string* bericht);

// Die Uhr des Plugins: echt; steht (kein Zeitgeber wird je fällig); schnell
// (jede Pause des Arbeiters wird übersprungen und rückt die Uhr um 300 ms vor:
// Runde folgt auf Runde, ohne Schlaf dazwischen).
enum class Uhrart { echt, steht, schnell };
void uhr_setzen(Uhrart art);

// CPU-Lesungen in den Haken um Winsock und Registrierung ein oder aus (aus: nur Zähler und Zeitstempel).
void cpu_messen(bool an);
bool cpu_wird_gemessen();
// Dazu Lesungen um die kernel32-Aufrufe für Fäden, Ereignisse, Warten und Griffe:
// nur zur Aufschlüsselung (sie bleiben Zeit des Plugins), denn jede Lesung kostet
// selbst und macht die Berichtigung ungenauer.
void kernel_messen(bool an);

// Ein Faden, den die DLL angelegt hat (oder der für sie ins Netz ging).
struct Faden {
    DWORD winId = 0;
    long tid = 0;                       // Linux-Kennung
    LPTHREAD_START_ROUTINE start = nullptr;
    void* parameter = nullptr;
    int runde = -1;                     // in dieser Runde entstanden (-1: außerhalb)
    std::atomic<int64_t> endeCpu{-1};   // CPU-Zeit beim Ende, -1 solange er läuft
    std::atomic<int64_t> netzNs{0};  // CPU-Zeit in Aufrufen an Winsock und die Registrierung
    std::atomic<int64_t> netzPaare{0};
    // CPU-Zeit in Aufrufen an kernel32 für Fäden, Ereignisse, Warten und Griffe:
    // Arbeit des Plugins (sie zählt zu seiner Zeit), hier nur aufgeschlüsselt.
    std::atomic<int64_t> kernelNs{0};
    std::atomic<int64_t> kernelPaare{0};
    std::atomic<int> arbeiter{0};       // ruft den Host: der Arbeiter
};
Faden* eigener_faden();  // legt einen Eintrag an, wenn es keinen gibt
int faeden_anzahl();
Faden* faden(int i);

struct Zaehler {
    int64_t heap = 0;      // malloc, calloc, realloc, _strdup, HeapAlloc, HeapReAlloc, LocalAlloc, GlobalAlloc
    int64_t frei = 0;      // free, HeapFree, LocalFree, GlobalFree
    int64_t faeden = 0;    // CreateThread, _beginthreadex
    int64_t objekte = 0;   // CreateEvent*, CreateSemaphore*, CreateMutex*, DuplicateHandle, WSACreateEvent
    int64_t pausen = 0;    // Taktpausen des Arbeiters (Schlaf oder Warten mit 25 ms)
    int64_t warten = 0;    // alle Schlaf- und Wartefunktionen auf dem Arbeiter
    int64_t gelesen = 0;   // Bytes aus recv und WSARecv
    int64_t sendungen = 0; // send und WSASend
    int64_t sockel = 0;    // WSASocketW, socket
};
Zaehler zaehler();

// Zeitstempel (uhr::tsc): Rückkehr des letzten recv mit Bytes, Eintritt in das
// letzte send.
uint64_t letztes_lesen();
uint64_t letztes_senden();

// Was die DLL für die Umgebungsanfrage sendet und wohin: daraus baut das bloße
// GET dieselbe Anfrage.
struct Ziel {
    char anfrage[4096] = "";
    int laenge = 0;
    sockaddr_storage adresse = {};
    int adressLaenge = 0;
    bool bekannt = false;
};
Ziel ziel();

// Eine Momentaufnahme für die Ränder einer Runde: Zähler, eigene CPU-Zeit und
// die der übrigen lebenden Fäden des Plugins.
struct Aufnahme {
    uint64_t tsc = 0;
    Zaehler z;
    int64_t cpu = -1;
    int64_t netzNs = 0;
    int64_t netzPaare = 0;
    int64_t kernelNs = 0;
    int64_t kernelPaare = 0;
    int andere = 0;
    Faden* anderer[8] = {};
    int64_t andererCpu[8] = {};
    int64_t andererNetz[8] = {};
    int64_t andererPaare[8] = {};
    int64_t andererKernelPaare[8] = {};
};
// am Anfang einer Runde: erst die anderen Fäden, zuletzt die eigene Uhr;
// am Ende umgekehrt, damit keine fremde Lesung im eigenen Fenster liegt.
void aufnehmen(Aufnahme* a, bool anfang);

// Die Runde, die gerade läuft (-1: keine); neue Fäden merken sie sich.
void offene_runde(int nummer);

// Drückt eine Taste für die DLL (ihr GetAsyncKeyState): ms lang gehalten, und
// die nächste Abfrage sieht das Tipp-Bit. Das Spiel und Wine sehen nichts davon.
void taste_druecken(int vk, int ms);

// Zeichnungen der DLL nach Fensterart (an der Klasse erkannt), gemessen von
// BeginPaint bis zur Rückkehr von EndPaint auf dem Faden, der zeichnet.
enum { MAL_PLAKETTE = 0, MAL_KARTE = 1, MAL_STREIFEN = 2, MAL_MENU = 3, MAL_ARTEN = 4 };
struct MalZahlen {
    int64_t anzahl = 0, cpuNs = 0, wandNs = 0, laengsteNs = 0, teuersteNs = 0;
    int64_t schriften = 0;  // CreateFontA in diesen Zeichnungen
};
MalZahlen mal_zahlen(int art);
// Leert die Zahlen der Zeichnungen und den längsten Takt.
void mal_zahlen_leeren();
// Der längste Takt des Arbeiters seit dem Leeren (Rückkehr aus Sleep(25) bis zum
// nächsten Sleep), Wandzeit in ns, und die Zahl der Takte.
int64_t laengster_takt_ns();
int64_t takte();

}  // namespace haken
