// Win32-Backend, Netz: die Helferfäden für Verbinden und Senden und das Kappen
// einer Leitung unter Wine.
//
// Helfer: Wine hält die Verbindungsgrenze von WinINet nicht ein (ein Host, der
// nicht antwortet, blockierte den connect 69 s), und einen blockierten synchronen
// Aufruf beendet auch InternetCloseHandle nicht. Darum verbindet und sendet ein
// Helferfaden, und der Rufer wartet mit eigener Frist. Ein Helfer lebt lange:
// angelegt beim ersten Bedarf, dann für jede weitere Anfrage wiederverwendet, ohne
// neuen Faden, neues Objekt oder neuen Speicherblock; er endet beim Abbruch.
// Auftrag und Fertigmeldung gehen über Bedingungsvariablen, nicht über Ereignisse:
// ein Ereignis setzen oder darauf warten ist unter Wine je eine Anfrage an den
// wineserver, eine Bedingungsvariable nur ein Futex im Linux-Kern (und gar kein
// Systemaufruf, wenn keiner wartet).
// Zwei sind gewöhnlich im Gebrauch, weil der Kartenabruf auf seinem eigenen Faden
// neben den Textanfragen des Arbeiters läuft. Wartet ein Rufer nicht mehr auf
// seinen Helfer (Frist um, Abbruch), ist der verlassen: er räumt seine Griffe
// selbst fort, wenn WinINet zurückkehrt, und endet. Jeder Helfer hält das Modul
// fest und gibt es als Letztes mit FreeLibraryAndExitThread frei.
//
// Wache: ist der Kopf da, liest der Rufer; ein blockiertes Lesen wartet aber bis
// zur Empfangsgrenze, auch über die Gesamtgrenze der Anfrage hinaus (eine
// Empfangsgrenze am Anfragegriff, nach dem Senden gesetzt, übergeht Wine). Der
// Helfer, der dann ohnehin nur wartet, kappt die Leitung, wenn die Gesamtgrenze
// um ist und der Rufer noch liest.
//
// Kappen: wird eine Anfrage geschlossen, deren Körper nicht zu Ende gelesen ist,
// und hat die Antwort eine Content-Length, so liest Wine im InternetCloseHandle
// erst den Rest, solange der Server sendet (gemessen: 50 MB 2,3 s, 1 GiB 48 s).
// Weder die Reihenfolge des Schließens noch "Connection: close", eine Option von
// WinINet, der asynchrone Betrieb oder ein anderer Faden ändern das (README).
// Nur ein Sockel, dessen Empfang geschlossen ist, beendet es sofort. Darum sucht
// das Kappen die Sockel des Prozesses, die mit der Gegenstelle der Anfrage
// verbunden sind (Adresse aus dem Statusrückruf von WinINet, Port aus der URL),
// und schließt sie mit shutdown; den Griff schließt WinINet danach selbst. Ein
// Aufruf, der schon in recv wartet (auf den Kopf oder das nächste Stück), wacht
// davon in Wine nicht auf, erst CancelIoEx auf dem Sockel bricht ihn ab: so wird
// auch der Stopp schnell, wenn der Server schweigt. Nur unter Wine: unter Windows
// sind Winsock-Aufrufe auf Griffe, die keine Sockel sind, nicht als harmlos
// zugesagt.
#include "plattform/win32/win32_netz_intern.h"

#include <ws2tcpip.h>

#include <new>
#include <string.h>

#include "plattform/leitung_kodieren.h"
#include "plattform/plattform.h"

