// Die Optionen des Testhosts auf der Befehlszeile.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "live_anzeige.h"

struct Optionen {
    std::string plugin;
    std::string appdata;               // leer: ein frischer Ordner im Temp-Verzeichnis
    std::string code;                  // leer: kein eigener Code-Befehl vorweg
    std::vector<std::string> befehle;  // leer: die Standardfolge
    double sekunden = 1.0;
    // Die Welt: eigene Kennung, Clients im eigenen und in einem anderen Kanal
    // (leer: eine feste kleine Welt).
    std::string eigene;
    std::vector<std::string> kanal;
    std::vector<std::string> fremd;
    bool live = false;    // jede Sekunde zeigen, was der Spieler hört
    bool endlos = false;  // bis zum Abbruch (Strg+C) laufen
    bool skript = false;  // Befehle von stdin (szenario.h)
    std::vector<live::Taste> tasten;  // nach ihrer Sekunde geordnet
};

// Die Hilfe zu den Optionen.
void nutzung_zeigen(FILE* aus);

enum class Gelesen { gut, hilfe, falsch };

// Liest die Argumente (ohne den Programmnamen) nach *o. Nur volle Namen der
// langen Optionen gelten; genau eine Plugin-Datei. Bei Gelesen::falsch steht der
// Grund auf Deutsch in *fehler.
Gelesen optionen_lesen(const std::vector<std::string>& argumente, Optionen* o, std::string* fehler);
