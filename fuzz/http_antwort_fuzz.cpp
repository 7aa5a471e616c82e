// Fuzzer für den Leser der Antworten des eigenen Clients (plattform/http_lesen.h),
// gefahren wie plattform_http_text (tests/hilfen/http_abruf.h). Die Eingabe ist,
// was der Server schickt.
//
// Gelesen wird jede Eingabe ganz, Byte für Byte und in zwei Stückelungen, die aus
// ihren Bytes folgen, mit einer Aufnahme größer als sie und danach schließendem
// Server; dann mit Aufnahmen an den Grenzen ihres Körpers und mit offen bleibender
// Verbindung. Jeder Bruch einer dieser Regeln ist ein Absturz:
// - jede Stückelung gibt dasselbe Urteil (Antwort ja/nein, Status, Körper) und
//   denselben Leser am Schluss; leser_schritt hält seine Zusagen (http_abruf.h);
// - ohne Antwort bleiben Puffer und Status des Rufers unberührt; mit Antwort
//   steht der Körper im Puffer, höchstens kapazitaet − 1 Bytes, gefolgt von einer 0;
// - vollständig nur, wenn die Länge es sagt (dann sind es genau so viele Bytes
//   hinter dem Kopf), die Stücke endeten (nachgerechnet mit einem eigenen
//   Entstücken) oder, nur ohne beides, der Server schloss; vorher nur
//   Zwischenantworten, kein Kopf über 8 KiB, keine zwei Längen, kein
//   Transfer-Encoding in HTTP/1.0 und keine Kodierung außer chunked;
// - endete der Körper mit dem Schließen oder an der Aufnahme, zählen nur ganze
//   Zeilen; eine kleinere Aufnahme gibt die ganzen Zeilen des Anfangs, und eine
//   offene Verbindung gibt nur, was ohne das Schließen bewiesen ist;
// - was ein eigener, strenger Leser als wohlgeformt erkennt (RFC 9112 ohne jede
//   Nachsicht), urteilt der Leser genauso: keine gültige Antwort wird verworfen.
//
// Nachgesehen wird an drei Stellen, an denen heute anders geurteilt wird, als
// RFC 9112 und plattform.h verlangen (tests/daten/http_urteile.tsv): 204/304 mit
// Transfer-Encoding darf der Leser in Stücken lesen.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "plattform/http_lesen.h"
#include "tests/hilfen/http_abruf.h"

