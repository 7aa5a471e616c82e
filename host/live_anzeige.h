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
