// Die Naht zwischen dem portablen Kern und dem Betriebssystem.
//
// Der Kern ruft nur diese Namen; welche Datei sie beantwortet, entscheidet CMake:
// plattform/win32/*.cpp (ausgeliefert, Win32 + WinINet + GDI) oder
// plattform/sim/*.cpp (native Tests: echte Dateien, echtes HTTP über libcurl,
// simulierte Uhr, Tasten und Anzeige). Keine virtuellen Aufrufe, keine Ausnahmen:
// Fehler sind Rückgabewerte. Dieser Kopf bindet weder windows.h noch curl.h ein.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Pfadtrenner der Plattform, für Formate wie "%s" PLATTFORM_TRENNER "TS3Client".
#if defined(_WIN32)
#define PLATTFORM_TRENNER "\\"
#else
#define PLATTFORM_TRENNER "/"
#endif

// ---------------------------------------------------------------- Zeit

// Millisekunden-Tickzähler, 32 Bit, läuft über (GetTickCount).
uint32_t plattform_ticks();
void plattform_schlafen(uint32_t ms);

// ---------------------------------------------------------------- Tasten

// Virtuelle Tastencodes, wie Win32 sie zählt.
enum {
    TASTE_F1 = 0x70,
    TASTE_F2 = 0x71,
    TASTE_F3 = 0x72,
    TASTE_F4 = 0x73,
    TASTE_NUM0 = 0x60,
    TASTE_NUM1 = 0x61,
    TASTE_NUM2 = 0x62,
    TASTE_NUM3 = 0x63,
};

// Globaler Tastenzustand mit der Bedeutung von GetAsyncKeyState:
// höchstes Bit (0x8000) = jetzt gedrückt, niedrigstes Bit (0x0001) = seit der
// letzten Abfrage gedrückt worden.
uint16_t plattform_taste(int vk);

// ---------------------------------------------------------------- Sperre

// Die eine Sperre des Plugins (`schloss`). Anlegen vor der ersten Nutzung,
// Löschen erst, wenn kein Faden sie mehr braucht.
void plattform_schloss_anlegen();
void plattform_schloss_nehmen();
void plattform_schloss_freigeben();
void plattform_schloss_loeschen();

// ---------------------------------------------------------------- Faden

typedef struct PlattformFaden* PlattformFadenGriff;
typedef uint32_t (*PlattformFadenFunktion)();

// Startet den Faden; null, wenn er nicht angelegt werden kann. Unter Windows hält
// der Faden das eigene Modul fest, bis er es als Letztes wieder freigibt, damit
// ein Entladen der DLL nie unter laufendem Code geschieht.
PlattformFadenGriff plattform_faden_starten(PlattformFadenFunktion funktion);
// Wartet höchstens ms Millisekunden; 1, wenn der Faden beendet ist.
int plattform_faden_warten(PlattformFadenGriff faden, uint32_t ms);
// Gibt den Griff frei (der Faden selbst läuft weiter, falls er noch läuft).
void plattform_faden_schliessen(PlattformFadenGriff faden);

// ---------------------------------------------------------------- Netz

// Benutzerkennungen der beiden Anfragearten (sie unterscheiden sich im Bindestrich).
#define PLATTFORM_AGENT_TEXT "FarnekVoice/1.25-test"
#define PLATTFORM_AGENT_DATEI "Farnek-Voice/1.25-test"

// Zeitgrenzen in Millisekunden. Keine Anfrage wartet ewig: eine Umgebungsantwort,
// die älter als eine Sekunde ist, ist wertlos, und das Beenden des Plugins darf
// nicht an einem schweigenden Server hängen.
enum {
    NETZ_VERBINDEN_MS = 1000,       // Verbindungsaufbau
    NETZ_STILLSTAND_MS = 1000,      // längste Pause beim Senden/Empfangen
    NETZ_TEXT_GESAMT_MS = 2000,     // ganze Textanfrage
    NETZ_DATEI_STILLSTAND_MS = 2000,
    NETZ_DATEI_GESAMT_MS = 30000,   // ganzer Download der Karte
};

// Textanfrage: GET ohne Cache, mit dem System-Proxy, ohne Rückfragen an den
// Benutzer. −1: keine Antwort (Verbindung oder Anfrage nicht möglich, Abbruch
// oder Zeitgrenze, bevor der Kopf der Antwort ankam); der Puffer bleibt
// unberührt. n ≥ 0: die ersten n Bytes des Körpers stehen im Puffer, gefolgt von
// einer 0; n ≤ kapazitaet − 1. Reißt die Verbindung nach dem Kopf ab, steht sie
// still, läuft die Gesamtzeit ab oder kommt der Abbruch, zählt, was bis dahin
// ankam (auch 0). Der HTTP-Status wird nicht angesehen. kapazitaet ≥ 1.
int32_t plattform_http_text(const char* url, char* puffer, int32_t kapazitaet);

// Dateiabruf in eine schon geöffnete Datei (binär). 1 nur, wenn der Status 200
// war, der Körper vollständig ankam (Content-Length verglichen, wo es eine gibt)
// und jedes Byte geschrieben wurde; sonst 0.
int plattform_http_datei(const char* url, FILE* ziel);

// Schaltet das Abbrechen ein (1) oder aus (0). Eingeschaltet schlagen neue
// Anfragen sofort fehl (−1 bzw. 0), und eine laufende endet so bald wie möglich:
// im simulierten Bau binnen etwa 50 ms; unter WinINet sofort, solange sie noch
// verbindet oder auf den Kopf der Antwort wartet (der Helferfaden, der dann noch
// in WinINet steckt, hält das Modul fest und endet allein), beim Lesen spätestens
// nach der Stillstandsgrenze. Darf von jedem Faden gerufen werden.
void plattform_netz_abbrechen(int an);

// ---------------------------------------------------------------- Dateien

// Legt eine Datei neu an (oder kürzt sie) zum byte-genauen Schreiben; unter
// Linux nur für den Eigentümer lesbar. null bei Fehler.
FILE* plattform_datei_anlegen(const char* pfad);
// Ersetzt ziel durch quelle und schreibt bis auf die Platte durch. 1 bei Erfolg.
int plattform_datei_ersetzen(const char* quelle, const char* ziel);
// Legt einen Ordner an; ein vorhandener Ordner ist kein Fehler. 1 bei Erfolg.
int plattform_ordner_anlegen(const char* pfad);
// Wert einer Umgebungsvariablen in puffer (abgeschnitten, immer terminiert);
// 1, wenn sie gesetzt ist, sonst 0 und ein leerer Puffer.
int plattform_umgebung(const char* name, char* puffer, size_t groesse);

// ---------------------------------------------------------------- Fenster

// Nachrichten des Fadens abholen und verteilen, bis keine mehr wartet.
// (Fenster, Zeichnen und Kartenbild kommen mit den Overlay-Fenstern hinzu.)
void plattform_nachrichten_pumpen();
