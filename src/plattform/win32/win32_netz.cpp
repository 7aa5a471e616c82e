// Win32-Backend, Netzteil: die Textanfrage und der Dateiabruf über WinINet.
//
// Gebaut aus InternetConnectA, HttpOpenRequestA und HttpSendRequestA statt aus
// InternetOpenUrlA, weil nur so die Zeitgrenzen gelten: am Verbindungsgriff
// gesetzt, beachtet auch Wine sie beim Senden und Empfangen; am Internet-Griff
// bliebe ein schweigender Server ohne Empfangsgrenze. Verbinden und Senden laufen
// auf einem Helferfaden (win32_netz_helfer.cpp), gelesen wird auf dem Faden des
// Rufers.
//
// Abbrechen: einen Griff unter einem blockierten synchronen Aufruf zu schließen,
// beendet diesen nicht verlässlich. Der Schalter lässt neue Anfragen scheitern,
// beendet die Leseschleifen zwischen zwei Lesevorgängen und kappt unter Wine die
// stehenden Leitungen; das weckt auch einen Aufruf, der auf Daten wartet.
#ifndef _CRT_SECURE_NO_WARNINGS
#define _CRT_SECURE_NO_WARNINGS
#endif
#include "plattform/win32/win32_netz_intern.h"

#include <stdlib.h>
#include <string.h>

#include "plattform/plattform.h"

namespace netz {

namespace {

volatile LONG netzAbbrechen = 0;

// Die Griffe der zuletzt zu Ende gelesenen Textanfrage, noch offen: ihr Schließen
// kostet unter Wine so viel wie das Lesen der Antwort, und die Positionen sollen
// ohne diesen Umweg an den Client. Vollständig gelesen, ist nichts mehr zu kappen.
SRWLOCK aufgeschobenSperre = SRWLOCK_INIT;
Griffe aufgeschoben = {NULL, NULL, NULL};

// Vorzeichenbehaftet in 32 Bit verglichen, damit der Überlauf des Zählers nicht stört.
int frist_um(DWORD beginn, DWORD dauer) { return (LONG)(GetTickCount() - beginn - dauer) >= 0; }

// Ein Lesefehler, den eine eigene Schranke auslöste: die Stillstandsgrenze (Wine
// meldet den Fehler von Winsock) oder das Kappen (CancelIoEx).
int eigener_fehler(DWORD fehler) {
    return fehler == ERROR_INTERNET_TIMEOUT || fehler == WSAETIMEDOUT || fehler == ERROR_OPERATION_ABORTED;
}

// Liest, was schon da ist, höchstens groesse Bytes. Ein synchrones
// InternetReadFile wartet, bis sein Puffer voll oder der Körper zu Ende ist; ein
// Server, der Byte für Byte tröpfelt, hielte es so unter jeder Stillstandsgrenze
// fest. InternetQueryDataAvailable wartet dagegen nur auf das nächste Stück (mit
// der Empfangsgrenze), und dazwischen sehen die Schleifen nach Frist und Abbruch.
// TRUE mit 0 Bytes am Ende des Körpers (und nach dem Kappen).
BOOL lesen(HINTERNET anfrage, char* puffer, DWORD groesse, DWORD* gelesen) {
    *gelesen = 0;
    DWORD verfuegbar = 0;
    if (!InternetQueryDataAvailable(anfrage, &verfuegbar, 0, 0)) return FALSE;
    if (verfuegbar == 0) return TRUE;
    return InternetReadFile(anfrage, puffer, verfuegbar < groesse ? verfuegbar : groesse, gelesen);
}

// Die angekündigte Länge des Körpers, auch über 4 GiB; 0, wenn es keine gibt.
int angekuendigte_laenge(HINTERNET anfrage, unsigned long long* laenge) {
    char text[32];
    DWORD groesse = sizeof(text);
    if (!HttpQueryInfoA(anfrage, HTTP_QUERY_CONTENT_LENGTH, text, &groesse, NULL)) return 0;
    text[groesse < sizeof(text) ? groesse : sizeof(text) - 1] = 0;
    char* ende = NULL;
    *laenge = _strtoui64(text, &ende, 10);
    return ende != text;
}

}  // namespace

int abbruch_an() { return InterlockedCompareExchange(&netzAbbrechen, 0, 0) != 0; }

}  // namespace netz

using netz::abbruch_an;

