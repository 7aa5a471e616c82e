// Steuerung des simulierten Backends für die Tests: die Uhr, die Tasten, das Ziel
// der HTTP-Anfragen und Schalter, mit denen Tests die Fehlerwege erreichen.
// Nur im nativen Bau vorhanden.
#pragma once

#include <stdint.h>

// Die Uhr steht, bis ein Test sie stellt. Ist sie nicht gestellt, läuft sie mit
// der echten Monotonuhr (für den Testhost als Programm).
void sim_uhr_setzen(uint32_t ms);
void sim_uhr_echt();
// plattform_schlafen wartet im simulierten Bau wirklich (1) oder gar nicht (0).
void sim_schlafen_echt(int an);

// Wert, den plattform_taste für vk liefert. Das Tipp-Bit (0x0001) wird wie unter
// Windows bei der ersten Abfrage gelöscht.
void sim_taste_setzen(int vk, uint16_t wert);
void sim_tasten_loesen();

// Leitet alle Anfragen auf host:port um (ersetzt den Host-Teil der URL); leer =
// die URL, wie sie ist. So bleibt die gebaute URL echt, der Test wählt den Port.
void sim_netz_ziel_setzen(const char* hostPort);
// Die URL der letzten Anfrage, wie das Plugin sie gebaut hat (vor der Umleitung).
// Die Kopie gehört dem rufenden Faden und gilt bis zu seinem nächsten Aufruf.
const char* sim_netz_letzte_url();
// Zahl der begonnenen Anfragen seit dem Start bzw. seit dem letzten Zurücksetzen;
// jeder Aufruf von plattform_http_text/_datei zählt, auch einer, der sofort
// scheitert. Zurücksetzen leert auch die letzte URL.
int sim_netz_anfragen();
void sim_netz_zaehler_zuruecksetzen();
// Fehlerschalter: das Netz verweigert jede Anfrage sofort (−1 bzw. 0), als ließe
// sich kein Internet-Griff öffnen.
void sim_netz_verweigern(int an);
// Fehlerschalter: der Name des Servers ergibt keine Adresse (HTTP_NAME_UNBEKANNT
// bzw. 0), wie bei einem DNS, das nicht antwortet.
void sim_netz_name_unbekannt(int an);

// Fehlerschalter: der Faden kann nicht angelegt werden.
void sim_faden_verweigern(int an);

// ---------------------------------------------------------------- Fenster und Zeichnen
//
// Fenster, Klassen und Bilder sind Aufzeichnungen, jede Zeichnung eine Liste von
// Zeichenbefehlen. Die Zeiger, die die Abfragen liefern, zeigen in die
// Aufzeichnung selbst: nur lesen, während kein Takt läuft; sie gelten bis zum
// nächsten sim_fenster_zuruecksetzen (eine Zeichnung auch nur, bis zwölf neuere
// sie verdrängt haben). Der Platz eines zerstörten Fensters wird wieder vergeben,
// sobald alle Plätze einmal belegt waren, der am längsten zerstörte zuerst;
// danach führen weder sein Griff noch seine Klasse zu seiner Aufzeichnung, und
// ein alter Zeiger zeigt auf das neue Fenster.

#include "plattform/plattform.h"

enum {
    SIM_NAME_GROESSE = 64,
    SIM_OPS_MAX = 640,        // reicht für die Karte mit 512 Beuteplätzen
    SIM_TEXTE_GROESSE = 16384,
    SIM_MALEN_MAX = 12,       // so viele Zeichnungen bleiben aufgehoben
};

enum SimOpArt {
    SIM_OP_FUELLEN = 1,
    SIM_OP_RAHMEN,
    SIM_OP_ELLIPSE,
    SIM_OP_LINIE,
    SIM_OP_TEXT,
    SIM_OP_BILD,
};

// Ein Zeichenbefehl, wie die Schichten darüber ihn gaben.
struct SimOp {
    int art;                // SimOpArt
    Rechteck r;             // bei SIM_OP_LINIE: (x1, y1, x2, y2)
    Farbe farbe;            // Füllung, Textfarbe; bei Rahmen und Linie die Stiftfarbe
    Farbe stiftFarbe;       // Ellipse
    int stiftBreite;        // Rahmen, Ellipse, Linie
    const char* schrift;    // Text: Name der Schrift
    int schriftHoehe;
    int schriftGewicht;
    uint32_t flags;         // Text: TEXT_*
    const char* text;       // Text, wie er ankam ("" für null)
    int bildNummer;         // Bild: laufende Nummer des geladenen Bildes
    int bildBreite;         // Bild: eigene Größe, die gestreckt wird
    int bildHoehe;
    int bildKopie;          // Bild: 1, wenn die einmal gestreckte Kopie kopiert wurde
};