namespace netz {

namespace {

enum {
    STAND_FREI = 0,
    STAND_AUFTRAG = 1,
    STAND_LAEUFT = 2,
    STAND_FERTIG = 3,
    STAND_VERLASSEN = 4,
};

// Höchstens so viele Helfer leben zugleich, verlassene eingerechnet: hängen schon
// so viele in WinINet, ist der Server ohnehin nicht erreichbar.
const int HELFER_HOECHSTENS = 4;
// So oft sieht der wartende Rufer nach dem Abbruch, falls ihn das Wecken nicht erreicht.
const DWORD ABBRUCH_TAKT_MS = 50;
// Spielraum über den Zeitgrenzen von WinINet, damit diese zuerst greifen, wo sie gelten.
const DWORD SPIELRAUM_MS = 250;
// So viele Handle-Werte durchsucht das Kappen (Wine vergibt den kleinsten freien).
const UINT_PTR GRIFFE_BIS = 0x40000;
const int VORHER_MAX = 16;

}  // namespace

struct Helfer {
    volatile LONG halter;   // der Faden und, solange er ihn nutzt, der Rufer
    SRWLOCK warten;                // unter ihr prüfen die Wartenden stand und beenden
    CONDITION_VARIABLE auftragDa;  // ein Auftrag oder das Ende
    CONDITION_VARIABLE fertig;     // der Auftrag ist durch, oder der Abbruch weckt
    HMODULE modul;
    volatile LONG stand;
    volatile LONG beenden;
    // Unter sperre.
    int belegt;  // ein Rufer nutzt ihn
    int imPool;  // darf einen neuen Auftrag bekommen
    // Der Auftrag: vom Rufer geschrieben, bevor er ihn übergibt.
    const char* agent;  // eine der Kennungen, Zeichenketten dieses Moduls
    DWORD flags;
    DWORD stillstandMs;
    INTERNET_PORT port;
    int eigenerSockel;
    DWORD beginn;   // Beginn der Anfrage (GetTickCount)
    DWORD gesamtMs; // ihre Gesamtgrenze, auch fürs Lesen
    char host[256];
    char objekt[4096];
    Griffe g;
    int gesendet;
    // Die Leitung der laufenden Anfrage, unter sperre.
    LONG nummer;  // zählt die Aufträge: die Wache kappt nur die Anfrage, für die sie wacht
    int verbunden;
    ADDRESS_FAMILY familie;
    unsigned char adresse[16];
    SOCKET sockel;  // INVALID_SOCKET, solange unbekannt
    SOCKET vorher[VORHER_MAX];
    int vorherAnzahl;
};

namespace {

SRWLOCK sperre = SRWLOCK_INIT;
// Jeder lebende Helfer, auch verlassene; der Faden trägt sich als Letztes aus.
Helfer* lebende[HELFER_HOECHSTENS];
volatile LONG laufend = 0;

const char netzAnker = 0;

int unter_wine() {
    static volatile LONG bekannt = -1;
    LONG w = InterlockedCompareExchange(&bekannt, -1, -1);
    if (w < 0) {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        w = ntdll && GetProcAddress(ntdll, "wine_get_version") ? 1 : 0;
        InterlockedExchange(&bekannt, w);
    }
    return (int)w;
}

void helfer_loslassen(Helfer* h) {
    if (InterlockedDecrement(&h->halter) != 0) return;
    delete h;
}

// Weckt, wer auf bedingung wartet, nachdem stand oder beenden geändert wurde. Die
// leere Sperre dazwischen: ein Wartender prüft unter ihr und schläft mit ihr ein,
// so verpasst keiner eine Änderung, die vor dem Wecken geschah.
void wecken(Helfer* h, CONDITION_VARIABLE* bedingung) {
    AcquireSRWLockExclusive(&h->warten);
    ReleaseSRWLockExclusive(&h->warten);
    WakeAllConditionVariable(bedingung);
}

// Wartet unter h->warten, bis ein Auftrag da ist oder der Helfer enden soll,
// höchstens ms (INFINITE: ohne Grenze). 0, wenn die Zeit um ist.
int auf_auftrag_warten(Helfer* h, DWORD ms) {
    DWORD beginn = GetTickCount();
    int da = 1;
    AcquireSRWLockExclusive(&h->warten);
    while (InterlockedCompareExchange(&h->stand, 0, 0) != STAND_AUFTRAG &&
           !InterlockedCompareExchange(&h->beenden, 0, 0)) {
        DWORD rest = INFINITE;
        if (ms != INFINITE) {
            DWORD vergangen = GetTickCount() - beginn;
            if (vergangen >= ms) {
                da = 0;
                break;
            }
            rest = ms - vergangen;
        }
        SleepConditionVariableSRW(&h->auftragDa, &h->warten, rest, 0);
    }
    ReleaseSRWLockExclusive(&h->warten);
    return da;
}

// ---------------------------------------------------------------- Kappen

// Gegenstelle eines verbundenen Stream-Sockels; 0, wenn s keiner ist.
int gegenstelle(SOCKET s, sockaddr_storage* a) {
    int typ = 0;
    int laenge = sizeof(typ);
    if (getsockopt(s, SOL_SOCKET, SO_TYPE, (char*)&typ, &laenge) != 0 || typ != SOCK_STREAM) return 0;
    laenge = sizeof(*a);
    return getpeername(s, (sockaddr*)a, &laenge) == 0;
}

int passt(const Helfer* h, const sockaddr_storage* a) {
    if (!h->verbunden || a->ss_family != h->familie) return 0;
    if (a->ss_family == AF_INET) {
        const sockaddr_in* v4 = (const sockaddr_in*)a;
        return ntohs(v4->sin_port) == h->port && memcmp(&v4->sin_addr, h->adresse, 4) == 0;
    }
    if (a->ss_family == AF_INET6) {
        const sockaddr_in6* v6 = (const sockaddr_in6*)a;
        return ntohs(v6->sin6_port) == h->port && memcmp(&v6->sin6_addr, h->adresse, 16) == 0;
    }
    return 0;
}

// Der bekannte eigene Sockel eines anderen Helfers als nur?
int fremder_sockel(const Helfer* nur, SOCKET s) {
    for (int i = 0; i < HELFER_HOECHSTENS; ++i) {
        const Helfer* h = lebende[i];
        if (h && h != nur && h->verbunden && h->sockel == s) return 1;
    }
    return 0;
}

// Kein recv liest mehr, auch keines, das schon wartet.
void sockel_kappen(SOCKET s) {
    shutdown(s, SD_BOTH);
    CancelIoEx((HANDLE)s, NULL);
}

// Unter sperre. nur == NULL: jede Leitung jedes Helfers; sonst nur die Leitung
// dieses Helfers, und keine, die ein anderer als seine kennt.
void kappen_unter_sperre(Helfer* nur) {
    if (!unter_wine()) return;
    if (nur && !nur->verbunden) return;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return;
    sockaddr_storage a;
    if (nur && nur->sockel != INVALID_SOCKET) {
        if (gegenstelle(nur->sockel, &a) && passt(nur, &a)) sockel_kappen(nur->sockel);
    } else {
        for (UINT_PTR wert = 4; wert < GRIFFE_BIS; wert += 4) {
            SOCKET s = (SOCKET)wert;
            if (!gegenstelle(s, &a)) continue;
            int treffer = 0;
            if (nur) {
                treffer = passt(nur, &a) && !fremder_sockel(nur, s);
            } else {
                for (int i = 0; i < HELFER_HOECHSTENS && !treffer; ++i)
                    treffer = lebende[i] && passt(lebende[i], &a);
            }
            if (treffer) sockel_kappen(s);
        }
    }
    WSACleanup();
}

// Unter sperre: die Sockel, die jetzt mit der Gegenstelle von h verbunden sind.
int sockel_suchen(const Helfer* h, SOCKET* liste, int hoechstens) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 0;
    int n = 0;
    sockaddr_storage a;
    for (UINT_PTR wert = 4; wert < GRIFFE_BIS && n < hoechstens; wert += 4) {
        if (gegenstelle((SOCKET)wert, &a) && passt(h, &a)) liste[n++] = (SOCKET)wert;
    }
    WSACleanup();
    return n;
}

// Statusrückruf von WinINet, im synchronen Betrieb auf dem Faden des Helfers.
// Beim Verbinden nennt er die Adresse der Gegenstelle als Text. Für eine Anfrage
// mit eigenem Sockel ist ihr Sockel der, der beim Verbinden neu hinzukam.
void CALLBACK status_rueckruf(HINTERNET, DWORD_PTR kontext, DWORD status, LPVOID info, DWORD laenge) {
    Helfer* h = (Helfer*)kontext;
    if (!h) return;
    if (status == INTERNET_STATUS_CONNECTING_TO_SERVER && info) {
        char text[64];
        DWORD n = laenge < sizeof(text) - 1 ? laenge : (DWORD)sizeof(text) - 1;
        memcpy(text, info, n);
        text[n] = 0;
        unsigned char adresse[16];
        ADDRESS_FAMILY familie = AF_INET;
        if (inet_pton(AF_INET, text, adresse) != 1) {
            familie = AF_INET6;
            if (inet_pton(AF_INET6, text, adresse) != 1) return;
        }
        AcquireSRWLockExclusive(&sperre);
        h->familie = familie;
        memcpy(h->adresse, adresse, sizeof(adresse));
        h->verbunden = 1;
        h->sockel = INVALID_SOCKET;
        h->vorherAnzahl = h->eigenerSockel ? sockel_suchen(h, h->vorher, VORHER_MAX) : 0;
        ReleaseSRWLockExclusive(&sperre);
    } else if (status == INTERNET_STATUS_CONNECTED_TO_SERVER && h->eigenerSockel) {
        AcquireSRWLockExclusive(&sperre);
        SOCKET jetzt[VORHER_MAX];
        int n = h->verbunden ? sockel_suchen(h, jetzt, VORHER_MAX) : 0;
        SOCKET neu = INVALID_SOCKET;
        int neue = 0;
        for (int i = 0; i < n; ++i) {
            int alt = 0;
            for (int j = 0; j < h->vorherAnzahl && !alt; ++j) alt = h->vorher[j] == jetzt[i];
            if (!alt) {
                neu = jetzt[i];
                ++neue;
            }
        }
        // Nur eindeutig ist er der eigene; sonst kappt die Anfrage wie eine ohne.
        if (neue == 1) h->sockel = neu;
        ReleaseSRWLockExclusive(&sperre);
    }
}

// ---------------------------------------------------------------- Verbinden und Senden

// Zerlegt die URL in Host, Port und Pfad mit Abfrage. 0, wenn sie nicht passt.
int url_zerlegen(const char* url, Helfer* h) {
    char leitung[2048];
    if (!url_fuer_leitung(url, leitung, sizeof(leitung))) return 0;
    char pfad[2048];
    char zusatz[2048];
    URL_COMPONENTSA teile;
    memset(&teile, 0, sizeof(teile));
    teile.dwStructSize = sizeof(teile);
    teile.lpszHostName = h->host;
    teile.dwHostNameLength = sizeof(h->host);
    teile.lpszUrlPath = pfad;
    teile.dwUrlPathLength = sizeof(pfad);
    teile.lpszExtraInfo = zusatz;
    teile.dwExtraInfoLength = sizeof(zusatz);
    if (!InternetCrackUrlA(leitung, 0, 0, &teile)) return 0;
    if (teile.nScheme == INTERNET_SCHEME_HTTPS)
        h->flags |= INTERNET_FLAG_SECURE;
    else if (teile.nScheme != INTERNET_SCHEME_HTTP)
        return 0;
    h->port = teile.nPort;
    size_t pfadLaenge = strlen(pfad);
    size_t zusatzLaenge = strlen(zusatz);
    if (pfadLaenge + zusatzLaenge + 2 > sizeof(h->objekt)) return 0;
    if (pfadLaenge == 0)
        h->objekt[pfadLaenge++] = '/';
    else
        memcpy(h->objekt, pfad, pfadLaenge);
    memcpy(h->objekt + pfadLaenge, zusatz, zusatzLaenge);
    h->objekt[pfadLaenge + zusatzLaenge] = 0;
    return 1;
}

// Öffnet Internet-Griff, Verbindung und Anfrage und sendet die GET-Anfrage. Die
// Zeitgrenzen sitzen am Verbindungsgriff: nur dort beachtet Wine sie beim Senden
// und Empfangen. 1, wenn der Kopf der Antwort da ist.
int oeffnen_und_senden(Helfer* h) {
    Griffe* g = &h->g;
    g->netz = InternetOpenA(h->agent, INTERNET_OPEN_TYPE_PRECONFIG, NULL, NULL, 0);
    if (!g->netz) return 0;
    if (unter_wine()) InternetSetStatusCallbackA(g->netz, status_rueckruf);
    g->verbindung = InternetConnectA(g->netz, h->host, h->port, NULL, NULL, INTERNET_SERVICE_HTTP, 0,
                                     (DWORD_PTR)h);
    if (!g->verbindung) return 0;
    DWORD verbinden = NETZ_VERBINDEN_MS;
    DWORD stillstand = h->stillstandMs;
    if (!InternetSetOptionA(g->verbindung, INTERNET_OPTION_CONNECT_TIMEOUT, &verbinden, sizeof(verbinden)) ||
        !InternetSetOptionA(g->verbindung, INTERNET_OPTION_SEND_TIMEOUT, &stillstand, sizeof(stillstand)) ||
        !InternetSetOptionA(g->verbindung, INTERNET_OPTION_RECEIVE_TIMEOUT, &stillstand, sizeof(stillstand)))
        return 0;
    g->anfrage = HttpOpenRequestA(g->verbindung, "GET", h->objekt, NULL, NULL, NULL, h->flags, (DWORD_PTR)h);
    if (!g->anfrage) return 0;
    if (!HttpSendRequestA(g->anfrage, NULL, 0, NULL, 0)) return 0;
    // Setzt der Server die Verbindung zurück, ehe ein Byte Antwort kam (oder wurde
    // sie gekappt), meldet Wine das Senden oft als gelungen, mit leerem Kopf und
    // Status 0. Das ist keine Antwort. Jeder echte Status (auch 404) zählt.
    DWORD status = 0;
    DWORD groesse = sizeof(status);
    if (!HttpQueryInfoA(g->anfrage, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &groesse, NULL))
        return 0;
    return status != 0 ? 1 : 0;
}

void leitung_loesen(Helfer* h) {
    AcquireSRWLockExclusive(&sperre);
    h->verbunden = 0;
    h->sockel = INVALID_SOCKET;
    ReleaseSRWLockExclusive(&sperre);
}

DWORD WINAPI helfer_faden(LPVOID arg) {
    Helfer* h = (Helfer*)arg;
    HMODULE modul = h->modul;
    DWORD warten = INFINITE;
    LONG wacheFuer = 0;
    for (;;) {
        if (!auf_auftrag_warten(h, warten)) {
            // Die Gesamtgrenze ist um, und der Rufer liest womöglich noch.
            AcquireSRWLockExclusive(&sperre);
            if (h->nummer == wacheFuer) kappen_unter_sperre(h);
            ReleaseSRWLockExclusive(&sperre);
            warten = INFINITE;
            continue;
        }
        warten = INFINITE;
        if (InterlockedCompareExchange(&h->stand, STAND_LAEUFT, STAND_AUFTRAG) == STAND_AUFTRAG) {
            h->gesendet = oeffnen_und_senden(h);
            AcquireSRWLockExclusive(&sperre);
            wacheFuer = h->nummer;
            ReleaseSRWLockExclusive(&sperre);
            DWORD vergangen = GetTickCount() - h->beginn;
            if (InterlockedCompareExchange(&h->stand, STAND_FERTIG, STAND_LAEUFT) == STAND_LAEUFT) {
                if (h->gesendet && unter_wine()) warten = vergangen < h->gesamtMs ? h->gesamtMs - vergangen : 0;
                wecken(h, &h->fertig);
            } else {
                // Verlassen: niemand übernimmt die Griffe und liest den Körper. Kam
                // der Kopf nach dem Kappen des Abbruchs, liest Wine sonst beim
                // Schließen den ganzen Rest.
                AcquireSRWLockExclusive(&sperre);
                kappen_unter_sperre(h);
                ReleaseSRWLockExclusive(&sperre);
                leitung_loesen(h);
                griffe_schliessen(&h->g);
            }
        }
        if (InterlockedCompareExchange(&h->beenden, 0, 0)) break;
    }
    AcquireSRWLockExclusive(&sperre);
    for (int i = 0; i < HELFER_HOECHSTENS; ++i)
        if (lebende[i] == h) lebende[i] = NULL;
    ReleaseSRWLockExclusive(&sperre);
    helfer_loslassen(h);
    InterlockedDecrement(&laufend);
    if (modul) FreeLibraryAndExitThread(modul, 0);
    return 0;
}

// Unter sperre: ein neuer Helfer mit laufendem Faden, oder NULL.
Helfer* helfer_anlegen() {
    int platz = -1;
    for (int i = 0; i < HELFER_HOECHSTENS && platz < 0; ++i)
        if (!lebende[i]) platz = i;
    if (platz < 0) return NULL;
    Helfer* h = new (std::nothrow) Helfer;
    if (!h) return NULL;
    memset(h, 0, sizeof(*h));
    h->sockel = INVALID_SOCKET;
    InitializeSRWLock(&h->warten);
    InitializeConditionVariable(&h->auftragDa);
    InitializeConditionVariable(&h->fertig);
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &netzAnker, &h->modul)) {
        delete h;
        return NULL;
    }
    h->halter = 1;  // der Faden
    InterlockedIncrement(&laufend);
    HANDLE faden = CreateThread(NULL, 0, helfer_faden, h, 0, NULL);
    if (!faden) {
        InterlockedDecrement(&laufend);
        FreeLibrary(h->modul);
        delete h;
        return NULL;
    }
    CloseHandle(faden);
    h->imPool = 1;
    lebende[platz] = h;
    return h;
}

