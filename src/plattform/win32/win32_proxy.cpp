// Win32-Backend, Netz: der Proxy, den der Benutzer in den Internetoptionen
// eingestellt hat.
//
// Gelesen aus der Registrierung unter dem Schlüssel SCHLUESSEL in
// HKEY_CURRENT_USER: ProxyEnable (DWORD), ProxyServer und ProxyOverride (Text).
// Diese Werte schreiben die Internetoptionen, unter Windows wie im Präfix von
// Wine; so gilt derselbe Weg an beiden Orten, ohne wininet.dll. Nicht gelesen
// werden die Einstellungen je Einwahl- oder VPN-Verbindung (binär unter
// Connections) und die automatische Konfiguration (AutoConfigURL, WPAD): mit
// ihr allein geht die Anfrage direkt hinaus.
//
// Ein Blick in die Registrierung sind unter Wine mehrere Anfragen an den
// wineserver; darum gilt das Gelesene 30 s, und die Anfragen dazwischen lesen nur
// unter einer geteilten Sperre.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "plattform/win32/win32_proxy.h"

namespace {

const ULONGLONG GILT_MS = 30000;
const char SCHLUESSEL[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct Einstellung {
    int proxyGilt;       // an und mit einem Proxy für http
    http::Stelle proxy;
    int tlsProxyGilt;    // an und mit einem Proxy für https
    http::Stelle tlsProxy;
    char ausnahmen[2048];
};

SRWLOCK sperre = SRWLOCK_INIT;
Einstellung gemerkt;
ULONGLONG gelesenUm = 0;
int gelesen = 0;

// Ein Textwert, immer mit 0 am Ende; leer, wenn er fehlt oder nicht passt.
void text_lesen(HKEY schluessel, const char* name, char* aus, DWORD groesse) {
    DWORD typ = 0;
    DWORD n = groesse - 1;
    if (RegQueryValueExA(schluessel, name, NULL, &typ, (BYTE*)aus, &n) != ERROR_SUCCESS ||
        (typ != REG_SZ && typ != REG_EXPAND_SZ)) {
        aus[0] = 0;
        return;
    }
    aus[n < groesse ? n : groesse - 1] = 0;
}

void einstellung_lesen(Einstellung* e) {
    e->proxyGilt = 0;
    e->tlsProxyGilt = 0;
    e->ausnahmen[0] = 0;
    HKEY schluessel;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SCHLUESSEL, 0, KEY_QUERY_VALUE, &schluessel) != ERROR_SUCCESS) return;
    DWORD an = 0;
    DWORD typ = 0;
    DWORD n = sizeof(an);
    // Ältere Systeme legten den Schalter als 4 Bytes REG_BINARY ab.
    if (RegQueryValueExA(schluessel, "ProxyEnable", NULL, &typ, (BYTE*)&an, &n) == ERROR_SUCCESS &&
        n == sizeof(an) && (typ == REG_DWORD || typ == REG_BINARY) && an) {
        char server[1024];
        text_lesen(schluessel, "ProxyServer", server, sizeof(server));
        text_lesen(schluessel, "ProxyOverride", e->ausnahmen, sizeof(e->ausnahmen));
        e->proxyGilt = http::proxy_waehlen(server, &e->proxy, "http");
        e->tlsProxyGilt = http::proxy_waehlen(server, &e->tlsProxy, "https");
    }
    RegCloseKey(schluessel);
}

int entscheiden(const Einstellung* e, const http::Stelle* ziel, int tls, http::Stelle* proxy) {
    if (!(tls ? e->tlsProxyGilt : e->proxyGilt) || http::proxy_umgehen(ziel, e->ausnahmen)) return 0;
    *proxy = tls ? e->tlsProxy : e->proxy;
    return 1;
}

}  // namespace

int proxy_fuer(const http::Stelle* ziel, int tls, http::Stelle* proxy) {
    ULONGLONG jetzt = GetTickCount64();
    AcquireSRWLockShared(&sperre);
    if (gelesen && jetzt - gelesenUm < GILT_MS) {
        int ueber = entscheiden(&gemerkt, ziel, tls, proxy);
        ReleaseSRWLockShared(&sperre);
        return ueber;
    }
    ReleaseSRWLockShared(&sperre);
    // Gelesen wird ohne Sperre, in ein eigenes Stück auf dem Stapel; lesen zwei
    // Fäden zugleich, gilt das zuletzt gemerkte.
    Einstellung neu;
    einstellung_lesen(&neu);
    AcquireSRWLockExclusive(&sperre);
    gemerkt = neu;
    gelesenUm = jetzt;
    gelesen = 1;
    int ueber = entscheiden(&gemerkt, ziel, tls, proxy);
    ReleaseSRWLockExclusive(&sperre);
    return ueber;
}
