// Textanfrage und Dateiabruf über die Naht.
#include "net/http.h"

#include <stdio.h>

#include "plattform/plattform.h"

int32_t http_holen(const char* url, char* puffer, int32_t kapazitaet) {
    if (!url || !puffer || kapazitaet < 1) return -1;
    return plattform_http_text(url, puffer, kapazitaet);
}

void herunterladen(const char* url, const char* ziel) {
    char neu[260];
    int laenge = snprintf(neu, sizeof neu, "%s.neu", ziel);
    neu[sizeof neu - 1] = 0;
    // Ein abgeschnittener Name wäre nicht mehr ziel + ".neu" und könnte ziel selbst treffen.
    if (laenge < 0 || laenge >= static_cast<int>(sizeof neu)) return;

    FILE* datei = plattform_datei_anlegen(neu);
    if (!datei) {
        remove(neu);
        return;
    }
    int vollstaendig = plattform_http_datei(url, datei);
    // Erst beim Schließen zeigt sich, ob die letzten Bytes wirklich geschrieben sind.
    if (fclose(datei) != 0) vollstaendig = 0;
    if (!vollstaendig || !plattform_datei_ersetzen(neu, ziel)) remove(neu);
}
