// Win32-Backend, Netzteil: ein kleiner HTTP/1.0-Client auf Winsock, für die
// Textanfrage und den Dateiabruf.
//
// Ein Weg für Windows und Wine, ganz in unserer Hand: je Anfrage ein nicht
// blockierender Sockel, dessen Netzereignisse (WSAEventSelect) ein Ereignis des
// Fadens setzen. Jedes Warten (Namen, Verbinden, Senden, Empfangen) schläft auf
// diesem Ereignis und dem Abbruchereignis, höchstens 50 ms am Stück, danach
// gelten die eigenen Fristen. Kein select: unter Wine lässt ein select, das
// seinen Sockel bereit findet, eine erledigte Abfrage beim wineserver liegen,
// der den Kern dann in einer Schleife nach dem Sockel fragt, bis der Faden sie
// abholt (ein Vielfaches der CPU einer blockierenden Anfrage). Das Ereignis
// legt ein Faden des Plugins einmal an und schließt es an seinem Ende
// (win32_netz_faden.h); ein fremder Faden bekommt eines je Anfrage. Sonst kein
// Kernobjekt und kein Speicherblock je Anfrage außer dem Sockel selbst; jeder
// Rufer hat seinen Zustand auf dem Stapel, so dürfen beliebig viele Fäden
// zugleich anfragen.
//
// Die Ausgänge (plattform.h): vollständige Antwort; HTTP_NICHT_GESENDET,
// solange send() kein Byte der Anfrage angenommen hat (dann wird der Sockel
// geschlossen, bevor gesendet wird, und nichts von der Anfrage lebt weiter,
// auch nicht ein Verbindungsaufbau, der später doch zustande käme), mit
// HTTP_NAME_UNBEKANNT als seiner Art für einen Namen ohne Adresse;
// HTTP_OHNE_ANTWORT sonst. Gelesen wird mit http_lesen.h; nie mehr, als der
// Rufer nimmt: was darüber hinaus käme, bleibt ungelesen, und der Sockel wird
// sofort geschlossen. Nur der Sockel einer bis zu ihrem Ende gelesenen
// Textantwort eines Plugin-Fadens wartet auf plattform_netz_aufraeumen: unter
// Wine kostet closesocket rund 200 µs, die sonst zwischen der Antwort und den
// 3D-Aufrufen der Runde lägen.
//
// Namen löst GetAddrInfoExW im Hintergrund des Systems auf (überlappt, mit einem
// Ereignis): gewartet wird nur bis zur Verbindungsfrist der Anfrage oder bis
// zum Abbruch, und kein Faden des Plugins hängt in einem Resolver. Eine
// Auflösung, die länger braucht, läuft weiter und füllt den Speicher ihres
// Namens; eine gute Antwort gilt eine Minute und danach weiter, bis die neue
// da ist. Adressen aus Ziffern, wie die eingebaute Serveradresse, fragen den
// Resolver nie.
#ifndef _CRT_SECURE_NO_WARNINGS
#define _CRT_SECURE_NO_WARNINGS
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string.h>

#include "plattform/http_lesen.h"
#include "plattform/leitung_kodieren.h"
#include "plattform/plattform.h"
#include "plattform/win32/win32_netz_faden.h"
#include "plattform/win32/win32_proxy.h"
#include "plattform/win32/win32_tls.h"
#include "plattform/win32/win32_weg.h"

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

// Seit Windows 8 in ws2_32; die Kopfdateien von mingw-w64 kennen sie nicht.
extern "C" int WSAAPI GetAddrInfoExOverlappedResult(LPOVERLAPPED overlapped);

