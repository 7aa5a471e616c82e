// Win32-Backend, Netzteil: die Textanfrage und der Dateiabruf über WinINet.
//
// Gebaut aus InternetConnectA, HttpOpenRequestA und HttpSendRequestA statt aus
// InternetOpenUrlA, weil nur so die Zeitgrenzen gelten: am Verbindungsgriff
// gesetzt, beachtet auch Wine sie beim Verbinden, Senden und Empfangen; am
// Internet-Griff bliebe ein schweigender Server ohne Empfangsgrenze.
//
// Abbrechen: einen Griff unter einem blockierten synchronen Aufruf zu schließen,
// beendet diesen nicht verlässlich. Die Schranke kommt deshalb beim Lesen aus den
// Zeitgrenzen und beim Verbinden aus einer eigenen Frist (der Helferfaden von
// anfrage_senden, denn Wine hält die Verbindungsgrenze nicht ein); der Schalter
// verhindert neue Anfragen, wartet auf einen Helfer nur noch kurz und beendet die
// Leseschleifen zwischen zwei Lesevorgängen.
#ifndef _CRT_SECURE_NO_WARNINGS
#define _CRT_SECURE_NO_WARNINGS
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <wininet.h>

#include "plattform/leitung_kodieren.h"
#include "plattform/plattform.h"

#include <new>
#include <string.h>

