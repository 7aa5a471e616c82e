// Der Zustand des Dino-Lagers: der Zustandsautomat mit Aktion, Countdown und
// Ergebnis, der Hinweisstreifen und die Daten des Menüs (die Klickziele seiner
// letzten Zeichnung stehen in lager_knoepfe.h). Alles gehört dem Arbeiterfaden; `stallModus` und
// `stallWachstum` sind trotzdem atomar (Tausch zum Schreiben, Laden zum Lesen).
#pragma once

#include <atomic>
#include <stdint.h>

#include "plattform/plattform.h"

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

// ---------------------------------------------------------------- Zustandsautomat

extern std::atomic<int32_t> stallModus;
extern int32_t stallAktion;           // Aktion des Countdowns oder des gezeigten Ergebnisses
extern int32_t stallAktionNr;         // Platz, mit dem die Aktion gesendet wird (0 beim Einlagern)
extern int32_t stallPlatz;            // Platz, den das gezeigte Ergebnis nennt
extern int32_t stallZaehlerGesamtMs;  // Länge des laufenden Countdowns (anfangs 1)
extern uint32_t stallAblaufTick;      // Ende des Countdowns
extern uint32_t stallEigeneAktionBis; // Countdown-Start + 45000
extern int32_t stallEigeneAktionGesetzt;  // 1, sobald ein Countdown lief (vorher kein Fenster offen)
extern uint32_t stallAnzeigeBis;      // Ergebnis gesetzt + 8000
extern char stallArt[STALL_ART_GROESSE];
extern std::atomic<int32_t> stallWachstum;
extern char stallGrund[STALL_GRUND_GROESSE];
// 1, wenn das gezeigte STALL_FEHLER eine gesendete Aktion ohne Antwort ist: ob
// sie geschah, ist offen, und der Streifen sagt nicht "Ging nicht".
extern int32_t stallUngewiss;
extern int32_t stallEreignisSeit;     // neuestes gesehenes Ereignis (oder der Startpunkt)
extern int32_t stallEreignisStartBekannt;  // 1 nach einem Neuzählen: auch 0 ist dann ein Startpunkt

// ---------------------------------------------------------------- Hinweisstreifen

extern int32_t stallSichtbar;
extern int32_t stallAusblenden;
extern int32_t stallAlpha;            // 0 bis 180
extern uint32_t stallMalenFrist;      // nächste Neuzeichnung des sichtbaren Streifens

// ---------------------------------------------------------------- Menü

enum {
    STALL_FIGUR_ART_GROESSE = 32,
    STALL_FIGUR_GRUND_GROESSE = 112,
    STALL_ZUSTAND_GROESSE = 16,
    PUNKTE_RANG_GROESSE = 48,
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

extern char stallMenuFigurArt[STALL_FIGUR_ART_GROESSE];  // anfangs "-": nicht im Spiel
extern int32_t stallMenuFigurWachstum;
extern int32_t stallMenuFigurLeben;
extern int32_t stallMenuEinparkenMoeglich;
extern char stallMenuEinparkenGrund[STALL_FIGUR_GRUND_GROESSE];
extern int32_t stallMenuAnzahlPlaetze;                   // 0 bis 3
extern StallPlatz stallMenuPlaetze[STALL_PLAETZE];
extern int32_t punkteStand;                              // anfangs −1: noch nicht geholt
extern int32_t punkteUnbekannt;                          // 1: die letzte Punkteabfrage brachte keine
extern int32_t punkteRest;                               // Sekunden bis zum nächsten Punkt
extern char punkteRang[PUNKTE_RANG_GROESSE];
extern int32_t punkteZaehler;                            // Auffrischungen bis zum nächsten Punkteabruf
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
enum { LAGER_DATEN_GRUND_GROESSE = 112 };
extern int32_t stallMenuDaten;
extern int32_t stallMenuDatenStatus;
// 1, wenn je Daten kamen: ohne neue zeigt das Menü die letzten, als alt markiert
// und ohne Knöpfe; stallMenuDatenStand ist die Tickzeit ihrer Antwort.
extern int32_t stallMenuDatenAlt;
extern uint32_t stallMenuDatenStand;
extern char stallMenuDatenGrund[LAGER_DATEN_GRUND_GROESSE];
extern int32_t stallMenuOffen;
extern int32_t stallMenuWahl;                            // 0, oder 2/3: Aktion wartet auf den Platz


// Alles wie beim Laden des Plugins.
void lager_zuruecksetzen();