namespace {

volatile LONG netzAbbrechen = 0;
// Der Lauf: jedes Ausschalten des Abbruchs (der Start) beginnt einen neuen. Eine
// Anfrage merkt sich ihren Lauf und gilt als abgebrochen, sobald ein anderer
// begonnen hat: ein Start, der den Abbruch ausschaltet, gibt nie eine Anfrage
// eines früheren Laufs wieder frei (etwa eine, die noch auf einen Namen wartete).
volatile LONG netzLauf = 0;

// So lange schläft ein Warten höchstens am Stück, bevor die Fristen wieder gelten.
const ULONGLONG TAKT_MS = 50;
// So viele Adressen eines Namens werden der Reihe nach versucht.
const int ADRESSEN_MAX = 4;
// Ein Körper bis zu dieser Größe wartet auf dem Stapel, bis er vollständig ist;
// so bleibt der Puffer des Rufers bei jedem Fehlschlag unberührt. Das ist mehr,
// als jeder Rufer des Plugins nimmt (KAPAZITAET_BEUTE).
const size_t ZWISCHEN_GROESSE = 32768;

LONG lauf_jetzt() { return InterlockedCompareExchange(&netzLauf, 0, 0); }

int abbruch_an(LONG lauf) {
    return InterlockedCompareExchange(&netzAbbrechen, 0, 0) != 0 || lauf_jetzt() != lauf;
}

// Die Kernobjekte, die so lange leben wie der Prozess: das Abbruchereignis
// (manuell zurückgesetzt; gesetzt, solange abgebrochen ist) und der Platz des
// Fadenereignisses. Nie geschlossen: eine Anfrage eines alten Laufs, die noch
// schläft, wartet sonst auf einen ungültigen Griff.
INIT_ONCE objekteEinmal = INIT_ONCE_STATIC_INIT;
HANDLE abbruchEreignis = NULL;
DWORD fadenPlatz = TLS_OUT_OF_INDEXES;
BOOL CALLBACK objekte_anlegen(PINIT_ONCE, PVOID, PVOID*) {
    abbruchEreignis = CreateEventW(NULL, TRUE, netzAbbrechen ? TRUE : FALSE, NULL);
    fadenPlatz = TlsAlloc();
    return TRUE;
}
void objekte_bereit() { InitOnceExecuteOnce(&objekteEinmal, objekte_anlegen, NULL, NULL); }

// Im Fadenplatz: nichts (ein fremder Faden), EIGEN (ein Faden des Plugins ohne
// Ereignis bisher) oder sein Ereignis.
void* const EIGEN = (void*)1;

// Das Ereignis für eine Anfrage; *eigen 1, wenn es dem Faden bleibt, 0, wenn es
// nach der Anfrage zu schließen ist.
WSAEVENT ereignis_holen(int* eigen) {
    objekte_bereit();
    *eigen = 0;
    void* wert = fadenPlatz != TLS_OUT_OF_INDEXES ? TlsGetValue(fadenPlatz) : NULL;
    if (wert && wert != EIGEN) {
        *eigen = 1;
        return (WSAEVENT)wert;
    }
    WSAEVENT e = WSACreateEvent();
    if (e != WSA_INVALID_EVENT && wert == EIGEN && TlsSetValue(fadenPlatz, e)) *eigen = 1;
    return e;
}

void ereignis_abgeben(WSAEVENT e, int eigen) {
    if (!eigen && e != WSA_INVALID_EVENT) WSACloseEvent(e);
}

// Die offen gelassenen Sockel, höchstens einer je Faden (faden 0: frei). Ist die
// Tafel voll, wird sofort geschlossen. Eine SRW-Sperre ist kein Kernobjekt.
struct Aufgeschoben {
    DWORD faden;
    SOCKET s;
};
const int AUFGESCHOBEN_MAX = 8;
Aufgeschoben aufgeschoben[AUFGESCHOBEN_MAX];
SRWLOCK aufgeschobenSperre = SRWLOCK_INIT;

// Legt den Sockel des rufenden Fadens ab; 0, wenn kein Platz frei war.
int aufschieben(SOCKET s) {
    DWORD ich = GetCurrentThreadId();
    int abgelegt = 0;
    AcquireSRWLockExclusive(&aufgeschobenSperre);
    for (int i = 0; i < AUFGESCHOBEN_MAX && !abgelegt; ++i) {
        if (aufgeschoben[i].faden == 0) {
            aufgeschoben[i].faden = ich;
            aufgeschoben[i].s = s;
            abgelegt = 1;
        }
    }
    ReleaseSRWLockExclusive(&aufgeschobenSperre);
    return abgelegt;
}

// WSAStartup einmal im Leben der DLL, beim ersten Bedarf, von welchem Faden auch
// immer; ein WSACleanup gibt es nicht (die Zählung endet mit dem Prozess).
INIT_ONCE wsaEinmal = INIT_ONCE_STATIC_INIT;
int wsaBereit = 0;
BOOL CALLBACK wsa_starten(PINIT_ONCE, PVOID, PVOID*) {
    WSADATA wsa;
    wsaBereit = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    return TRUE;
}
int winsock_bereit() {
    objekte_bereit();
    InitOnceExecuteOnce(&wsaEinmal, wsa_starten, NULL, NULL);
    return wsaBereit && abbruchEreignis != NULL;
}

enum Warten { BEREIT, ZEIT_UM, ABGEBROCHEN, GESTOERT };

// Schläft auf griff (und dem Abbruch) höchstens bis frist. BEREIT, wenn griff
// gesetzt ist; ZEIT_UM oder ABGEBROCHEN sonst. Ein gesetztes griff bleibt
// gesetzt: der Rufer setzt es zurück.
int schlafen_auf(HANDLE griff, ULONGLONG frist, LONG lauf) {
    for (;;) {
        if (abbruch_an(lauf)) return ABGEBROCHEN;
        ULONGLONG jetzt = GetTickCount64();
        if (jetzt >= frist) return ZEIT_UM;
        DWORD ms = (DWORD)(frist - jetzt < TAKT_MS ? frist - jetzt : TAKT_MS);
        HANDLE griffe[2] = {griff, abbruchEreignis};
        DWORD r = WaitForMultipleObjects(2, griffe, FALSE, ms);
        if (r == WAIT_OBJECT_0) return BEREIT;
        if (r == WAIT_FAILED) return GESTOERT;
    }
}

// Wartet auf eines der Netzereignisse maske von s (FD_CONNECT, FD_WRITE,
// FD_READ, FD_CLOSE), höchstens bis frist. Ein Aufruf, der WSAEWOULDBLOCK
// meldete, geht immer voraus: erst er meldet das Ereignis wieder an. Ein
// gescheiterter Verbindungsaufbau ist GESTOERT.
int warten(SOCKET s, WSAEVENT e, long maske, ULONGLONG frist, LONG lauf) {
    for (;;) {
        int w = schlafen_auf(e, frist, lauf);
        if (w != BEREIT) return w;
        WSANETWORKEVENTS ne;
        if (WSAEnumNetworkEvents(s, e, &ne) != 0) return GESTOERT;
        if ((ne.lNetworkEvents & FD_CONNECT) && (maske & FD_CONNECT))
            return ne.iErrorCode[FD_CONNECT_BIT] == 0 ? BEREIT : GESTOERT;
        if (ne.lNetworkEvents & maske) return BEREIT;
    }
}

ULONGLONG frueher(ULONGLONG a, ULONGLONG b) { return a < b ? a : b; }

// ---------------------------------------------------------------- Namen

// Was ein Name zuletzt ergab und seine laufende Auflösung. Auf dem Heap des
// Prozesses und nie freigegeben: eine Auflösung, die noch läuft, wenn die DLL
// entladen wird, schreibt ihr Ergebnis hierher, und das System setzt das
// Ereignis des Eintrags (auch das wird nie geschlossen).
struct Name {
    OVERLAPPED ov;
    PADDRINFOEXW ergebnis;
    ADDRINFOEXW hinweis;
    wchar_t breit[256];
    char host[256];
    int laeuft;
    int sofort;            // GetAddrInfoExW kam gleich zurück, mit sofortFehler
    int sofortFehler;
    unsigned nummer;       // zählt die begonnenen Auflösungen
    unsigned fertig;       // die Nummer der zuletzt abgeholten
    sockaddr_storage adressen[ADRESSEN_MAX];
    int laengen[ADRESSEN_MAX];
    int n;
    ULONGLONG zeit;        // wann die Adressen kamen; 0: beim nächsten Mal neu fragen
    ULONGLONG benutzt;
};
const int NAMEN_MAX = 2;  // der Spielserver und ein Proxy
const ULONGLONG NAME_GUELTIG_MS = 60000;
Name* namen[NAMEN_MAX];
SRWLOCK namenSperre = SRWLOCK_INIT;

// Holt das Ergebnis der fertigen Auflösung ab (unter der Sperre). Gibt es keine
// Adresse, weil es den Namen nicht gibt, sind auch die alten ungültig; schweigt
// der Resolver nur, gelten sie weiter.
void name_abholen(Name* e) {
    int r = e->sofort ? e->sofortFehler : GetAddrInfoExOverlappedResult(&e->ov);
    int k = 0;
    sockaddr_storage neu[ADRESSEN_MAX];
    int laengen[ADRESSEN_MAX];
    for (ADDRINFOEXW* a = r == 0 ? e->ergebnis : NULL; a && k < ADRESSEN_MAX; a = (ADDRINFOEXW*)a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || !a->ai_addr ||
            a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        memset(&neu[k], 0, sizeof(sockaddr_storage));
        memcpy(&neu[k], a->ai_addr, a->ai_addrlen);
        laengen[k++] = (int)a->ai_addrlen;
    }
    if (e->ergebnis) FreeAddrInfoExW(e->ergebnis);
    e->ergebnis = NULL;
    e->laeuft = 0;
    e->fertig = e->nummer;
    if (k > 0) {
        memcpy(e->adressen, neu, sizeof(neu));
        memcpy(e->laengen, laengen, sizeof(laengen));
        e->n = k;
        e->zeit = GetTickCount64();
    } else if (r == WSAHOST_NOT_FOUND || r == WSANO_DATA || r == 0) {
        e->n = 0;
    }
}

// Beginnt die Auflösung von e->host (unter der Sperre). 0, wenn das System sie
// nicht annimmt.
int name_fragen(Name* e) {
    if (MultiByteToWideChar(CP_UTF8, 0, e->host, -1, e->breit, 256) <= 0) return 0;
    memset(&e->hinweis, 0, sizeof(e->hinweis));
    e->hinweis.ai_family = AF_UNSPEC;
    e->hinweis.ai_socktype = SOCK_STREAM;
    e->hinweis.ai_protocol = IPPROTO_TCP;
    ResetEvent(e->ov.hEvent);
    HANDLE ereignis = e->ov.hEvent;
    memset(&e->ov, 0, sizeof(e->ov));
    e->ov.hEvent = ereignis;
    e->ergebnis = NULL;
    e->nummer++;
    e->laeuft = 1;
    int r = GetAddrInfoExW(e->breit, NULL, NS_ALL, NULL, &e->hinweis, &e->ergebnis, NULL, &e->ov, NULL, NULL);
    e->sofort = r != WSA_IO_PENDING;
    if (e->sofort) {
        // Gleich fertig oder gleich gescheitert: abgeholt wird wie sonst auch.
        e->sofortFehler = r;
        SetEvent(e->ov.hEvent);
    }
    return 1;
}

// Der Eintrag zu host (unter der Sperre): seiner, sonst ein freier oder der am
// längsten unbenutzte, der gerade nicht auflöst. Null, wenn alle auflösen.
Name* name_eintrag(const char* host) {
    Name* frei = NULL;
    for (int i = 0; i < NAMEN_MAX; ++i) {
        if (!namen[i]) {
            Name* e = (Name*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Name));
            if (!e) return NULL;
            e->ov.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
            if (!e->ov.hEvent) {
                HeapFree(GetProcessHeap(), 0, e);
                return NULL;
            }
            namen[i] = e;
        }
        if (strcmp(namen[i]->host, host) == 0) return namen[i];
        if (!namen[i]->laeuft && (!frei || namen[i]->benutzt < frei->benutzt)) frei = namen[i];
    }
    if (frei) {
        strcpy(frei->host, host);
        frei->n = 0;
        frei->zeit = 0;
    }
    return frei;
}

