// Die Naht zwischen dem portablen Teil des Plugins und dem Betriebssystem.
//
// Die Schichten darüber rufen nur diese Namen; welche Datei sie beantwortet,
// entscheidet CMake: plattform/win32/*.cpp (ausgeliefert: Win32, Winsock, GDI)
// oder plattform/sim/*.cpp (native Tests: echte Dateien, echtes HTTP über
// libcurl, simulierte Uhr, Tasten und Anzeige). Keine virtuellen Aufrufe, keine
// Ausnahmen: Fehler sind Rückgabewerte. Dieser Kopf bindet weder windows.h noch
// curl.h ein.
//
// Alle Namen haben C-Bindung: so heißen sie im Objektcode, wie sie hier stehen,
// und eine Messung kann einzelne mit -Wl,--wrap=name umlenken.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "farnek_konfiguration.h"

// Pfadtrenner der Plattform, für Formate wie "%s" PLATTFORM_TRENNER "TS3Client".
#if defined(_WIN32)
#define PLATTFORM_TRENNER "\\"
#else
#define PLATTFORM_TRENNER "/"
#endif

extern "C" {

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
// Die Fadenfunktion ist eine gewöhnliche C++-Funktion der Schichten darüber
// (arbeiter, die Bahnen); sie bekommt das Argument des Starts.
extern "C++" typedef uint32_t (*PlattformFadenFunktion)(void* argument);

// Startet den Faden; null, wenn er nicht angelegt werden kann. Unter Windows hält
// der Faden das eigene Modul fest, bis er es als Letztes wieder freigibt, damit
// ein Entladen der DLL nie unter laufendem Code geschieht.
PlattformFadenGriff plattform_faden_starten(PlattformFadenFunktion funktion, void* argument);
// Wartet höchstens ms Millisekunden; 1, wenn der Faden beendet ist.
int plattform_faden_warten(PlattformFadenGriff faden, uint32_t ms);
// Gibt den Griff frei (der Faden selbst läuft weiter, falls er noch läuft).
void plattform_faden_schliessen(PlattformFadenGriff faden);

// ---------------------------------------------------------------- Netz

// Benutzerkennungen der beiden Anfragearten (sie unterscheiden sich im Bindestrich).
#define PLATTFORM_AGENT_TEXT "FarnekVoice/" FARNEK_VERSION
#define PLATTFORM_AGENT_DATEI "Farnek-Voice/" FARNEK_VERSION

// Grenzen einer Anfrage in Millisekunden; jede Anfrageart bringt ihre eigenen mit
// (net/http.h). Keine Anfrage wartet ewig, und das Beenden des Plugins darf nicht
// an einem schweigenden Server hängen.
struct NetzGrenzen {
    uint32_t verbindenMs;   // Verbindungsaufbau (zum Server oder zum Proxy)
    uint32_t stillstandMs;  // längste Pause ohne ein Byte beim Senden und Empfangen
    uint32_t gesamtMs;      // die ganze Anfrage
};

// Ausgänge einer Textanfrage ohne vollständige Antwort.
enum {
    // Kein Byte der Anfrage ging hinaus: die Verbindung kam nicht zustande, oder
    // sie wurde getrennt, bevor gesendet wurde. Diese Anfrage erreicht den Server
    // auch später nie: nichts von ihr lebt weiter.
    HTTP_NICHT_GESENDET = -1,
    // Die Anfrage ging ganz oder zum Teil hinaus, eine vollständige Antwort kam
    // nicht (Zeitgrenze, Stillstand, Abbruch, abgerissene Verbindung, ein Körper
    // kürzer als seine Content-Length). Ob der Server sie ausführte, weiß niemand.
    HTTP_OHNE_ANTWORT = -2,
    // Eine Art von HTTP_NICHT_GESENDET: der Name des Servers (oder des Proxys)
    // ergab binnen der Verbindungsfrist keine Adresse.
    HTTP_NAME_UNBEKANNT = -4,
    // Arten von HTTP_NICHT_GESENDET bei https: der Server zeigte ein Zertifikat,
    // das nicht gilt, und die Anfrage ging nie hinaus. Es gilt nicht für seinen
    // Namen; es ist abgelaufen (oder noch nicht gültig); sein Aussteller ist
    // keiner, dem das System vertraut (auch selbst signiert); aus anderem Grund.
    HTTP_ZERTIFIKAT_NAME = -5,
    HTTP_ZERTIFIKAT_ABGELAUFEN = -6,
    HTTP_ZERTIFIKAT_AUSSTELLER = -7,
    HTTP_ZERTIFIKAT_UNGUELTIG = -8,
};

// Textanfrage: GET ohne Cache (mit "Pragma: no-cache"), mit dem Proxy des
// Systems, ohne Rückfragen an den Benutzer, ohne Weiterleitungen. n ≥ 0: eine
// vollständige Antwort: Kopf mit Statuszeile und der Körper bis zu seinem Ende
// (Content-Length erreicht, das letzte Stück, oder, ohne beides, vom Server
// geschlossen); die ersten n Bytes stehen im Puffer, gefolgt von einer 0,
// n ≤ kapazitaet − 1. Ein längerer Körper wird an der Kapazität abgeschnitten,
// der Rest nicht gelesen. Ist das Ende nicht bewiesen (geschlossen ohne Länge,
// oder abgeschnitten), zählen nur die ganzen Zeilen bis zum letzten LF; ohne
// eine ganze Zeile ist es HTTP_OHNE_ANTWORT. *status (darf null sein) erhält den HTTP-Status. Sonst
// HTTP_NICHT_GESENDET oder HTTP_OHNE_ANTWORT, und der Puffer bleibt unberührt.
// kapazitaet ≥ 1. Kein Aufruf hält länger als grenzen->gesamtMs (und höchstens
// etwa 50 ms nach dem Abbruch). Darf von mehreren Fäden zugleich gerufen werden.
int32_t plattform_http_text(const char* url, char* puffer, int32_t kapazitaet, const NetzGrenzen* grenzen,
                            int32_t* status);

// Dateiabruf in eine schon geöffnete Datei (binär), höchstens hoechstens Bytes,
// mit den Grenzen grenzen. 1 nur, wenn der Status 200 war, der Körper
// vollständig ankam (Content-Length verglichen, wo es eine gibt) und jedes Byte
// geschrieben wurde; sonst 0. Kündigt der Server mehr als hoechstens Bytes an oder
// schickt er mehr, endet der Abruf sofort mit 0, ohne den Rest zu lesen.
int plattform_http_datei(const char* url, FILE* ziel, int64_t hoechstens, const NetzGrenzen* grenzen);

// Schaltet das Abbrechen ein (1) oder aus (0). Eingeschaltet schlagen neue
// Anfragen sofort fehl (HTTP_NICHT_GESENDET bzw. 0), und laufende enden binnen
// etwa 50 ms. Darf von jedem Faden gerufen werden.
void plattform_netz_abbrechen(int an);

// Schließt die Verbindung der letzten vollständig gelesenen Antwort des
// rufenden Fadens. Sie bleibt nach plattform_http_text offen, bis dieser Faden
// das ruft oder seine nächste Anfrage beginnt: so liegt ihr Schließen nicht
// zwischen der Antwort und dem, was der Rufer mit ihr tut. Jeder Faden, der
// Textanfragen stellt, ruft das nach getaner Arbeit (eine Bahn nach jedem
// Auftrag, der Arbeiter am Ende jedes Takts für seine Notfälle ohne Faden) und
// bevor er endet.
void plattform_netz_aufraeumen();

// ---------------------------------------------------------------- Wecker

// Ein Wecker, auf den ein Faden schläft, bis ein anderer ihn stellt (einmal
// gestellt, weckt er genau ein Warten; ein Stellen ohne Wartenden bleibt
// stehen, bis jemand wartet). Kein Objekt des Betriebssystems je Benutzung.
typedef struct PlattformWecker* WeckerGriff;
WeckerGriff plattform_wecker_anlegen();  // null bei Fehler
void plattform_wecker_stellen(WeckerGriff w);
// Schläft höchstens ms; 1, wenn der Wecker gestellt war (er ist danach wieder ab).
int plattform_wecker_warten(WeckerGriff w, uint32_t ms);
// Die Pause des Arbeiters: wie plattform_wecker_warten, aber ein Schlaf im Sinn
// von plattform_schlafen (im simulierten Bau schläft sie nur, wenn der Schlaf
// echt ist; sonst sieht sie nur nach, ob der Wecker gestellt war).
int plattform_wecker_schlafen(WeckerGriff w, uint32_t ms);
void plattform_wecker_loeschen(WeckerGriff w);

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

// ---------------------------------------------------------------- Nachrichten

// Nachrichten des Fadens abholen und verteilen, bis keine mehr wartet. Dazu
// gehört WM_PAINT: jedes sichtbare Fenster, das auf eine Zeichnung wartet, wird
// dabei gezeichnet. Nur auf dem Faden, der die Fenster angelegt hat.
void plattform_nachrichten_pumpen();

// ---------------------------------------------------------------- Overlay-Fenster

// Griffe sind undurchsichtig: unter Windows HWND, HINSTANCE und HBITMAP, im
// simulierten Bau Nummern von Aufzeichnungen. null heißt „keins“.
typedef struct PlattformFenster* FensterGriff;
typedef struct PlattformModul* ModulGriff;
typedef struct PlattformBild* BildGriff;
// Gilt nur während einer Zeichnung (zwischen BeginPaint und EndPaint).
typedef struct PlattformMalen* MalGriff;

// Farbe im Aufbau von COLORREF: Rot im untersten Byte.
typedef uint32_t Farbe;
inline Farbe farbe(int r, int g, int b) {
    return (uint32_t)(r & 0xFF) | ((uint32_t)(g & 0xFF) << 8) | ((uint32_t)(b & 0xFF) << 16);
}

// Rechteck wie in GDI: rechts und unten gehören nicht mehr dazu.
struct Rechteck {
    int32_t links, oben, rechts, unten;
};

// Erweiterte Fensterstile mit den Werten von Win32 (WS_EX_*).
enum {
    FENSTER_EX_OBENAUF = 0x00000008,      // WS_EX_TOPMOST
    FENSTER_EX_DURCHKLICK = 0x00000020,   // WS_EX_TRANSPARENT
    FENSTER_EX_WERKZEUG = 0x00000080,     // WS_EX_TOOLWINDOW: kein Knopf in der Taskleiste
    FENSTER_EX_GESCHICHTET = 0x00080000,  // WS_EX_LAYERED
    FENSTER_EX_NIE_AKTIV = 0x08000000,    // WS_EX_NOACTIVATE
};

// Jedes Overlay-Fenster liegt obenauf, hat keinen Knopf in der Taskleiste, ist
// geschichtet und nimmt dem Spiel nie den Fokus; bis auf das Lager-Menü lassen
// alle die Maus durch.
enum : uint32_t {
    FENSTER_EX_OVERLAY = FENSTER_EX_OBENAUF | FENSTER_EX_WERKZEUG | FENSTER_EX_GESCHICHTET | FENSTER_EX_NIE_AKTIV,
    FENSTER_EX_OVERLAY_DURCHKLICK = FENSTER_EX_OVERLAY | FENSTER_EX_DURCHKLICK,
};

// Modul des Plugins selbst, ohne eine Referenz zu nehmen; null bei Fehler.
ModulGriff plattform_eigenes_modul();

// Meldet die Klasse an (CS_HREDRAW | CS_VREDRAW, Pfeil-Zeiger, kein
// Hintergrundpinsel, die eine Prozedur aller Fenster). 1 bei Erfolg; eine schon
// vorhandene Klasse zählt als Erfolg.
int plattform_klasse_anmelden(const char* klasse, ModulGriff modul);
// Meldet die Klasse ab; der Ausgang wird nicht gebraucht.
void plattform_klasse_abmelden(const char* klasse, ModulGriff modul);

// Was ein Fenster zeichnet (WM_PAINT) und wohin seine Linksklicks gehen (in
// Fensterkoordinaten, aus lParam, beide vorzeichenbehaftet): Funktionen des
// Teils, dem es gehört, beim Anlegen übergeben und in den Daten des Fensters
// gehalten (so ruft die Naht nie nach oben und kennt kein Fenster des Plugins).
// Beides läuft auf dem Faden, der die Fenster angelegt hat und ihre Nachrichten
// pumpt.
extern "C++" typedef void (*FensterMalen)(MalGriff m);
extern "C++" typedef void (*FensterKlick)(int x, int y);

// Legt ein verborgenes WS_POPUP-Fenster bei (0, 0) an, ohne Eltern und Menü, mit
// seinen Routinen. Ohne klick fällt die Maus durch das Fenster aufs Spiel; ohne
// malen zeichnet es nichts. null bei Fehler.
FensterGriff plattform_fenster_anlegen(const char* klasse, const char* titel, uint32_t exStil, int breite,
                                       int hoehe, ModulGriff modul, FensterMalen malen, FensterKlick klick);
void plattform_fenster_zerstoeren(FensterGriff fenster);
// Deckkraft des geschichteten Fensters (0–255, LWA_ALPHA); mit mitSchluessel
// zusätzlich der Farbschlüssel (LWA_COLORKEY): Pixel dieser Farbe sind durchsichtig.
void plattform_fenster_deckkraft(FensterGriff fenster, int alpha, int mitSchluessel, Farbe schluessel);
// Setzt das Fenster obenauf an (x, y) mit breite × hoehe und zeigt es, ohne es zu
// aktivieren (HWND_TOPMOST, SWP_SHOWWINDOW | SWP_NOACTIVATE).
void plattform_fenster_zeigen(FensterGriff fenster, int x, int y, int breite, int hoehe);
void plattform_fenster_verbergen(FensterGriff fenster);
int plattform_fenster_sichtbar(FensterGriff fenster);
// Erklärt die ganze Fläche für neu zu zeichnen, mit oder ohne Löschen des Hintergrunds.
void plattform_fenster_ungueltig(FensterGriff fenster, int loeschen);
// Zeichnet sofort, wenn etwas zu zeichnen ansteht (UpdateWindow).
void plattform_fenster_sofort_malen(FensterGriff fenster);

// Volles Rechteck (nicht die Arbeitsfläche) des Bildschirms, auf dem das
// Vordergrundfenster liegt, sonst des Hauptbildschirms. 1 bei Erfolg.
int plattform_vordergrund_monitor(Rechteck* monitor);

// Lädt eine Bitmap-Datei in ihrer eigenen Größe als DIB-Section; null, wenn die
// Datei fehlt oder keine brauchbare Bitmap ist.
BildGriff plattform_bild_laden(const char* pfad);
// Streckt das Bild einmal auf breite × hoehe, genau wie mal_bild es täte
// (HALFTONE, SRCCOPY), und hebt das Ergebnis beim Bild auf: danach kopiert
// mal_bild auf ein Rechteck dieser Größe nur noch. Warum in der Naht: das Strecken
// eines großen Bilds kostet je Zeichnung so viel wie das Bild groß ist (4096 × 4096
// etwa 80 ms unter Wine), die Kopie so viel wie die Fläche. 1 bei Erfolg; sonst
// streckt mal_bild weiter bei jeder Zeichnung. Ein zweiter Aufruf ersetzt die
// Kopie; sie lebt, bis das Bild gelöscht wird.
int plattform_bild_vorbereiten(BildGriff bild, int32_t breite, int32_t hoehe);
// Löscht das Bild und seine gestreckte Kopie.
void plattform_bild_loeschen(BildGriff bild);

// ---- Zeichnen, nur innerhalb einer Zeichnung. Jeder Aufruf legt seine Stifte
// und Pinsel selbst an und löscht sie vor der Rückkehr; jede Schrift entsteht
// beim ersten Text der Zeichnung, der sie braucht, und wird am Ende der Zeichnung
// gelöscht (eine Schrift je Zeichnung, nicht je Text): nichts lebt über eine
// Zeichnung hinaus.

// Textausrichtung mit den Werten von DrawText (DT_*).
enum {
    TEXT_LINKS = 0x0000,          // DT_LEFT (und DT_TOP)
    TEXT_MITTE = 0x0001,          // DT_CENTER
    TEXT_RECHTS = 0x0002,         // DT_RIGHT
    TEXT_SENKRECHT_MITTE = 0x0004,  // DT_VCENTER
    TEXT_UMBRUCH = 0x0010,        // DT_WORDBREAK
    TEXT_EINZEILIG = 0x0020,      // DT_SINGLELINE
    TEXT_AUSLASSUNG = 0x8000,     // DT_END_ELLIPSIS
};

// Schrift nach Zellhöhe und Gewicht; immer DEFAULT_CHARSET, CLEARTYPE_QUALITY,
// FF_SWISS mit Standardabstand, ohne Kursiv, Unterstreichung und Durchstreichung.
struct Schrift {
    const char* name;  // "Segoe UI" oder "Segoe UI Semilight"
    int32_t hoehe;
    int32_t gewicht;   // 300, 400 oder 700
};

// Die Fläche des Fensters, in dem gezeichnet wird: (0, 0, Breite, Höhe).
Rechteck mal_fensterflaeche(MalGriff m);
// Füllt das Rechteck mit einem vollen Pinsel.
void mal_fuellen(MalGriff m, Rechteck r, Farbe f);
// Rechteck-Umriss mit vollem Stift, innen nicht gefüllt.
void mal_rahmen(MalGriff m, Rechteck r, int stiftBreite, Farbe stift);
// Ellipse im umschreibenden Rechteck, gefüllt und mit vollem Stift umrandet.
void mal_ellipse(MalGriff m, Rechteck r, Farbe fuellung, int stiftBreite, Farbe stift);
// Strecke von (x1, y1) bis vor (x2, y2) mit vollem Stift.
void mal_linie(MalGriff m, int x1, int y1, int x2, int y2, int stiftBreite, Farbe stift);
// UTF-8-Text mit durchsichtigem Hintergrund in der Schrift und Farbe ins Rechteck,
// mit den TEXT_*-Flags. Unter Windows über DrawUtf8 (1024 UTF-16-Einheiten,
// die letzte immer NUL; misslingt die Umwandlung, wird der leere Text gezeichnet).
// null zeichnet den leeren Text.
void mal_text(MalGriff m, const char* text, Rechteck r, Schrift schrift, uint32_t flags, Farbe f);
// Das ganze Bild gestreckt aufs Rechteck (HALFTONE, SRCCOPY); hat das Rechteck
// die Größe, auf die das Bild vorbereitet ist, dieselben Bildpunkte als Kopie.
void mal_bild(MalGriff m, BildGriff bild, Rechteck r);


}  // extern "C"
