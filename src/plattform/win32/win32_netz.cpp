// Win32-Backend, Netzteil: ein kleiner HTTP/1.0-Client auf Winsock, für die
// Textanfrage und den Dateiabruf.
//
// Ein Weg für Windows und Wine, ganz in unserer Hand: je Anfrage ein nicht
// blockierender Sockel, und jedes Warten (Verbinden, Senden, Empfangen) ist ein
// select von höchstens 50 ms, nach dem die eigenen Fristen und der
// Abbruchschalter gelten. Kein Helferfaden, kein Kernobjekt und kein
// Speicherblock je Anfrage außer dem Sockel selbst; jeder Rufer hat seinen
// Zustand auf dem Stapel, so dürfen beliebig viele Fäden zugleich anfragen.
//
// Die drei Ausgänge (plattform.h): vollständige Antwort; HTTP_NICHT_GESENDET,
// solange send() kein Byte der Anfrage angenommen hat (dann wird der Sockel
// geschlossen, bevor gesendet wird, und nichts von der Anfrage lebt weiter,
// auch nicht ein Verbindungsaufbau, der später doch zustande käme);
// HTTP_OHNE_ANTWORT sonst. Gelesen wird mit http_lesen.h; nie mehr, als der
// Rufer nimmt: was darüber hinaus käme, bleibt ungelesen, und der Sockel wird
// sofort geschlossen. Nur der Sockel einer bis zu ihrem Ende gelesenen
// Textantwort wartet auf plattform_netz_aufraeumen seines Fadens: unter Wine
// kostet closesocket rund 200 µs, die sonst zwischen der Antwort und den
// 3D-Aufrufen der Runde lägen.
//
// Namen löst getaddrinfo auf; ein hängender Resolver des Systems ist die eine
// Wartezeit, die keine unserer Fristen begrenzt (Adressen aus Ziffern, wie die
// eingebaute Serveradresse, fragen ihn nie).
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
#include "plattform/win32/win32_proxy.h"

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace {

volatile LONG netzAbbrechen = 0;
// Der Lauf: jedes Ausschalten des Abbruchs (der Start) beginnt einen neuen. Eine
// Anfrage merkt sich ihren Lauf und gilt als abgebrochen, sobald ein anderer
// begonnen hat: ein Start, der den Abbruch ausschaltet, gibt nie eine Anfrage
// eines früheren Laufs wieder frei (etwa eine, die noch in getaddrinfo hing).
volatile LONG netzLauf = 0;

// So lange wartet ein select höchstens, bevor Fristen und Abbruch wieder gelten.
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
    InitOnceExecuteOnce(&wsaEinmal, wsa_starten, NULL, NULL);
    return wsaBereit;
}

// Die Fristen einer Anfrage, in Millisekunden seit dem Systemstart (64 Bit, kein
// Überlauf; nicht GetTickCount, das eine Messung des Plugins anhalten darf).
struct Fristen {
    ULONGLONG gesamt;
    uint32_t stillstandMs;
    LONG lauf;
};

enum Warten { BEREIT, ZEIT_UM, ABGEBROCHEN, GESTOERT };

// Wartet, bis s lesbar (oder, mit schreiben, schreibbar) ist, höchstens bis frist.
// Ein gescheiterter Verbindungsaufbau meldet sich unter Windows als Ausnahme.
int warten(SOCKET s, int schreiben, ULONGLONG frist, LONG lauf) {
    for (;;) {
        if (abbruch_an(lauf)) return ABGEBROCHEN;
        ULONGLONG jetzt = GetTickCount64();
        if (jetzt >= frist) return ZEIT_UM;
        ULONGLONG ms = frist - jetzt < TAKT_MS ? frist - jetzt : TAKT_MS;
        timeval tv = {0, (long)(ms * 1000)};
        fd_set bereit, ausnahme;
        FD_ZERO(&bereit);
        FD_ZERO(&ausnahme);
        FD_SET(s, &bereit);
        // Die Ausnahme zählt nur beim Verbindungsaufbau (so meldet Windows ein
        // gescheitertes connect); beim Lesen hieße sie nur ein dringendes Byte
        // (OOB) des Servers, und die gute Antwort dahinter ginge verloren.
        if (schreiben) FD_SET(s, &ausnahme);
        int n = select(0, schreiben ? NULL : &bereit, schreiben ? &bereit : NULL, schreiben ? &ausnahme : NULL, &tv);
        if (n < 0) return GESTOERT;
        if (n > 0) return FD_ISSET(s, &ausnahme) && !FD_ISSET(s, &bereit) ? GESTOERT : BEREIT;
    }
}

