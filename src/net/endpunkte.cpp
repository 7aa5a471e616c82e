// URL-Bau und Prozentkodierung.
#include "net/endpunkte.h"

#include <stdio.h>
#include <string.h>

#include "farnek_konfiguration.h"
#include "kern/zugangscode.h"

// Builds request addresses for the game server in buffers the caller supplies. anfrage_url fetches
// the access code, percent-encodes it and sets it between path and extra parameters, while
// karten_url needs no code. Both cut an overlong address at the buffer's end.
static int unreserviert(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

size_t prozent_kodieren(const char* text, char* ziel, size_t groesse, size_t grenze) {
    static const char HEX[] = "0123456789ABCDEF";
    size_t n = 0;
    if (groesse == 0) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        // Four bytes must be free, three for an escape and one for the closing 0, even if the next
        // byte goes out unchanged: with groesse 8 the last one can start at n = 4.
        if (n + 4 > groesse) break;
        if (unreserviert(*p)) {
            ziel[n++] = static_cast<char>(*p);
        } else {
            ziel[n++] = '%';
            // High half first: "&" is 0x26 and becomes "%26".
            ziel[n++] = HEX[*p >> 4];
            ziel[n++] = HEX[*p & 15];
        }
        if (n >= grenze) break;
    }
    ziel[n] = 0;
    return n;
}

int anfrage_url(char* url, size_t groesse, const char* pfad, const char* zusatz) {
    if (groesse == 0) return 0;
    url[0] = 0;
    char code[CODE_GROESSE];
    if (code_kopieren(code) == 0) return 0;
    // 127 Bytes zu je höchstens drei Zeichen.
    char kodiert[CODE_GROESSE * 3 + 4];
    prozent_kodieren(code, kodiert, sizeof kodiert, sizeof kodiert);
    memset(code, 0, sizeof code);
    snprintf(url, groesse, "%s%s%s%s%s", FARNEK_SERVER_SCHEMA, FARNEK_SERVER_ADRESSE, pfad, kodiert, zusatz ? zusatz : "");
    url[groesse - 1] = 0;
    memset(kodiert, 0, sizeof kodiert);
    return 1;
}

void karten_url(char* url, size_t groesse) {
    if (groesse == 0) return;
    snprintf(url, groesse, "%s%s%s", FARNEK_SERVER_SCHEMA, FARNEK_SERVER_ADRESSE, PFAD_KARTE);
    url[groesse - 1] = 0;
}
