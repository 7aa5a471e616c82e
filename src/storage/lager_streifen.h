// Der Hinweisstreifen des Dino-Lagers: Countdown, laufende Anfrage und Ergebnis,
// halb durchsichtig über dem Spiel, ohne Maus und Fokus: Zeigen, Verbergen,
// Platz, Ein- und Ausblenden und die Zeichnung.
#pragma once

#include <stdint.h>

#include "plattform/plattform.h"

enum { STALL_STREIFEN_HOEHE = 96 };

// Breite des Streifens und des Menüs auf einem Bildschirm dieser Breite: 46 %,
// mindestens 720 und höchstens 1150 Pixel.
int32_t lager_breite(int32_t monitorBreite);

// Bringt den Streifen hoch oder frischt ihn auf: hebt ein Ausblenden auf; war er
// verborgen, beginnt er mit Deckkraft 0 am linken Rand des Bildschirms des
// Vordergrundfensters, 30 % von oben. Ohne Fenster nichts.
void stall_zeigen();

// Verbirgt den Streifen sofort und setzt Sichtbarkeit, Ausblenden und Deckkraft
// auf 0 (auch ohne Fenster die drei Merker).
void stall_verbergen();
// Ist der Streifen sichtbar, legt er sich wieder über alle Fenster (nach dem
// Zeigen der Karte oder der Plakette: ein Countdown darf nie verdeckt sein).
void stall_nach_oben();

// Was ein Ergebnis über das Tier sagt (Art höchstens 63 Bytes).
struct LagerWerte {
    const char* art;
    int32_t wachstum;
    int32_t platz;
};

// Zeigt ein Ergebnis für 8000 ms: der Zustand modus (STALL_EINGELAGERT,
// STALL_ERLEDIGT oder STALL_FEHLER), die Aktion, der die Texte folgen (0: bleibt,
// wie sie ist), die Werte (null: keine Art, Wachstum und Platz bleiben), der
// Grund (null: leer) und ob der Ausgang offen ist (gesendet ohne Antwort). Der
// eine Weg, auf dem eigene Aktionen und Ereignisse ein Ergebnis zeigen.
void lager_ergebnis_setzen(int32_t modus, int32_t aktion, const LagerWerte* werte, const char* grund,
                           int32_t ungewiss);

// Je Takt, mit dem Zustand vom Anfang des Lagerschritts: die Anzeigedauer eines
// Ergebnisses, Ein- und Ausblenden, die Neuzeichnung alle 200 ms. Nur für den
// gezeigten Streifen; ganz ausgeblendet ist er verborgen und das Lager STALL_AUS.
void lager_streifen_takt(uint32_t jetzt, int32_t modus);

// Das Zeichnen des Streifens (WM_PAINT seines Fensters).
void stall_malen(MalGriff m);