namespace {

void pruefen(bool gut) {
    if (!gut) __builtin_trap();
}

const size_t KOPF_MAX = sizeof(((http::Leser*)0)->kopf);
const uint8_t MUSTER = 0xA5;
const int32_t STATUS_UNBERUEHRT = -777;

// ---------------------------------------------------------------- Stückelung

struct Wuerfel {
    uint64_t x;
};

size_t zufaellig(void* z) {
    Wuerfel* w = (Wuerfel*)z;
    w->x ^= w->x << 13;
    w->x ^= w->x >> 7;
    w->x ^= w->x << 17;
    uint64_t r = w->x >> 8;
    return (w->x & 7) == 0 ? 1 + r % 4096 : 1 + r % 9;
}

uint64_t streuwert(const uint8_t* d, size_t n, uint64_t saat) {
    uint64_t h = 1469598103934665603ull ^ saat;
    for (size_t i = 0; i < n; ++i) h = (h ^ d[i]) * 1099511628211ull;
    return h | 1;
}

// ---------------------------------------------------------------- ein Lauf

struct Urteil {
    int antwort;
    int32_t status;
    std::string koerper;
};

bool operator==(const Urteil& a, const Urteil& b) {
    return a.antwort == b.antwort && (!a.antwort || (a.status == b.status && a.koerper == b.koerper));
}

Urteil keine() { return Urteil{0, 0, std::string()}; }

std::string ganze_zeilen(const std::string& s) {
    size_t lf = s.rfind('\n');
    return lf == std::string::npos ? std::string() : s.substr(0, lf + 1);
}

// Liest die Antwort mit der Aufnahme kapazitaet und prüft, was der Rufer sieht.
Urteil lesen(const uint8_t* d, size_t n, int schliesst, abruf::StueckGroesse stueck, void* zustand, size_t kapazitaet,
             abruf::Ausgang* aus) {
    // Genau so groß auf dem Heap: ASan meldet jedes Byte darüber hinaus.
    char* puffer = new char[kapazitaet];
    char* zwischen = new char[abruf::ZWISCHEN_GROESSE];
    memset(puffer, MUSTER, kapazitaet);
    int32_t status = STATUS_UNBERUEHRT;
    abruf::Ausgang a = abruf::abrufen((const char*)d, n, schliesst, stueck, zustand, puffer, (int32_t)kapazitaet,
                                      zwischen, &status);
    pruefen(a.fehler == NULL);
    pruefen(a.empfangen <= n);
    Urteil u = keine();
    if (a.ergebnis >= 0) {
        size_t laenge = (size_t)a.ergebnis;
        pruefen(laenge <= kapazitaet - 1 && puffer[laenge] == 0);
        pruefen(status == a.leser.status && status >= 200 && status <= 999);
        pruefen(laenge <= a.roh.size() && memcmp(puffer, a.roh.data(), laenge) == 0);
        u.antwort = 1;
        u.status = status;
        u.koerper.assign(puffer, laenge);
    } else {
        pruefen(a.ergebnis == abruf::OHNE_ANTWORT && status == STATUS_UNBERUEHRT);
        // Eine Aufnahme über dem Zwischenpuffer empfängt unmittelbar: dort steht
        // nach einem Fehlschlag Angefangenes (win32_netz.cpp).
        if (kapazitaet <= abruf::ZWISCHEN_GROESSE)
            for (size_t i = 0; i < kapazitaet; ++i) pruefen((uint8_t)puffer[i] == MUSTER);
    }
    delete[] zwischen;
    delete[] puffer;
    if (aus) *aus = a;
    return u;
}

// ---------------------------------------------------------------- eigene Sicht auf den Kopf

std::string klein(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

std::string beschnitten(const std::string& s) {
    size_t a = 0, e = s.size();
    while (a < e && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (e > a && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(a, e - a);
}

// Teilt an Kommas und schneidet Leerraum ab.
std::vector<std::string> liste(const std::string& wert) {
    std::vector<std::string> teile;
    size_t a = 0;
    for (;;) {
        size_t k = wert.find(',', a);
        teile.push_back(beschnitten(wert.substr(a, k == std::string::npos ? std::string::npos : k - a)));
        if (k == std::string::npos) break;
        a = k + 1;
    }
    return teile;
}

struct Kopf {
    size_t anfang, ende;  // ende: hinter der Leerzeile
    int status;           // 0: keine gültige Statuszeile
    int einsNull;         // Version vor 1.1
    int laengen;          // Zeilen mit Content-Length
    int laengeKaputt;     // ein Wert ist keine Zahl (nach dem Auffalten), oder zwei verschiedene
    uint64_t laenge;
    int kodierung;        // Transfer-Encoding kam vor
    int nurBekannte;      // jede Kodierung ist chunked oder identity
    int stuecke;          // die letzte Kodierung (außer identity) ist chunked
};

// "HTTP/" Ziffern "." Ziffern, Leerzeichen (und weiterer Leerraum), drei Ziffern,
// dann Leerzeichen, CR oder das Zeilenende: der Status, sonst 0.
int statuszeile(const std::string& z, int* einsNull) {
    if (z.compare(0, 5, "HTTP/") != 0) return 0;
    size_t i = 5, a = i;
    while (i < z.size() && z[i] >= '0' && z[i] <= '9') ++i;
    if (i == a || i >= z.size() || z[i] != '.') return 0;
    std::string gross = z.substr(a, i - a);
    a = ++i;
    while (i < z.size() && z[i] >= '0' && z[i] <= '9') ++i;
    if (i == a) return 0;
    std::string klein = z.substr(a, i - a);
    *einsNull = gross == "0" || (gross == "1" && klein == "0");
    // Weiterer Leerraum wie ein Leerzeichen: das dürfen Empfänger (RFC 9112, 4).
    if (i >= z.size() || z[i] != ' ') return 0;
    while (i < z.size() && (z[i] == ' ' || z[i] == '\t')) ++i;
    if (z.size() - i < 3) return 0;
    int s = 0;
    for (int k = 0; k < 3; ++k) {
        char c = z[i + k];
        if (c < '0' || c > '9') return 0;
        s = s * 10 + (c - '0');
    }
    i += 3;
    if (i < z.size() && z[i] != ' ' && z[i] != '\r') return 0;
    return s >= 100 ? s : 0;
}

// Der Kopf ab anfang bis zur ersten leeren Zeile (nur LF oder CR LF) nach der
// Statuszeile; ende 0, wenn keine kommt.
Kopf kopf_lesen(const std::string& t, size_t anfang) {
    Kopf k;
    memset(&k, 0, sizeof(k));
    k.anfang = anfang;
    k.nurBekannte = 1;
    std::vector<std::string> zeilen;
    size_t p = anfang;
    for (;;) {
        size_t lf = t.find('\n', p);
        if (lf == std::string::npos) return k;
        std::string z = t.substr(p, lf - p);
        p = lf + 1;
        if (!zeilen.empty() && (z.empty() || z == "\r")) break;
        zeilen.push_back(z);
    }
    k.ende = p;
    k.status = statuszeile(zeilen[0], &k.einsNull);
    // Felder, gefaltete Fortsetzungen als Leerzeichen angehängt (RFC 9112, 5.2).
    std::vector<std::pair<std::string, std::string> > felder;
    for (size_t i = 1; i < zeilen.size(); ++i) {
        const std::string& z = zeilen[i];
        if (z[0] == ' ' || z[0] == '\t') {
            if (!felder.empty()) felder.back().second += " " + beschnitten(z);
            continue;
        }
        // Eine Zeile ohne Doppelpunkt zählt nicht, ihre Fortsetzungen auch nicht.
        size_t dp = z.find(':');
        if (dp == std::string::npos) {
            felder.push_back(std::make_pair(std::string(), std::string()));
            continue;
        }
        felder.push_back(std::make_pair(klein(z.substr(0, dp)), z.substr(dp + 1)));
    }
    int hatZahl = 0;
    for (auto& f : felder) {
        std::string wert = beschnitten(f.second);
        if (f.first == "content-length") {
            ++k.laengen;
            for (const std::string& teil : liste(wert)) {
                if (teil.empty() || teil.size() > 19 || teil.find_first_not_of("0123456789") != std::string::npos) {
                    k.laengeKaputt = 1;
                    continue;
                }
                uint64_t zahl = strtoull(teil.c_str(), NULL, 10);
                if (hatZahl && zahl != k.laenge) k.laengeKaputt = 1;
                hatZahl = 1;
                k.laenge = zahl;
            }
        } else if (f.first == "transfer-encoding") {
            k.kodierung = 1;
            for (const std::string& teil : liste(wert)) {
                std::string kod = klein(teil);
                if (kod != "chunked" && kod != "identity") k.nurBekannte = 0;
                // "identity" (längst keine Kodierung mehr) übergeht der Leser.
                if (kod != "identity") k.stuecke = kod == "chunked";
            }
        }
    }
    return k;
}

// ---------------------------------------------------------------- eigenes Entstücken

enum { ST_KAPUTT = 0, ST_OFFEN = 1, ST_FERTIG = 2 };

// Entstückt t ab p, mit derselben Nachsicht, die der Leser verspricht (Zeilen
// auch nur mit LF, alles hinter ";" oder Leerraum nach der Größe bis zum LF ist
// Erweiterung). ST_FERTIG mit dem Körper in *koerper.
int entstuecken(const std::string& t, size_t p, std::string* koerper) {
    koerper->clear();
    for (;;) {
        size_t a = p;
        uint64_t groesse = 0;
        while (p < t.size() && http::hex_wert(t[p]) >= 0) {
            if (p - a >= 15) return ST_KAPUTT;
            groesse = groesse * 16 + (uint64_t)http::hex_wert(t[p++]);
        }
        if (p == t.size()) return ST_OFFEN;
        if (p == a) return ST_KAPUTT;
        if (t[p] == ';' || t[p] == ' ' || t[p] == '\t') {
            size_t lf = t.find('\n', p);
            if (lf == std::string::npos) return ST_OFFEN;
            p = lf + 1;
        } else if (t[p] == '\r') {
            if (p + 1 == t.size()) return ST_OFFEN;
            if (t[p + 1] != '\n') return ST_KAPUTT;
            p += 2;
        } else if (t[p] == '\n') {
            ++p;
        } else {
            return ST_KAPUTT;
        }
        if (groesse == 0) {
            // Anhang: Zeilen bis zu einer leeren (nur CR vor dem LF).
            for (;;) {
                size_t lf = t.find('\n', p);
                if (lf == std::string::npos) return ST_OFFEN;
                std::string z = t.substr(p, lf - p);
                p = lf + 1;
                if (z.find_first_not_of('\r') == std::string::npos) return ST_FERTIG;
            }
        }
        if (t.size() - p < groesse) return ST_OFFEN;
        koerper->append(t, p, (size_t)groesse);
        p += (size_t)groesse;
        if (p == t.size()) return ST_OFFEN;
        if (t[p] == '\n') {
            ++p;
        } else if (t[p] == '\r') {
            if (p + 1 == t.size()) return ST_OFFEN;
            if (t[p + 1] != '\n') return ST_KAPUTT;
            p += 2;
        } else {
            return ST_KAPUTT;
        }
    }
}

// Eine vollständige Antwort muss der Rahmung folgen, die ihr Kopf nennt.
void vollstaendig_pruefen(const std::string& t, const abruf::Ausgang& a, const Urteil& u, int schliesst) {
    // Die Köpfe von vorn: Zwischenantworten, dann der, dessen Ende der Leser meldet.
    Kopf k;
    size_t anfang = 0;
    for (;;) {
        k = kopf_lesen(t, anfang);
        pruefen(k.ende != 0 && k.status != 0 && k.ende - k.anfang <= KOPF_MAX);
        if (k.status >= 200) break;
        pruefen(!(k.kodierung && k.einsNull));
        anfang = k.ende;
    }
    pruefen(k.ende == a.kopfEnde && k.status == u.status);
    // Transfer-Encoding erst ab HTTP/1.1 und nur, was der Leser dekodiert.
    pruefen(!k.kodierung || (!k.einsNull && k.nurBekannte));
    // Eine kaputte Länge oder zwei verschiedene sind keine Antwort (ohne Stücke).
    pruefen(!k.laengeKaputt || k.stuecke);
    std::string rest = t.substr(k.ende);
    int ohneKoerper = k.status == 204 || k.status == 304;
    if (k.stuecke && (!ohneKoerper || a.leser.art == http::KOERPER_STUECKE)) {
        std::string koerper;
        pruefen(a.leser.art == http::KOERPER_STUECKE);
        pruefen(entstuecken(t, k.ende, &koerper) == ST_FERTIG && koerper == u.koerper);
    } else if (ohneKoerper) {
        pruefen(u.koerper.empty() && a.leser.art == http::KOERPER_LAENGE);
    } else if (k.laengen) {
        pruefen(a.leser.art == http::KOERPER_LAENGE && a.leser.laenge == k.laenge);
        pruefen(rest.size() >= k.laenge && rest.compare(0, (size_t)k.laenge, u.koerper) == 0);
    } else {
        // Nur das Schließen beendet ihn, und dann zählen nur ganze Zeilen.
        pruefen(a.leser.art == http::KOERPER_BIS_ENDE && schliesst);
        pruefen(!u.koerper.empty() && u.koerper == ganze_zeilen(rest));
    }
}

// ---------------------------------------------------------------- strenger Leser

// Ein eigener Leser ohne jede Nachsicht: Zeilen mit CR LF, ein Feld je Zeile als
// Token ":" Wert, keine Faltung, Statuszeile "HTTP/1.x SSS Grund". Wo er die
// Antwort erkennt, sagt er das Urteil voraus; sonst weiß er es nicht.
enum { UNBEKANNT, ERWARTET };

int tchar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c && strchr("!#$%&'*+-.^_`|~", c));
}
int wertzeichen(unsigned char c) { return c == ' ' || c == '\t' || (c >= 0x21 && c != 0x7F); }

// Eine Zeile bis CR LF ab p; 0, wenn kein CR LF kommt oder ein CR oder LF allein
// in ihr steht (dann weiß der strenge Leser nichts).
int zeile(const std::string& t, size_t p, std::string* z, size_t* weiter) {
    size_t e = p;
    while (e < t.size() && t[e] != '\r' && t[e] != '\n') ++e;
    if (e + 1 >= t.size() || t[e] != '\r' || t[e + 1] != '\n') return 0;
    *z = t.substr(p, e - p);
    *weiter = e + 2;
    return 1;
}

struct StrengeFelder {
    int gut;
    int laengen;
    int laengeUngueltig;  // kein 1*DIGIT (mit höchstens 18 Ziffern: mehr ist unbekannt)
    int laengenVerschieden;
    uint64_t laenge;
    int kodierungen;
    std::string kodierung;  // klein, beschnitten
};

// Felder bis zur Leerzeile; *p dahinter.
StrengeFelder felder_streng(const std::string& t, size_t* p) {
    StrengeFelder f = {0, 0, 0, 0, 0, 0, std::string()};
    std::string z;
    for (;;) {
        size_t weiter;
        if (!zeile(t, *p, &z, &weiter)) return f;
        *p = weiter;
        if (z.empty()) break;
        size_t dp = z.find(':');
        if (dp == std::string::npos || dp == 0) return f;
        for (size_t i = 0; i < dp; ++i)
            if (!tchar((unsigned char)z[i])) return f;
        for (size_t i = dp + 1; i < z.size(); ++i)
            if (!wertzeichen((unsigned char)z[i])) return f;
        std::string name = klein(z.substr(0, dp));
        std::string wert = beschnitten(z.substr(dp + 1));
        if (name == "content-length") {
            if (wert.size() > 18 && wert.find_first_not_of("0123456789") == std::string::npos) return f;
            if (wert.empty() || wert.find_first_not_of("0123456789") != std::string::npos) {
                // Listen gleicher Zahlen lässt RFC 9112 (6.3) zu: unbekannt.
                if (wert.find(',') != std::string::npos) return f;
                f.laengeUngueltig = 1;
            } else {
                uint64_t zahl = strtoull(wert.c_str(), NULL, 10);
                if (f.laengen && zahl != f.laenge) f.laengenVerschieden = 1;
                f.laenge = zahl;
            }
            ++f.laengen;
        } else if (name == "transfer-encoding") {
            ++f.kodierungen;
            f.kodierung = klein(wert);
        }
    }
    f.gut = 1;
    return f;
}

// Stücke ohne Nachsicht: Größe mit 1 bis 15 Hexziffern, Erweiterungen als
// ";" Token ["=" Token], CR LF überall, Anhang aus strengen Feldern.
int stuecke_streng(const std::string& t, size_t p, std::string* koerper, int* unbekannt) {
    koerper->clear();
    *unbekannt = 1;
    for (;;) {
        size_t a = p;
        uint64_t groesse = 0;
        while (p < t.size() && http::hex_wert(t[p]) >= 0) {
            if (p - a >= 15) return ST_KAPUTT;
            groesse = groesse * 16 + (uint64_t)http::hex_wert(t[p++]);
        }
        if (p == t.size()) {
            *unbekannt = 0;
            return ST_OFFEN;
        }
        if (p == a) return ST_KAPUTT;
        while (p < t.size() && t[p] == ';') {
            size_t n = ++p;
            while (p < t.size() && tchar((unsigned char)t[p])) ++p;
            if (p == n) return ST_KAPUTT;
            if (p < t.size() && t[p] == '=') {
                n = ++p;
                while (p < t.size() && tchar((unsigned char)t[p])) ++p;
                if (p == n) return ST_KAPUTT;
            }
        }
        if (p == t.size() || (t[p] == '\r' && p + 1 == t.size())) {
            *unbekannt = 0;
            return ST_OFFEN;
        }
        if (t[p] != '\r' || t[p + 1] != '\n') return ST_KAPUTT;
        p += 2;
        if (groesse == 0) {
            // Anhang: strenge Felder bis zur Leerzeile. Bricht er ab, ohne dass
            // etwas falsch war, fehlt nur der Rest.
            size_t q = p;
            StrengeFelder f = felder_streng(t, &q);
            if (f.gut) {
                *unbekannt = 0;
                return ST_FERTIG;
            }
            return ST_KAPUTT;
        }
        if (t.size() - p < groesse) {
            koerper->append(t, p, std::string::npos);
            *unbekannt = 0;
            return ST_OFFEN;
        }
        koerper->append(t, p, (size_t)groesse);
        p += (size_t)groesse;
        if (p == t.size() || (t[p] == '\r' && p + 1 == t.size())) {
            *unbekannt = 0;
            return ST_OFFEN;
        }
        if (t[p] != '\r' || t[p + 1] != '\n') return ST_KAPUTT;
        p += 2;
    }
}

// Das Urteil des strengen Lesers für die ganze Antwort mit schließendem Server.
int streng(const std::string& t, Urteil* soll) {
    size_t p = 0;
    for (;;) {
        size_t anfang = p;
        std::string z;
        size_t weiter;
        if (!zeile(t, p, &z, &weiter)) return UNBEKANNT;
        if (z.size() < 13 || z.compare(0, 7, "HTTP/1.") != 0 || (z[7] != '0' && z[7] != '1') || z[8] != ' ' ||
            z[9] < '1' || z[9] > '5' || z[10] < '0' || z[10] > '9' || z[11] < '0' || z[11] > '9' || z[12] != ' ')
            return UNBEKANNT;
        for (size_t i = 13; i < z.size(); ++i)
            if (!wertzeichen((unsigned char)z[i])) return UNBEKANNT;
        int status = (z[9] - '0') * 100 + (z[10] - '0') * 10 + (z[11] - '0');
        int einsNull = z[7] == '0';
        p = weiter;
        StrengeFelder f = felder_streng(t, &p);
        if (!f.gut) return UNBEKANNT;
        // Ein Kopf über 8 KiB ist keine Antwort, wie immer er aussieht.
        if (p - anfang > KOPF_MAX) {
            *soll = keine();
            return ERWARTET;
        }
        if (status < 200) {
            if (status == 101 || einsNull || f.laengen || f.kodierungen) return UNBEKANNT;
            continue;
        }
        const std::string rest = t.substr(p);
        if (f.kodierungen) {
            // Listen und mehrere Zeilen: unbekannt.
            if (f.kodierungen > 1 || f.kodierung.find_first_of(", \t") != std::string::npos) return UNBEKANNT;
            // Transfer-Encoding in HTTP/1.0 ist kaputte Rahmung (RFC 9112, 6.1).
            if (einsNull) {
                *soll = keine();
                return ERWARTET;
            }
            if (f.kodierung == "identity") return UNBEKANNT;  // längst keine Kodierung mehr
            // Eine Kodierung außer chunked liest der Client nicht.
            if (f.kodierung != "chunked") {
                *soll = keine();
                return ERWARTET;
            }
            // Stücke schlagen die Länge; eine kaputte daneben darf die Antwort verwerfen.
            if (f.laengeUngueltig || f.laengenVerschieden) return UNBEKANNT;
            if (status == 204 || status == 304) return UNBEKANNT;
            std::string koerper;
            int unbekannt;
            int s = stuecke_streng(t, p, &koerper, &unbekannt);
            if (unbekannt) return UNBEKANNT;
            *soll = s == ST_FERTIG ? Urteil{1, status, koerper} : keine();
            return ERWARTET;
        }
        // Ohne Körper endet die Antwort mit dem Kopf (RFC 9112, 6.3, vor jeder
        // Länge): eine kaputte Länge darin ist unbekannt.
        if (status == 204 || status == 304) {
            if (f.laengeUngueltig || f.laengenVerschieden) return UNBEKANNT;
            *soll = Urteil{1, status, std::string()};
            return ERWARTET;
        }
        if (f.laengeUngueltig || f.laengenVerschieden) {
            *soll = keine();
            return ERWARTET;
        }
        if (f.laengen) {
            *soll = rest.size() >= f.laenge ? Urteil{1, status, rest.substr(0, (size_t)f.laenge)} : keine();
        } else {
            std::string zeilen = ganze_zeilen(rest);
            *soll = zeilen.empty() ? keine() : Urteil{1, status, zeilen};
        }
        return ERWARTET;
    }
}

// ---------------------------------------------------------------- Aufnahme und offene Verbindung

// Das Urteil mit der Aufnahme kapazitaet aus dem Lesen ohne Grenze: passt der
// Körper in sie (auch genau: dann fehlt nichts), das Urteil ohne Grenze
// (mit derselben Verbindung); sonst die ganzen Zeilen der ersten kapazitaet − 1
// Bytes, wie immer die Verbindung endet.
Urteil mit_aufnahme(const abruf::Ausgang& ohneGrenze, size_t kapazitaet, const Urteil& sonst) {
    if (!ohneGrenze.kopfFertig) return sonst;
    size_t platz = kapazitaet - 1;
    const std::string& roh = ohneGrenze.roh;
    if (roh.size() <= platz) return sonst;
    std::string zeilen = ganze_zeilen(roh.substr(0, platz));
    return zeilen.empty() ? keine() : Urteil{1, ohneGrenze.leser.status, zeilen};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse > 40000) return 0;
    const std::string t((const char*)daten, groesse);
    const size_t unbegrenzt = groesse + 1;

    // Ohne Grenze, der Server schließt: ganz, Byte für Byte, zweimal gewürfelt.
    abruf::Ausgang a;
    Urteil u = lesen(daten, groesse, 1, abruf::alles_auf_einmal, NULL, unbegrenzt, &a);
    for (int art = 0; art < 3; ++art) {
        Wuerfel w = {streuwert(daten, groesse, (uint64_t)art)};
        abruf::Ausgang b;
        Urteil v = art == 0 ? lesen(daten, groesse, 1, abruf::byteweise, NULL, unbegrenzt, &b)
                            : lesen(daten, groesse, 1, zufaellig, &w, unbegrenzt, &b);
        pruefen(v == u);
        pruefen(b.leser.stand == a.leser.stand && b.leser.art == a.leser.art && b.leser.status == a.leser.status &&
                b.standVorEnde == a.standVorEnde && b.kopfFertig == a.kopfFertig && b.kopfEnde == a.kopfEnde &&
                b.roh == a.roh);
    }
    if (u.antwort) vollstaendig_pruefen(t, a, u, 1);

    // Was der strenge Leser erkennt, urteilt der Leser genauso.
    Urteil soll;
    if (streng(t, &soll) == ERWARTET) pruefen(soll == u);
    // Ohne Leerzeile kein Kopf, ohne Kopf keine Antwort.
    if (t.find("\n\n") == std::string::npos && t.find("\n\r\n") == std::string::npos) pruefen(!u.antwort);

    // Die Verbindung bleibt offen: nur was vor dem Ende der Bytes fertig war.
    Urteil offenSoll = a.standVorEnde == http::LESER_FERTIG ? u : keine();
    {
        abruf::Ausgang b;
        Wuerfel w = {streuwert(daten, groesse, 7)};
        Urteil v = lesen(daten, groesse, 0, zufaellig, &w, unbegrenzt, &b);
        pruefen(v == offenSoll);
        if (v.antwort) vollstaendig_pruefen(t, b, v, 0);
    }

    // Aufnahmen an den Grenzen des Körpers und ein paar andere.
    const size_t r = a.roh.size();
    size_t kapazitaeten[] = {1,
                             2,
                             r,
                             r + 1,
                             r + 2,
                             1 + (size_t)(streuwert(daten, groesse, 11) % 97),
                             abruf::ZWISCHEN_GROESSE,
                             abruf::ZWISCHEN_GROESSE + 1};
    for (size_t i = 0; i < sizeof(kapazitaeten) / sizeof(kapazitaeten[0]); ++i) {
        size_t kap = kapazitaeten[i];
        if (kap < 1 || kap > unbegrenzt + 1) continue;
        if (i >= 6 && groesse < abruf::ZWISCHEN_GROESSE - 2) continue;
        Urteil erwartet = mit_aufnahme(a, kap, u);
        abruf::Ausgang b;
        pruefen(lesen(daten, groesse, 1, abruf::alles_auf_einmal, NULL, kap, &b) == erwartet);
        Wuerfel w = {streuwert(daten, groesse, 20 + i)};
        pruefen(lesen(daten, groesse, 1, zufaellig, &w, kap, &b) == erwartet);
        pruefen(lesen(daten, groesse, 0, abruf::alles_auf_einmal, NULL, kap, &b) == mit_aufnahme(a, kap, offenSoll));
    }
    return 0;
}
