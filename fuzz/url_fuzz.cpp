// Fuzzer für URL, Gegenstelle und Proxy des eigenen Clients (plattform/http_lesen.h
// und plattform/leitung_kodieren.h), so gefüttert wie win32_netz.cpp und
// win32_proxy.cpp sie brauchen. Die Eingabe hat bis zu drei Teile, durch 0
// getrennt: die URL, die Proxy-Angabe (ProxyServer) und die Ausnahmeliste
// (ProxyOverride); was von der Registrierung kommt, ist höchstens so lang wie ihre
// Puffer dort. Das Lesen der Registrierung selbst (win32_proxy.cpp) ist kein
// reiner Teil; alles, was dort Text zerlegt, steht in http_lesen.h.
//
// Geprüft, jeder Bruch ein Absturz:
// - url_fuer_leitung: gelingt genau, wenn das Ergebnis mit seiner 0 passt; dann
//   nur sichtbares ASCII, jedes andere Byte als %XX, Byte für Byte nachgerechnet;
// - url_zerlegen und proxy_waehlen gegen eigene Fassungen der Regeln, die ihre
//   Kommentare nennen (Host, Port, Ziel; welcher Eintrag gilt); Host immer mit 0
//   in seinem Puffer;
// - eine zerlegte Stelle, wieder zur URL gebaut, zerlegt sich gleich; die Anfrage
//   ist genau die erwartete (kein CR, LF oder Leerzeichen, wo keins hingehört),
//   passt genau oder gar nicht;
// - proxy_umgehen und passt_muster gegen eigene Fassungen (Muster mit "*" als
//   Tabelle statt Rücksetzen, der eigene Rechner, <local>, <-loopback>).
#include <ctype.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "plattform/http_lesen.h"
#include "plattform/leitung_kodieren.h"
#include "plattform/plattform.h"

