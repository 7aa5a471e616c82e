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
// QueryPerformanceCounter in µs.
double qpc_us();

// Kennung des rufenden Fadens beim Linux-Kern (0 außerhalb von Wine).
long linux_faden();
// CPU-Zeit des rufenden Fadens in ns.
int64_t cpu_ns();
// CPU-Zeit eines anderen Fadens (Linux-Kennung) in ns; -1, wenn er nicht mehr lebt.
int64_t cpu_ns_von(long faden);
// Freiwillige (der Faden legte sich schlafen) und erzwungene Kontextwechsel
// eines Fadens aus /proc/self/task/<faden>/status; false, wenn nicht lesbar.
bool kontextwechsel(long faden, int64_t* freiwillig, int64_t* erzwungen);

// Median der Kosten einer Lesung der eigenen CPU-Uhr in ns (je Probe wird
// damit berichtigt, wie viele Lesungen in ihrem Fenster lagen).
double lesung_ns();

}  // namespace uhr
