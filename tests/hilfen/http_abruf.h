// Eine Textanfrage des eigenen Clients ohne Sockel: der Weg einer Antwort durch
// plattform_http_text (plattform/win32/win32_netz.cpp: empfangen, text_nehmen und
// der Schluss) mit plattform/http_lesen.h, so nachgestellt, dass die Bytes wie aus
// recv in Stücken kommen (nie mehr, als in der Aufnahme frei ist) und der Server
// danach schließt oder die Verbindung offen lässt, bis die Frist sie beendet. Für
// den Fuzzer des Lesers (fuzz/http_antwort_fuzz.cpp) und die Tafel der Urteile
// (tests/http_urteile_test.cpp). Nebenbei prüft es, was leser_schritt zusagt.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "plattform/http_lesen.h"

namespace abruf {

// Wie HTTP_OHNE_ANTWORT in plattform.h (das hier nicht eingebunden wird: es
// braucht die Konfiguration des Baus).
const int32_t OHNE_ANTWORT = -2;
// Wie ZWISCHEN_GROESSE in win32_netz.cpp: bis zu dieser Kapazität wartet der
// Körper im Zwischenpuffer, darüber empfängt die Aufnahme des Rufers unmittelbar.
const size_t ZWISCHEN_GROESSE = 32768;

// Die Größe des nächsten recv (≥ 1); es liefert davon so viel, wie noch da ist
// und in die Aufnahme passt.
typedef size_t (*StueckGroesse)(void* zustand);

struct Ausgang {
    int32_t ergebnis;     // wie plattform_http_text: n ≥ 0 oder OHNE_ANTWORT
    int standVorEnde;     // Stand des Lesers, als das Lesen aufhörte (vor leser_ende)
    http::Leser leser;    // am Schluss
    int kopfFertig;       // der letzte Kopf wurde angenommen (Körper oder fertig)
    size_t kopfEnde;      // Bytes der Antwort bis hinter die Leerzeile des letzten Kopfs
    std::string roh;      // der Körper in der Aufnahme, vor ganze_zeilen
    size_t empfangen;     // Bytes, die recv lieferte
    size_t angeboten;     // Bytes des Körpers, die der Leser herausgab
    const char* fehler;   // die erste gebrochene Zusage; null, wenn keine
};

namespace intern {

struct Senke {
    char* puffer;  // hierhin empfängt recv, ab puffer + belegt
    size_t groesse;
    size_t belegt;
    http::Aufnahme aufnahme;  // über demselben Puffer, wie in text_nehmen
};

// text_nehmen: der Körper in die Aufnahme (http::aufnahme_nehmen).
inline int nehmen(Senke* s, const char* daten, size_t n, Ausgang* a) {
    a->angeboten += n;
    // Das Ziel liegt nie hinter dem, was noch zu lesen ist (leser_schritt).
    if (n && daten < s->puffer + s->belegt && !a->fehler) a->fehler = "Körper liegt vor der Schreibstelle";
    size_t vorher = s->belegt;
    int weiter = http::aufnahme_nehmen(&s->aufnahme, daten, n);
    s->belegt = s->aufnahme.belegt;
    a->roh.append(s->puffer + vorher, s->belegt - vorher);
    return weiter;
}

inline int liest(const http::Leser* l) { return l->stand == http::LESER_KOPF || l->stand == http::LESER_KOERPER; }

// empfangen: 1 vollständig, 0 nicht.
inline int empfangen(const char* antwort, size_t n, int schliesst, StueckGroesse stueck, void* zustand, Senke* s,
                     Ausgang* a) {
    http::Leser* l = &a->leser;
    http::leser_anfangen(l);
    size_t pos = 0;
    int kopfGemeldet = 0;
    for (;;) {
        size_t frei = s->groesse - s->belegt;
        if (frei == 0 && !a->fehler) a->fehler = "recv ohne Platz in der Aufnahme";
        if (pos == n) {
            a->standVorEnde = l->stand;
            // recv gibt 0 (der Server schloss) oder wartet bis zur Frist.
            return schliesst ? http::leser_ende(l) : 0;
        }
        size_t r = stueck(zustand);
        if (r < 1) r = 1;
        if (r > n - pos) r = n - pos;
        if (r > frei) r = frei;
        memcpy(s->puffer + s->belegt, antwort + pos, r);
        pos += r;
        a->empfangen += r;
        const char* p = s->puffer + s->belegt;
        size_t k = r;
        while (liest(l)) {
            if (l->stand != http::LESER_KOPF && !kopfGemeldet) {
                kopfGemeldet = 1;
                a->kopfFertig = 1;
                a->kopfEnde = pos - k;
                int weiter = nehmen(s, NULL, 0, a);
                if (weiter <= 0) {
                    a->standVorEnde = l->stand;
                    return weiter == 0;
                }
            }
            if (k == 0) break;
            int kopfVorher = l->stand == http::LESER_KOPF;
            const char* koerper;
            size_t koerperLaenge;
            size_t v = http::leser_schritt(l, p, k, &koerper, &koerperLaenge);
            if (!a->fehler) {
                if (v == 0 || v > k)
                    a->fehler = "leser_schritt verbraucht nichts oder mehr, als da ist";
                else if (koerper < p || koerper + koerperLaenge > p + v)
                    a->fehler = "Körper außerhalb der verbrauchten Bytes";
                else if (kopfVorher && koerperLaenge)
                    a->fehler = "Körper aus einem Schritt im Kopf";
            }
            if (v == 0 || v > k) {
                a->standVorEnde = l->stand;
                return 0;  // sonst liefe die Schleife ewig
            }
            p += v;
            k -= v;
            // Ein neuer Kopf nach einer Zwischenantwort: sein Ende zählt.
            if (kopfVorher && l->stand != http::LESER_KOPF) a->kopfEnde = pos - k;
            if (koerperLaenge) {
                int weiter = nehmen(s, koerper, koerperLaenge, a);
                if (weiter <= 0) {
                    a->standVorEnde = l->stand;
                    return weiter == 0;
                }
            }
        }
        if (l->stand == http::LESER_KAPUTT) {
            a->standVorEnde = l->stand;
            return 0;
        }
        if (l->stand == http::LESER_FERTIG) {
            a->standVorEnde = l->stand;
            if (!kopfGemeldet) {
                a->kopfFertig = 1;
                return nehmen(s, NULL, 0, a) >= 0;
            }
            return 1;
        }
    }
}

}  // namespace intern

// plattform_http_text ab der gesendeten Anfrage: antwort[0..n) kommt in Stücken
// der Größe stueck(zustand), danach schließt der Server (schliesst) oder nicht.
// puffer hat kapazitaet Bytes (≥ 1), zwischen ZWISCHEN_GROESSE; *status (darf
// null sein) wird nur bei einer Antwort gesetzt.
inline Ausgang abrufen(const char* antwort, size_t n, int schliesst, StueckGroesse stueck, void* zustand,
                       char* puffer, int32_t kapazitaet, char* zwischen, int32_t* status) {
    Ausgang a;
    a.ergebnis = OHNE_ANTWORT;
    a.standVorEnde = http::LESER_KOPF;
    a.kopfFertig = 0;
    a.kopfEnde = 0;
    a.empfangen = 0;
    a.angeboten = 0;
    a.fehler = NULL;
    int direkt = (size_t)kapazitaet > ZWISCHEN_GROESSE;
    intern::Senke s;
    s.puffer = direkt ? puffer : zwischen;
    s.groesse = direkt ? (size_t)kapazitaet : ZWISCHEN_GROESSE;
    s.belegt = 0;
    s.aufnahme.puffer = s.puffer;
    s.aufnahme.belegt = 0;
    s.aufnahme.grenze = (size_t)kapazitaet - 1;
    s.aufnahme.abgeschnitten = 0;
    int vollstaendig = intern::empfangen(antwort, n, schliesst, stueck, zustand, &s, &a);
    if (!vollstaendig) return a;
    // Bewiesen ist das Ende nur durch die Länge oder das letzte Stück, und nur
    // für einen Körper, den die Aufnahme nicht kürzte.
    long gilt = http::aufnahme_gilt(&s.aufnahme, &a.leser);
    if (gilt < 0) return a;
    size_t laenge = (size_t)gilt;
    if (!direkt) memcpy(puffer, zwischen, laenge);
    puffer[laenge] = 0;
    if (status) *status = a.leser.status;
    a.ergebnis = (int32_t)laenge;
    return a;
}

// Stückelungen für abrufen.
inline size_t alles_auf_einmal(void*) { return (size_t)-1; }
inline size_t byteweise(void*) { return 1; }
// Feste Schrittweite; zustand zeigt auf ein size_t.
inline size_t feste_schritte(void* zustand) { return *(const size_t*)zustand; }

}  // namespace abruf