namespace {

volatile LONG netzAbbrechen = 0;

int abbruch_an() { return InterlockedCompareExchange(&netzAbbrechen, 0, 0) != 0; }

// Vorzeichenbehaftet in 32 Bit verglichen, damit der Überlauf des Zählers nicht stört.
int frist_um(DWORD beginn, DWORD dauer) { return (LONG)(GetTickCount() - beginn - dauer) >= 0; }

struct Griffe {
    HINTERNET netz;
    HINTERNET verbindung;
    HINTERNET anfrage;
};

void griffe_schliessen(Griffe* g) {
    if (g->anfrage) InternetCloseHandle(g->anfrage);
    if (g->verbindung) InternetCloseHandle(g->verbindung);
    if (g->netz) InternetCloseHandle(g->netz);
    g->anfrage = g->verbindung = g->netz = NULL;
}

// Ein Verbindungsauftrag: der Helferfaden öffnet die Griffe und sendet, der Rufer
// wartet mit eigener Frist darauf. Beide halten den Block; wer ihn zuletzt
// loslässt, gibt ihn frei und schließt die Griffe, die der Rufer nicht übernommen
// hat. Der Helfer fasst nichts außer diesem Block an, auch nicht den Puffer oder
// die Datei des Rufers.
struct Auftrag {
    volatile LONG halter;
    HANDLE fertig;
    HMODULE modul;
    const char* agent;  // eine der Kennungen, Zeichenketten dieses Moduls
    DWORD flags;
    DWORD stillstandMs;
    INTERNET_PORT port;
    char host[256];
    char objekt[4096];
    Griffe g;
    int gesendet;
};

// Helfer, die noch in WinINet stecken, auch verlassene. Mehr als zwei gibt es nie:
// steckt ein früherer noch, ist der Server ohnehin nicht erreichbar.
volatile LONG laufendeHelfer = 0;
const LONG HELFER_HOECHSTENS = 2;

// So oft sieht der Rufer beim Warten nach dem Abbruch.
const DWORD ABBRUCH_TAKT_MS = 50;
// So lange wartet er nach dem Abbruch höchstens noch: eine Empfangsgrenze der
// Textanfrage und etwas Luft. Der Stopp wartet 2,5 s auf den ganzen Arbeiter.
const DWORD ABBRUCH_NACHLAUF_MS = NETZ_STILLSTAND_MS + 100;
// Spielraum über den Zeitgrenzen von WinINet, damit diese zuerst greifen, wo sie gelten.
const DWORD SPIELRAUM_MS = 250;

const char netzAnker = 0;

void auftrag_loslassen(Auftrag* a) {
    if (InterlockedDecrement(&a->halter) != 0) return;
    griffe_schliessen(&a->g);
    CloseHandle(a->fertig);
    delete a;
}

// Zerlegt die URL in Host, Port und Pfad mit Abfrage. 0, wenn sie nicht passt.
int url_zerlegen(const char* url, Auftrag* a) {
    char leitung[2048];
    if (!url_fuer_leitung(url, leitung, sizeof(leitung))) return 0;
    char pfad[2048];
    char zusatz[2048];
    URL_COMPONENTSA teile;
    memset(&teile, 0, sizeof(teile));
    teile.dwStructSize = sizeof(teile);
    teile.lpszHostName = a->host;
    teile.dwHostNameLength = sizeof(a->host);
    teile.lpszUrlPath = pfad;
    teile.dwUrlPathLength = sizeof(pfad);
    teile.lpszExtraInfo = zusatz;
    teile.dwExtraInfoLength = sizeof(zusatz);
    if (!InternetCrackUrlA(leitung, 0, 0, &teile)) return 0;
    if (teile.nScheme == INTERNET_SCHEME_HTTPS)
        a->flags |= INTERNET_FLAG_SECURE;
    else if (teile.nScheme != INTERNET_SCHEME_HTTP)
        return 0;
    a->port = teile.nPort;
    size_t pfadLaenge = strlen(pfad);
    size_t zusatzLaenge = strlen(zusatz);
    if (pfadLaenge + zusatzLaenge + 2 > sizeof(a->objekt)) return 0;
    if (pfadLaenge == 0)
        a->objekt[pfadLaenge++] = '/';
    else
        memcpy(a->objekt, pfad, pfadLaenge);
    memcpy(a->objekt + pfadLaenge, zusatz, zusatzLaenge);
    a->objekt[pfadLaenge + zusatzLaenge] = 0;
    return 1;
}

// Öffnet Internet-Griff, Verbindung und Anfrage und sendet die GET-Anfrage.
// 1, wenn der Kopf der Antwort da ist.
int oeffnen_und_senden(Auftrag* a) {
    Griffe* g = &a->g;
    g->netz = InternetOpenA(a->agent, INTERNET_OPEN_TYPE_PRECONFIG, NULL, NULL, 0);
    if (!g->netz) return 0;
    g->verbindung = InternetConnectA(g->netz, a->host, a->port, NULL, NULL,
                                     INTERNET_SERVICE_HTTP, 0, 0);
    if (!g->verbindung) return 0;
    DWORD verbinden = NETZ_VERBINDEN_MS;
    DWORD stillstand = a->stillstandMs;
    if (!InternetSetOptionA(g->verbindung, INTERNET_OPTION_CONNECT_TIMEOUT, &verbinden,
                            sizeof(verbinden)) ||
        !InternetSetOptionA(g->verbindung, INTERNET_OPTION_SEND_TIMEOUT, &stillstand,
                            sizeof(stillstand)) ||
        !InternetSetOptionA(g->verbindung, INTERNET_OPTION_RECEIVE_TIMEOUT, &stillstand,
                            sizeof(stillstand)))
        return 0;
    g->anfrage = HttpOpenRequestA(g->verbindung, "GET", a->objekt, NULL, NULL, NULL, a->flags, 0);
    if (!g->anfrage) return 0;
    if (!HttpSendRequestA(g->anfrage, NULL, 0, NULL, 0)) return 0;
    // Setzt der Server die Verbindung zurück, ehe ein Byte Antwort kam, meldet Wine
    // das Senden oft als gelungen, mit leerem Kopf und Status 0. Das ist keine
    // Antwort, sonst gälte es als leerer Text. Jeder echte Status (auch 404) zählt.
    DWORD status = 0;
    DWORD groesse = sizeof(status);
    if (!HttpQueryInfoA(g->anfrage, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                        &groesse, NULL))
        return 0;
    return status != 0 ? 1 : 0;
}

// Der Helfer hält das Modul fest, solange er läuft: ein verlassener Helfer, der
// noch im Verbindungsaufbau steckt, überlebt so ein Entladen der DLL, ohne in
// freigegebenen Code zurückzukehren.
DWORD WINAPI helfer(LPVOID arg) {
    Auftrag* a = (Auftrag*)arg;
    HMODULE modul = a->modul;
    a->gesendet = oeffnen_und_senden(a);
    SetEvent(a->fertig);
    auftrag_loslassen(a);
    InterlockedDecrement(&laufendeHelfer);
    if (modul) FreeLibraryAndExitThread(modul, 0);
    return 0;
}

// Verbindet und sendet die Anfrage; 1, wenn der Kopf der Antwort da ist und die
// Griffe in g stehen (der Rufer schließt sie).
//
// Der Verbindungsaufbau läuft in einem Helferfaden: Wine hält die Verbindungsgrenze
// von WinINet nicht ein (der connect blockiert, bis das System aufgibt, bei einem
// Host, der nicht antwortet, Minuten), und einen blockierten synchronen Aufruf
// beendet auch InternetCloseHandle nicht. Der Rufer wartet darum selbst höchstens
// Verbindungs- plus Stillstandsgrenze und beim Abbruch gar nicht mehr; danach
// verlässt er den Helfer, der seine Griffe allein schließt, wenn WinINet zurückkehrt.
int anfrage_senden(const char* url, const char* agent, DWORD flags, DWORD stillstandMs,
                   Griffe* g) {
    if (abbruch_an()) return 0;
    Auftrag* a = new (std::nothrow) Auftrag;
    if (!a) return 0;
    memset(a, 0, sizeof(*a));
    a->agent = agent;
    a->flags = flags;
    a->stillstandMs = stillstandMs;
    if (!url_zerlegen(url, a)) {
        delete a;
        return 0;
    }
    a->fertig = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (!a->fertig) {
        delete a;
        return 0;
    }
    if (InterlockedIncrement(&laufendeHelfer) > HELFER_HOECHSTENS) {
        InterlockedDecrement(&laufendeHelfer);
        CloseHandle(a->fertig);
        delete a;
        return 0;
    }
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &netzAnker, &a->modul))
        a->modul = NULL;
    HMODULE modul = a->modul;
    a->halter = 2;
    HANDLE faden = CreateThread(NULL, 0, helfer, a, 0, NULL);
    if (!faden) {
        if (modul) FreeLibrary(modul);
        InterlockedDecrement(&laufendeHelfer);
        CloseHandle(a->fertig);
        delete a;
        return 0;
    }
    CloseHandle(faden);

    // Auch beim Abbruch wartet der Rufer noch eine Weile auf den Helfer: einer, der
    // auf die Antwort eines schweigenden Servers wartet, endet mit der
    // Empfangsgrenze von selbst, und nach dem Stopp soll kein Faden des Plugins mehr
    // laufen. Länger als ABBRUCH_NACHLAUF_MS nach dem Abbruch wartet er aber nicht,
    // damit der Stopp in seiner Frist bleibt; ein Helfer, der dann noch in WinINet
    // steckt (etwa beim Verbinden zu einem stummen Host), hält das Modul und ruft
    // nichts mehr.
    DWORD frist = NETZ_VERBINDEN_MS + stillstandMs + SPIELRAUM_MS;
    DWORD beginn = GetTickCount();
    DWORD abbruchSeit = 0;
    int abgebrochen = 0;
    int fertig = 0;
    for (;;) {
        DWORD jetzt = GetTickCount();
        if (!abgebrochen && abbruch_an()) {
            abgebrochen = 1;
            abbruchSeit = jetzt;
        }
        DWORD rest = frist - (jetzt - beginn);
        if (jetzt - beginn >= frist) break;
        if (abgebrochen) {
            if (jetzt - abbruchSeit >= ABBRUCH_NACHLAUF_MS) break;
            DWORD nachlauf = ABBRUCH_NACHLAUF_MS - (jetzt - abbruchSeit);
            if (nachlauf < rest) rest = nachlauf;
        }
        if (rest > ABBRUCH_TAKT_MS) rest = ABBRUCH_TAKT_MS;
        if (WaitForSingleObject(a->fertig, rest) == WAIT_OBJECT_0) {
            fertig = 1;
            break;
        }
    }
    int gesendet = 0;
    if (fertig) {
        // Der Helfer ist durch: seine Griffe gehören jetzt dem Rufer.
        *g = a->g;
        a->g.netz = a->g.verbindung = a->g.anfrage = NULL;
        gesendet = a->gesendet;
    }
    auftrag_loslassen(a);
    return gesendet;
}

