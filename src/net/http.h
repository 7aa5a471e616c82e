// Die beiden Wege zum Spielserver: eine Textantwort in einen Puffer des Aufrufers
// und eine Datei auf die Platte. Synchron; Textanfragen nur auf dem Arbeiterfaden,
// der Dateiabruf auch auf einem eigenen Faden (das Backend trägt eine Text- und
// eine Dateianfrage zugleich).
#pragma once

#include <stdint.h>

// GET von url in puffer mit kapazitaet Bytes (≥ 1). −1: keine Antwort, der Puffer
// bleibt unberührt; das gilt auch, wenn eine eigene Zeitgrenze oder der Abbruch
// die Anfrage vor dem ersten Byte des Körpers beendete. n ≥ 0: n Bytes Körper,
// dahinter eine 0; n ≤ kapazitaet − 1. Der HTTP-Status wird nicht angesehen: auch
// der Körper einer 404 ist eine Antwort.
int32_t http_holen(const char* url, char* puffer, int32_t kapazitaet);

// Lädt url in die Datei pfad (neu angelegt, byte-genau), höchstens hoechstens
// Bytes und höchstens gesamtMs lang. 1, wenn pfad danach den vollständigen Körper
// einer 200-Antwort hält. Sonst 0, und pfad ist entfernt, auch ein Rest eines
// früheren Versuchs: ein Abruf lässt nie eine halbe oder zu große Datei liegen.
// Ob die Datei taugt und wohin sie kommt, entscheidet der Aufrufer.
int herunterladen(const char* url, const char* pfad, int64_t hoechstens, uint32_t gesamtMs);