// Ein freier Helfer für den Rufer (der ihn dann mit hält), oder NULL.
Helfer* helfer_nehmen() {
    AcquireSRWLockExclusive(&sperre);
    Helfer* h = NULL;
    for (int i = 0; i < HELFER_HOECHSTENS && !h; ++i)
        if (lebende[i] && lebende[i]->imPool && !lebende[i]->belegt) h = lebende[i];
    if (!h && !abbruch_an()) h = helfer_anlegen();
    if (h) {
        h->belegt = 1;
        InterlockedIncrement(&h->halter);
    }
    ReleaseSRWLockExclusive(&sperre);
    return h;
}

void helfer_zurueckgeben(Helfer* h) {
    AcquireSRWLockExclusive(&sperre);
    h->belegt = 0;
    ReleaseSRWLockExclusive(&sperre);
    helfer_loslassen(h);
}

// Der Rufer wartet nicht mehr: der Helfer bekommt keinen Auftrag mehr und endet,
// sobald er aus WinINet zurück ist.
void helfer_verlassen(Helfer* h) {
    AcquireSRWLockExclusive(&sperre);
    h->imPool = 0;
    h->belegt = 0;
    ReleaseSRWLockExclusive(&sperre);
    InterlockedExchange(&h->beenden, 1);
    wecken(h, &h->auftragDa);
    helfer_loslassen(h);
}

}  // namespace

