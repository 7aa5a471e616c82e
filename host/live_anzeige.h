// Bausteine der Live-Ansicht des Testhosts (--live, --taste): der Bericht des
// Hakens farnek_sim_anzeige eines nativen Plugins als Zeilen für den Leser, was
// zwischen zwei Rahmen nur kurz zu sehen war, geplante Tastendrücke, und der
// Umbruch und das Neuzeichnen am Terminal. Ohne Zustand des Hosts, darum einzeln
// prüfbar.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace live {

// Ein Text der letzten Zeichnung eines Fensters, mit seinem Rechteck.
struct Text {
    int links = 0, oben = 0, rechts = 0, unten = 0;
    std::string text;
};

// Eine Ellipse der letzten Zeichnung: ihr Rechteck und ihre Füllung.
struct Ellipse {
    int links = 0, oben = 0, rechts = 0, unten = 0;
    int rot = 0, gruen = 0, blau = 0;
};

struct Fenster {
    std::string klasse;
    bool sichtbar = false;
    int deckkraft = -1;  // -1: nie gesetzt
    int texte = 0;       // angekündigte Texte; -1: keine Zeichnung aufgehoben
    std::vector<Text> zeilen;
    std::vector<Ellipse> ellipsen;
};

// Liest den Bericht von farnek_sim_anzeige (Format in src/plattform/sim/
// sim_vorfuehrung.h). Zeilen anderer Form und Texte vor dem ersten Fenster
// werden übergangen.
std::vector<Fenster> bericht_lesen(const std::string& bericht);

// Name des Fensters für den Leser ("Streifen", "Lager-Menü", "Plakette",
// "Karte"); eine unbekannte Klasse bleibt, wie sie ist.
std::string fenster_name(const std::string& klasse);

// Die Texte als Bildschirmzeilen: Texte mit gleicher Oberkante stehen in einer
// Zeile, von links nach rechts, durch " | " getrennt; leere Texte fehlen.
std::vector<std::string> bildzeilen(const Fenster& f);

// Was die Karte an Punkten zeigt, aus den Ellipsen ihrer letzten Zeichnung, etwa
//   "eigener Punkt bei (180, 141) im Bild; Beuteplätze: 12 (Fische 5, Krabben 4,
//   Schildkröten 3)"
// mit der Mitte des Punkts in Pixeln der Zeichnung und den Plätzen nach ihrer
// Farbe; Ellipsen anderer Farben zählt "weitere Punkte". Leer für andere
// Fenster, verborgene und solche ohne aufgehobene Zeichnung.
std::string karten_punkte(const Fenster& f);

// Was die Ansicht von einem sichtbaren Fenster zeigt: die Bildzeilen, bei der
// Karte darunter ihre Punkte.
std::vector<std::string> fenster_zeilen(const Fenster& f);

// Der Teil eines Rahmens, der die Fenster zeigt: jedes sichtbare mit Deckkraft
// und seinen Zeilen (fenster_zeilen), die verborgenen in einer Zeile. Jede Zeile
// beginnt mit zwei Leerzeichen.
std::vector<std::string> anzeige_block(const std::vector<Fenster>& fenster);

// Wo ein Client im Kanal zu hören ist, wie die Ansicht es zeigt.
enum Lage {
    LAGE_OFFEN = 0,  // noch nicht platziert
    LAGE_STUMM,      // am Platz der Stummen, weit weg
    LAGE_HOERBAR,
};

struct ClientLage {
    std::string kennung;
    Lage lage = LAGE_OFFEN;
    double x = 0, y = 0, z = 0;  // die 3D-Position, wie der Client sie bekam
    double abstand = 0;          // zum Hörer, nur hörbar
    bool andererKanal = false;
};

// Was ein Rahmen der Ansicht zeigt: Zeit, Statuszeile des Plugins, Hörer, die
// Clients, und mit dem Haken der Anzeige die Fenster.
struct Ansicht {
    double sekunde = 0;
    double gesamt = 0;    // Länge des Laufs in s
    bool endlos = false;  // bis Strg+C
    std::string status;
    std::string hoerer;  // Zeile des Hörers, mit Einzug
    std::vector<ClientLage> clients;
    bool mitFenster = false;
    std::vector<Fenster> fenster;
};

// Die Zeile eines Clients in der vollen Ansicht, etwa
//   "  Bot-Rex                      hörbar   (  -118.8,    2.0,     40.0)     1.2 m"
std::string client_zeile(const ClientLage& c);

