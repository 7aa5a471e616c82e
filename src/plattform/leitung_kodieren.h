// Die URL so, wie sie auf die Leitung geht, für beide Backends gleich.
//
// Bytes außerhalb von ASCII (das "ö" des Löschpfads), Leer- und Steuerzeichen
// gehen als %XX mit großen Ziffern hinaus: roh ist eine Anfragezeile mit ihnen
// kein gültiges HTTP (ein Leerzeichen beendete das Ziel), und beide Backends
// sollen dieselben Bytes senden.
#pragma once

#include <stddef.h>

// 0, wenn das Ergebnis nicht in aus (groesse Bytes) passt.
inline int url_fuer_leitung(const char* url, char* aus, size_t groesse) {
    static const char ziffern[] = "0123456789ABCDEF";
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p) {
        if (*p > 0x20 && *p < 0x7F) {
            if (n + 1 >= groesse) return 0;
            aus[n++] = static_cast<char>(*p);
        } else {
            if (n + 3 >= groesse) return 0;
            aus[n++] = '%';
            aus[n++] = ziffern[*p >> 4];
            aus[n++] = ziffern[*p & 0x0F];
        }
    }
    aus[n] = 0;
    return 1;
}