// Kopiert die Adressen von e mit dem Port (unter der Sperre).
int name_adressen(const Name* e, uint16_t port, sockaddr_storage* a, int* laengen) {
    for (int i = 0; i < e->n; ++i) {
        a[i] = e->adressen[i];
        laengen[i] = e->laengen[i];
        if (a[i].ss_family == AF_INET)
            ((sockaddr_in*)&a[i])->sin_port = htons(port);
        else
            ((sockaddr_in6*)&a[i])->sin6_port = htons(port);
    }
    return e->n;
}

// Adressen zum Namen, gewartet höchstens bis frist. Die Zahl der Adressen; 0,
// wenn es (noch) keine gibt.
int name_aufloesen(const char* host, uint16_t port, ULONGLONG frist, LONG lauf, sockaddr_storage* a, int* laengen) {
    if (strlen(host) >= sizeof(((Name*)0)->host)) return 0;
    AcquireSRWLockExclusive(&namenSperre);
    Name* e = name_eintrag(host);
    if (!e) {
        ReleaseSRWLockExclusive(&namenSperre);
        return 0;
    }
    e->benutzt = GetTickCount64();
    if (e->laeuft && WaitForSingleObject(e->ov.hEvent, 0) == WAIT_OBJECT_0) name_abholen(e);
    // Abgelaufen: neu fragen, aber bis dahin mit den alten Adressen weiter.
    if (!e->laeuft && (e->n == 0 || GetTickCount64() - e->zeit >= NAME_GUELTIG_MS)) {
        if (name_fragen(e) && WaitForSingleObject(e->ov.hEvent, 0) == WAIT_OBJECT_0) name_abholen(e);
    }
    unsigned meine = e->nummer;
    int n = name_adressen(e, port, a, laengen);
    ReleaseSRWLockExclusive(&namenSperre);
    if (n > 0) return n;

    for (;;) {
        int w = schlafen_auf(e->ov.hEvent, frist, lauf);
        AcquireSRWLockExclusive(&namenSperre);
        if (e->laeuft && e->nummer == meine && WaitForSingleObject(e->ov.hEvent, 0) == WAIT_OBJECT_0)
            name_abholen(e);
        int fertig = strcmp(e->host, host) != 0 || e->fertig - meine < 0x80000000u;
        n = fertig && strcmp(e->host, host) == 0 ? name_adressen(e, port, a, laengen) : 0;
        ReleaseSRWLockExclusive(&namenSperre);
        if (fertig || w != BEREIT) return n;
    }
}