struct SimMalen {
    int nummer;             // laufende Nummer aller Zeichnungen, ab 1
    int fenster;            // Platz des Fensters (wie sim_fenster(...)->platz)
    int fensterNummer;      // und seine Nummer (wie sim_fenster(...)->nummer)
    Rechteck flaeche;       // die Fläche, die mal_fensterflaeche gab
    int opAnzahl;           // aufgezeichnete Befehle
    int opGesamt;           // alle Befehle, auch die über SIM_OPS_MAX hinaus
    SimOp ops[SIM_OPS_MAX];
    char texte[SIM_TEXTE_GROESSE];
    int texteBelegt;
};

struct SimFenster {
    int platz;
    int nummer;             // laufende Nummer des Anlegens, ab 1; zugleich der Griff
    int lebt;               // angelegt und nicht zerstört
    FensterMalen malen;     // die Routinen vom Anlegen
    FensterKlick klick;     // null: die Maus fällt durch
    char klasse[SIM_NAME_GROESSE];
    char titel[SIM_NAME_GROESSE];
    uint32_t exStil;
    const void* modul;
    int sichtbar;
    int x, y, breite, hoehe;
    int obenauf;            // zuletzt als HWND_TOPMOST gesetzt
    int stapel;             // wann zuletzt nach oben gebracht: das größte liegt zuoberst
    int zeigenAufrufe;
    int alpha;              // -1, solange nie gesetzt
    int hatSchluessel;
    Farbe schluessel;
    int deckkraftAufrufe;
    int ungueltig;          // wartet auf eine Zeichnung
    int ungueltigLoeschen;  // die letzte Ungültig-Erklärung wollte den Hintergrund löschen
    int ungueltigAufrufe;
    int malZaehler;         // Zeichnungen dieses Fensters
};

// Alles zurück auf Anfang: Fenster, Klassen, Bilder, Protokoll, Zeichnungen,
// Fehlerschalter; Bildschirm wieder 1920 × 1080 bei (0, 0).
void sim_fenster_zuruecksetzen();

// Aufzeichnung eines Fensters; null, wenn der Griff keins ist.
const SimFenster* sim_fenster(FensterGriff fenster);
// Das jüngste lebende Fenster der Klasse, sonst das jüngste zerstörte; oder null.
const SimFenster* sim_fenster_nach_klasse(const char* klasse);
int sim_fenster_lebend();
// 1, wenn die Klasse angemeldet ist.
int sim_klasse_angemeldet(const char* klasse);
int sim_klassen_angemeldet();
// Lebenslauf als Zeilen: "klasse+ N", "klasse- N", "fenster+ N", "fenster- N",
// "bild+ k", "bild- k" (N Klassenname, k Bildnummer), in der Reihenfolge der Aufrufe;
// die ersten 8 KiB seit dem Zurücksetzen, was danach kommt, fehlt.
const char* sim_fenster_protokoll();

// Die letzte Zeichnung des Fensters; null, wenn keine (mehr) aufgehoben ist.
const SimMalen* sim_letztes_malen(FensterGriff fenster);
// Was plattform_nachrichten_pumpen (also jeder Takt) tut, wie WM_PAINT unter
// Windows: jedes sichtbare Fenster, das auf eine Zeichnung wartet, wird
// gezeichnet. Gibt die Zahl der Zeichnungen zurück.
int sim_malen_ausstehend();
// Zeichnet das Fenster jetzt, sichtbar oder nicht (als käme WM_PAINT).
void sim_fenster_malen(FensterGriff fenster);
// Ein Linksklick in Fensterkoordinaten, wie WM_LBUTTONDOWN: an die Klick-Routine
// des sichtbaren Fensters. 0, wenn es keine hat (die Maus fiele durch) oder
// nicht sichtbar ist.
int sim_fenster_klick(FensterGriff fenster, int x, int y);

// Geladene und nicht gelöschte Bilder.
int sim_bilder_lebend();
// Eigene Größe eines geladenen Bildes; 0, wenn der Griff keins ist.
int sim_bild_groesse(BildGriff bild, int* breite, int* hoehe);
// Wie oft plattform_bild_vorbereiten ein Bild gestreckt hat (seit dem Leeren).
int sim_bild_streckungen();
// Größe der gestreckten Kopie eines Bildes; 0 ohne Kopie.
int sim_bild_kopie(BildGriff bild, int* breite, int* hoehe);
// plattform_bild_vorbereiten scheitert (an), wie ohne Speicher für die Kopie.
void sim_bild_vorbereiten_verweigern(int an);

// Bildschirm des Vordergrundfensters (voreingestellt 1920 × 1080 bei (0, 0)).
void sim_monitor_setzen(Rechteck monitor);

// Fehlerschalter.
void sim_modul_verweigern(int an);                           // kein eigenes Modul
void sim_klasse_verweigern(const char* klasse, int an);      // Anmelden scheitert (nicht „gibt es schon“)
void sim_fenster_verweigern(const char* klasse, int an);     // Fenster dieser Klasse lassen sich nicht anlegen
void sim_monitor_verweigern(int an);                         // Bildschirm nicht abfragbar
void sim_bild_verweigern(int an);                            // kein Bild lädt
