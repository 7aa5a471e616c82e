// Der Zugangscode des Spielers: laden aus der Konfigurationsdatei, setzen und
// speichern über den Chat-Befehl, Kopie für jede Anfrage. Der Code steht unter
// `schloss`, weil der Chat-Befehl ihn auf dem Faden des Clients ersetzt, während
// der Arbeiter Anfragen baut.
#pragma once

#include <stddef.h>

enum { CODE_GROESSE = 128, PFAD_GROESSE = 260 };

// Lädt den Code aus der Datei; fehlt sie, bleibt der Code, wie er war.
// Wird von ts3plugin_init gerufen, nachdem `schloss` angelegt ist.
void code_laden();

// Ausgang von code_setzen.
enum CodeSetzen {
    CODE_GESPEICHERT = 0,     // gesetzt; in die Datei geschrieben, soweit sie schreibbar war
    CODE_NUR_DIESER_LAUF = 1, // gesetzt, aber der Pfad der Datei passt nicht in 260 Bytes
    CODE_STEUERZEICHEN = 2,   // abgelehnt: ein Steuerzeichen mitten im Code; nichts geändert
};

// Ersetzt den Code durch text (höchstens 127 Bytes, hinten beschnitten) und
// speichert ihn. *laenge ist die Länge des neuen Codes in Bytes.
int code_setzen(const char* text, size_t* laenge = nullptr);

// Kopie des Codes (unter `schloss`) nach ziel; gibt seine Länge zurück, 0 = kein Code.
size_t code_kopieren(char ziel[CODE_GROESSE]);

// 1, wenn ein Code gesetzt ist (unter `schloss` nachgesehen, ohne Kopie).
int code_vorhanden();

// Der Chat-Text, mit dem jede Anfrage ohne Code abgelehnt wird.
#define KEIN_CODE_TEXT "[Farnek-Voice] Kein Zugangscode - /farnek code <deincode>"
// Die Statuszeile ohne Code.
#define KEIN_CODE_STATUS "kein Zugangscode \xE2\x80\x94 /farnek code <deincode>"

// Pfad der Konfigurationsdatei: "%s\TS3Client\farnek_voice.cfg" mit APPDATA oder
// ".". 0, wenn er nicht in 260 Bytes passt: ein abgeschnittener Pfad nennte eine
// andere Datei, also wird dann weder gelesen noch geschrieben.
int code_pfad(char pfad[PFAD_GROESSE]);

// Entfernt am Ende Tab, Zeilenvorschub, Wagenrücklauf und Leerzeichen.
void code_beschneiden(char* text);

// Vergisst den Code ohne Sperre und ohne Datei: nur, wenn kein anderer Faden
// läuft (Tests, die viele Läufe in einem Prozess fahren).
void code_zuruecksetzen();
