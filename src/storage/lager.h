// Die Eingangstür des Dino-Lagers: was der Arbeiter und das Plugin vom Lager
// rufen dürfen, und nichts sonst. Alles auf dem Arbeiterfaden, außer dem
// Zurücksetzen (beim Laden und Entladen, wenn kein Arbeiter läuft).
#pragma once

#include <stdint.h>

#include "plattform/plattform.h"

// Die Länge der Countdowns in Sekunden, an einer Stelle: die Tafel der Aktionen
// rechnet daraus ihre ms, und Chat, Menü und die Hilfe des Plugins nennen
// dieselbe Zahl in ihren festen Texten. Darum Zahlen des Präprozessors;
// LAGER_ZAHL macht aus einer das Textstück ("5").
#define LAGER_EINLAGERN_S 5
#define LAGER_RAUSHOLEN_S 3
#define LAGER_LOESCHEN_S 5
#define LAGER_ZAHL_TEXT(x) #x
#define LAGER_ZAHL(x) LAGER_ZAHL_TEXT(x)

// Streifen (900 × 96, Deckkraft 240) und Menü (900 × 332, Deckkraft 190)
// verborgen anlegen. Fehlt der Streifen, steht die Warnung
// "Farnek-Voice: Stall-Erinnerung konnte nicht gestartet werden" im Log; fehlt
// das Menü, sagt niemand etwas. Eine Klasse ohne ihr Fenster ist wieder
// abgemeldet. Beide sind freiwillig; ohne sie läuft das Lager ohne Anzeige.
void lager_fenster_anlegen(ModulGriff modul);
// Zerstört Menü und Streifen, in dieser Reihenfolge, wo es sie gibt.
void lager_fenster_abbauen();
// Meldet die Klassen von Menü und Streifen ab, in dieser Reihenfolge.
void lager_klassen_abmelden(ModulGriff modul);

// Alles wie beim Laden des Plugins; Fenster und Bahnen bleiben, wie sie sind.
void lager_zuruecksetzen();
// Beim Start des Arbeiters: die erste Neuzeichnung des Streifens ist sofort fällig.
void lager_beginnen(uint32_t start);

// Der Zustand des Lagers als Zahl, für den Schnappschuss vor den Tasten eines Takts.
int32_t lager_modus();
// Die Lagertasten eines Takts nach dem Schnappschuss modus: im Countdown brechen
// F4 und Ziffernblock 0 ab, während einer Anfrage wirkt nichts, sonst schaltet
// F4 das Menü und im offenen Menü wirkt die erste gedrückte Ziffer 0 bis 3.
void lager_tasten(int32_t modus, int f4, const int ziffern[4]);
// Ist der Streifen sichtbar, legt er sich wieder über alle Fenster (nach dem
// Zeigen der Karte oder der Plakette: ein Countdown darf nie verdeckt sein).
void lager_nach_oben();

// Der Lagerschritt jedes Takts: gibt den Bahnen, was vorgemerkt ist, beendet
// einen abgelaufenen Countdown mit seiner Anfrage, lässt ein Ergebnis seine
// Zeit stehen und blendet den Streifen ein und aus.
void lager_takt(uint32_t jetzt);
// Gibt den Bahnen des Lagers, was vorgemerkt ist und eine freie Bahn findet:
// eine Aktion, eine Bitte, eine Auffrischung des Menüs (das der Spieler gerade
// ansieht) vor den Ereignissen. lager_takt ruft es zuerst; der Arbeiter noch
// einmal nach den Abfragen des Takts, damit sie im selben Takt hinausgehen.
void lager_bahnen_takt();

// Fragt die Ereignisse ab, die anderswo geschahen (Discord, Spielchat), außer
// während eines Countdowns oder einer Anfrage: dann 0 und nichts, sonst 1 (auch
// wenn die vorige Abfrage noch läuft und für diese mitgilt).
int lager_ereignisse_abfragen();

// 1, solange das Menü offen ist.
int lager_menu_offen();
// Frischt die Daten des Menüs auf (die Punkte bei jeder fünften); läuft schon
// eine Auffrischung, nichts. Ohne Code nichts.
void lager_menu_auffrischen();
