// Die Endpunkte des Spielservers und der Bau ihrer URLs.
//
// Jede Textanfrage ist "http://" + Serveradresse + Pfad (endet auf "?code=") +
// Zugangscode, dahinter wahlweise weitere Parameter. Der Code wird
// prozentkodiert: ein Code mit "&", "#" oder "+" darf die Anfrage nicht verändern
// (etwa ein zweites nr= an eine Löschanfrage hängen). Codes aus lauter
// unreservierten Zeichen gehen unverändert hinaus.
#pragma once

#include <stddef.h>

#define PFAD_UMGEBUNG "/ts/umgebung?code="
#define PFAD_BEUTE "/ts/beute?code="
#define PFAD_LAGER "/ts/lager?code="
#define PFAD_PUNKTE "/ts/punkte?code="
#define PFAD_EREIGNISSE "/ts/lager/ereignisse?code="
#define PFAD_EINLAGERN "/ts/lager/einlagern?code="
#define PFAD_AUSPARKEN "/ts/lager/ausparken?code="
#define PFAD_LOESCHEN "/ts/lager/l\xC3\xB6schen?code="
#define PFAD_HILFE "/ts/lager/hilfe?code="
#define PFAD_KARTE "/download/gateway-map.bmp"

// Antwortgrößen, die die Aufrufer an http_holen geben.
enum {
    KAPAZITAET_UMGEBUNG = 16384,
    KAPAZITAET_BEUTE = 32768,
    KAPAZITAET_LAGER = 4096,
    KAPAZITAET_PUNKTE = 200,
    KAPAZITAET_EREIGNISSE = 2048,
    KAPAZITAET_AKTION = 300,
    URL_GROESSE = 512,
    URL_GROESSE_UMGEBUNG = 768,
};

// Prozentkodiert text: A–Z, a–z, 0–9 und "-._~" bleiben, jedes andere Byte wird
// "%XY" (Großbuchstaben). Nach jedem Byte endet der Lauf, sobald die Ausgabe
// grenze Zeichen oder mehr hat; der Rest fällt weg. ziel muss grenze + 3 Bytes
// fassen (sonst endet der Lauf früher). Gibt die Länge der Ausgabe zurück.
size_t prozent_kodieren(const char* text, char* ziel, size_t groesse, size_t grenze);

// Baut "http://" + Serveradresse + pfad + kodierter Code + zusatz in url
// (groesse Bytes, letztes Byte 0, zu Langes wird abgeschnitten). zusatz darf null
// sein. Gibt 0 zurück, wenn kein Code gesetzt ist (dann bleibt url leer).
int anfrage_url(char* url, size_t groesse, const char* pfad, const char* zusatz);

// "http://" + Serveradresse + PFAD_KARTE, ohne Code.
void karten_url(char* url, size_t groesse);