// Liest, was schon da ist, höchstens groesse Bytes. Ein synchrones
// InternetReadFile wartet, bis sein Puffer voll oder der Körper zu Ende ist; ein
// Server, der Byte für Byte tröpfelt, hielte es so unter jeder Stillstandsgrenze
// fest. InternetQueryDataAvailable wartet dagegen nur auf das nächste Stück (mit
// der Empfangsgrenze), und dazwischen sehen die Schleifen nach Frist und Abbruch.
// TRUE mit 0 Bytes am Ende des Körpers.
BOOL lesen(HINTERNET anfrage, char* puffer, DWORD groesse, DWORD* gelesen) {
    *gelesen = 0;
    DWORD verfuegbar = 0;
    if (!InternetQueryDataAvailable(anfrage, &verfuegbar, 0, 0)) return FALSE;
    if (verfuegbar == 0) return TRUE;
    return InternetReadFile(anfrage, puffer, verfuegbar < groesse ? verfuegbar : groesse, gelesen);
}

}  // namespace

int32_t plattform_http_text(const char* url, char* puffer, int32_t kapazitaet) {
    if (!url || !puffer || kapazitaet < 1 || abbruch_an()) return -1;
    DWORD beginn = GetTickCount();
    Griffe g = {NULL, NULL, NULL};
    if (!anfrage_senden(url, PLATTFORM_AGENT_TEXT,
                        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                            INTERNET_FLAG_PRAGMA_NOCACHE,
                        NETZ_STILLSTAND_MS, &g)) {
        griffe_schliessen(&g);
        return -1;
    }
    // Ein Lesefehler mittendrin (Stillstand, abgerissene Verbindung) beendet die
    // Schleife; was bis dahin ankam, ist die Antwort.
    int32_t n = 0;
    while (n < kapazitaet - 1) {
        if (abbruch_an() && n == 0) {
            // Abgebrochen, bevor ein Byte kam: keine Antwort, statt einer leeren.
            griffe_schliessen(&g);
            return -1;
        }
        if (abbruch_an() || frist_um(beginn, NETZ_TEXT_GESAMT_MS)) break;
        DWORD gelesen = 0;
        if (!lesen(g.anfrage, puffer + n, (DWORD)(kapazitaet - 1 - n), &gelesen) || gelesen == 0)
            break;
        n += (int32_t)gelesen;
    }
    puffer[n] = 0;
    griffe_schliessen(&g);
    return n;
}

