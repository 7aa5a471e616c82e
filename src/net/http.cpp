// Textanfrage und Dateiabruf über die Naht, mit den Grenzen jeder Anfrageart.
#include "net/http.h"

#include <stdio.h>
#include <string.h>

// Runs text requests and file downloads through the platform layer and judges their outcome.
// http_holen passes on the platform's result unless the HTTP status speaks against the body, and
// the status words of the endpoint can overrule that. herunterladen keeps a file only if both the
// transfer and the closing succeed.
const NetzGrenzen GRENZEN_POSITION = {1000, 1000, 2000};
const NetzGrenzen GRENZEN_ABFRAGE = {1000, 4000, 5000};
const NetzGrenzen GRENZEN_AKTION = {2000, 10000, 10000};
const NetzGrenzen GRENZEN_KARTE = {1000, 1000, 30000};

const char* const WOERTER_OK_NEIN_AUS[] = {"ok", "nein", "aus", nullptr};
const char* const WOERTER_OK_AUS[] = {"ok", "aus", nullptr};
const char* const WOERTER_AUS[] = {"aus", nullptr};

int beginnt_mit_statuswort(const char* text, const char* const* woerter) {
    if (!text || !woerter) return 0;
    for (; *woerter; ++woerter) {
        size_t n = strlen(*woerter);
        if (strncmp(text, *woerter, n) != 0) continue;
        // Reached only when all n bytes matched, so text[n] is at most the closing 0. "ok 5"
        // counts for "ok", "okay" does not.
        char c = text[n];
        if (c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r') return 1;
    }
    return 0;
}

int32_t http_holen(const char* url, char* puffer, int32_t kapazitaet, const NetzGrenzen& grenzen, int32_t* status,
                   const char* const* woerter) {
    if (!url || !puffer || kapazitaet < 1) return HOLEN_NICHT_GESENDET;
    int32_t eigener = 0;
    // The check below needs the status even when the caller does not want it.
    if (!status) status = &eigener;
    int32_t n = plattform_http_text(url, puffer, kapazitaet, &grenzen, status);
    // Negative results pass through unchanged. A 403 with the body "nein" returns its length 4 if
    // woerter holds "nein", but HOLEN_FEHLERSTATUS if woerter is null.
    if (n >= 0 && (*status < 200 || *status > 299) && !beginnt_mit_statuswort(puffer, woerter))
        return HOLEN_FEHLERSTATUS;
    return n;
}

const char* holen_nicht_gesendet_text(int32_t n) {
    switch (n) {
        case HOLEN_NAME_UNBEKANNT:
            return "Server nicht erreichbar: sein Name l\xC3\xA4sst sich nicht aufl\xC3\xB6sen (DNS)";
        case HOLEN_ZERTIFIKAT_NAME:
            return "Zertifikat des Servers ung\xC3\xBCltig: es gilt nicht f\xC3\xBCr seinen Namen";
        case HOLEN_ZERTIFIKAT_ABGELAUFEN:
            return "Zertifikat des Servers ung\xC3\xBCltig: abgelaufen";
        case HOLEN_ZERTIFIKAT_AUSSTELLER:
            return "Zertifikat des Servers ung\xC3\xBCltig: Aussteller unbekannt";
        case HOLEN_ZERTIFIKAT_UNGUELTIG:
            return "Zertifikat des Servers ung\xC3\xBCltig";
        // Also takes HOLEN_NICHT_GESENDET, which carries no closer reason.
        default:
            return "Server nicht erreichbar";
    }
}

void http_fehlerstatus_text(char* ziel, size_t groesse, int32_t status) {
    if (!ziel || groesse == 0) return;
    snprintf(ziel, groesse, "Server meldet Fehler %d", (int)status);
    ziel[groesse - 1] = 0;
}

int herunterladen(const char* url, const char* pfad, int64_t hoechstens, uint32_t gesamtMs) {
    if (!url || !pfad) return 0;
    FILE* datei = plattform_datei_anlegen(pfad);
    if (!datei) {
        remove(pfad);
        return 0;
    }
    NetzGrenzen grenzen = GRENZEN_KARTE;
    // gesamtMs can only shorten the limit: 2500 applies as given, 60000 stays at 30000. The change
    // touches the local copy, not the shared constant.
    if (gesamtMs < grenzen.gesamtMs) grenzen.gesamtMs = gesamtMs;
    int vollstaendig = plattform_http_datei(url, datei, hoechstens, &grenzen);
    // Erst beim Schließen zeigt sich, ob die letzten Bytes wirklich geschrieben sind.
    if (fclose(datei) != 0) vollstaendig = 0;
    // Comes after fclose because Windows can refuse to delete a file that is still open.
    if (!vollstaendig) remove(pfad);
    return vollstaendig;
}
