// Antworttexte und Kennungen für die Messungen: die größte Umgebungsantwort, die
// der Puffer fasst, und kleine Vergleichsantworten.
#pragma once

#include <string>
#include <vector>

enum { GROSSE_ANTWORT_BYTES = 16383 };

// Kennung wie die eines Sprach-Clients: 27 Zeichen Base64 und "=", aus i bestimmt.
std::string kennung_bauen(int i);

// Genau groesse Bytes: "selbst ", "karte ", "beute ja", eine "nah "-Zeile je
// Kennung, dazwischen Füllzeilen ohne Schlüsselwort, viele länger als 255 Bytes.
std::string grosse_antwort(const std::vector<std::string>& nah, size_t groesse = GROSSE_ANTWORT_BYTES);

// Dieselbe Größe ohne "nah "-Zeilen: zeigt, was das bloße Durchlaufen kostet.
std::string nur_fuellzeilen(size_t groesse = GROSSE_ANTWORT_BYTES);

// So, wie der Referenzserver antwortet: drei Kopfzeilen und die "nah "-Zeilen.
std::string kleine_antwort(const std::vector<std::string>& nah);