int anfrage_senden(const char* url, const char* agent, DWORD flags, DWORD stillstandMs, DWORD gesamtMs,
                   int eigenerSockel, Griffe* g, Helfer** helfer) {
    DWORD beginn = GetTickCount();
    g->netz = g->verbindung = g->anfrage = NULL;
    *helfer = NULL;
    if (abbruch_an()) return 0;
    Helfer* h = helfer_nehmen();
    if (!h) return 0;
    h->agent = agent;
    h->flags = flags;
    h->stillstandMs = stillstandMs;
    h->eigenerSockel = eigenerSockel;
    h->beginn = beginn;
    h->gesamtMs = gesamtMs;
    h->g.netz = h->g.verbindung = h->g.anfrage = NULL;
    h->gesendet = 0;
    AcquireSRWLockExclusive(&sperre);
    ++h->nummer;
    ReleaseSRWLockExclusive(&sperre);
    leitung_loesen(h);
    if (!url_zerlegen(url, h)) {
        helfer_zurueckgeben(h);
        return 0;
    }
    InterlockedExchange(&h->stand, STAND_AUFTRAG);
    wecken(h, &h->auftragDa);

    DWORD frist = NETZ_VERBINDEN_MS + stillstandMs + SPIELRAUM_MS;
    if (frist > gesamtMs) frist = gesamtMs;
    AcquireSRWLockExclusive(&h->warten);
    for (;;) {
        if (InterlockedCompareExchange(&h->stand, STAND_FERTIG, STAND_FERTIG) == STAND_FERTIG) break;
        DWORD vergangen = GetTickCount() - beginn;
        if (abbruch_an() || vergangen >= frist) break;
        DWORD rest = frist - vergangen;
        SleepConditionVariableSRW(&h->fertig, &h->warten, rest < ABBRUCH_TAKT_MS ? rest : ABBRUCH_TAKT_MS, 0);
    }
    ReleaseSRWLockExclusive(&h->warten);
    // Noch nicht durch: verlassen, wenn das noch geht; sonst kam er gerade noch.
    LONG vorher = InterlockedCompareExchange(&h->stand, STAND_VERLASSEN, STAND_LAEUFT);
    if (vorher == STAND_AUFTRAG) vorher = InterlockedCompareExchange(&h->stand, STAND_VERLASSEN, STAND_AUFTRAG);
    if (vorher != STAND_FERTIG) {
        helfer_verlassen(h);
        return 0;
    }
    InterlockedExchange(&h->stand, STAND_FREI);
    *g = h->g;
    h->g.netz = h->g.verbindung = h->g.anfrage = NULL;
    if (!h->gesendet) {
        leitung_loesen(h);
        griffe_schliessen(g);
        helfer_zurueckgeben(h);
        return 0;
    }
    *helfer = h;
    return 1;
}

