// Textanfrage und Dateiabruf über die Naht.
#include "net/http.h"

#include <stdio.h>

#include "plattform/plattform.h"

int32_t http_holen(const char* url, char* puffer, int32_t kapazitaet) {
    if (!url || !puffer || kapazitaet < 1) return -1;
    return plattform_http_text(url, puffer, kapazitaet);
}

int herunterladen(const char* url, const char* pfad, int64_t hoechstens, uint32_t gesamtMs) {
    if (!url || !pfad) return 0;
    FILE* datei = plattform_datei_anlegen(pfad);
    if (!datei) {
        remove(pfad);
        return 0;
    }
    int vollstaendig = plattform_http_datei(url, datei, hoechstens, gesamtMs);
    // Erst beim Schließen zeigt sich, ob die letzten Bytes wirklich geschrieben sind.
    if (fclose(datei) != 0) vollstaendig = 0;
    if (!vollstaendig) remove(pfad);
    return vollstaendig;
}
