// Die Wege zum Spielserver: eine Textantwort in einen Puffer des Aufrufers und
// eine Datei auf die Platte. Synchron; jede Anfrageart hat ihre eigenen Grenzen.
// Das Backend trägt mehrere Anfragen zugleich (Arbeiter, Bahnen des Lagers,
// Kartenabruf), jede auf ihrem Faden.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "plattform/plattform.h"

// Ausgänge ohne vollständige Antwort (siehe plattform.h).
enum {
    HOLEN_NICHT_GESENDET = HTTP_NICHT_GESENDET,
    HOLEN_OHNE_ANTWORT = HTTP_OHNE_ANTWORT,
    // Eine vollständige Antwort, aber mit einem Status außerhalb von 200–299: eine
    // Fehlerseite (etwa eines Proxys vor dem Spielserver), keine Antwort des
    // Spiels. *status nennt den Status; der Puffer hält ihren Körper.
    HOLEN_FEHLERSTATUS = -3,
    // Nicht gesendet, weil der Name des Servers keine Adresse ergab.
    HOLEN_NAME_UNBEKANNT = HTTP_NAME_UNBEKANNT,
    // Nicht gesendet, weil das Zertifikat des Servers nicht gilt (https).
    HOLEN_ZERTIFIKAT_NAME = HTTP_ZERTIFIKAT_NAME,
    HOLEN_ZERTIFIKAT_ABGELAUFEN = HTTP_ZERTIFIKAT_ABGELAUFEN,
    HOLEN_ZERTIFIKAT_AUSSTELLER = HTTP_ZERTIFIKAT_AUSSTELLER,
    HOLEN_ZERTIFIKAT_UNGUELTIG = HTTP_ZERTIFIKAT_UNGUELTIG,
};

// 1 für jede Art von "nicht gesendet": die Anfrage erreichte den Server nie.
inline int holen_nicht_gesendet(int32_t n) {
    return n == HOLEN_NICHT_GESENDET || (n <= HOLEN_NAME_UNBEKANNT && n >= HOLEN_ZERTIFIKAT_UNGUELTIG);
}
// 1, wenn der Server ein Zertifikat zeigte, das nicht gilt.
inline int holen_zertifikat_ungueltig(int32_t n) {
    return n <= HOLEN_ZERTIFIKAT_NAME && n >= HOLEN_ZERTIFIKAT_UNGUELTIG;
}

// Was der Spieler zu einem "nicht gesendet" liest: "Server nicht erreichbar",
// mit dem Grund, wenn es einen gibt (der Name, das Zertifikat).
const char* holen_nicht_gesendet_text(int32_t n);

// Die Grenzen jeder Anfrageart.
//
// Jede Anfrage läuft auf einer Bahn neben dem Arbeiter (net/bahn.h). Eine
// Umgebungsantwort, die älter als eine Sekunde ist, ist wertlos: die Position
// hat enge Grenzen. Die Beute und die Abfragen des Lagers (Ereignisse,
// Menüdaten, Punkte) haben die der Abfrage: ein Server, der dafür 2 oder 3 s
// braucht, soll Karte und Menü trotzdem füllen (läuft eine Abfrage noch,
// entfällt die nächste). Eine
// Aktion (Einlagern, Rausholen, Löschen, die Bitte ans Team) wartet bis zu 10 s
// auf ihre Antwort: ein Server, der sie langsam ausführt, hat sie trotzdem
// ausgeführt.
extern const NetzGrenzen GRENZEN_POSITION;
extern const NetzGrenzen GRENZEN_ABFRAGE;
extern const NetzGrenzen GRENZEN_AKTION;
// Kartenbild: höchstens eine Sekunde ohne ein Byte, höchstens 30 s im Ganzen.
extern const NetzGrenzen GRENZEN_KARTE;

// GET von url in puffer mit kapazitaet Bytes (≥ 1) und den Grenzen seiner Art.
// n ≥ 0: eine vollständige Antwort mit einem Status 200–299, n Bytes Körper,
// dahinter eine 0, n ≤ kapazitaet − 1; *status (darf null sein) erhält den
// HTTP-Status. Sonst HOLEN_NICHT_GESENDET (die Anfrage erreichte den Server nicht
// und erreicht ihn nie), HOLEN_OHNE_ANTWORT (gesendet, aber keine vollständige
// Antwort; der Puffer bleibt unberührt) oder HOLEN_FEHLERSTATUS.
//
// woerter (darf null sein): die Statuswörter der Antworten dieses Endpunkts,
// mit nullptr am Ende. Beginnt der Körper einer Antwort mit einem von ihnen (als
// ganzes Wort), gilt er nach seinem Inhalt, welcher Status auch kam: eine
// Absage mit 403 bleibt eine Absage. Nur andere Körper (etwa die Fehlerseite
// eines Proxys) sind HOLEN_FEHLERSTATUS.
int32_t http_holen(const char* url, char* puffer, int32_t kapazitaet, const NetzGrenzen& grenzen,
                   int32_t* status = nullptr, const char* const* woerter = nullptr);

// 1, wenn text mit einem der woerter (nullptr am Ende) als ganzem Wort beginnt:
// dahinter ein Leerzeichen, Tab, Zeilenende oder das Ende.
int beginnt_mit_statuswort(const char* text, const char* const* woerter);

// Die Statuswörter der Endpunkte: die Aktionen und das Lager ("ok", "nein",
// "aus"), Beute, Punkte und Ereignisse ("ok", "aus"), die Umgebung ("aus").
extern const char* const WOERTER_OK_NEIN_AUS[];
extern const char* const WOERTER_OK_AUS[];
extern const char* const WOERTER_AUS[];

// "Server meldet Fehler <status>": so nennen Statuszeile und Beuteanzeige ein
// HOLEN_FEHLERSTATUS. ziel ist danach immer mit 0 beendet.
void http_fehlerstatus_text(char* ziel, size_t groesse, int32_t status);

// Lädt url in die Datei pfad (neu angelegt, byte-genau), höchstens hoechstens
// Bytes und höchstens gesamtMs lang. 1, wenn pfad danach den vollständigen Körper
// einer 200-Antwort hält. Sonst 0, und pfad ist entfernt, auch ein Rest eines
// früheren Versuchs: ein Abruf lässt nie eine halbe oder zu große Datei liegen.
// Ob die Datei taugt und wohin sie kommt, entscheidet der Aufrufer.
int herunterladen(const char* url, const char* pfad, int64_t hoechstens, uint32_t gesamtMs);
