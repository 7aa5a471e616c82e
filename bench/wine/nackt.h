// Die bloßen Gegenstücke, im selben Prozess wie die DLL: ein GET ohne alles
// Drumherum (auf Winsock wie das Plugin, und über WinINet zum Vergleich) und eine
// Schleife, die tut, was der Arbeiter im Leerlauf tun muss, und nichts sonst.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "haken.h"

namespace nackt {

struct Get {
    bool gut = false;
    double wandUs = 0;
    double wandOhneSchliessenUs = 0;  // bis zum Ende des Lesens
    int64_t cpuNs = 0;  // dieses Fadens, eine Lesung der Uhr abgezogen
    int bytes = 0;
    bool mitPosition = false;  // der Körper beginnt mit "selbst "
    // Auf der Uhr des Servers (CLOCK_MONOTONIC, ns; -1 ohne): Beginn (vor socket)
    // und Rückkehr des letzten recv mit Bytes, umgerechnet über ein Paar nach dem Ende.
    int64_t anfangMono = -1;
    int64_t letztesLesenMono = -1;
};
// socket, connect, send der Bytes, die die DLL zuletzt an /ts/umgebung schickte,
// an dieselbe Adresse, recv bis zum Schließen, closesocket: blockierend, ohne
// Fristen, ohne Lesen der Antwort.
Get holen(const haken::Ziel& z);
// Dieselbe Anfrage über WinINet (InternetOpen, InternetConnect, HttpOpenRequest,
// HttpSendRequest, InternetReadFile bis zum Ende, drei Mal InternetCloseHandle),
// mit den Flags und dem Agent, die das Plugin früher benutzte.
Get holen_wininet(const haken::Ziel& z);

// Sleep(25), acht GetAsyncKeyState (F1 bis F4, Ziffernblock 0 bis 3),
// PeekMessage bis die Schlange leer ist; in einem eigenen Faden. Mit fenster
// legt der Faden vorher vier verborgene Fenster an, mit denselben Stilen wie die
// des Plugins: unter Wine hat ein Faden mit Fenstern eine eigene Verbindung zum
// X-Server, und jedes GetAsyncKeyState und PeekMessage sieht dort nach.
class Schleife {
public:
    explicit Schleife(bool mitFenster = false) : fenster(mitFenster) {}
    void starten();
    void beenden();
    long faden() const { return tid.load(); }
    int64_t runden() const { return anzahl.load(); }

private:
    static unsigned long __stdcall lauf(void* p);
    bool fenster;
    std::atomic<int> ende{0};
    std::atomic<long> tid{0};
    std::atomic<int64_t> anzahl{0};
    void* griff = nullptr;
};

// Das bloße Gegenstück der Runde im Takt, für die CPU des ganzen Prozesses: ein
// eigener Faden holt alle 300 ms (von Beginn zu Beginn) das GET der Runde
// (holen, blockierend) und schläft dazwischen. Mit fenster legt er vorher die
// vier verborgenen Fenster an und läuft dazwischen wie die Schleife oben
// (Sleep(25), acht Tasten, PeekMessage): so viel muss der Arbeiter im Leerlauf
// ohnehin tun. Die Proben liest man nach beenden.
class Takt {
public:
    Takt(const haken::Ziel& z, bool mitFenster) : ziel(z), fenster(mitFenster) {}
    void starten();
    void beenden();
    const std::vector<Get>& proben() const { return liste; }

private:
    static unsigned long __stdcall lauf(void* p);
    haken::Ziel ziel;
    bool fenster;
    std::atomic<int> ende{0};
    std::atomic<int> bereit{0};
    std::vector<Get> liste;
    void* griff = nullptr;
};

// Die bloße Übergabe an einen Helferfaden und zurück, wie das Plugin sie je
// Anfrage macht: der Rufer weckt den Helfer über eine Bedingungsvariable und
// schläft auf einer zweiten, bis der Helfer ihn zurückweckt; der Helfer schläft
// dann wieder. Ohne Arbeit dazwischen: die Kosten der Übergabe allein.
class Uebergabe {
public:
    void starten();
    void beenden();
    // Eine Übergabe hin und zurück; CPU-Zeit beider Fäden dafür in ns.
    int64_t einmal();

private:
    static unsigned long __stdcall lauf(void* p);
    SRWLOCK sperre = SRWLOCK_INIT;
    CONDITION_VARIABLE auftrag = CONDITION_VARIABLE_INIT;
    CONDITION_VARIABLE fertig = CONDITION_VARIABLE_INIT;
    std::atomic<int> stand{0};  // 0 frei, 1 Auftrag, 2 fertig, 3 Ende
    std::atomic<long> tid{0};
    HANDLE griff = nullptr;
};

}  // namespace nackt
