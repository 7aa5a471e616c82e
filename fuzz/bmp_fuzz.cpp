// Fuzzer für die Prüfung der BMP-Köpfe: sie darf nie über den Kopf hinaus lesen
// und nur Maße zulassen, deren Pixel in der Datei stehen.
#include <stddef.h>
#include <stdint.h>

#include "plattform/bmp_pruefen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t groesse) {
    if (groesse < 8) return 0;
    // Die ersten 8 Bytes wählen die behauptete Dateilänge, der Rest ist der Kopf.
    uint64_t roh = 0;
    for (int i = 0; i < 8; ++i) roh = (roh << 8) | daten[i];
    int64_t laenge = (int64_t)(roh & 0x7FFFFFFFFFFFFFFFull);
    const unsigned char* kopf = daten + 8;
    size_t gelesen = groesse - 8;
    if (gelesen > BMP_KOPF_LESEN) gelesen = BMP_KOPF_LESEN;
    int32_t breite = 0, hoehe = 0;
    if (bmp_pruefen(kopf, gelesen, laenge, &breite, &hoehe)) {
        if (breite < 1 || breite > BMP_KANTE_MAX || hoehe < 1) __builtin_trap();
        if ((int64_t)breite * hoehe > BMP_DATEN_MAX * 8) __builtin_trap();
    }
    return 0;
}
