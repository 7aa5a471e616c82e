// Ganze Dateien lesen und schreiben, für die Tests: byte-genau, ohne
// Zeilenumwandlung.
#pragma once

#include <string>

// Der ganze Inhalt; leer, wenn die Datei fehlt oder nicht lesbar ist.
std::string datei_lesen(const std::string& pfad);
// Legt die Datei an oder ersetzt ihren Inhalt; false, wenn nicht alles geschrieben wurde.
bool datei_schreiben(const std::string& pfad, const std::string& inhalt);
// true, wenn es unter dem Pfad etwas gibt (Datei oder Ordner).
bool datei_da(const std::string& pfad);