// Die volle Ansicht, wie sie in eine Datei oder Leitung geht: Statuszeile mit
// der Zeit, Hörer, je Client eine Zeile, die Fenster (anzeige_block).
std::vector<std::string> ansicht_zeilen(const Ansicht& a);

// Kürzt auf breite Zeichen; was fehlt, zeigt ein "…" als letztes Zeichen.
std::string kuerzen(const std::string& text, size_t breite);

// Ein Rahmen für ein Terminal mit spalten × reihen: die Ansicht, darunter die
// jüngsten Ereigniszeilen (zuletzt, älteste vorn), so viele passen. Keine Zeile
// ist breiter als spalten − 1 und der Rahmen nicht höher als reihen − 1 (der
// Cursor steht danach in der Zeile darunter, der letzten Spalte folgte ein
// Umbruch des Terminals). Passt die volle Ansicht mit ein paar Ereignissen
// nicht, wird sie knapper, Stufe für Stufe, bis sie passt (dann mit Platz
// sicher nur für das jüngste Ereignis, die Fenster gehen vor): erst Kopf und
// Statuszeile in einer Zeile, die stummen und die noch nicht platzierten
// Clients je in einer Zeile, jedes Fenster mit Name und Deckkraft vor seiner
// ersten Zeile, jede Zeile gekürzt statt umbrochen (die der Fenster umbrochen,
// solange Platz bleibt); dann von den längsten Fenstern die Mitte ausgelassen
// (die ersten beiden Zeilen und das Ende bleiben: Überschrift, Figur, Plätze
// und Fuß des Menüs); zuletzt abgeschnitten mit der Zahl der fehlenden Zeilen.
std::vector<std::string> rahmen_bauen(const Ansicht& a, const std::vector<std::string>& zuletzt, int spalten,
                                      int reihen);

// Merkt sich, was der letzte Rahmen zeigte, und meldet zwischen zwei Rahmen, was
// sonst keiner zu sehen bekäme: einen Inhalt, der verschwindet, ehe ein Rahmen
// ihn zeigte (etwa den Streifen während der Anfrage), und den Beginn des
// Ausblendens. Die Deckkraft allein ist kein neuer Inhalt.
class Verlauf {
public:
    // Ein neuer Stand der Anzeige; liefert die Ereigniszeilen (ohne Einzug).
    // geaendert wird true, wenn sich ein Inhalt geändert hat.
    std::vector<std::string> neuer_stand(const std::vector<Fenster>& fenster, bool* geaendert);
    // Der Rahmen eben zeigte den letzten Stand.
    void gezeigt();

private:
    struct Spur {
        std::string inhalt;   // jetziger Inhalt, leer = verborgen
        std::string gezeigt;  // was der letzte Rahmen zeigte
        int deckkraft = -1;
        bool blendetAus = false;
    };
    std::map<std::string, Spur> spuren;
};

// Ein geplanter Tastendruck von --taste.
struct Taste {
    double sekunde = 0;
    std::string name;  // F1..F9, NUM0..NUM9
    int vk = 0;        // virtueller Tastencode wie unter Windows
};

// Liest "SEKUNDEN:NAME" (etwa "2.5:NUM1"). false mit Text in fehler.
bool taste_lesen(const std::string& text, Taste* taste, std::string* fehler);

// Zahl der Zeichen eines UTF-8-Textes (Codepunkte; jeder zählt eine Spalte).
size_t zeichen(const std::string& text);

// Füllt mit Leerzeichen auf breite Zeichen auf.
std::string auffuellen(const std::string& text, size_t breite);

// Bricht eine Zeile für ein Terminal mit breite Spalten um (mindestens 20):
// möglichst an Leerzeichen, Folgezeilen so weit eingerückt wie die Zeile plus
// zwei. Nur das Leerzeichen an einem Umbruch entfällt; keine Zeile ist breiter
// als breite.
std::vector<std::string> umbrechen(const std::string& zeile, size_t breite);

// Die Bytes, die am Terminal einen Rahmen von vorige Zeilen Höhe, über dem der
// Cursor am Anfang der folgenden Zeile steht, durch zeilen ersetzen: hinauf,
// jede Zeile neu und bis zum Ende gelöscht, den Rest darunter gelöscht.
// neuAufbauen löscht stattdessen den ganzen Schirm und beginnt oben links (nach
// einer Änderung der Größe stimmt die alte Höhe nicht mehr).
std::string rahmen_folge(size_t vorige, bool neuAufbauen, const std::vector<std::string>& zeilen);

}  // namespace live
