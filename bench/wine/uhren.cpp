/*
 * Reads time from the processor's counter, from QueryPerformanceCounter and, under Wine, from the
 * Linux kernel by raw system calls. einrichten has to run first: it detects Wine and sets the
 * factors that the conversions use. Without Wine, cpu_ns falls back to GetThreadTimes, while the
 * other kernel readings give -1, 0 or false. paar and mono_bei together carry counter values over
 * to CLOCK_MONOTONIC, so the hot path needs just the cheap counter.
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
// Start values that einrichten replaces; conversions made earlier would use them as they are.
double tscJeUs = 1000.0;
double qpcJeUs = 10.0;
double lesungKosten = 0;

// Linux x86-64: clock_gettime 228, gettid 186, open 2, read 0, close 3,
// getpid 39, readlink 89, getdents64 217.
long long roh(long long nr, long long a, long long b, long long c) {
    // The kernel overwrites rcx and r11, hence the clobbers. An error comes back as a negative
    // number in r; errno is not involved.
    long long r;
    __asm__ volatile("syscall" : "=a"(r) : "a"(nr), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return r;
}

// Has the layout of the kernel's timespec. A Windows long has only 32 bits, so both fields must be
// long long.
struct Zeitspanne {
    long long s, ns;
};

int64_t filetime_ns(const FILETIME& f) {
    // FILETIME counts steps of 100 ns, so a value of 3 becomes 300 ns.
    return (int64_t(f.dwHighDateTime) << 32 | f.dwLowDateTime) * 100;
}

}  // namespace

void einrichten() {
    HMODULE nt = GetModuleHandleA("ntdll.dll");
    wine = nt && GetProcAddress(nt, "wine_get_version") != nullptr;
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    // Must be set before qpc_us is called below; a frequency of 10,000,000 gives 10 ticks per µs.
    qpcJeUs = double(f.QuadPart) / 1e6;
    // Eichung über 200 ms Schlaf: die Taktrate des Zählers je µs.
    double q0 = qpc_us();
    uint64_t t0 = __rdtsc();
    Sleep(200);
    double q1 = qpc_us();
    uint64_t t1 = __rdtsc();
    // Divides by the time really slept, not by 200 ms: 600,000,000 ticks over 200,000 µs give 3000
    // per µs.
    tscJeUs = double(t1 - t0) / (q1 - q0);
    std::vector<int64_t> d;
    for (int i = 0; i < 2001; ++i) {
        int64_t a = cpu_ns();
        int64_t b = cpu_ns();
        d.push_back(b - a);
    }
    std::sort(d.begin(), d.end());
    // With 2001 values the median is element 1000; unlike a mean it ignores the few readings that
    // were interrupted.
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

int64_t qpc_ns() {
    LARGE_INTEGER q, f;
    QueryPerformanceCounter(&q);
    QueryPerformanceFrequency(&f);
    // Whole seconds and remainder are scaled apart. Multiplying the full count by 10⁹ would
    // overflow 64 bits after about 922 seconds at 10 MHz.
    return q.QuadPart / f.QuadPart * 1000000000LL + q.QuadPart % f.QuadPart * 1000000000LL / f.QuadPart;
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

int64_t cpu_ns_von(long faden) {
    // The clock number below turns negative: for thread 1000, ~1000 is -1001, shifted by three
    // bits -8008, and with the 6 set -8002.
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
    // One byte is held back for the closing 0 that strstr needs.
    long long n = roh(0, fd, (long long)(intptr_t)text, sizeof text - 1);
    roh(3, fd, 0, 0);
    if (n <= 0) return false;
    text[n] = 0;
    // The leading line break keeps this from matching inside "nonvoluntary_ctxt_switches:". The
    // offsets 25 and 28 are the lengths of the two search texts.
    const char* f = strstr(text, "\nvoluntary_ctxt_switches:");
    const char* e = strstr(text, "\nnonvoluntary_ctxt_switches:");
    if (!f || !e) return false;
    *freiwillig = _atoi64(f + 25);
    *erzwungen = _atoi64(e + 28);
    return true;
}

namespace {

// Returns -1 if the kernel refuses the clock, which prozess_cpu_ns_von uses as the signal to try
// /proc.
int64_t uhr_lesen(long long uhrNr) {
    Zeitspanne t = {0, 0};
    if (roh(228, uhrNr, (long long)(intptr_t)&t, 0) != 0) return -1;
    return t.s * 1000000000LL + t.ns;
}

}  // namespace

int64_t mono_ns() { return wine ? uhr_lesen(1 /* CLOCK_MONOTONIC */) : -1; }
int64_t mono_roh_ns() { return wine ? uhr_lesen(4 /* CLOCK_MONOTONIC_RAW */) : -1; }

Paar paar() {
    Paar p;
    if (!wine) return p;
    uint64_t a = __rdtsc();
    int64_t m = mono_ns();
    uint64_t b = __rdtsc();
    // The middle of both counter values: 1000 and 1400 give 1200, so the error is at most half the
    // gap.
    p.tsc = a + (b - a) / 2;
    p.mono = m;
    return p;
}

int64_t mono_bei(uint64_t t, const Paar& p) {
    if (p.mono < 0 || !t) return -1;
    // The signed difference also allows values after the pair. At 3000 ticks per µs, a value
    // 3,000,000 ticks earlier lies 1,000,000 ns before p.mono.
    double abstandNs = (double(int64_t(p.tsc - t)) / tscJeUs) * 1000.0;
    return p.mono - int64_t(abstandNs);
}

