// Der Zustand des Dino-Lagers an einer Stelle: der Zustandsautomat mit Aktion,
// Countdown und Ergebnis, der Hinweisstreifen, die Daten des Menüs und die
// Klickziele seiner letzten Zeichnung, dazu die Merker der Anfragen. Alles in
// einem Satz `lager`, der dem Arbeiterfaden gehört; zurückgesetzt wird er mit
// einer Zuweisung. `stallModus` und `stallWachstum` sind trotzdem atomar (Tausch
// zum Schreiben, Laden zum Lesen).
//
// Nicht im Satz: die beiden Fenster (sie leben vom Anlegen bis zum Abbauen,
// über jedes Zurücksetzen hinweg) und die drei Bahnen (net/bahn.h).
#pragma once

#include <stdint.h>

#include "farnek_konfiguration.h"
#include "kern/atomar.h"
#include "net/bahn.h"
#include "plattform/plattform.h"
#include "storage/lager.h"

// Werte von `stallModus` (1 und 2 kommen nicht vor).
enum StallModus {
    STALL_AUS = 0,          // nichts gezeigt, keine Aktion
    STALL_EINGELAGERT = 3,  // ein Einlagern gelang (eigenes oder Ereignis) und wird gezeigt
    STALL_ERLEDIGT = 4,     // ein Rausholen oder Löschen gelang und wird gezeigt
    STALL_FEHLER = 5,       // die eigene Aktion scheiterte; der Grund wird gezeigt
    STALL_COUNTDOWN = 6,    // der Countdown vor einer Aktion läuft
    STALL_ARBEITET = 7,     // die Anfrage läuft
};

// Werte von `stallAktion`.
enum StallAktion {
    AKTION_EINLAGERN = 1,
    AKTION_RAUSHOLEN = 2,
    AKTION_LOESCHEN = 3,
};

enum {
    STALL_ART_GROESSE = 64,
    STALL_GRUND_GROESSE = 256,
    STALL_PLAETZE = 3,
    STALL_EIGENE_AKTION_MS = 45000,  // so lange nach einem Countdown gelten Ereignisse als Echo
    STALL_ANZEIGE_MS = 8000,         // so lange steht ein Ergebnis
    STALL_WIEDERHOLEN_MS = 200,      // Abstand der Neuzeichnungen des Streifens
    STALL_ALPHA_VOLL = 180,          // Deckkraft des ganz eingeblendeten Streifens
    STALL_ALPHA_SCHRITT = 30,
};

// ---------------------------------------------------------------- die drei Aktionen

// Was eine Aktion ist, an einer Stelle: Endpunkt, Wort in Chat und Log,
// Countdown und seine Texte, und was der Streifen über sie sagt. Die Formate
// nehmen, was ihre Zeile sagt; mitNr: der Platz geht mit der Anfrage hinaus und
// steht vorn in Chat- und Countdown-Text.
struct LagerAktion {
    const char* pfad;
    const char* wort;             // "Einlagern", "Rausholen", "Löschen"
    int32_t mitNr;
    int32_t countdownMs;
    const char* chatText;         // mitNr: Platz
    const char* streifenCountdown;  // mitNr: Platz, dann Sekunden; sonst Sekunden
    const char* streifenArbeitet;   // solange die Anfrage läuft
    int32_t erfolg;               // Zustand bei "ok"
    // Das Ergebnis mit Tier: Art (Länge, Text), Wachstum, Platz; platzVorn: Platz,
    // Art (Länge, Text), Wachstum.
    const char* streifenErledigt;
    int32_t platzVorn;
};

// Die Zeile einer Aktion (AKTION_EINLAGERN bis AKTION_LOESCHEN); jede andere
// Zahl gilt als Löschen, wie überall, wo eine Aktion gezeigt wird.
const LagerAktion& lager_aktion(int32_t aktion);

// ---------------------------------------------------------------- Menü, Ereignisse

enum {
    STALL_FIGUR_ART_GROESSE = 32,
    STALL_FIGUR_GRUND_GROESSE = 112,
    STALL_ZUSTAND_GROESSE = 16,
    PUNKTE_RANG_GROESSE = 48,
    LAGER_EREIGNIS_ART_GROESSE = 16,
    LAGER_DATEN_GRUND_GROESSE = 112,
    LAGER_GEZEIGT_MAX = 16,
};

