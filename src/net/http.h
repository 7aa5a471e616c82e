// Die beiden Wege zum Spielserver: eine Textantwort in einen Puffer des Aufrufers
// und eine Datei auf die Platte. Nur auf dem Arbeiterfaden, synchron.
#pragma once

#include <stdint.h>

// GET von url in puffer mit kapazitaet Bytes (≥ 1). −1: keine Antwort, der Puffer
// bleibt unberührt. n ≥ 0: n Bytes Körper, dahinter eine 0; n ≤ kapazitaet − 1.
// Der HTTP-Status wird nicht angesehen: auch der Körper einer 404 ist eine Antwort.
int32_t http_holen(const char* url, char* puffer, int32_t kapazitaet);

// Lädt url nach ziel: erst in ziel + ".neu", dann an seinen Platz. Danach ist ziel
// entweder die vollständige neue Datei oder unverändert, und kein ".neu" bleibt
// liegen. Den Ausgang erfährt der Aufrufer, indem er ziel öffnet.
void herunterladen(const char* url, const char* ziel);
