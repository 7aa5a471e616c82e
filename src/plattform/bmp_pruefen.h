// Vorsichtige Prüfung einer BMP-Datei vor dem Laden, für beide Backends.
//
// LoadImage liest unter Wine über das Dateiende hinaus, wenn der Kopf eine Größe
// angibt, deren Pixel nicht in der Datei stehen: der Client stürzte ab, statt die
// Koordinatenansicht zu zeigen. Darum wird der Kopf vorher geprüft. Zugelassen
// sind unkomprimierte Bilder (und Bitmasken bei 16 und 32 Bit) mit 1, 4, 8, 16,
// 24 oder 32 Bit, deren Farbtafel und Pixel ganz in der Datei stehen.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    BMP_KOPF_LESEN = 14 + 40,     // so viele Bytes vom Dateianfang braucht die Prüfung höchstens
    // Die Karte zeigt 332 × 332 Pixel und streckt das Bild bei jedem Zeichnen; ein
    // riesiges, aber gültiges Bild kostete den Client Speicher und den Arbeiter
    // bei jedem Zeichnen viel Zeit. 4096 Pixel je Kante reichen weit.
    BMP_KANTE_MAX = 4096,
};

// Größte Pixelmenge in Bytes, die noch geladen wird (4096 × 4096 mit 32 Bit).
#define BMP_DATEN_MAX ((int64_t)64 * 1024 * 1024)
// Größte Datei, die noch geladen wird: die Pixel und Platz für die größten Köpfe
// (Dateikopf, V5-Kopf, Farbmasken, 256 Farben). Zugleich die Grenze des Abrufs:
// was länger ist, lädt ohnehin nicht und soll die Platte nicht füllen.
#define BMP_DATEI_MAX (BMP_DATEN_MAX + 14 + 124 + 12 + 256 * 4)

inline uint32_t bmp_lies16(const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
inline uint32_t bmp_lies32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// kopf: die ersten gelesen Bytes der Datei (bis BMP_KOPF_LESEN), dateiLaenge ihre
// ganze Länge. 1 mit Breite und Höhe (ohne Vorzeichen), wenn das Bild brauchbar ist.
inline int bmp_pruefen(const unsigned char* kopf, size_t gelesen, int64_t dateiLaenge, int32_t* breite,
                       int32_t* hoehe) {
    if (!kopf || gelesen < 14 + 12 || dateiLaenge < (int64_t)gelesen || dateiLaenge > BMP_DATEI_MAX) return 0;
    if (kopf[0] != 'B' || kopf[1] != 'M') return 0;
    int64_t pixelAb = bmp_lies32(kopf + 10);
    uint32_t infoGroesse = bmp_lies32(kopf + 14);
    int64_t b, h;
    uint32_t ebenen, bits, verfahren = 0, farbenAngabe = 0;
    int64_t eintrag = 4;  // RGBQUAD; im alten Kopf RGBTRIPLE
    if (infoGroesse == 12) {  // BITMAPCOREHEADER
        b = bmp_lies16(kopf + 18);
        h = bmp_lies16(kopf + 20);
        ebenen = bmp_lies16(kopf + 22);
        bits = bmp_lies16(kopf + 24);
        eintrag = 3;
    } else if (infoGroesse == 40 || infoGroesse == 52 || infoGroesse == 56 || infoGroesse == 108 ||
               infoGroesse == 124) {
        if (gelesen < 14 + 40) return 0;
        b = (int32_t)bmp_lies32(kopf + 18);
        h = (int32_t)bmp_lies32(kopf + 22);  // negativ: von oben nach unten
        ebenen = bmp_lies16(kopf + 26);
        bits = bmp_lies16(kopf + 28);
        verfahren = bmp_lies32(kopf + 30);
        farbenAngabe = bmp_lies32(kopf + 46);
    } else {
        return 0;
    }
    if (h < 0) h = -h;
    if (b <= 0 || h <= 0 || b > BMP_KANTE_MAX || h > BMP_KANTE_MAX || ebenen != 1) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    int masken = verfahren == 3 && (bits == 16 || bits == 32);
    if (verfahren != 0 && !masken) return 0;
    // Die Farbtafel: bei bis zu 8 Bit höchstens 2^bits Einträge, sonst höchstens 256.
    int64_t farbenMax = bits <= 8 ? ((int64_t)1 << bits) : 256;
    if (farbenAngabe > farbenMax) return 0;
    int64_t tafelFarben = farbenAngabe ? farbenAngabe : (bits <= 8 ? farbenMax : 0);
    int64_t tafelEnde = 14 + (int64_t)infoGroesse + (masken && infoGroesse == 40 ? 12 : 0) + tafelFarben * eintrag;
    if (pixelAb < tafelEnde) return 0;
    int64_t zeile = ((b * bits + 31) / 32) * 4;
    if (zeile * h > BMP_DATEN_MAX) return 0;
    if (pixelAb + zeile * h > dateiLaenge) return 0;
    *breite = (int32_t)b;
    *hoehe = (int32_t)h;
    return 1;
}
