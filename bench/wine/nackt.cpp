#include "nackt.h"

#include <windows.h>
#include <wininet.h>
#include <string.h>

#include "uhren.h"

namespace nackt {

Get holen(const haken::Ziel& z) {
    Get g;
    static char puffer[16384];
    int64_t c0 = uhr::cpu_ns();
    double w0 = uhr::qpc_us();
    HINTERNET n = InternetOpenA(z.agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET v = n ? InternetConnectA(n, z.host, INTERNET_PORT(z.port), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)
                    : nullptr;
    HINTERNET a = v ? HttpOpenRequestA(v, "GET", z.objekt, nullptr, nullptr, nullptr, z.flags, 0) : nullptr;
    int bytes = 0;
    if (a && HttpSendRequestA(a, nullptr, 0, nullptr, 0)) {
        g.gut = true;
        for (;;) {
            DWORD gelesen = 0;
            if (bytes >= int(sizeof puffer) - 1) break;
            if (!InternetReadFile(a, puffer + bytes, DWORD(sizeof puffer - 1 - bytes), &gelesen)) {
                g.gut = false;
                break;
            }
            if (gelesen == 0) break;
            bytes += int(gelesen);
        }
    }
    if (a) InternetCloseHandle(a);
    if (v) InternetCloseHandle(v);
    if (n) InternetCloseHandle(n);
    g.wandUs = uhr::qpc_us() - w0;
    g.cpuNs = uhr::cpu_ns() - c0 - int64_t(uhr::lesung_ns());
    puffer[bytes] = 0;
    g.bytes = bytes;
    g.mitPosition = strncmp(puffer, "selbst ", 7) == 0;
    return g;
}

unsigned long __stdcall Schleife::lauf(void* p) {
    Schleife* s = static_cast<Schleife*>(p);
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
    return 0;
}

void Schleife::starten() {
    ende.store(0);
    griff = CreateThread(nullptr, 0, lauf, this, 0, nullptr);
    while (anzahl.load() < 2) Sleep(5);
}

void Schleife::beenden() {
    ende.store(1);
    WaitForSingleObject(griff, INFINITE);
    CloseHandle(griff);
}

}  // namespace nackt