int32_t plattform_http_text(const char* url, char* puffer, int32_t kapazitaet) {
    plattform_netz_aufraeumen();
    if (!url || !puffer || kapazitaet < 1 || abbruch_an()) return -1;
    DWORD beginn = GetTickCount();
    netz::Griffe g;
    netz::Helfer* h = NULL;
    if (!netz::anfrage_senden(url, PLATTFORM_AGENT_TEXT,
                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE,
                              NETZ_STILLSTAND_MS, NETZ_TEXT_GESAMT_MS, 0, &g, &h))
        return -1;
    // Mit angekündigter Länge endet das Lesen, sobald sie erreicht ist, ohne noch
    // einmal bei WinINet nach dem Ende zu fragen; das gilt auch für eine genau
    // volle Antwort: nichts ist ungelesen und nichts zu kappen (das Kappen sucht
    // den Socket unter allen Griffen).
    unsigned long long angekuendigt = 0;
    int mitLaenge = netz::angekuendigte_laenge(g.anfrage, &angekuendigt);
    // Ein Lesefehler mittendrin (Stillstand, abgerissene Verbindung) beendet die
    // Schleife; was bis dahin ankam, ist die Antwort.
    int32_t n = 0;
    int eigeneSchranke = 0;
    int ende = 0;
    for (;;) {
        if (mitLaenge && (unsigned long long)n == angekuendigt) {
            ende = 1;
            break;
        }
        if (n >= kapazitaet - 1) break;
        if (abbruch_an() || netz::frist_um(beginn, NETZ_TEXT_GESAMT_MS)) {
            eigeneSchranke = 1;
            break;
        }
        DWORD gelesen = 0;
        if (!netz::lesen(g.anfrage, puffer + n, (DWORD)(kapazitaet - 1 - n), &gelesen)) {
            eigeneSchranke = netz::eigener_fehler(GetLastError());
            break;
        }
        if (gelesen == 0) {
            ende = 1;
            break;
        }
        n += (int32_t)gelesen;
    }
    // Eine gekappte Leitung sieht aus wie das Ende des Körpers.
    if (abbruch_an()) eigeneSchranke = 1;
    if (ende && !eigeneSchranke) {
        // Zu Ende gelesen: geschlossen wird später (plattform_netz_aufraeumen).
        netz::anfrage_abgeben(h);
        AcquireSRWLockExclusive(&netz::aufgeschobenSperre);
        netz::aufgeschoben = g;
        ReleaseSRWLockExclusive(&netz::aufgeschobenSperre);
    } else {
        // Nicht zu Ende gelesen (voll, Frist, Abbruch): kappen, sonst läse das
        // Schließen unter Wine den ganzen Rest.
        netz::anfrage_beenden(h, &g, !ende);
    }
    // Von uns beendet, bevor ein Byte kam: keine Antwort, statt einer leeren, die
    // die Runde als "keine Position" läse.
    if (n == 0 && eigeneSchranke) return -1;
    puffer[n] = 0;
    return n;
}

int plattform_http_datei(const char* url, FILE* ziel, int64_t hoechstens, uint32_t gesamtMs) {
    if (!url || !ziel || hoechstens < 0 || abbruch_an()) return 0;
    DWORD beginn = GetTickCount();
    netz::Griffe g;
    netz::Helfer* h = NULL;
    if (!netz::anfrage_senden(url, PLATTFORM_AGENT_DATEI,
                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI,
                              NETZ_DATEI_STILLSTAND_MS, gesamtMs, 1, &g, &h))
        return 0;
    DWORD status = 0;
    DWORD groesse = sizeof(status);
    int gut = HttpQueryInfoA(g.anfrage, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &groesse, NULL) &&
              status == 200;
    // Ein zu kurzer Körper endet wie ein vollständiger (ein Lesen mit 0 Bytes); nur
    // die angekündigte Länge unterscheidet die beiden, wo der Server eine schickt.
    // Kündigt er mehr an, als erlaubt ist, wird gar nicht erst gelesen.
    unsigned long long angekuendigt = 0;
    int mitLaenge = gut && netz::angekuendigte_laenge(g.anfrage, &angekuendigt);
    if (mitLaenge && angekuendigt > (unsigned long long)hoechstens) gut = 0;
    unsigned long long summe = 0;
    int ende = 0;
    char block[16384];
    while (gut) {
        if (abbruch_an() || netz::frist_um(beginn, gesamtMs)) {
            gut = 0;
            break;
        }
        DWORD gelesen = 0;
        if (!netz::lesen(g.anfrage, block, sizeof(block), &gelesen)) {
            gut = 0;
            break;
        }
        if (gelesen == 0) {
            ende = 1;
            break;
        }
        if (summe + gelesen > (unsigned long long)hoechstens || fwrite(block, 1, gelesen, ziel) != gelesen) {
            gut = 0;
            break;
        }
        summe += gelesen;
    }
    if (abbruch_an()) gut = 0;
    netz::anfrage_beenden(h, &g, !ende);
    if (gut && mitLaenge && summe != angekuendigt) gut = 0;
    // Erst was wirklich aus dem Puffer der Datei heraus ist, ist geschrieben.
    if (gut && fflush(ziel) != 0) gut = 0;
    return gut;
}

void plattform_netz_abbrechen(int an) {
    InterlockedExchange(&netz::netzAbbrechen, an ? 1 : 0);
    if (an) netz::helfer_abbrechen();
}

void plattform_netz_aufraeumen() {
    AcquireSRWLockExclusive(&netz::aufgeschobenSperre);
    netz::Griffe g = netz::aufgeschoben;
    netz::aufgeschoben.netz = netz::aufgeschoben.verbindung = netz::aufgeschoben.anfrage = NULL;
    ReleaseSRWLockExclusive(&netz::aufgeschobenSperre);
    netz::griffe_schliessen(&g);
}

int plattform_netz_helfer_abwarten(uint32_t ms) {
    for (uint32_t gewartet = 0; netz::helfer_laufend() != 0; ++gewartet) {
        if (gewartet >= ms) return 0;
        Sleep(1);
    }
    return 1;
}
