// Der Zustand des Dino-Lagers und sein Zurücksetzen.
#include "storage/lager_zustand.h"

#include <string.h>

#include "storage/lager_knoepfe.h"

std::atomic<int32_t> stallModus{STALL_AUS};
int32_t stallAktion = 0;
int32_t stallAktionNr = 0;
int32_t stallPlatz = 0;
int32_t stallZaehlerGesamtMs = 1;
uint32_t stallAblaufTick = 0;
uint32_t stallEigeneAktionBis = 0;
int32_t stallEigeneAktionGesetzt = 0;
uint32_t stallAnzeigeBis = 0;
char stallArt[STALL_ART_GROESSE] = "";
std::atomic<int32_t> stallWachstum{0};
char stallGrund[STALL_GRUND_GROESSE] = "";
int32_t stallUngewiss = 0;
int32_t stallEreignisSeit = 0;
int32_t stallEreignisStartBekannt = 0;

int32_t stallSichtbar = 0;
int32_t stallAusblenden = 0;
int32_t stallAlpha = 0;
uint32_t stallMalenFrist = 0;

char stallMenuFigurArt[STALL_FIGUR_ART_GROESSE] = "-";
int32_t stallMenuFigurWachstum = 0;
int32_t stallMenuFigurLeben = 0;
int32_t stallMenuEinparkenMoeglich = 0;
char stallMenuEinparkenGrund[STALL_FIGUR_GRUND_GROESSE] = "";
int32_t stallMenuAnzahlPlaetze = 0;
StallPlatz stallMenuPlaetze[STALL_PLAETZE];
int32_t punkteStand = -1;
int32_t punkteUnbekannt = 0;
int32_t punkteRest = 0;
char punkteRang[PUNKTE_RANG_GROESSE] = "";
int32_t punkteZaehler = 0;
int32_t stallMenuDaten = LAGER_DATEN_UNBEKANNT;
int32_t stallMenuDatenStatus = 0;
int32_t stallMenuDatenAlt = 0;
uint32_t stallMenuDatenStand = 0;
char stallMenuDatenGrund[LAGER_DATEN_GRUND_GROESSE] = "";
int32_t stallMenuOffen = 0;
int32_t stallMenuWahl = 0;

void lager_zuruecksetzen() {
    stallModus.exchange(STALL_AUS);
    stallAktion = stallAktionNr = stallPlatz = 0;
    stallZaehlerGesamtMs = 1;
    stallAblaufTick = stallEigeneAktionBis = stallAnzeigeBis = 0;
    stallEigeneAktionGesetzt = 0;
    stallArt[0] = 0;
    stallWachstum.exchange(0);
    stallGrund[0] = 0;
    stallUngewiss = 0;
    stallEreignisSeit = 0;
    stallEreignisStartBekannt = 0;

    stallSichtbar = stallAusblenden = stallAlpha = 0;
    stallMalenFrist = 0;

    strcpy(stallMenuFigurArt, "-");
    stallMenuFigurWachstum = stallMenuFigurLeben = stallMenuEinparkenMoeglich = 0;
    stallMenuEinparkenGrund[0] = 0;
    stallMenuAnzahlPlaetze = 0;
    memset(stallMenuPlaetze, 0, sizeof stallMenuPlaetze);
    stallMenuDaten = LAGER_DATEN_UNBEKANNT;
    stallMenuDatenStatus = 0;
    stallMenuDatenGrund[0] = 0;
    stallMenuDatenAlt = 0;
    stallMenuDatenStand = 0;
    punkteStand = -1;
    punkteUnbekannt = 0;
    punkteRest = 0;
    punkteRang[0] = 0;
    punkteZaehler = 0;
    stallMenuOffen = stallMenuWahl = 0;

    lager_knoepfe_zuruecksetzen();
}