int plattform_http_datei(const char* url, FILE* ziel) {
    if (!url || !ziel || abbruch_an()) return 0;
    DWORD beginn = GetTickCount();
    Griffe g = {NULL, NULL, NULL};
    int gut = anfrage_senden(url, PLATTFORM_AGENT_DATEI,
                             INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                 INTERNET_FLAG_NO_UI,
                             NETZ_DATEI_STILLSTAND_MS, &g);
    DWORD status = 0;
    DWORD groesse = sizeof(status);
    if (gut)
        gut = HttpQueryInfoA(g.anfrage, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                             &groesse, NULL) &&
              status == 200;
    // Ein zu kurzer Körper endet wie ein vollständiger (ein Lesen mit 0 Bytes); nur
    // die angekündigte Länge unterscheidet die beiden, wo der Server eine schickt.
    DWORD angekuendigt = 0;
    groesse = sizeof(angekuendigt);
    int mitLaenge = gut && HttpQueryInfoA(g.anfrage, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                                          &angekuendigt, &groesse, NULL);
    unsigned long long summe = 0;
    char block[16384];
    while (gut) {
        if (abbruch_an() || frist_um(beginn, NETZ_DATEI_GESAMT_MS)) {
            gut = 0;
            break;
        }
        DWORD gelesen = 0;
        if (!lesen(g.anfrage, block, sizeof(block), &gelesen)) {
            gut = 0;
            break;
        }
        if (gelesen == 0) break;
        if (fwrite(block, 1, gelesen, ziel) != gelesen) gut = 0;
        summe += gelesen;
    }
    griffe_schliessen(&g);
    if (gut && mitLaenge && summe != angekuendigt) gut = 0;
    // Erst was wirklich aus dem Puffer der Datei heraus ist, ist geschrieben.
    if (gut && fflush(ziel) != 0) gut = 0;
    return gut;
}

void plattform_netz_abbrechen(int an) { InterlockedExchange(&netzAbbrechen, an ? 1 : 0); }