void griffe_schliessen(Griffe* g) {
    if (g->netz) InternetSetStatusCallbackA(g->netz, NULL);
    if (g->anfrage) InternetCloseHandle(g->anfrage);
    if (g->verbindung) InternetCloseHandle(g->verbindung);
    if (g->netz) InternetCloseHandle(g->netz);
    g->anfrage = g->verbindung = g->netz = NULL;
}

void anfrage_abgeben(Helfer* h) {
    if (!h) return;
    leitung_loesen(h);
    helfer_zurueckgeben(h);
}

void anfrage_beenden(Helfer* h, Griffe* g, int kappen) {
    if (h && kappen) {
        AcquireSRWLockExclusive(&sperre);
        kappen_unter_sperre(h);
        ReleaseSRWLockExclusive(&sperre);
    }
    if (h) leitung_loesen(h);
    griffe_schliessen(g);
    if (h) helfer_zurueckgeben(h);
}

void helfer_abbrechen() {
    AcquireSRWLockExclusive(&sperre);
    for (int i = 0; i < HELFER_HOECHSTENS; ++i) {
        Helfer* h = lebende[i];
        if (!h) continue;
        h->imPool = 0;
        InterlockedExchange(&h->beenden, 1);
        wecken(h, &h->auftragDa);
        wecken(h, &h->fertig);
    }
    kappen_unter_sperre(NULL);
    ReleaseSRWLockExclusive(&sperre);
}

LONG helfer_laufend() { return InterlockedCompareExchange(&laufend, 0, 0); }

}  // namespace netz
