// Fuzzer für die Prozentkodierung, so gefüttert wie das Plugin sie braucht: die
// eigene Kennung, wie die Runde sie vom Client nimmt (höchstens 255 Bytes bis zur
// ersten 0), mit der Grenze 252 in 255 Bytes; und derselbe Text als Zugangscode
// über code_setzen und anfrage_url in die 768 Bytes der Umgebungsanfrage (die
// Naht ist die Attrappe ohne Platte: code_setzen schreibt keine Datei).
// Die Ausgabe besteht nur aus unreservierten Zeichen und %XY, dekodiert sie
// einen Anfang der Eingabe, und die Kennung wird nie länger als 254 Zeichen.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "farnek_konfiguration.h"
#include "kern/zugangscode.h"
#include "net/endpunkte.h"

// Eigene Fassung der unreservierten Menge, nicht die des Plugins.
static int unreserviert(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && strchr("-._~", c) != nullptr);
}

static int hexziffer(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // auch kleine Buchstaben: die Kodierung schreibt nur große
}

// Dekodiert aus[0..n) nach roh und prüft dabei jedes Zeichen; gibt die Zahl der
// Bytes zurück. *letztes ist die Länge des letzten Stücks (1 oder 3).
static size_t dekodieren(const char* aus, size_t n, unsigned char* roh, size_t* letztes) {
    size_t r = 0;
    *letztes = 0;
    for (size_t i = 0; i < n;) {
        unsigned char c = (unsigned char)aus[i];
        if (c == '%') {
            if (i + 2 >= n) __builtin_trap();  // angeschnittenes %XY
            int hoch = hexziffer(aus[i + 1]), tief = hexziffer(aus[i + 2]);
            if (hoch < 0 || tief < 0) __builtin_trap();
            unsigned char b = (unsigned char)(hoch * 16 + tief);
            if (unreserviert(b) || b == 0) __builtin_trap();  // unnötig kodiert
            roh[r++] = b;
            i += 3;
            *letztes = 3;
        } else {
            if (!unreserviert(c)) __builtin_trap();  // roh durchgelassen
            roh[r++] = c;
            i += 1;
            *letztes = 1;
        }
    }
    return r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    // Der Client gibt einen terminierten Text; die Runde nimmt höchstens 255 Bytes.
    char text[4096];
    if (groesse > sizeof text - 1) groesse = sizeof text - 1;
    memcpy(text, daten, groesse);
    text[groesse] = 0;

    char kennung[256];
    strncpy(kennung, text, sizeof kennung - 1);
    kennung[sizeof kennung - 1] = 0;
    size_t laenge = strlen(kennung);

    char kodiert[255];
    memset(kodiert, '#', sizeof kodiert);
    size_t n = prozent_kodieren(kennung, kodiert, sizeof kodiert, 252);
    if (n != strnlen(kodiert, sizeof kodiert) || n > 252 + 2) __builtin_trap();
    unsigned char roh[256];
    size_t letztes = 0;
    size_t r = dekodieren(kodiert, n, roh, &letztes);
    if (r > laenge || memcmp(roh, kennung, r) != 0) __builtin_trap();
    // Weggelassen wird nur hinter der Grenze: dann hat die Ausgabe 252 Zeichen
    // oder mehr, und vor ihrem letzten Stück waren es weniger.
    if (r < laenge && n < 252) __builtin_trap();
    if (n >= 252 && n - letztes >= 252) __builtin_trap();

    // Derselbe Text als Zugangscode, Bau der URL wie in der Runde.
    code_setzen(text);
    char code[CODE_GROESSE];
    size_t codeLaenge = code_kopieren(code);
    char zusatz[300];
    snprintf(zusatz, sizeof zusatz, "&kennung=%s&modus=normal", kodiert);
    char url[URL_GROESSE_UMGEBUNG];
    int gebaut = anfrage_url(url, sizeof url, PFAD_UMGEBUNG, zusatz);
    if (gebaut != (codeLaenge > 0)) __builtin_trap();
    if (!gebaut) {
        if (url[0] != 0) __builtin_trap();
        return 0;
    }
    static const char VORNE[] = "http://" FARNEK_SERVER_ADRESSE PFAD_UMGEBUNG;
    if (strncmp(url, VORNE, sizeof VORNE - 1) != 0) __builtin_trap();
    const char* teil = url + sizeof VORNE - 1;
    // Der kodierte Code enthält kein "&": bis dahin reicht er, ganz.
    const char* ende = strchr(teil, '&');
    if (!ende || strcmp(ende, zusatz) != 0) __builtin_trap();
    size_t codeKodiert = (size_t)(ende - teil);
    unsigned char codeRoh[CODE_GROESSE * 3];
    size_t cr = dekodieren(teil, codeKodiert, codeRoh, &letztes);
    if (cr != codeLaenge || memcmp(codeRoh, code, cr) != 0) __builtin_trap();

    // Dazu ein zu knappes Ziel, wie es kein Aufrufer hat: genau so groß auf dem
    // Heap, dass ASan jedes Byte darüber hinaus meldet. Das erste Byte wählt die
    // Größe (1 bis 32), die Grenze bleibt weit.
    size_t knapp = groesse ? 1 + daten[0] % 32 : 1;
    char* ziel = new char[knapp];
    size_t k = prozent_kodieren(kennung, ziel, knapp, 1000);
    if (k >= knapp || k != strlen(ziel)) __builtin_trap();
    r = dekodieren(ziel, k, roh, &letztes);
    if (r > laenge || memcmp(roh, kennung, r) != 0) __builtin_trap();
    delete[] ziel;
    return 0;
}