int64_t prozess_cpu_ns() { return wine ? uhr_lesen(2 /* CLOCK_PROCESS_CPUTIME_ID */) : -1; }

int64_t prozess_cpu_ns_von(long pid, bool* grob) {
    if (grob) *grob = false;
    if (!wine || pid <= 0) return -1;
    // Die Uhr eines Prozesses: ((~pid) << 3) | CPUCLOCK_SCHED; der Kern lässt
    // clock_gettime darauf für jeden Prozess zu.
    long long uhrNr = (long long)(int)((~(unsigned)pid) << 3) | 2;
    int64_t ns = uhr_lesen(uhrNr);
    if (ns >= 0) return ns;
    char pfad[64];
    snprintf(pfad, sizeof pfad, "/proc/%ld/stat", pid);
    long long fd = roh(2, (long long)(intptr_t)pfad, 0, 0);
    if (fd < 0) return -1;
    char text[1024];
    long long n = roh(0, fd, (long long)(intptr_t)text, sizeof text - 1);
    roh(3, fd, 0, 0);
    if (n <= 0) return -1;
    text[n] = 0;
    // Nach dem Namen in Klammern: Feld 3 ist der Zustand, utime und stime sind 14 und 15.
    const char* p = strrchr(text, ')');
    if (!p) return -1;
    // The name in brackets is field 2, and each following space starts the next field. Searching
    // from the last bracket keeps spaces or brackets in the name from shifting the count.
    int feld = 2;
    long long werte[2] = {0, 0};
    for (++p; *p; ++p) {
        if (*p != ' ') continue;
        ++feld;
        if (feld == 14) werte[0] = _atoi64(p + 1);
        if (feld == 15) {
            werte[1] = _atoi64(p + 1);
            if (grob) *grob = true;
            // One tick is 10 ms, so 150 user and 50 system ticks make 2,000,000,000 ns.
            return (werte[0] + werte[1]) * 10000000LL;  // USER_HZ 100
        }
    }
    return -1;
}

namespace {

// Eine ganze Datei aus /proc (höchstens groesse − 1 Bytes); Länge oder -1.
long datei_lesen(const char* pfad, char* puffer, long groesse) {
    long long fd = roh(2, (long long)(intptr_t)pfad, 0, 0);
    if (fd < 0) return -1;
    long n = 0;
    for (;;) {
        // /proc may deliver a file in pieces, so reading goes on until nothing comes or the buffer
        // is full bar one byte.
        long long r = roh(0, fd, (long long)(intptr_t)(puffer + n), groesse - 1 - n);
        if (r <= 0) break;
        n += long(r);
        if (n >= groesse - 1) break;
    }
    roh(3, fd, 0, 0);
    puffer[n] = 0;
    return n;
}

}  // namespace

int andere_wine_prozesse(const char* praefix, long ausser, long* kennungen, int max) {
    if (!wine || !praefix || !praefix[0]) return 0;
    long ich = long(roh(39, 0, 0, 0));
    long long fd = roh(2, (long long)(intptr_t)"/proc", 0x10000 /* O_DIRECTORY */, 0);
    if (fd < 0) return 0;
    char marke[1100];
    // Comparing the closing 0 as well makes the match exact: a prefix /home/a does not match
    // /home/ab.
    int markeLaenge = snprintf(marke, sizeof marke, "WINEPREFIX=%s", praefix) + 1;  // mit der 0 dahinter
    // Static to keep 64 KB off the stack; calls share it, so they must not overlap.
    static char umgebung[65536];
    int n = 0;
    char eintraege[8192];
    for (;;) {
        long long r = roh(217, fd, (long long)(intptr_t)eintraege, sizeof eintraege);
        if (r <= 0) break;
        for (long long o = 0; o < r;) {
            // struct linux_dirent64: d_ino 8, d_off 8, d_reclen 2, d_type 1, d_name
            unsigned short laenge;
            memcpy(&laenge, eintraege + o + 16, sizeof laenge);
            const char* name = eintraege + o + 19;
            // Moved on before the checks, so that each continue below reaches the next entry.
            o += laenge;
            long pid = 0;
            const char* c = name;
            for (; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
            // Names that are not purely digits are no processes. Once max ids are stored, the
            // remaining entries are passed over.
            if (*c || pid <= 0 || pid == ich || pid == ausser || n >= max) continue;
            char pfad[64], ziel[512];
            snprintf(pfad, sizeof pfad, "/proc/%ld/exe", pid);
            long long z = roh(89, (long long)(intptr_t)pfad, (long long)(intptr_t)ziel, sizeof ziel - 1);
            if (z <= 0) continue;
            // readlink does not write a closing 0.
            ziel[z] = 0;
            const char* basis = strrchr(ziel, '/');
            basis = basis ? basis + 1 : ziel;
            if (strncmp(basis, "wine", 4) != 0 || strncmp(basis, "wineserver", 10) == 0) continue;
            snprintf(pfad, sizeof pfad, "/proc/%ld/environ", pid);
            long u = datei_lesen(pfad, umgebung, sizeof umgebung);
            for (long i = 0; u > 0 && i + markeLaenge <= u; ++i) {
                // Compared only at the start of a variable, so the text inside another variable's
                // value does not count.
                if ((i == 0 || umgebung[i - 1] == 0) && memcmp(umgebung + i, marke, size_t(markeLaenge)) == 0) {
                    kennungen[n++] = pid;
                    break;
                }
            }
        }
    }
    roh(3, fd, 0, 0);
    return n;
}

double lesung_ns() { return lesungKosten; }

}  // namespace uhr
