// Der HTTP-Teil des eigenen Clients (http_lesen.h): einmal übersetzt, für das
// Win32-Backend, den Pfad des simulierten, die Tests und die Fuzzer. Ohne windows.h.
#include "plattform/http_lesen.h"

#include <string.h>

namespace http {

// ---------------------------------------------------------------- kleine Hilfen

char klein(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

// Gleich ohne Rücksicht auf Groß- und Kleinschreibung, a mit Länge n, b mit 0 am Ende.
static int gleich_ohne_fall(const char* a, size_t n, const char* b) {
    size_t i = 0;
    for (; i < n && b[i]; ++i)
        if (klein(a[i]) != klein(b[i])) return 0;
    // Both must end at the same place: a prefix is not enough, so "content" does not equal
    // "content-length".
    return i == n && b[i] == 0;
}

int hex_wert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = klein(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Dezimalzahl 1–65535 aus p[0..n); 0 sonst.
static uint16_t port_lesen(const char* p, size_t n) {
    // An empty text after the colon fails here, so "host:" is invalid. Five digits give at most
    // 99999, which cannot overflow wert; leading zeros count as digits.
    if (n == 0 || n > 5) return 0;
    uint32_t wert = 0;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        wert = wert * 10 + (uint32_t)(p[i] - '0');
    }
    // 0 can stand for failure because it is not an accepted port.
    return wert >= 1 && wert <= 65535 ? (uint16_t)wert : 0;
}

// ---------------------------------------------------------------- Gegenstelle

int stelle_lesen(const char* p, size_t n, uint16_t standardPort, Stelle* s) {
    // host stays empty until the last step, so a rejected text leaves no half-read name. v6 and
    // port may already have changed by then; after a 0 the caller must not use them.
    s->host[0] = 0;
    s->v6 = 0;
    s->port = standardPort;
    size_t hostAnfang = 0, hostEnde = 0, rest = 0;
    if (n > 0 && p[0] == '[') {
        const char* zu = (const char*)memchr(p, ']', n);
        if (!zu) return 0;
        hostAnfang = 1;
        hostEnde = (size_t)(zu - p);
        // For "[::1]:81" the bracket is at index 4: the host is the bytes 1 to 3, and rest is 5,
        // the colon before the port.
        rest = hostEnde + 1;
        // Checks the alphabet, not the form of the address. A zone such as "%eth0" fails at the
        // percent sign.
        for (size_t i = hostAnfang; i < hostEnde; ++i)
            if (hex_wert(p[i]) < 0 && p[i] != ':' && p[i] != '.') return 0;
        s->v6 = 1;
    } else {
        while (rest < n && p[rest] != ':') ++rest;
        // Without brackets the first colon ends the host. A bare "::1" therefore has an empty host
        // and fails the length check below.
        hostEnde = rest;
        for (size_t i = 0; i < hostEnde; ++i) {
            char c = p[i];
            int gut = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
            if (!gut) return 0;
        }
    }
    size_t hostLaenge = hostEnde - hostAnfang;
    // host holds 256 bytes, so a name may have up to 255 and the closing 0.
    if (hostLaenge == 0 || hostLaenge >= sizeof(s->host)) return 0;
    if (rest < n) {
        // Matters after a closing bracket, where "[::1]x" is rejected; in the other branch rest
        // already stands on a colon or at the end.
        if (p[rest] != ':') return 0;
        s->port = port_lesen(p + rest + 1, n - rest - 1);
        if (!s->port) return 0;
    }
    memcpy(s->host, p + hostAnfang, hostLaenge);
    s->host[hostLaenge] = 0;
    return 1;
}

// ---------------------------------------------------------------- URL und Anfrage

uint16_t standard_port(int tls) { return tls ? 443 : 80; }

// ziel points into url and is not copied: url must live, unchanged, as long as u is used.
int url_zerlegen(const char* url, Url* u) {
    if (!url) return 0;
    size_t schema = 0;
    for (; schema < 8 && url[schema] && url[schema] != ':'; ++schema) {
    }
    u->tls = schema == 5;
    const char* vorne = u->tls ? "https://" : "http://";
    size_t vorneLaenge = u->tls ? 8 : 7;
    for (size_t i = 0; i < vorneLaenge; ++i)
        if (klein(url[i]) != vorne[i]) return 0;  // endet auch an der 0 einer kurzen URL
    const char* autoritaet = url + vorneLaenge;
    size_t n = strcspn(autoritaet, "/?#");
    if (!stelle_lesen(autoritaet, n, standard_port(u->tls), &u->stelle)) return 0;
    u->ziel = autoritaet + n;
    u->zielLaenge = strcspn(u->ziel, "#");
    return 1;
}

// Expects *laenge to be the length of the text already in aus. If the new text does not fit,
// neither aus nor *laenge changes.
int anhaengen(char* aus, size_t groesse, size_t* laenge, const char* text, size_t n) {
    // The 1 is for the closing 0: with 8 bytes and 4 used, 3 more fit, but 4 do not.
    if (*laenge + n + 1 > groesse) return 0;
    memcpy(aus + *laenge, text, n);
    *laenge += n;
    aus[*laenge] = 0;
    return 1;
}
int anhaengen(char* aus, size_t groesse, size_t* laenge, const char* text) {
    return anhaengen(aus, groesse, laenge, text, strlen(text));
}

// A failure in the middle leaves the parts already appended in aus, so the caller has to discard
// the whole text.
int stelle_anhaengen(char* aus, size_t groesse, size_t* laenge, const Stelle* s, uint16_t standard) {
    char port[8];
    size_t p = sizeof(port) - 1;
    port[p] = 0;
    // Digits come out lowest first, so they are written from the back. For 8080 they fill indexes
    // 3 to 6, the colon goes to 2, and port + p is ":8080". Five digits, colon and 0 need 7 of the
    // 8 bytes.
    for (uint32_t wert = s->port; wert; wert /= 10) port[--p] = (char)('0' + wert % 10);
    port[--p] = ':';
    return anhaengen(aus, groesse, laenge, s->v6 ? "[" : "") && anhaengen(aus, groesse, laenge, s->host) &&
           anhaengen(aus, groesse, laenge, s->v6 ? "]" : "") &&
           (s->port == standard || anhaengen(aus, groesse, laenge, port + p));
}

size_t anfrage_bauen(char* aus, size_t groesse, const Url* u, int absolut, const char* agent,
                            int ohneCache) {
    // gut carries the first failure through the chain: after it nothing more is appended and the
    // result is 0, though aus may hold the beginning of a request.
    size_t n = 0;
    int gut = anhaengen(aus, groesse, &n, "GET ");
    if (absolut) gut = gut && anhaengen(aus, groesse, &n, "http://") && stelle_anhaengen(aus, groesse, &n, &u->stelle);
    if (u->zielLaenge == 0 || u->ziel[0] != '/') gut = gut && anhaengen(aus, groesse, &n, "/");
    gut = gut && anhaengen(aus, groesse, &n, u->ziel, u->zielLaenge) &&
          anhaengen(aus, groesse, &n, " HTTP/1.0\r\nHost: ") &&
          stelle_anhaengen(aus, groesse, &n, &u->stelle, standard_port(u->tls)) &&
          anhaengen(aus, groesse, &n, "\r\nUser-Agent: ") && anhaengen(aus, groesse, &n, agent) &&
          anhaengen(aus, groesse, &n, "\r\n") &&
          (!ohneCache || anhaengen(aus, groesse, &n, "Pragma: no-cache\r\n")) &&
          anhaengen(aus, groesse, &n, "Connection: close\r\n\r\n");
    return gut ? n : 0;
}

// ---------------------------------------------------------------- Antwort

void leser_anfangen(Leser* l) {
    // Also called by kopf_byte after an interim answer, so hatLaenge must be reset: a length from
    // the earlier head would otherwise clash with the real one. kopf needs no clearing, since
    // kopfLaenge bounds what is read.
    l->stand = LESER_KOPF;
    l->status = 0;
    l->art = KOERPER_BIS_ENDE;
    l->hatLaenge = 0;
    l->laenge = l->rest = 0;
    l->stueck = ST_GROESSE;
    l->ziffern = 0;
    l->zeileLeer = 1;
    l->kopfLaenge = 0;
}

static const char* leer_weg(const char* p, const char* ende) {
    while (p < ende && (*p == ' ' || *p == '\t')) ++p;
    return p;
}
// Removes the CR too, since lines are split at the LF and a CRLF leaves it at the end of the
// value.
static const char* leer_weg_hinten(const char* anfang, const char* p) {
    while (p > anfang && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\r')) --p;
    return p;
}

// "HTTP/x.y SSS ..." aus der ersten Zeile; der Status oder 0. *eins_null (darf
// null sein) wird 1 bei "HTTP/1.0" (und jeder Version vor 1.1).
static int statuszeile_lesen(const char* p, const char* ende, int* eins_null = NULL) {
    if (ende - p < 5 || memcmp(p, "HTTP/", 5) != 0) return 0;
    p += 5;
    // Set before the rest of the line is checked; it counts only if a status comes back.
    if (eins_null) *eins_null = ende - p >= 3 && (p[0] == '0' || (p[0] == '1' && p[1] == '.' && p[2] == '0'));
    const char* z = p;
    while (p < ende && *p >= '0' && *p <= '9') ++p;
    if (p == z || p >= ende || *p != '.') return 0;
    z = ++p;
    while (p < ende && *p >= '0' && *p <= '9') ++p;
    if (p == z || p >= ende || *p != ' ') return 0;
    p = leer_weg(p, ende);
    if (ende - p < 3) return 0;
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        if (p[i] < '0' || p[i] > '9') return 0;
        status = status * 10 + (p[i] - '0');
    }
    p += 3;
    // The code has exactly three digits: "2000" fails here, while "HTTP/1.1 200" without a reason
    // text passes.
    if (p < ende && *p != ' ' && *p != '\r') return 0;
    return status >= 100 ? status : 0;
}

// Der fertige Kopf in l->kopf: Status und Art des Körpers. 0, wenn er kaputt ist.
static int kopf_auswerten(Leser* l) {
    const char* p = l->kopf;
    const char* ende = l->kopf + l->kopfLaenge;
    const char* zeilenEnde = (const char*)memchr(p, '\n', (size_t)(ende - p));
    if (!zeilenEnde) return 0;
    int einsNull = 0;
    l->status = statuszeile_lesen(p, zeilenEnde, &einsNull);
    if (!l->status) return 0;
    int stuecke = 0;
    int kodierung = 0;
    // Das Feld der vorigen Zeile rahmt den Körper (Content-Length, Transfer-Encoding).
    int rahmenFeld = 0;
    // A line runs from p up to, but not including, its LF. The status line has already been dealt
    // with.
    for (p = zeilenEnde + 1; p < ende; p = zeilenEnde + 1) {
        zeilenEnde = (const char*)memchr(p, '\n', (size_t)(ende - p));
        if (!zeilenEnde) zeilenEnde = ende;
        // Eine gefaltete Fortsetzung (RFC 9112: obs-fold, als Leerzeichen zu
        // lesen) macht den Wert eines rahmenden Felds ungültig: "Content-Length:
        // 1" mit " 0" darunter ist weder 1 noch 10. Sonst zählt sie nicht.
        if (p < zeilenEnde && (*p == ' ' || *p == '\t')) {
            // A continuation of nothing but blanks is tolerated. rahmenFeld stays set across it,
            // so a further continuation is still judged as part of the same field.
            if (rahmenFeld && leer_weg_hinten(p, zeilenEnde) > leer_weg(p, zeilenEnde)) return 0;
            continue;
        }
        rahmenFeld = 0;
        const char* doppelpunkt = (const char*)memchr(p, ':', (size_t)(zeilenEnde - p));
        if (!doppelpunkt) continue;  // Leerzeile, Unsinn
        const char* wert = leer_weg(doppelpunkt + 1, zeilenEnde);
        const char* wertEnde = leer_weg_hinten(wert, zeilenEnde);
        size_t name = (size_t)(doppelpunkt - p);
        if (gleich_ohne_fall(p, name, "content-length")) {
            // 18 digits stay below 10^18 and so fit in 64 bits without overflow; leading zeros
            // count towards the limit.
            if (wert == wertEnde || wertEnde - wert > 18) return 0;
            uint64_t zahl = 0;
            for (const char* z = wert; z < wertEnde; ++z) {
                if (*z < '0' || *z > '9') return 0;
                zahl = zahl * 10 + (uint64_t)(*z - '0');
            }
            // Zwei verschiedene Längen: welche gilt, weiß niemand.
            if (l->hatLaenge && l->laenge != zahl) return 0;
            l->hatLaenge = 1;
            l->laenge = zahl;
            rahmenFeld = 1;
        } else if (gleich_ohne_fall(p, name, "transfer-encoding")) {
            // Set for "identity" as well, so that too is rejected in an HTTP/1.0 answer.
            kodierung = 1;
            rahmenFeld = 1;
            // Ohne Accept-Encoding darf nur "chunked" kommen; eine Kodierung, die
            // wir nicht lesen, ist keine vollständige Antwort.
            if (gleich_ohne_fall(wert, (size_t)(wertEnde - wert), "chunked"))
                stuecke = 1;
            else if (!gleich_ohne_fall(wert, (size_t)(wertEnde - wert), "identity"))
                return 0;
        }
    }
    // Transfer-Encoding kam erst mit HTTP/1.1: in einer Antwort mit 1.0 ist die
    // Rahmung kaputt (RFC 9112, 6.1), auch mit einer Content-Length daneben.
    if (kodierung && einsNull) return 0;
    // The order decides: chunks go before a Content-Length, which is then ignored. rest is still 0
    // from leser_anfangen, as the first size line needs.
    if (stuecke) {
        l->art = KOERPER_STUECKE;
        l->stand = LESER_KOERPER;
    } else if (l->status == 204 || l->status == 304) {
        // A 304 may announce the length of a body it does not send; waiting for it would stall the
        // reader. KOERPER_LAENGE marks the end as proven, so aufnahme_gilt returns 0 for the empty
        // body and not -1.
        l->art = KOERPER_LAENGE;
        l->rest = 0;
        l->stand = LESER_FERTIG;
    } else if (l->hatLaenge) {
        l->art = KOERPER_LAENGE;
        l->rest = l->laenge;
        // With length 0 no further byte will come to finish the reader, so it must be finished
        // here.
        l->stand = l->rest ? LESER_KOERPER : LESER_FERTIG;
    } else {
        l->art = KOERPER_BIS_ENDE;
        l->stand = LESER_KOERPER;
    }
    return 1;
}

// Ein Byte des Kopfs; am Ende der Leerzeile wird er ausgewertet. Zwischenantworten
// (1xx) werden übergangen: danach kommt der eigentliche Kopf.
static void kopf_byte(Leser* l, char c) {
    // Checked before storing: a head of exactly 8192 bytes, blank line included, still passes; one
    // more byte breaks the reader.
    if (l->kopfLaenge >= sizeof(l->kopf)) {
        l->stand = LESER_KAPUTT;
        return;
    }
    l->kopf[l->kopfLaenge++] = c;
    if (c != '\n') return;
    size_t n = l->kopfLaenge;
    // A blank line may end in LF or CRLF, whatever the line before used. The tests on n keep the
    // indexes inside kopf.
    int leereZeile = (n >= 2 && l->kopf[n - 2] == '\n') || (n >= 3 && l->kopf[n - 2] == '\r' && l->kopf[n - 3] == '\n');
    if (!leereZeile) return;
    if (!kopf_auswerten(l)) {
        l->stand = LESER_KAPUTT;
    } else if (l->status < 200) {
        // stand is LESER_KOPF again, so the loop in leser_schritt goes straight on with the next
        // head, which has the full buffer to itself.
        leser_anfangen(l);
    }
}

// Ein Steuerbyte beim Lesen in Stücken (Größenzeile, Zeilenende nach den Daten, Anhang).
static void stueck_byte(Leser* l, char c) {
    // In this switch return means the byte was accepted, break leads to LESER_KAPUTT below, and
    // the goto ends a size line.
    switch (l->stueck) {
    case ST_GROESSE: {
        int h = hex_wert(c);
        if (h >= 0) {
            if (++l->ziffern > 15) break;  // über 2^60: Unsinn
            // rest is 0 when a size begins, because ST_DATEN is left only when it has run down.
            // "1a" gives 1, then 1 * 16 + 10 = 26.
            l->rest = l->rest * 16 + (uint64_t)h;
            return;
        }
        // Without this an empty line would read as size 0 and pass for the last chunk.
        if (l->ziffern == 0) break;
        if (c == ';' || c == ' ' || c == '\t') {
            l->stueck = ST_ERWEITERUNG;
            return;
        }
        if (c == '\r') {
            l->stueck = ST_GROESSE_LF;
            return;
        }
        if (c == '\n') goto zeile_zu_ende;
        break;
    }
    case ST_ERWEITERUNG:
        // The extension is skipped unread up to the LF; the size before it stays in rest.
        if (c == '\n') goto zeile_zu_ende;
        return;
    case ST_GROESSE_LF:
        if (c == '\n') goto zeile_zu_ende;
        break;
    case ST_DATEN_CR:
        // After the announced number of bytes a line end must follow, CRLF or a bare LF. Anything
        // else means size and data do not agree.
        if (c == '\r') {
            l->stueck = ST_DATEN_LF;
            return;
        }
        if (c == '\n') {
            l->stueck = ST_GROESSE;
            return;
        }
        break;
    case ST_DATEN_LF:
        if (c == '\n') {
            l->stueck = ST_GROESSE;
            return;
        }
        break;
    case ST_ANHANG:
        if (c == '\n') {
            // Test first, then reset: in "X: 1", CRLF, CRLF the X clears zeileLeer, the first LF
            // sets it again, and the second finds it set and finishes. The trailer fields
            // themselves are dropped.
            if (l->zeileLeer) l->stand = LESER_FERTIG;
            l->zeileLeer = 1;
        } else if (c != '\r') {
            l->zeileLeer = 0;
        }
        return;
    }
    l->stand = LESER_KAPUTT;
    return;
zeile_zu_ende:
    l->ziffern = 0;
    // Size 0 is the last chunk: no data follows, just the trailer up to its blank line.
    if (l->rest == 0) {
        l->stueck = ST_ANHANG;
        l->zeileLeer = 1;
    } else {
        l->stueck = ST_DATEN;
    }
}

// One call handles a single stretch, either control bytes or body bytes, and stops where the kind
// changes. The caller goes on with daten plus the returned count.
size_t leser_schritt(Leser* l, const char* daten, size_t n, const char** koerper, size_t* koerperLaenge) {
    *koerper = daten;
    *koerperLaenge = 0;
    size_t i = 0;
    if (l->stand == LESER_KOPF) {
        while (i < n && l->stand == LESER_KOPF) kopf_byte(l, daten[i++]);
        // Stops right after the blank line, so body bytes that arrived in the same block are left
        // for the next call.
        return i;
    }
    // Finished or broken: claims the whole block, so a caller looping until everything is consumed
    // comes to an end.
    if (l->stand != LESER_KOERPER) return n;
    if (l->art == KOERPER_BIS_ENDE) {
        *koerperLaenge = n;
        return n;
    }
    if (l->art == KOERPER_LAENGE) {
        // Compared in 64 bits and narrowed only when rest is no larger than n, so a length beyond
        // size_t is not truncated.
        size_t nimm = (uint64_t)n < l->rest ? n : (size_t)l->rest;
        l->rest -= nimm;
        if (l->rest == 0) l->stand = LESER_FERTIG;
        *koerperLaenge = nimm;
        return nimm;
    }
    if (l->stueck == ST_DATEN) {
        size_t nimm = (uint64_t)n < l->rest ? n : (size_t)l->rest;
        l->rest -= nimm;
        if (l->rest == 0) l->stueck = ST_DATEN_CR;
        *koerperLaenge = nimm;
        return nimm;
    }
    while (i < n && l->stand == LESER_KOERPER && l->stueck != ST_DATEN) stueck_byte(l, daten[i++]);
    // The loop also stops on reaching ST_DATEN, so chunk data begins exactly at daten in the next
    // call.
    return i;
}

size_t ganze_zeilen(const char* koerper, size_t n) {
    while (n > 0 && koerper[n - 1] != '\n') --n;
    return n;
}

int aufnahme_nehmen(Aufnahme* a, const char* daten, size_t n) {
    // Relies on belegt not exceeding grenze, or the unsigned difference would wrap; nimm keeps it
    // so.
    size_t platz = a->grenze - a->belegt;
    size_t nimm = n < platz ? n : platz;
    if (nimm) memmove(a->puffer + a->belegt, daten, nimm);
    a->belegt += nimm;
    if (nimm < n) {
        // A buffer filled exactly is not cut. With 2 bytes free, n = 2 returns 1; n = 3 stores 2
        // and returns 0.
        a->abgeschnitten = 1;
        return 0;
    }
    return 1;
}

long aufnahme_gilt(const Aufnahme* a, const Leser* l) {
    if (l->stand == LESER_FERTIG && l->art != KOERPER_BIS_ENDE && !a->abgeschnitten) return (long)a->belegt;
    size_t n = ganze_zeilen(a->puffer, a->belegt);
    return n ? (long)n : -1;
}

int leser_ende(Leser* l) {
    if (l->stand == LESER_KOERPER && l->art == KOERPER_BIS_ENDE) l->stand = LESER_FERTIG;
    return l->stand == LESER_FERTIG;
}

// ---------------------------------------------------------------- Proxy

int proxy_waehlen(const char* angabe, Stelle* s, const char* schema) {
    if (!angabe) return 0;
    // An entry without "=" is just a fallback, and the first one is kept. "p:8080;https=s:1" gives
    // s:1 for https and p:8080 for http.
    const char* allgemein = NULL;
    size_t allgemeinLaenge = 0;
    const char* p = angabe;
    while (*p) {
        size_t n = strcspn(p, "; \t");
        const char* gleich = (const char*)memchr(p, '=', n);
        const char* wert = NULL;
        size_t wertLaenge = 0;
        if (gleich) {
            if (gleich_ohne_fall(p, (size_t)(gleich - p), schema)) {
                wert = gleich + 1;
                wertLaenge = n - (size_t)(wert - p);
            }
        } else if (n > 0 && !allgemein) {
            allgemein = p;
            allgemeinLaenge = n;
        }
        if (wert) {
            // An entry for the scheme wins even when empty: "p:1;http=" gives 0 for http, not p:1.
            allgemein = wert;
            allgemeinLaenge = wertLaenge;
            break;
        }
        p += n;
        while (*p == ';' || *p == ' ' || *p == '\t') ++p;
    }
    if (!allgemein) return 0;
    if (allgemeinLaenge >= 7 && gleich_ohne_fall(allgemein, 7, "http://")) {
        allgemein += 7;
        allgemeinLaenge -= 7;
    }
    while (allgemeinLaenge > 0 && allgemein[allgemeinLaenge - 1] == '/') --allgemeinLaenge;
    return stelle_lesen(allgemein, allgemeinLaenge, 80, s);
}

// Works without recursion: it remembers the last star and, on a mismatch, lets that star take one
// more character. "*.de" on "a.de.de" first matches the inner ".de", finds text left over, and
// goes on to the last one.
int passt_muster(const char* muster, size_t m, const char* text, size_t n) {
    size_t i = 0, j = 0, stern = (size_t)-1, merk = 0;
    while (j < n) {
        if (i < m && muster[i] == '*') {
            stern = i++;
            merk = j;
        } else if (i < m && klein(muster[i]) == klein(text[j])) {
            ++i;
            ++j;
        } else if (stern != (size_t)-1) {
            i = stern + 1;
            j = ++merk;
        } else {
            return 0;
        }
    }
    while (i < m && muster[i] == '*') ++i;
    // The text is used up; the pattern matches if nothing but stars was left of it.
    return i == m;
}

int ist_loopback(const Stelle* s) {
    // Compared as text, so these two spellings count and no others.
    if (s->v6) return strcmp(s->host, "::1") == 0 || strcmp(s->host, "0:0:0:0:0:0:0:1") == 0;
    if (gleich_ohne_fall(s->host, strlen(s->host), "localhost")) return 1;
    if (strncmp(s->host, "127.", 4) != 0) return 0;
    // Keeps out names that merely begin like the address, such as "127.example.com".
    for (const char* p = s->host; *p; ++p)
        if ((*p < '0' || *p > '9') && *p != '.') return 0;
    return 1;
}

int proxy_umgehen(const Stelle* ziel, const char* ausnahmen) {
    // The list is read to its end even after a match. "<-loopback>" switches off just the
    // automatic rule: with "<-loopback>;localhost" the host localhost still bypasses the proxy.
    int loopbackUmgehen = 1;
    int treffer = 0;
    const char* host = ziel->host;
    size_t hostLaenge = strlen(host);
    const char* p = ausnahmen ? ausnahmen : "";
    while (*p) {
        size_t n = strcspn(p, "; \t\r\n");
        const char* e = p;
        size_t m = n;
        if (m >= 7 && gleich_ohne_fall(e, 7, "http://")) {
            e += 7;
            m -= 7;
        }
        if (gleich_ohne_fall(e, m, "<-loopback>")) {
            loopbackUmgehen = 0;
        } else if (gleich_ohne_fall(e, m, "<local>")) {
            // An IPv6 address usually has no dot either, but is not a local name, hence the test
            // of v6.
            if (!ziel->v6 && !memchr(host, '.', hostLaenge)) treffer = 1;
        } else if (m > 0) {
            // "[::1]" in der Liste meint den Host ::1.
            if (ziel->v6 && m >= 2 && e[0] == '[' && e[m - 1] == ']') {
                ++e;
                m -= 2;
            }
            if (passt_muster(e, m, host, hostLaenge)) treffer = 1;
        }
        p += n;
        while (*p == ';' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    }
    return treffer || (loopbackUmgehen && ist_loopback(ziel));
}

}  // namespace http
