/*
 * Measures wall time, per-thread CPU time and context switches, taking the thread figures directly
 * from the Linux kernel when running under Wine. einrichten must run first: it sets the Wine flag
 * that selects the path and the factors that the conversions divide by. After that the shared
 * values are only read.
 */
#include "uhren.h"

#include <winsock2.h>
#include <windows.h>
#include <intrin.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace uhr {
namespace {

bool wine = false;
double tscJeUs = 1000.0;
double qpcJeUs = 10.0;
double lesungKosten = 0;

// Linux x86-64: clock_gettime 228, gettid 186, open 2, read 0, close 3.
long long roh(long long nr, long long a, long long b, long long c) {
    long long r;
    // The syscall instruction itself overwrites rcx and r11, and "memory" is needed because the
    // kernel writes through pointers passed as plain integers. Errors come back as negative
    // results.
    __asm__ volatile("syscall" : "=a"(r) : "a"(nr), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return r;
}

struct Zeitspanne {
    long long s, ns;
};

// FILETIME counts in steps of 100 ns: a low part of 156250 with a high part of 0 gives 15625000
// ns.
int64_t filetime_ns(const FILETIME& f) {
    return (int64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) * 100;
}

}  // namespace

void einrichten() {
    HMODULE nt = GetModuleHandleA("ntdll.dll");
    // Must be settled before the cpu_ns calls below, which choose their clock by it.
    wine = nt && GetProcAddress(nt, "wine_get_version") != nullptr;
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    qpcJeUs = double(f.QuadPart) / 1e6;
    // Eichung über 200 ms Schlaf: die Taktrate des Zählers je µs.
    double q0 = qpc_us();
    uint64_t t0 = __rdtsc();
    Sleep(200);
    double q1 = qpc_us();
    uint64_t t1 = __rdtsc();
    // Divides by the measured span, as Sleep may overrun: 600000000 ticks in 200000 µs give 3000
    // per µs.
    tscJeUs = double(t1 - t0) / (q1 - q0);
    std::vector<int64_t> d;
    for (int i = 0; i < 2001; ++i) {
        int64_t a = cpu_ns();
        int64_t b = cpu_ns();
        d.push_back(b - a);
    }
    std::sort(d.begin(), d.end());
    // The median, index 1000 of 2001, keeps single interrupted readings from distorting the cost.
    lesungKosten = double(d[d.size() / 2]);
}

bool unter_wine() { return wine; }

uint64_t tsc() { return __rdtsc(); }
double tsc_us(uint64_t differenz) { return double(differenz) / tscJeUs; }

double qpc_us() {
    LARGE_INTEGER q;
    QueryPerformanceCounter(&q);
    return double(q.QuadPart) / qpcJeUs;
}

long linux_faden() { return wine ? long(roh(186, 0, 0, 0)) : 0; }

int64_t cpu_ns() {
    if (wine) {
        Zeitspanne t = {0, 0};
        roh(228, 3 /* CLOCK_THREAD_CPUTIME_ID */, (long long)(intptr_t)&t, 0);
        return t.s * 1000000000LL + t.ns;
    }
    FILETIME a, b, k, u;
    GetThreadTimes(GetCurrentThread(), &a, &b, &k, &u);
    return filetime_ns(k) + filetime_ns(u);
}

// For thread 1000, ~1000 is -1001, shifted by 3 it is -8008, and with | 6 the clock number becomes
// -8002.
int64_t cpu_ns_von(long faden) {
    if (!wine || faden <= 0) return -1;
    // Die Uhr eines Fadens: ((~tid) << 3) | CPUCLOCK_PERTHREAD | CPUCLOCK_SCHED.
    long long uhrNr = (long long)(int)((~(unsigned)faden) << 3) | 6;
    Zeitspanne t = {0, 0};
    if (roh(228, uhrNr, (long long)(intptr_t)&t, 0) != 0) return -1;
    return t.s * 1000000000LL + t.ns;
}

bool kontextwechsel(long faden, int64_t* freiwillig, int64_t* erzwungen) {
    if (!wine || faden <= 0) return false;
    char pfad[64];
    snprintf(pfad, sizeof pfad, "/proc/self/task/%ld/status", faden);
    long long fd = roh(2, (long long)(intptr_t)pfad, 0 /* O_RDONLY */, 0);
    if (fd < 0) return false;
    char text[4096];
    long long n = roh(0, fd, (long long)(intptr_t)text, sizeof text - 1);
    roh(3, fd, 0, 0);
    if (n <= 0) return false;
    text[n] = 0;
    // The leading newline keeps this search from matching inside "nonvoluntary_ctxt_switches:".
    // The offsets 25 and 28 are the lengths of the two search strings.
    const char* f = strstr(text, "\nvoluntary_ctxt_switches:");
    const char* e = strstr(text, "\nnonvoluntary_ctxt_switches:");
    if (!f || !e) return false;
    *freiwillig = _atoi64(f + 25);
    *erzwungen = _atoi64(e + 28);
    return true;
}

double lesung_ns() { return lesungKosten; }

}  // namespace uhr
