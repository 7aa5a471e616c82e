// Der reine Leser der Antwort von "/ts/beute".
#pragma once

#include <stdint.h>

#include "map/karten_zustand.h"

enum { BEUTE_ZEILE_MAX = 159 };

// Liest eine Antwort von "/ts/beute" (NUL-terminiert). Bei "ok" stehen danach
// bis zu max Plätze in plaetze und ihre Zahl in *anzahl, und *meldung ist "".
// Sonst ist *anzahl 0 und *meldung der Grund: bei "aus" der Rest hinter
// Leerzeichen und Bindestrichen, sonst die Antwort selbst; ist davon in der
// ersten Zeile nichts übrig, "verweigert". *meldung zeigt in die Antwort oder auf
// einen festen Text. Gibt 1 zurück, wenn mindestens ein Platz gelesen wurde.
int beute_lesen(const char* antwort, BeutePlatz* plaetze, int32_t max, int32_t* anzahl, const char** meldung);