namespace {

void pruefen(bool gut) {
    if (!gut) __builtin_trap();
}

// Wie in win32_netz.cpp und win32_proxy.cpp.
const size_t LEITUNG_GROESSE = 2048;
const size_t ANFRAGE_GROESSE = 2600;
const size_t PROXY_GROESSE = 1024;
const size_t AUSNAHMEN_GROESSE = 2048;

std::string klein(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

int beginnt_http(const std::string& s) { return s.size() >= 7 && klein(s.substr(0, 7)) == "http://"; }
int beginnt_https(const std::string& s) { return s.size() >= 8 && klein(s.substr(0, 8)) == "https://"; }

// ---------------------------------------------------------------- eigene Fassungen

struct Stelle {
    int gut;
    std::string host;
    int v6;
    unsigned port;
};

// "host", "host:port", "[v6]", "[v6]:port"; Namen aus Buchstaben, Ziffern, "-",
// "." und "_", v6 aus Hexziffern, ":" und "."; Port 1–65535 mit höchstens 5 Ziffern.
Stelle stelle(const std::string& a, unsigned standard) {
    Stelle s = {0, std::string(), 0, standard};
    std::string rest;
    if (!a.empty() && a[0] == '[') {
        size_t zu = a.find(']');
        if (zu == std::string::npos) return s;
        s.host = a.substr(1, zu - 1);
        s.v6 = 1;
        for (char c : s.host)
            if (!isxdigit((unsigned char)c) && c != ':' && c != '.') return s;
        rest = a.substr(zu + 1);
    } else {
        size_t dp = a.find(':');
        s.host = a.substr(0, dp);
        if (dp != std::string::npos) rest = a.substr(dp);
        for (char c : s.host)
            if (!isalnum((unsigned char)c) && c != '-' && c != '.' && c != '_') return s;
    }
    if (s.host.empty() || s.host.size() > 255) return s;
    if (!rest.empty()) {
        std::string ziffern = rest.substr(1);
        if (rest[0] != ':' || ziffern.empty() || ziffern.size() > 5 ||
            ziffern.find_first_not_of("0123456789") != std::string::npos)
            return s;
        s.port = (unsigned)atoi(ziffern.c_str());
        if (s.port < 1 || s.port > 65535) return s;
    }
    s.gut = 1;
    return s;
}

void gleich(const Stelle& soll, const http::Stelle& ist) {
    pruefen(memchr(ist.host, 0, sizeof(ist.host)) != NULL);
    pruefen(ist.host == soll.host && ist.v6 == soll.v6 && ist.port == soll.port);
}

// Der Eintrag für http: der erste "http=…"; ohne ihn der erste ohne "=".
Stelle proxy(const std::string& angabe, const std::string& schema) {
    std::vector<std::string> eintraege;
    std::string e;
    for (char c : angabe) {
        if (c == ';' || c == ' ' || c == '\t') {
            if (!e.empty()) eintraege.push_back(e);
            e.clear();
        } else {
            e += c;
        }
    }
    if (!e.empty()) eintraege.push_back(e);
    const std::string* wahl = NULL;
    std::string wert;
    for (const std::string& x : eintraege) {
        size_t gl = x.find('=');
        if (gl == std::string::npos) {
            if (!wahl) wahl = &x;
        } else if (klein(x.substr(0, gl)) == schema) {
            wert = x.substr(gl + 1);
            wahl = &wert;
            break;
        }
    }
    if (!wahl) return Stelle{0, std::string(), 0, 0};
    std::string w = *wahl;
    if (beginnt_http(w)) w = w.substr(7);
    while (!w.empty() && w.back() == '/') w.pop_back();
    return stelle(w, 80);
}

// "*" für beliebig viele Zeichen, ohne Rücksicht auf die Schreibung: als Tabelle.
int muster(const std::string& m, const std::string& t) {
    std::vector<char> vorher(t.size() + 1, 0), jetzt(t.size() + 1);
    vorher[0] = 1;
    for (size_t j = 1; j <= t.size(); ++j) vorher[j] = 0;
    for (size_t i = 1; i <= m.size(); ++i) {
        char c = m[i - 1];
        jetzt[0] = c == '*' && vorher[0];
        for (size_t j = 1; j <= t.size(); ++j) {
            if (c == '*')
                jetzt[j] = vorher[j] || jetzt[j - 1];
            else
                jetzt[j] = vorher[j - 1] && http::klein(c) == http::klein(t[j - 1]);
        }
        vorher.swap(jetzt);
    }
    return vorher[t.size()];
}

int loopback(const std::string& host, int v6) {
    if (v6) return host == "::1" || host == "0:0:0:0:0:0:0:1";
    if (klein(host) == "localhost") return 1;
    return host.compare(0, 4, "127.") == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

int umgehen(const std::string& host, int v6, const std::string& liste) {
    int mitLoopback = 1, treffer = 0;
    std::string e;
    std::vector<std::string> eintraege;
    for (char c : liste) {
        if (strchr("; \t\r\n", c) && c) {
            if (!e.empty()) eintraege.push_back(e);
            e.clear();
        } else {
            e += c;
        }
    }
    if (!e.empty()) eintraege.push_back(e);
    for (std::string x : eintraege) {
        if (beginnt_http(x)) x = x.substr(7);
        if (klein(x) == "<-loopback>") {
            mitLoopback = 0;
        } else if (klein(x) == "<local>") {
            if (!v6 && host.find('.') == std::string::npos) treffer = 1;
        } else if (!x.empty()) {
            if (v6 && x.size() >= 2 && x[0] == '[' && x.back() == ']') x = x.substr(1, x.size() - 2);
            if (muster(x, host)) treffer = 1;
        }
    }
    return treffer || (mitLoopback && loopback(host, v6));
}

std::string stelle_text(const http::Stelle& s, unsigned standard = 80) {
    std::string t = s.v6 ? "[" + std::string(s.host) + "]" : std::string(s.host);
    if (s.port != standard) t += ":" + std::to_string(s.port);
    return t;
}

// ---------------------------------------------------------------- Teile der Eingabe

void url_pruefen(const std::string& url) {
    // Die Leitungsform, einmal mit dem Puffer von win32_netz.cpp, einmal knapp
    // (genau so groß auf dem Heap).
    size_t noetig = 0;
    for (unsigned char c : url) noetig += (c > 0x20 && c < 0x7F) ? 1 : 3;
    size_t groessen[] = {LEITUNG_GROESSE, 1 + url.size() % 61, noetig + 1, noetig};
    std::string leitung;
    int leitungGut = 0;
    for (size_t g : groessen) {
        if (g == 0) continue;
        char* aus = new char[g];
        int gut = url_fuer_leitung(url.c_str(), aus, g);
        pruefen(gut == (noetig + 1 <= g));
        if (gut) {
            pruefen(strlen(aus) == noetig);
            size_t k = 0;
            static const char hex[] = "0123456789ABCDEF";
            for (unsigned char c : url) {
                if (c > 0x20 && c < 0x7F) {
                    pruefen((unsigned char)aus[k++] == c);
                } else {
                    pruefen(aus[k] == '%' && aus[k + 1] == hex[c >> 4] && aus[k + 2] == hex[c & 15]);
                    k += 3;
                }
            }
            if (g == LEITUNG_GROESSE) {
                leitung = aus;
                leitungGut = 1;
            }
        }
        delete[] aus;
    }

    // Zerlegen, auch roh (ohne Leitungsform, mit Leerzeichen und Steuerzeichen).
    for (int roh = 0; roh < 2; ++roh) {
        const std::string& u = roh ? url : leitung;
        if (!roh && !leitungGut) continue;
        http::Url z;
        int gut = http::url_zerlegen(u.c_str(), &z);
        Stelle soll = {0, std::string(), 0, 0};
        size_t autoritaet = 0;
        // "http://" mit Port 80, "https://" mit 443.
        const int tls = beginnt_https(u);
        const size_t vorne = tls ? 8 : 7;
        const unsigned standard = tls ? 443 : 80;
        if (beginnt_http(u) || tls) {
            autoritaet = strcspn(u.c_str() + vorne, "/?#");
            soll = stelle(u.substr(vorne, autoritaet), standard);
        }
        pruefen(gut == soll.gut);
        if (!gut) continue;
        gleich(soll, z.stelle);
        pruefen(z.tls == tls);
        pruefen(z.ziel == u.c_str() + vorne + autoritaet);
        pruefen(z.zielLaenge == strcspn(z.ziel, "#"));
        std::string ziel(z.ziel, z.zielLaenge);
        if (roh) continue;

        // Wieder gebaut, zerlegt sie sich gleich.
        char s[300];
        size_t n = 0;
        pruefen(http::stelle_anhaengen(s, sizeof(s), &n, &z.stelle, (uint16_t)standard));
        pruefen(std::string(s, n) == stelle_text(z.stelle, standard) && s[n] == 0);
        std::string neu = (tls ? "https://" : "http://") + std::string(s) + ziel;
        http::Url z2;
        pruefen(http::url_zerlegen(neu.c_str(), &z2));
        pruefen(strcmp(z2.stelle.host, z.stelle.host) == 0 && z2.stelle.v6 == z.stelle.v6 &&
                z2.stelle.port == z.stelle.port && z2.tls == tls && std::string(z2.ziel, z2.zielLaenge) == ziel);

        // Die Anfrage, wie sie sein soll, genau passend oder gar nicht.
        // Über https geht die Anfrage nie in Absolutform (ein Proxy tunnelt nur).
        for (int absolut = 0; absolut < (tls ? 1 : 2); ++absolut) {
            for (int ohneCache = 0; ohneCache < 2; ++ohneCache) {
                std::string pfad = (ziel.empty() || ziel[0] != '/') ? "/" + ziel : ziel;
                std::string soll = "GET " + (absolut ? "http://" + stelle_text(z.stelle) : std::string()) + pfad +
                                   " HTTP/1.0\r\nHost: " + stelle_text(z.stelle, standard) +
                                   "\r\nUser-Agent: " PLATTFORM_AGENT_TEXT "\r\n" +
                                   (ohneCache ? "Pragma: no-cache\r\n" : "") + "Connection: close\r\n\r\n";
                // Das Ziel der Anfragezeile ohne Leerraum, die Zeilen ohne einzelne CR oder LF.
                pruefen(pfad.find_first_of(" \t\r\n") == std::string::npos);
                char* aus = new char[ANFRAGE_GROESSE];
                size_t laenge =
                    http::anfrage_bauen(aus, ANFRAGE_GROESSE, &z, absolut, PLATTFORM_AGENT_TEXT, ohneCache);
                if (soll.size() + 1 > ANFRAGE_GROESSE) {
                    pruefen(laenge == 0);
                } else {
                    pruefen(laenge == soll.size() && std::string(aus, laenge) == soll && aus[laenge] == 0);
                }
                delete[] aus;
                if (soll.size() + 1 > ANFRAGE_GROESSE) continue;
                aus = new char[soll.size() + 1];
                pruefen(http::anfrage_bauen(aus, soll.size() + 1, &z, absolut, PLATTFORM_AGENT_TEXT, ohneCache) ==
                        soll.size());
                delete[] aus;
                aus = new char[soll.size()];
                pruefen(http::anfrage_bauen(aus, soll.size(), &z, absolut, PLATTFORM_AGENT_TEXT, ohneCache) == 0);
                delete[] aus;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    std::string teile[3];
    size_t t = 0;
    for (size_t i = 0; i < groesse; ++i) {
        if (daten[i] == 0 && t < 2)
            ++t;
        else
            teile[t] += (char)daten[i];
    }
    // Jeder Teil ist ein Text mit 0 am Ende: was hinter einer weiteren 0 steht, zählt nicht.
    for (std::string& teil : teile) teil = teil.substr(0, teil.find('\0'));
    const std::string& urlText = teile[0];
    std::string angabe = teile[1].substr(0, PROXY_GROESSE - 1);
    std::string ausnahmen = teile[2].substr(0, AUSNAHMEN_GROESSE - 1);
    url_pruefen(urlText);

    // Proxy-Angabe.
    http::Stelle p;
    int gilt = http::proxy_waehlen(angabe.c_str(), &p);
    Stelle pSoll = proxy(angabe, "http");
    pruefen(gilt == pSoll.gut);
    if (gilt) gleich(pSoll, p);
    http::Stelle pTls;
    Stelle pTlsSoll = proxy(angabe, "https");
    int giltTls = http::proxy_waehlen(angabe.c_str(), &pTls, "https");
    pruefen(giltTls == pTlsSoll.gut);
    if (giltTls) gleich(pTlsSoll, pTls);

    // Ausnahmen für das Ziel der URL (oder, ohne brauchbare URL, den Proxy).
    http::Url z;
    http::Stelle ziel;
    if (http::url_zerlegen(urlText.c_str(), &z))
        ziel = z.stelle;
    else if (gilt)
        ziel = p;
    else
        return 0;
    pruefen(http::proxy_umgehen(&ziel, ausnahmen.c_str()) == umgehen(ziel.host, ziel.v6, ausnahmen));

    // Das Muster allein, ohne die Zerlegung in Einträge (Längen wie im Host).
    std::string m = ausnahmen.substr(0, 300), text = angabe.substr(0, 255);
    pruefen(http::passt_muster(m.data(), m.size(), text.data(), text.size()) == muster(m, text));
    return 0;
}