// Ein Lagerplatz, wie das Menü ihn zeigt.
struct StallPlatz {
    int32_t nr;                                 // Platznummer des Servers (1 bis 3)
    char art[STALL_FIGUR_ART_GROESSE];
    int32_t wachstum;
    char zustand[STALL_ZUSTAND_GROESSE];        // "eingeparkt", wenn ein Tier drin ist
    int32_t rausholbar;
    char grund[STALL_FIGUR_GRUND_GROESSE];      // warum Rausholen nicht geht
};

// Ein Ereignis des Lagers, das anderswo geschah.
struct LagerEreignis {
    int32_t id;
    char art[LAGER_EREIGNIS_ART_GROESSE];  // "stored", "redeemed" oder ein anderes Wort
    int32_t platz;
    int32_t wachstum;
    char spezies[STALL_ART_GROESSE];
};

// Was das Menü über das Lager weiß: nichts (noch nie gelesen), die Daten der
// letzten Auffrischung, oder warum die letzte Auffrischung keine Daten brachte:
// der Server war nicht zu erreichen, antwortete nicht (ganz), schickte eine
// Fehlerseite (stallMenuDatenStatus) oder lehnte ab (stallMenuDatenGrund, etwa
// "Zugangscode unbekannt"). Nur mit LAGER_DATEN_DA zeigt und nimmt das Menü
// Figur und Plätze; sonst wären "nicht im Spiel" und ein leeres Lager eine
// Behauptung über Daten, die nie kamen.
enum {
    LAGER_DATEN_UNBEKANNT = 0,
    LAGER_DATEN_DA = 1,
    LAGER_DATEN_OHNE_ANTWORT = 2,  // nicht erreichbar: die Anfrage kam nie an
    LAGER_DATEN_ANTWORTET_NICHT = 3,
    LAGER_DATEN_FEHLER = 4,
    LAGER_DATEN_ABGELEHNT = 5,
};

// ---------------------------------------------------------------- der Satz

struct LagerZustand {
    // Zustandsautomat
    AtomareZahl stallModus{STALL_AUS};
    int32_t stallAktion = 0;               // Aktion des Countdowns oder des gezeigten Ergebnisses
    int32_t stallAktionNr = 0;             // Platz, mit dem die Aktion gesendet wird (0 beim Einlagern)
    int32_t stallPlatz = 0;                // Platz, den das gezeigte Ergebnis nennt
    int32_t stallZaehlerGesamtMs = 1;      // Länge des laufenden Countdowns (anfangs 1)
    uint32_t stallAblaufTick = 0;          // Ende des Countdowns
    uint32_t stallEigeneAktionBis = 0;     // Countdown-Start + 45000
    int32_t stallEigeneAktionGesetzt = 0;  // 1, sobald ein Countdown lief (vorher kein Fenster offen)
    uint32_t stallAnzeigeBis = 0;          // Ergebnis gesetzt + 8000
    char stallArt[STALL_ART_GROESSE] = "";
    AtomareZahl stallWachstum{0};
    char stallGrund[STALL_GRUND_GROESSE] = "";
    // 1, wenn das gezeigte STALL_FEHLER eine gesendete Aktion ohne Antwort ist: ob
    // sie geschah, ist offen, und der Streifen sagt nicht "Ging nicht".
    int32_t stallUngewiss = 0;
    int32_t stallEreignisSeit = 0;          // neuestes gesehenes Ereignis (oder der Startpunkt)
    int32_t stallEreignisStartBekannt = 0;  // 1 nach einem Neuzählen: auch 0 ist dann ein Startpunkt

    // Hinweisstreifen
    int32_t stallSichtbar = 0;
    int32_t stallAusblenden = 0;
    int32_t stallAlpha = 0;                // 0 bis 180
    uint32_t stallMalenFrist = 0;          // nächste Neuzeichnung des sichtbaren Streifens

