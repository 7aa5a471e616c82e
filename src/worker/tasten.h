// Die acht Tasten des Plugins: F1 bis F4 und Ziffernblock 0 bis 3, einmal je Takt
// über den globalen Tastenzustand abgetastet, damit sie wirken, wer auch immer den
// Fokus hat (beim Spielen das Spiel), ohne sie ihm wegzunehmen.
#pragma once

#include <stdint.h>

// Plätze der Tasten in der Abtastung, in der Reihenfolge des Abtastens.
enum {
    TASTE_PLATZ_F1 = 0,
    TASTE_PLATZ_F2,
    TASTE_PLATZ_F3,
    TASTE_PLATZ_F4,
    TASTE_PLATZ_NUM0,
    TASTE_PLATZ_NUM1,
    TASTE_PLATZ_NUM2,
    TASTE_PLATZ_NUM3,
    TASTEN_ANZAHL,
};

// Alle Tasten gelten als nicht gehalten (beim Start des Arbeiters).
void tasten_zuruecksetzen();

// Schritt 1 des Takts: tastet alle acht ab und hält fest, welche in diesem Takt
// als gedrückt zählen. F-Tasten: gehalten und im letzten Takt nicht gehalten.
// Ziffernblock: im letzten Takt nicht gehalten, und jetzt gehalten oder seit der
// letzten Abfrage angetippt. Die gehaltenen Bits werden die des vorigen Takts.
void tasten_abtasten();

// 1, wenn die Taste auf dem Platz in diesem Takt als gedrückt zählt.
int taste_gedrueckt(int platz);

// F1 (Sprachweite), F2 (Karte), F3 (Beute-Ebene), dann F4 und der Ziffernblock
// für das Lager nach dem Schnappschuss lager_modus(), den der Takt vor den
// Tasten nahm.
void tasten_behandeln(int32_t stallSchnappschuss);
