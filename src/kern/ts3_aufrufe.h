// Die Funktionstafel des Clients und die Hüllen, durch die jeder Aufruf des
// Plugins geht. Fehlt ein Glied, wird übersprungen (Chat, Log, 3D-Einstellungen)
// oder ein Fehler gemeldet. Nie unter `schloss` rufen.
//
// Alle Hüllen gehen durch ein Tor, das ts3plugin_init öffnet und der Stopp
// schließt: hängt ein Aufruf im Client, während der Stopp läuft, und kehrt erst
// danach zurück, erreicht kein weiterer Aufruf des Arbeiters den Client mehr.
#pragma once

#include <stdint.h>

#include "kern/ts3_funktionen.h"

// Übernimmt eine Kopie der Funktionstafel des Clients (ts3plugin_setFunctionPointers).
// Die Tafel selbst ist nur dieser Datei bekannt: jeder Aufruf geht durch eine Hülle.
void ts3_tafel_setzen(const TS3Functions* tafel);
// 1, wenn die Tafel jedes Glied hat, das die Umgebungsrunde ruft.
int ts3_hat_alles_fuer_die_runde();

// Was die Hüllen melden, wenn das Glied fehlt oder das Tor zu ist.
enum : unsigned int { TS3_NICHT_GERUFEN = 0xFFFFFFFFu };

void ts3_tor_oeffnen();
// Schließt das Tor: kein neuer Aufruf kommt mehr hindurch. Wartet höchstens ms,
// bis kein Aufruf mehr im Client steckt; 1, wenn keiner mehr darin ist.
int ts3_tor_schliessen(uint32_t ms);

// Die Glieder, die die Umgebungsrunde braucht, hinter dem Tor. Ergebnis wie das
// des Clients (0 Erfolg), oder TS3_NICHT_GERUFEN.
uint64 ts3_aktuelle_verbindung();  // 0, wenn nicht gerufen
unsigned int ts3_verbindungsstatus(uint64 verbindung, int* status);
unsigned int ts3_eigene_variable(uint64 verbindung, size_t merkmal, char** text);
unsigned int ts3_freigeben(void* zeiger);
unsigned int ts3_hoerer_setzen(uint64 verbindung, const TS3_VECTOR* position, const TS3_VECTOR* vorwaerts,
                               const TS3_VECTOR* oben);
unsigned int ts3_eigene_id(uint64 verbindung, anyID* id);
unsigned int ts3_kanal_des_clients(uint64 verbindung, anyID client, uint64* kanal);
unsigned int ts3_kanal_clients(uint64 verbindung, uint64 kanal, anyID** liste);
unsigned int ts3_client_variable(uint64 verbindung, anyID client, size_t merkmal, char** text);
unsigned int ts3_position_setzen(uint64 verbindung, anyID client, const TS3_VECTOR* position);
unsigned int ts3_client_liste(uint64 verbindung, anyID** liste);

// Eine Folge von Aufrufen hinter einem einzigen Eintritt ins Tor, für die
// Schleifen der Runde über alle Clients: zwei gesperrte Zählungen je Aufruf
// kosteten bei 1000 Clients so viel wie die ganze übrige Runde. Der Stopp wartet
// auf eine laufende Folge wie auf einen Aufruf; jeder Aufruf in ihr sieht nur
// nach, ob das Tor noch offen ist, und nach dem Schließen geht keiner mehr durch.
// Nur für den Faden, der die Folge begann. 0: das Tor ist zu, nichts rufen.
int ts3_folge_beginnen();
void ts3_folge_beenden();
// Die Glieder der Schleifen, nur zwischen ts3_folge_beginnen und ts3_folge_beenden.
unsigned int ts3_folge_client_variable(uint64 verbindung, anyID client, size_t merkmal, char** text);
unsigned int ts3_folge_position_setzen(uint64 verbindung, anyID client, const TS3_VECTOR* position);
unsigned int ts3_folge_freigeben(void* zeiger);

// Eine Zeile ins Log des Clients, Kanal "Farnek-Voice", Log-ID 0.
void ts3_log(const char* text, int stufe);
// Ein Text in den Chat-Reiter der aktuellen Verbindung (nur für diesen Benutzer).
void ts3_chat(const char* text);
// Abstandsfaktor 1.0 und Abfallmaß 1.0 für die Verbindung.
void ts3_3d_einstellen(uint64 verbindung);
// Die letzte Logzeile des Stopps, nachdem er das Tor geschlossen hat.
void ts3_log_nach_dem_tor(const char* text, int stufe);

// Die eigenen Aufrufe des Stopps nach dem Tor: nur auf dem Faden des Clients,
// im Stopp, nachdem der Arbeiter beendet ist (dann steckt kein Aufruf mehr im
// Client, und der Faden des Clients darf ihn rufen). Ergebnis wie oben.
int ts3_nach_dem_tor_hat_alles_fuer_die_stimmen();
uint64 ts3_nach_dem_tor_verbindung();
unsigned int ts3_nach_dem_tor_verbindungsstatus(uint64 verbindung, int* status);
unsigned int ts3_nach_dem_tor_client_liste(uint64 verbindung, anyID** liste);
unsigned int ts3_nach_dem_tor_position_setzen(uint64 verbindung, anyID client, const TS3_VECTOR* position);
unsigned int ts3_nach_dem_tor_hoerer_setzen(uint64 verbindung, const TS3_VECTOR* position, const TS3_VECTOR* vorwaerts,
                                           const TS3_VECTOR* oben);
unsigned int ts3_nach_dem_tor_freigeben(void* zeiger);