    // Menü
    char stallMenuFigurArt[STALL_FIGUR_ART_GROESSE] = "-";  // "-": nicht im Spiel
    int32_t stallMenuFigurWachstum = 0;
    int32_t stallMenuFigurLeben = 0;
    int32_t stallMenuEinparkenMoeglich = 0;
    char stallMenuEinparkenGrund[STALL_FIGUR_GRUND_GROESSE] = "";
    int32_t stallMenuAnzahlPlaetze = 0;    // 0 bis 3
    StallPlatz stallMenuPlaetze[STALL_PLAETZE] = {};
    int32_t punkteStand = -1;              // −1: noch nicht geholt
    int32_t punkteUnbekannt = 0;           // 1: die letzte Punkteabfrage brachte keine
    int32_t punkteRest = 0;                // Sekunden bis zum nächsten Punkt
    char punkteRang[PUNKTE_RANG_GROESSE] = "";
    int32_t punkteZaehler = 0;             // Auffrischungen bis zum nächsten Punkteabruf
    int32_t stallMenuDaten = LAGER_DATEN_UNBEKANNT;
    int32_t stallMenuDatenStatus = 0;
    // 1, wenn je Daten kamen: ohne neue zeigt das Menü die letzten, als alt markiert
    // und ohne Knöpfe; stallMenuDatenStand ist die Tickzeit ihrer Antwort.
    int32_t stallMenuDatenAlt = 0;
    uint32_t stallMenuDatenStand = 0;
    char stallMenuDatenGrund[LAGER_DATEN_GRUND_GROESSE] = "";
    int32_t stallMenuOffen = 0;
    int32_t stallMenuWahl = 0;             // 0, oder 2/3: Aktion wartet auf den Platz

    // Klickziele der letzten Zeichnung des Menüs (Fensterkoordinaten): die
    // Zeichnung schreibt sie, der Klick misst an ihnen; ein Ziel zählt nur,
    // solange sein Merker 1 ist.
    int32_t stallMenuHatKnopfEinparken = 0;
    Rechteck stallMenuKnopfEinparken = {0, 0, 0, 0};
    int32_t stallMenuHatKnopfTeamHilfe = 0;
    Rechteck stallMenuKnopfTeamHilfe = {0, 0, 0, 0};
    int32_t stallMenuHatKnopfRausholen[STALL_PLAETZE] = {};
    Rechteck stallMenuKnopfRausholen[STALL_PLAETZE] = {};
    int32_t stallMenuHatKnopfHilfe[STALL_PLAETZE] = {};  // die Löschen-Knöpfe
    Rechteck stallMenuKnopfHilfe[STALL_PLAETZE] = {};

    // Anfragen: vorgemerkt (die Bahn war belegt) und unterwegs
    const LagerAktion* laufend = nullptr;  // die gesendete oder vorgemerkte Aktion
    int32_t aktionWartet = 0;
    int32_t hilfeWartet = 0;
    int32_t hilfeUnterwegs = 0;
    int32_t auffrischungWartet = 0;
    int32_t auffrischungUnterwegs = 0;
    int32_t mitPunkten = 0;                // die laufende Auffrischung holt zuerst die Punkte
    int32_t abfrageWartet = 0;             // die Ereignisse
    int32_t abfrageUnterwegs = 0;
    // Die zuletzt gezeigten Ereignisse, ringsum überschrieben.
    LagerEreignis gezeigt[LAGER_GEZEIGT_MAX] = {};
    int32_t gezeigtAnzahl = 0;
    int32_t gezeigtNaechster = 0;
};

extern LagerZustand lager;

// ---------------------------------------------------------------- Fenster und Bahnen

#define KLASSE_STALL "FarnekVoiceStall" FARNEK_KLASSEN_ZUSATZ
#define KLASSE_STALL_MENU "FarnekVoiceStallMenu" FARNEK_KLASSEN_ZUSATZ

// Hinweisstreifen (lässt die Maus durch) und Menü (nimmt Klicks); null, wenn sie
// fehlen.
extern FensterGriff stallFenster;
extern FensterGriff stallMenuFenster;

// Je eine Bahn für die Abfragen (Ereignisse, Menüdaten, Punkte), die Aktionen
// und die Bitte ans Team, damit eine Aktion nie hinter einer langsamen Abfrage
// oder einer Bitte wartet.
extern Bahn lagerAbfrageBahn;
extern Bahn lagerAktionsBahn;
extern Bahn lagerHilfeBahn;