ULONGLONG frueher(ULONGLONG a, ULONGLONG b) { return a < b ? a : b; }

// Adressen zum Host: Ziffern ohne jede Anfrage nach außen, Namen über getaddrinfo.
int adressen_finden(const http::Stelle* s, sockaddr_storage* a, int* laengen) {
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
    addrinfo hinweis;
    memset(&hinweis, 0, sizeof(hinweis));
    hinweis.ai_family = AF_UNSPEC;
    hinweis.ai_socktype = SOCK_STREAM;
    hinweis.ai_protocol = IPPROTO_TCP;
    addrinfo* liste = NULL;
    // Nicht begrenzt: ein hängender Resolver hält diesen Aufruf (siehe oben).
    if (getaddrinfo(s->host, NULL, &hinweis, &liste) != 0) return 0;
    int n = 0;
    for (addrinfo* e = liste; e && n < ADRESSEN_MAX; e = e->ai_next) {
        if ((e->ai_family != AF_INET && e->ai_family != AF_INET6) || e->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        memset(&a[n], 0, sizeof(sockaddr_storage));
        memcpy(&a[n], e->ai_addr, e->ai_addrlen);
        if (e->ai_family == AF_INET)
            ((sockaddr_in*)&a[n])->sin_port = htons(s->port);
        else
            ((sockaddr_in6*)&a[n])->sin6_port = htons(s->port);
        laengen[n++] = (int)e->ai_addrlen;
    }
    freeaddrinfo(liste);
    return n;
}

// Ein Sockel, den kein Kindprozess erbt: sonst hielte ein Programm, das der
// Client startet, die Verbindung über unser Schließen hinaus offen.
SOCKET sockel_anlegen(int familie) {
    SOCKET s = WSASocketW(familie, SOCK_STREAM, IPPROTO_TCP, NULL, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
        // Ein Windows vor 7 SP1 kennt die Flagge nicht.
        s = socket(familie, SOCK_STREAM, IPPROTO_TCP);
        if (s != INVALID_SOCKET) SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
    }
    if (s == INVALID_SOCKET) return s;
    u_long nichtBlockieren = 1;
    if (ioctlsocket(s, FIONBIO, &nichtBlockieren) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Verbindet mit der ersten Adresse, die binnen frist annimmt. Scheitert es, ist
// der Sockel geschlossen, bevor ein Byte gesendet wurde.
SOCKET verbinden(const http::Stelle* stelle, ULONGLONG frist, LONG lauf) {
    sockaddr_storage a[ADRESSEN_MAX];
    int laengen[ADRESSEN_MAX];
    int n = adressen_finden(stelle, a, laengen);
    for (int i = 0; i < n; ++i) {
        if (abbruch_an(lauf) || GetTickCount64() >= frist) break;
        SOCKET s = sockel_anlegen(a[i].ss_family);
        if (s == INVALID_SOCKET) break;
        int gut = connect(s, (const sockaddr*)&a[i], laengen[i]) == 0;
        if (!gut && WSAGetLastError() == WSAEWOULDBLOCK && warten(s, 1, frist, lauf) == BEREIT) {
            int fehler = 0;
            int laenge = sizeof(fehler);
            gut = getsockopt(s, SOL_SOCKET, SO_ERROR, (char*)&fehler, &laenge) == 0 && fehler == 0;
        }
        if (gut) return s;
        closesocket(s);
    }
    return INVALID_SOCKET;
}

// Sendet die ganze Anfrage. Die Zahl der Bytes, die send() angenommen hat, in
// *angenommen; 1, wenn es alle sind.
int senden(SOCKET s, const char* anfrage, size_t laenge, const Fristen* f, size_t* angenommen) {
    *angenommen = 0;
    ULONGLONG letztes = GetTickCount64();
    while (*angenommen < laenge) {
        if (abbruch_an(f->lauf)) return 0;
        int r = send(s, anfrage + *angenommen, (int)(laenge - *angenommen), 0);
        if (r > 0) {
            *angenommen += (size_t)r;
            letztes = GetTickCount64();
        } else if (WSAGetLastError() != WSAEWOULDBLOCK ||
                   warten(s, 1, frueher(f->gesamt, letztes + f->stillstandMs), f->lauf) != BEREIT) {
            return 0;
        }
    }
    return 1;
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
int empfangen(SOCKET s, http::Leser* l, Senke* senke, const Fristen* f) {
    http::leser_anfangen(l);
    ULONGLONG letztes = GetTickCount64();
    int kopfGemeldet = 0;
    for (;;) {
        if (abbruch_an(f->lauf) || GetTickCount64() >= f->gesamt) return 0;
        int r = recv(s, senke->puffer + senke->belegt, (int)(senke->groesse - senke->belegt), 0);
        if (r == 0) return http::leser_ende(l);
        if (r < 0) {
            if (WSAGetLastError() != WSAEWOULDBLOCK ||
                warten(s, 0, frueher(f->gesamt, letztes + f->stillstandMs), f->lauf) != BEREIT)
                return 0;
            continue;
        }
        letztes = GetTickCount64();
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
enum Gesendet { NICHT_GESENDET = 0, TEILS_GESENDET = 1, GANZ_GESENDET = 2 };

// Zerlegt die URL, wählt Proxy oder direkten Weg, verbindet und sendet. Der
// Sockel in *s, wenn wenigstens ein Byte angenommen wurde (sonst ist er zu).
int anfrage_senden(const char* url, const char* agent, int ohneCache, const NetzGrenzen* g, ULONGLONG beginn,
                   LONG lauf, SOCKET* s) {
    *s = INVALID_SOCKET;
    if (!url || !g || abbruch_an(lauf) || !winsock_bereit()) return NICHT_GESENDET;
    char leitung[2048];
    http::Url u;
    if (!url_fuer_leitung(url, leitung, sizeof(leitung)) || !http::url_zerlegen(leitung, &u)) return NICHT_GESENDET;
    http::Stelle proxy;
    int ueberProxy = proxy_fuer(&u.stelle, &proxy);
    char anfrage[2600];
    size_t laenge = http::anfrage_bauen(anfrage, sizeof(anfrage), &u, ueberProxy, agent, ohneCache);
    if (!laenge) return NICHT_GESENDET;
    Fristen f = {beginn + g->gesamtMs, g->stillstandMs, lauf};
    SOCKET sockel = verbinden(ueberProxy ? &proxy : &u.stelle, frueher(f.gesamt, beginn + g->verbindenMs), lauf);
    if (sockel == INVALID_SOCKET) return NICHT_GESENDET;
    size_t angenommen = 0;
    int ganz = senden(sockel, anfrage, laenge, &f, &angenommen);
    if (angenommen == 0) {
        closesocket(sockel);
        return NICHT_GESENDET;
    }
    *s = sockel;
    return ganz ? GANZ_GESENDET : TEILS_GESENDET;
}

// ---------------------------------------------------------------- Textanfrage

struct TextSenke {
    Senke senke;
    size_t grenze;  // kapazitaet − 1
};

// Schreibt den Körper an seinen Platz im selben Puffer zurück (memmove: er liegt
// nie hinter dem, was noch zu lesen ist) und hört an der Grenze auf.
int text_nehmen(Senke* senke, const http::Leser*, const char* daten, size_t n) {
    TextSenke* t = (TextSenke*)senke;
    size_t platz = t->grenze - senke->belegt;
    size_t nimm = n < platz ? n : platz;
    if (nimm) memmove(senke->puffer + senke->belegt, daten, nimm);
    senke->belegt += nimm;
    return senke->belegt >= t->grenze ? 0 : 1;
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

int32_t plattform_http_text(const char* url, char* puffer, int32_t kapazitaet, const NetzGrenzen* grenzen,
                            int32_t* status) {
    plattform_netz_aufraeumen();
    ULONGLONG beginn = GetTickCount64();
    const LONG lauf = lauf_jetzt();
    if (!puffer || kapazitaet < 1) return HTTP_NICHT_GESENDET;
    SOCKET s;
    int gesendet = anfrage_senden(url, PLATTFORM_AGENT_TEXT, 1, grenzen, beginn, lauf, &s);
    if (gesendet == NICHT_GESENDET) return HTTP_NICHT_GESENDET;
    if (gesendet == TEILS_GESENDET) {
        closesocket(s);
        return HTTP_OHNE_ANTWORT;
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
    t.grenze = (size_t)kapazitaet - 1;
    http::Leser l;
    Fristen f = {beginn + grenzen->gesamtMs, grenzen->stillstandMs, lauf};
    int vollstaendig = empfangen(s, &l, &t.senke, &f);
    // Mit ungelesenem Rest sofort zu: nichts wird leergelesen.
    if (!vollstaendig || l.stand != http::LESER_FERTIG || !aufschieben(s)) closesocket(s);
    if (!vollstaendig) return HTTP_OHNE_ANTWORT;
    // Bewiesen ist das Ende nur durch die Länge oder das letzte Stück; endete der
    // Körper mit dem Schließen oder an der Aufnahme, zählen nur ganze Zeilen, und
    // ohne eine ist es keine Antwort.
    size_t laenge = t.senke.belegt;
    if (l.stand != http::LESER_FERTIG || l.art == http::KOERPER_BIS_ENDE) {
        laenge = http::ganze_zeilen(direkt ? puffer : zwischen, laenge);
        if (laenge == 0) return HTTP_OHNE_ANTWORT;
    }
    if (!direkt) memcpy(puffer, zwischen, laenge);
    puffer[laenge] = 0;
    if (status) *status = l.status;
    return (int32_t)laenge;
}

int plattform_http_datei(const char* url, FILE* ziel, int64_t hoechstens, const NetzGrenzen* grenzen) {
    ULONGLONG beginn = GetTickCount64();
    const LONG lauf = lauf_jetzt();
    if (!ziel || hoechstens < 0) return 0;
    SOCKET s;
    int gesendet = anfrage_senden(url, PLATTFORM_AGENT_DATEI, 0, grenzen, beginn, lauf, &s);
    if (gesendet == NICHT_GESENDET) return 0;
    if (gesendet == TEILS_GESENDET) {
        closesocket(s);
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
    Fristen f = {beginn + grenzen->gesamtMs, grenzen->stillstandMs, lauf};
    int gut = empfangen(s, &l, &d.senke, &f);
    closesocket(s);
    // Vollständig heißt hier: bis zum Ende gelesen, nicht an einer Grenze abgebrochen.
    if (gut && l.stand != http::LESER_FERTIG) gut = 0;
    // Erst was wirklich aus dem Puffer der Datei heraus ist, ist geschrieben.
    if (gut && fflush(ziel) != 0) gut = 0;
    return gut;
}

void plattform_netz_abbrechen(int an) {
    // Erst der neue Lauf, dann der Schalter: keine Anfrage des alten sieht ihn aus.
    if (!an) InterlockedIncrement(&netzLauf);
    InterlockedExchange(&netzAbbrechen, an ? 1 : 0);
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
