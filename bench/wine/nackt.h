// Die bloßen Gegenstücke, im selben Prozess wie die DLL: ein WinINet-GET ohne
// alles Drumherum und eine Schleife, die tut, was der Arbeiter im Leerlauf tun
// muss, und nichts sonst.
#pragma once

#include <stdint.h>

#include <atomic>

#include "haken.h"

namespace nackt {

struct Get {
    bool gut = false;
    double wandUs = 0;
    int64_t cpuNs = 0;  // dieses Fadens, eine Lesung der Uhr abgezogen
    int bytes = 0;
    bool mitPosition = false;  // der Körper beginnt mit "selbst "
};
// InternetOpen, InternetConnect, HttpOpenRequest, HttpSendRequest,
// InternetReadFile bis zum Ende, drei Mal InternetCloseHandle: dieselbe URL,
// dieselben Flags und derselbe Agent, wie die DLL sie benutzt.
Get holen(const haken::Ziel& z);

// Sleep(25), acht GetAsyncKeyState (F1 bis F4, Ziffernblock 0 bis 3),
// PeekMessage bis die Schlange leer ist; in einem eigenen Faden.
class Schleife {
public:
    void starten();
    void beenden();
    long faden() const { return tid.load(); }
    int64_t runden() const { return anzahl.load(); }

private:
    static unsigned long __stdcall lauf(void* p);
    std::atomic<int> ende{0};
    std::atomic<long> tid{0};
    std::atomic<int64_t> anzahl{0};
    void* griff = nullptr;
};

}  // namespace nackt
