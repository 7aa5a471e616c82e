// Uhren der Wine-Messung: Wandzeit über den Zeitstempelzähler des Prozessors,
// CPU-Zeit je Faden und Kontextwechsel je Faden.
//
// Unter Wine löst GetThreadTimes nur 10 ms auf (Wine liest die Ticks aus
// /proc) und QueryThreadCycleTime liefert 0. Das Programm liest deshalb unter
// Wine die Faden-Uhr des Linux-Kerns selbst: ein roher Systemaufruf
// clock_gettime (ns, Benutzer- und Systemzeit). Wine-Fäden sind Linux-Fäden, und
// Wine lässt Aufrufe mit Linux-Nummern durch. Außerhalb von Wine (echtes
// Windows) fiele das auf GetThreadTimes zurück; das Programm sagt es dann.
#pragma once

#include <stdint.h>

namespace uhr {

// Einmal am Anfang: erkennt Wine und eicht den Zeitstempelzähler gegen QPC.
void einrichten();
bool unter_wine();

// Zeitstempelzähler (rdtsc): billig genug für jeden Aufruf des Hosts.
uint64_t tsc();
double tsc_us(uint64_t differenz);
// QueryPerformanceCounter in µs, und ganz in ns (Zähler × 10⁹ / Frequenz).
double qpc_us();
int64_t qpc_ns();

// Kennung des rufenden Fadens beim Linux-Kern (0 außerhalb von Wine).
long linux_faden();
// CPU-Zeit des rufenden Fadens in ns.
int64_t cpu_ns();
// CPU-Zeit eines anderen Fadens (Linux-Kennung) in ns; -1, wenn er nicht mehr lebt.
int64_t cpu_ns_von(long faden);
// Freiwillige (der Faden legte sich schlafen) und erzwungene Kontextwechsel
// eines Fadens aus /proc/self/task/<faden>/status; false, wenn nicht lesbar.
bool kontextwechsel(long faden, int64_t* freiwillig, int64_t* erzwungen);

// CLOCK_MONOTONIC des Linux-Kerns in ns, als roher Systemaufruf: dieselbe Uhr wie
// time.monotonic_ns() des Referenzservers (Python nimmt unter Linux CLOCK_MONOTONIC).
// So stehen die Zeitstempel des Servers und des Programms auf einer Uhr, ohne
// über QueryPerformanceCounter zu gehen. -1 außerhalb von Wine.
int64_t mono_ns();
// CLOCK_MONOTONIC_RAW (nur zum Vergleich mit QueryPerformanceCounter).
int64_t mono_roh_ns();
// Ein Paar (Zeitstempelzähler, CLOCK_MONOTONIC), eng beieinander gelesen: damit
// wird ein tsc-Wert kurz davor in CLOCK_MONOTONIC umgerechnet.
struct Paar {
    uint64_t tsc = 0;
    int64_t mono = -1;
};
Paar paar();
// CLOCK_MONOTONIC zum Zeitpunkt eines tsc-Werts, über ein Paar kurz danach
// (oder davor); -1 ohne Paar.
int64_t mono_bei(uint64_t tsc, const Paar& p);

// CPU-Zeit des ganzen eigenen Prozesses (alle Fäden, Benutzer und System) in ns.
int64_t prozess_cpu_ns();
// CPU-Zeit eines anderen Prozesses (Linux-Kennung, etwa des wineservers) in ns:
// seine Prozess-Uhr im Kern, sonst utime + stime aus /proc/<pid>/stat (10 ms);
// -1, wenn keins davon geht. Mit grob: es war /proc.
int64_t prozess_cpu_ns_von(long pid, bool* grob = nullptr);

// Die anderen Wine-Prozesse des Präfixes (services.exe, explorer.exe,
// winedevice.exe …): Prozesse, deren Programm ein Wine-Lader ist und deren
// Umgebung WINEPREFIX=praefix enthält, ohne diesen und ohne ausser (den
// wineserver). Gibt die Zahl zurück, höchstens max.
int andere_wine_prozesse(const char* praefix, long ausser, long* kennungen, int max);

// Median der Kosten einer Lesung der eigenen CPU-Uhr in ns (je Probe wird
// damit berichtigt, wie viele Lesungen in ihrem Fenster lagen).
double lesung_ns();

}  // namespace uhr