// Nach einer Verbindung, die mit keiner Adresse des Namens zustande kam: beim
// nächsten Mal neu fragen (die alten Adressen gelten bis dahin weiter).
void name_veraltet(const char* host) {
    AcquireSRWLockExclusive(&namenSperre);
    for (int i = 0; i < NAMEN_MAX; ++i)
        if (namen[i] && strcmp(namen[i]->host, host) == 0) namen[i]->zeit = 0;
    ReleaseSRWLockExclusive(&namenSperre);
}

// Adressen zum Host: Ziffern ohne jede Anfrage nach außen, Namen über den
// Resolver (name_aufloesen). *istName 1, wenn es ein Name war.
int adressen_finden(const http::Stelle* s, ULONGLONG frist, LONG lauf, sockaddr_storage* a, int* laengen,
                    int* istName) {
    *istName = 0;
    memset(a, 0, sizeof(sockaddr_storage));
    sockaddr_in* v4 = (sockaddr_in*)a;
    if (!s->v6 && inet_pton(AF_INET, s->host, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(s->port);
        laengen[0] = sizeof(sockaddr_in);
        return 1;
    }
    sockaddr_in6* v6 = (sockaddr_in6*)a;
    if (inet_pton(AF_INET6, s->host, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(s->port);
        laengen[0] = sizeof(sockaddr_in6);
        return 1;
    }
    if (s->v6) return 0;
    *istName = 1;
    return name_aufloesen(s->host, s->port, frist, lauf, a, laengen);
}

// Ein Sockel, den kein Kindprozess erbt: sonst hielte ein Programm, das der
// Client startet, die Verbindung über unser Schließen hinaus offen.
// Sein Ereignis e meldet Verbinden, Schreiben, Lesen und Schließen; das macht ihn
// zugleich nicht blockierend.
SOCKET sockel_anlegen(int familie, WSAEVENT e) {
    SOCKET s = WSASocketW(familie, SOCK_STREAM, IPPROTO_TCP, NULL, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
        // Ein Windows vor 7 SP1 kennt die Flagge nicht.
        s = socket(familie, SOCK_STREAM, IPPROTO_TCP);
        if (s != INVALID_SOCKET) SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
    }
    if (s == INVALID_SOCKET) return s;
    // Was ein voriger Sockel am Ereignis noch gesetzt hat, gilt nicht für diesen.
    WSAResetEvent(e);
    if (WSAEventSelect(s, e, FD_CONNECT | FD_WRITE | FD_READ | FD_CLOSE) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Verbindet mit der ersten Adresse, die binnen frist annimmt. Scheitert es, ist
// der Sockel geschlossen, bevor ein Byte gesendet wurde; *nameFehlt ist dann 1,
// wenn ein Name keine Adresse ergab.
SOCKET verbinden(const http::Stelle* stelle, WSAEVENT e, ULONGLONG frist, LONG lauf, int* nameFehlt) {
    sockaddr_storage a[ADRESSEN_MAX];
    int laengen[ADRESSEN_MAX];
    int istName = 0;
    int n = adressen_finden(stelle, frist, lauf, a, laengen, &istName);
    *nameFehlt = istName && n == 0 && !abbruch_an(lauf);
    int versucht = 0;
    for (int i = 0; i < n; ++i) {
        if (abbruch_an(lauf) || GetTickCount64() >= frist) break;
        SOCKET s = sockel_anlegen(a[i].ss_family, e);
        if (s == INVALID_SOCKET) break;
        versucht = i + 1;
        int gut = connect(s, (const sockaddr*)&a[i], laengen[i]) == 0;
        if (!gut && WSAGetLastError() == WSAEWOULDBLOCK) gut = warten(s, e, FD_CONNECT, frist, lauf) == BEREIT;
        if (gut) return s;
        closesocket(s);
    }
    // Keine Adresse des Namens nahm an: vielleicht ist er umgezogen.
    if (istName && versucht == n && n > 0) name_veraltet(stelle->host);
    return INVALID_SOCKET;
}

}  // namespace

int weg_senden(Weg* w, const char* daten, size_t n, size_t* angenommen) {
    *angenommen = 0;
    SOCKET s = (SOCKET)w->sockel;
    w->letztes = GetTickCount64();
    while (*angenommen < n) {
        if (abbruch_an(w->lauf)) return 0;
        int r = send(s, daten + *angenommen, (int)(n - *angenommen), 0);
        if (r > 0) {
            *angenommen += (size_t)r;
            w->letztes = GetTickCount64();
        } else if (WSAGetLastError() != WSAEWOULDBLOCK ||
                   warten(s, (WSAEVENT)w->ereignis, FD_WRITE | FD_CLOSE, frueher(w->gesamt, w->letztes + w->stillstandMs),
                          w->lauf) != BEREIT) {
            return 0;
        }
    }
    return 1;
}

int weg_empfangen(Weg* w, char* ziel, size_t n) {
    SOCKET s = (SOCKET)w->sockel;
    for (;;) {
        if (abbruch_an(w->lauf) || GetTickCount64() >= w->gesamt) return -1;
        int r = recv(s, ziel, (int)n, 0);
        if (r > 0) {
            w->letztes = GetTickCount64();
            return r;
        }
        if (r == 0) return 0;
        if (WSAGetLastError() != WSAEWOULDBLOCK ||
            warten(s, (WSAEVENT)w->ereignis, FD_READ | FD_CLOSE, frueher(w->gesamt, w->letztes + w->stillstandMs),
                   w->lauf) != BEREIT)
            return -1;
    }
}

namespace {

// Der Weg einer Anfrage mit ihrem TLS, wenn sie eines hat.
struct Leitung {
    Weg weg;
    Tls* tls;  // null: Klartext
};

int leitung_lesen(Leitung* l, char* ziel, size_t n) {
    return l->tls ? tls_empfangen(l->tls, &l->weg, ziel, n) : weg_empfangen(&l->weg, ziel, n);
}

void leitung_schliessen(Leitung* l) {
    if (l->tls) tls_ende(l->tls);
    closesocket((SOCKET)l->weg.sockel);
}

// Wer die Antwort nimmt: der Körper Stück für Stück (kopfDa einmal, wenn der
// Kopf ausgewertet ist, mit n = 0). 1 weiter, 0 genug (der Rest bleibt
// ungelesen, die Antwort gilt als vollständig), −1 Fehlschlag.
struct Senke {
    int (*nehmen)(Senke* senke, const http::Leser* l, const char* daten, size_t n);
    char* puffer;  // hierhin empfängt recv, ab puffer + belegt
    size_t groesse;
    size_t belegt;
};

// Empfängt und liest die Antwort bis zu ihrem Ende. 1 vollständig, 0 nicht.
int empfangen(Leitung* leitung, http::Leser* l, Senke* senke) {
    http::leser_anfangen(l);
    int kopfGemeldet = 0;
    for (;;) {
        int r = leitung_lesen(leitung, senke->puffer + senke->belegt, senke->groesse - senke->belegt);
        if (r == 0) return http::leser_ende(l);
        if (r < 0) return 0;
        const char* p = senke->puffer + senke->belegt;
        size_t n = (size_t)r;
        while (l->stand == http::LESER_KOPF || l->stand == http::LESER_KOERPER) {
            if (l->stand != http::LESER_KOPF && !kopfGemeldet) {
                kopfGemeldet = 1;
                int weiter = senke->nehmen(senke, l, NULL, 0);
                if (weiter <= 0) return weiter == 0;
            }
            if (n == 0) break;
            const char* koerper;
            size_t koerperLaenge;
            size_t verbraucht = http::leser_schritt(l, p, n, &koerper, &koerperLaenge);
            p += verbraucht;
            n -= verbraucht;
            if (koerperLaenge) {
                int weiter = senke->nehmen(senke, l, koerper, koerperLaenge);
                if (weiter <= 0) return weiter == 0;
            }
        }
        if (l->stand == http::LESER_KAPUTT) return 0;
        if (l->stand == http::LESER_FERTIG) {
            if (!kopfGemeldet) return senke->nehmen(senke, l, NULL, 0) >= 0;
            return 1;
        }
    }
}

// Ausgang eines Aufrufs bis zum Ende des Sendens.
// Der Tunnel durch den Proxy zu ziel: CONNECT und eine Antwort 2xx, deren Kopf
// ganz gelesen wird (ein Proxy schickt vor unserem Handschlag nichts weiter).
// 1 bei Erfolg.
int tunnel_oeffnen(Weg* w, const http::Stelle* ziel) {
    char anfrage[600];
    size_t n = 0;
    if (!http::anhaengen(anfrage, sizeof(anfrage), &n, "CONNECT ") ||
        !http::stelle_anhaengen(anfrage, sizeof(anfrage), &n, ziel, 0) ||
        !http::anhaengen(anfrage, sizeof(anfrage), &n, " HTTP/1.1\r\nHost: ") ||
        !http::stelle_anhaengen(anfrage, sizeof(anfrage), &n, ziel, 0) ||
        !http::anhaengen(anfrage, sizeof(anfrage), &n, "\r\n\r\n"))
        return 0;
    size_t angenommen = 0;
    if (!weg_senden(w, anfrage, n, &angenommen)) return 0;
    char kopf[8192];
    size_t belegt = 0;
    // Byte für Byte bis zur Leerzeile: was danach käme, gehört dem Tunnel.
    for (;;) {
        if (belegt >= sizeof(kopf) || weg_empfangen(w, kopf + belegt, 1) != 1) return 0;
        ++belegt;
        if (belegt >= 4 && memcmp(kopf + belegt - 4, "\r\n\r\n", 4) == 0) break;
        if (belegt >= 2 && memcmp(kopf + belegt - 2, "\n\n", 2) == 0) break;
    }
    return belegt >= 12 && memcmp(kopf, "HTTP/1.", 7) == 0 && kopf[8] == ' ' && kopf[9] == '2';
}

enum Gesendet {
    NICHT_GESENDET = 0,
    TEILS_GESENDET = 1,
    GANZ_GESENDET = 2,
    NAME_UNBEKANNT = 3,
    // Der Handschlag gelang, das Zertifikat nicht: TLS_ZERT_* + ZERT_VERSATZ.
    ZERT_VERSATZ = 10,
};

// Zerlegt die URL, wählt Proxy oder direkten Weg, verbindet (mit TLS für
// https, in *tls) und sendet. Die offene Leitung in *l, wenn wenigstens ein
// Byte der Anfrage angenommen wurde (sonst ist sie zu). Nicht gesendet heißt
// auch bei TLS: kein Byte der Anfrage selbst ging hinaus; was der Handschlag
// schickte, sagt dem Server nichts über sie.
int anfrage_senden(const char* url, const char* agent, int ohneCache, const NetzGrenzen* g, ULONGLONG beginn,
                   LONG lauf, WSAEVENT e, Tls* tls, Leitung* l) {
    l->weg.sockel = (uintptr_t)INVALID_SOCKET;
    l->tls = NULL;
    if (!url || !g || e == WSA_INVALID_EVENT || abbruch_an(lauf) || !winsock_bereit()) return NICHT_GESENDET;
    char leitung[2048];
    http::Url u;
    if (!url_fuer_leitung(url, leitung, sizeof(leitung)) || !http::url_zerlegen(leitung, &u)) return NICHT_GESENDET;
    // https geht durch einen Tunnel des Proxys (CONNECT): die Anfrage selbst
    // sieht er nicht, sie steht in der Form für den Server.
    http::Stelle proxy;
    int ueberProxy = proxy_fuer(&u.stelle, u.tls, &proxy);
    char anfrage[2600];
    size_t laenge = http::anfrage_bauen(anfrage, sizeof(anfrage), &u, ueberProxy && !u.tls, agent, ohneCache);
    if (!laenge) return NICHT_GESENDET;
    ULONGLONG gesamt = beginn + g->gesamtMs;
    int nameFehlt = 0;
    SOCKET sockel = verbinden(ueberProxy ? &proxy : &u.stelle, e, frueher(gesamt, beginn + g->verbindenMs), lauf,
                              &nameFehlt);
    if (sockel == INVALID_SOCKET) return nameFehlt ? NAME_UNBEKANNT : NICHT_GESENDET;
    l->weg.sockel = (uintptr_t)sockel;
    l->weg.ereignis = e;
    l->weg.gesamt = gesamt;
    l->weg.stillstandMs = g->stillstandMs;
    l->weg.lauf = lauf;
    l->weg.letztes = GetTickCount64();
    if (u.tls && ueberProxy && !tunnel_oeffnen(&l->weg, &u.stelle)) {
        leitung_schliessen(l);
        return NICHT_GESENDET;
    }
    if (u.tls) {
        int t = tls_verbinden(tls, &l->weg, u.stelle.host);
        l->tls = tls;
        if (t != TLS_GUT) {
            leitung_schliessen(l);
            return t == TLS_GESCHEITERT ? NICHT_GESENDET : ZERT_VERSATZ + t;
        }
    }
    size_t angenommen = 0;
    int ganz = l->tls ? tls_senden(l->tls, &l->weg, anfrage, laenge, &angenommen)
                      : weg_senden(&l->weg, anfrage, laenge, &angenommen);
    if (angenommen == 0) {
        leitung_schliessen(l);
        return NICHT_GESENDET;
    }
    return ganz ? GANZ_GESENDET : TEILS_GESENDET;
}

// ---------------------------------------------------------------- Textanfrage

struct TextSenke {
    Senke senke;
    http::Aufnahme aufnahme;  // über demselben Puffer; belegt wie senke.belegt
};

// Der Körper in die Aufnahme (http::aufnahme_nehmen); abgeschnitten hört sie auf.
int text_nehmen(Senke* senke, const http::Leser*, const char* daten, size_t n) {
    TextSenke* t = (TextSenke*)senke;
    int weiter = http::aufnahme_nehmen(&t->aufnahme, daten, n);
    senke->belegt = t->aufnahme.belegt;
    return weiter;
}

// ---------------------------------------------------------------- Dateiabruf

struct DateiSenke {
    Senke senke;
    FILE* ziel;
    uint64_t hoechstens;
    uint64_t summe;
};

int datei_nehmen(Senke* senke, const http::Leser* l, const char* daten, size_t n) {
    DateiSenke* d = (DateiSenke*)senke;
    if (!daten) return l->status == 200 && (!l->hatLaenge || l->laenge <= d->hoechstens) ? 1 : -1;
    if (d->summe + n > d->hoechstens || fwrite(daten, 1, n, d->ziel) != n) return -1;
    d->summe += n;
    return 1;
}

}  // namespace

namespace {

// Das Ende eines Aufrufs bis zum Senden, als Ausgang der Textanfrage.
int32_t text_ausgang(int gesendet) {
    switch (gesendet) {
        case NAME_UNBEKANNT:
            return HTTP_NAME_UNBEKANNT;
        case NICHT_GESENDET:
            return HTTP_NICHT_GESENDET;
        case ZERT_VERSATZ + TLS_ZERT_NAME:
            return HTTP_ZERTIFIKAT_NAME;
        case ZERT_VERSATZ + TLS_ZERT_ABGELAUFEN:
            return HTTP_ZERTIFIKAT_ABGELAUFEN;
        case ZERT_VERSATZ + TLS_ZERT_AUSSTELLER:
            return HTTP_ZERTIFIKAT_AUSSTELLER;
        case ZERT_VERSATZ + TLS_ZERT_UNGUELTIG:
            return HTTP_ZERTIFIKAT_UNGUELTIG;
        default:
            return HTTP_OHNE_ANTWORT;
    }
}

int32_t text_holen(const char* url, char* puffer, int32_t kapazitaet, const NetzGrenzen* grenzen, int32_t* status,
                   ULONGLONG beginn, LONG lauf, WSAEVENT e, int eigen) {
    Tls tls;
    Leitung leitung;
    int gesendet = anfrage_senden(url, PLATTFORM_AGENT_TEXT, 1, grenzen, beginn, lauf, e, &tls, &leitung);
    if (gesendet != GANZ_GESENDET) {
        if (gesendet == TEILS_GESENDET) leitung_schliessen(&leitung);
        return text_ausgang(gesendet);
    }
    // Bis zur Größe des Zwischenpuffers wartet der Körper dort; eine größere
    // Aufnahme empfängt unmittelbar (nach einem Fehlschlag steht dann
    // Angefangenes in ihr).
    char zwischen[ZWISCHEN_GROESSE];
    int direkt = (size_t)kapazitaet > sizeof(zwischen);
    TextSenke t;
    t.senke.nehmen = text_nehmen;
    t.senke.puffer = direkt ? puffer : zwischen;
    t.senke.groesse = direkt ? (size_t)kapazitaet : sizeof(zwischen);
    t.senke.belegt = 0;
    t.aufnahme.puffer = t.senke.puffer;
    t.aufnahme.belegt = 0;
    t.aufnahme.grenze = (size_t)kapazitaet - 1;
    t.aufnahme.abgeschnitten = 0;
    http::Leser l;
    int vollstaendig = empfangen(&leitung, &l, &t.senke);
    // Mit ungelesenem Rest sofort zu: nichts wird leergelesen. Offen bleibt er
    // nur einem Faden des Plugins, dessen Ereignis bis zum Schließen lebt (TLS:
    // der Kontext endet hier, der Sockel darf warten).
    if (leitung.tls) tls_ende(leitung.tls);
    leitung.tls = NULL;
    if (!vollstaendig || l.stand != http::LESER_FERTIG || !eigen || !aufschieben((SOCKET)leitung.weg.sockel))
        leitung_schliessen(&leitung);
    if (!vollstaendig) return HTTP_OHNE_ANTWORT;
    // Bewiesen ist das Ende nur durch die Länge oder das letzte Stück; endete der
    // Körper mit dem Schließen oder an der Aufnahme, zählen nur ganze Zeilen, und
    // ohne eine ist es keine Antwort.
    long gilt = http::aufnahme_gilt(&t.aufnahme, &l);
    if (gilt < 0) return HTTP_OHNE_ANTWORT;
    size_t laenge = (size_t)gilt;
    if (!direkt) memcpy(puffer, zwischen, laenge);
    puffer[laenge] = 0;
    if (status) *status = l.status;
    return (int32_t)laenge;
}

int datei_holen(const char* url, FILE* ziel, int64_t hoechstens, const NetzGrenzen* grenzen, ULONGLONG beginn,
                LONG lauf, WSAEVENT e) {
    Tls tls;
    Leitung leitung;
    int gesendet = anfrage_senden(url, PLATTFORM_AGENT_DATEI, 0, grenzen, beginn, lauf, e, &tls, &leitung);
    if (gesendet != GANZ_GESENDET) {
        if (gesendet == TEILS_GESENDET) leitung_schliessen(&leitung);
        return 0;
    }
    char block[16384];
    DateiSenke d;
    d.senke.nehmen = datei_nehmen;
    d.senke.puffer = block;
    d.senke.groesse = sizeof(block);
    d.senke.belegt = 0;
    d.ziel = ziel;
    d.hoechstens = (uint64_t)hoechstens;
    d.summe = 0;
    http::Leser l;
    int gut = empfangen(&leitung, &l, &d.senke);
    leitung_schliessen(&leitung);
    // Vollständig heißt hier: bis zum Ende gelesen, nicht an einer Grenze abgebrochen.
    if (gut && l.stand != http::LESER_FERTIG) gut = 0;
    // Erst was wirklich aus dem Puffer der Datei heraus ist, ist geschrieben.
    if (gut && fflush(ziel) != 0) gut = 0;
    return gut;
}

}  // namespace

int32_t plattform_http_text(const char* url, char* puffer, int32_t kapazitaet, const NetzGrenzen* grenzen,
                            int32_t* status) {
    plattform_netz_aufraeumen();
    ULONGLONG beginn = GetTickCount64();
    const LONG lauf = lauf_jetzt();
    if (!puffer || kapazitaet < 1 || !winsock_bereit()) return HTTP_NICHT_GESENDET;
    int eigen = 0;
    WSAEVENT e = ereignis_holen(&eigen);
    if (e == WSA_INVALID_EVENT) return HTTP_NICHT_GESENDET;
    int32_t n = text_holen(url, puffer, kapazitaet, grenzen, status, beginn, lauf, e, eigen);
    ereignis_abgeben(e, eigen);
    return n;
}

int plattform_http_datei(const char* url, FILE* ziel, int64_t hoechstens, const NetzGrenzen* grenzen) {
    ULONGLONG beginn = GetTickCount64();
    const LONG lauf = lauf_jetzt();
    if (!ziel || hoechstens < 0 || !winsock_bereit()) return 0;
    int eigen = 0;
    WSAEVENT e = ereignis_holen(&eigen);
    if (e == WSA_INVALID_EVENT) return 0;
    int gut = datei_holen(url, ziel, hoechstens, grenzen, beginn, lauf, e);
    ereignis_abgeben(e, eigen);
    return gut;
}

void plattform_netz_abbrechen(int an) {
    objekte_bereit();
    // Erst der neue Lauf, dann der Schalter: keine Anfrage des alten sieht ihn aus.
    if (!an) InterlockedIncrement(&netzLauf);
    InterlockedExchange(&netzAbbrechen, an ? 1 : 0);
    // Das Ereignis weckt jedes Warten sofort; ausgeschaltet schläft wieder jedes
    // bis zu seinem Sockel.
    if (abbruchEreignis) {
        if (an)
            SetEvent(abbruchEreignis);
        else
            ResetEvent(abbruchEreignis);
    }
}

void plattform_netz_aufraeumen() {
    DWORD ich = GetCurrentThreadId();
    SOCKET s = INVALID_SOCKET;
    AcquireSRWLockExclusive(&aufgeschobenSperre);
    for (int i = 0; i < AUFGESCHOBEN_MAX; ++i) {
        if (aufgeschoben[i].faden == ich) {
            s = aufgeschoben[i].s;
            aufgeschoben[i].faden = 0;
            break;
        }
    }
    ReleaseSRWLockExclusive(&aufgeschobenSperre);
    if (s != INVALID_SOCKET) closesocket(s);
}

void win32_netz_faden_beginn() {
    objekte_bereit();
    if (fadenPlatz != TLS_OUT_OF_INDEXES) TlsSetValue(fadenPlatz, EIGEN);
}

void win32_netz_faden_ende() {
    // Erst der Sockel, der noch am Ereignis hängt, dann das Ereignis.
    plattform_netz_aufraeumen();
    if (fadenPlatz == TLS_OUT_OF_INDEXES) return;
    void* wert = TlsGetValue(fadenPlatz);
    if (wert && wert != EIGEN) WSACloseEvent((WSAEVENT)wert);
    TlsSetValue(fadenPlatz, NULL);
}
