// Hinweisstreifen des Dino-Lagers.
//
// Die Zeichnung liest nur den Zustand und rechnet alles aus der einen Tickzeit,
// die sie am Anfang nimmt: so passen Sekunden und Balken immer zusammen. Alle
// Abstände zu Fristen sind vorzeichenbehaftete 32-Bit-Differenzen, damit der
// Überlauf des Tickzählers nichts verdirbt.
#include "storage/lager_streifen.h"

#include <stdio.h>

#include "kern/frist.h"
#include "kern/text.h"
#include "storage/lager_zustand.h"

int32_t lager_breite(int32_t monitorBreite) {
    int32_t b = monitorBreite * 46 / 100;
    if (b < 720) b = 720;
    if (b > 1150) b = 1150;
    return b;
}

// Zeigt den Streifen an seinem Platz auf dem Bildschirm des Vordergrundfensters,
// zuoberst; 0 ohne Bildschirm.
static int an_seinen_platz() {
    Rechteck monitor;
    if (!plattform_vordergrund_monitor(&monitor)) return 0;
    int32_t mb = monitor.rechts - monitor.links;
    int32_t mh = monitor.unten - monitor.oben;
    plattform_fenster_zeigen(stallFenster, monitor.links, monitor.oben + mh * 30 / 100, lager_breite(mb),
                             STALL_STREIFEN_HOEHE);
    return 1;
}

void stall_zeigen() {
    if (!stallFenster) return;
    // Ein laufendes Ausblenden endet; lager_streifen_takt blendet von der jetzigen Deckkraft wieder ein.
    lager.stallAusblenden = 0;
    if (lager.stallSichtbar) {
        // Schon oben: Platz behalten, nur den neuen Zustand zeichnen lassen.
        plattform_fenster_ungueltig(stallFenster, 1);
        return;
    }
    lager.stallAlpha = 0;
    plattform_fenster_deckkraft(stallFenster, 0, 0, 0);
    lager.stallSichtbar = 1;
    // Ohne Bildschirm bleibt das Fenster verborgen, gilt aber als sichtbar, bis
    // lager_streifen_takt oder ein Abbruch die Merker zurücksetzt.
    if (an_seinen_platz()) plattform_fenster_sofort_malen(stallFenster);
    plattform_fenster_ungueltig(stallFenster, 1);
}

void lager_ergebnis_setzen(int32_t modus, int32_t aktion, const LagerWerte* werte, const char* grund,
                           int32_t ungewiss) {
    lager.stallArt[0] = 0;
    if (werte) {
        text_kopieren(lager.stallArt, sizeof lager.stallArt, werte->art);
        lager.stallWachstum.exchange(werte->wachstum);
        lager.stallPlatz = werte->platz;
    }
    text_kopieren(lager.stallGrund, sizeof lager.stallGrund, grund ? grund : "");
    lager.stallUngewiss = ungewiss;
    if (aktion) lager.stallAktion = aktion;
    lager.stallModus.exchange(modus);
    lager.stallAnzeigeBis = plattform_ticks() + STALL_ANZEIGE_MS;
    stall_zeigen();
}

void stall_nach_oben() {
    if (stallFenster && lager.stallSichtbar) an_seinen_platz();
}

void stall_verbergen() {
    if (stallFenster) {
        if (lager.stallSichtbar) plattform_fenster_verbergen(stallFenster);
        // Das nächste Zeigen beginnt wieder unsichtbar.
        plattform_fenster_deckkraft(stallFenster, 0, 0, 0);
    }
    lager.stallSichtbar = lager.stallAusblenden = lager.stallAlpha = 0;
}

static void deckkraft(int32_t neu) {
    if (neu < 0) neu = 0;
    if (neu > STALL_ALPHA_VOLL) neu = STALL_ALPHA_VOLL;
    lager.stallAlpha = neu;
    plattform_fenster_deckkraft(stallFenster, lager.stallAlpha, 0, 0);
}

void lager_streifen_takt(uint32_t jetzt, int32_t modus) {
    // Ohne gezeigten Streifen läuft keine Anzeigezeit ab.
    if (!stallFenster || !lager.stallSichtbar) return;
    if ((modus == STALL_EINGELAGERT || modus == STALL_ERLEDIGT || modus == STALL_FEHLER) && !lager.stallAusblenden &&
        frist_faellig(jetzt, lager.stallAnzeigeBis))
        lager.stallAusblenden = 1;

    if (lager.stallAusblenden) {
        if (lager.stallAlpha <= 0) {
            lager.stallModus.exchange(STALL_AUS);
            stall_verbergen();
            return;
        }
        deckkraft(lager.stallAlpha - STALL_ALPHA_SCHRITT);
    } else if (lager.stallAlpha < STALL_ALPHA_VOLL) {
        deckkraft(lager.stallAlpha + STALL_ALPHA_SCHRITT);
    }

    if (frist_faellig(jetzt, lager.stallMalenFrist)) {
        plattform_fenster_ungueltig(stallFenster, 0);
        lager.stallMalenFrist = jetzt + STALL_WIEDERHOLEN_MS;
    }
}

// Restzeit bis zur Frist in Millisekunden, über den Überlauf hinweg.
static int32_t rest_bis(uint32_t frist, uint32_t jetzt) { return (int32_t)(frist - jetzt); }

static const Schrift SCHRIFT_A = {"Segoe UI Semilight", 23, 300};
static const Schrift SCHRIFT_B = {"Segoe UI", 14, 400};

void stall_malen(MalGriff m) {
    const uint32_t jetzt = plattform_ticks();
    const int32_t modus = lager.stallModus.load();
    const int32_t wachstum = lager.stallWachstum.load();
    const LagerAktion& aktion = lager_aktion(lager.stallAktion);

    char haupt[320];
    char zweite[160];
    haupt[0] = 0;
    zweite[0] = 0;
    double anteil = 0.0;
    // Im Zustand „aus“ ist der Streifen verborgen; eine Zeichnung dann bleibt leer.
    Farbe balken = farbe(150, 160, 155);

    switch (modus) {
    case STALL_COUNTDOWN: {
        int32_t rest = rest_bis(lager.stallAblaufTick, jetzt);
        int32_t sekunden = 0;
        if (rest > 0) {
            // Aufrunden: die letzte angebrochene Sekunde zählt noch.
            sekunden = (int32_t)(((int64_t)rest + 999) / 1000);
            anteil = lager.stallZaehlerGesamtMs != 0 ? (double)rest / (double)lager.stallZaehlerGesamtMs : 0.0;
        }
        if (aktion.mitNr)
            snprintf(haupt, sizeof haupt, aktion.streifenCountdown, (int)lager.stallAktionNr, (int)sekunden);
        else
            snprintf(haupt, sizeof haupt, aktion.streifenCountdown, (int)sekunden);
        snprintf(zweite, sizeof zweite, "%s", "Abbrechen: F4 oder Numpad 0");
        balken = farbe(240, 150, 60);
        break;
    }
    case STALL_ARBEITET:
        snprintf(haupt, sizeof haupt, "%s", aktion.streifenArbeitet);
        anteil = 1.0;
        balken = farbe(210, 175, 60);
        break;
    case STALL_EINGELAGERT:
    case STALL_ERLEDIGT:
        // Der Text folgt der Aktion, nicht dem Zustand: ein Ereignis kann beides bringen.
        if (lager.stallArt[0]) {
            const int artLaenge = (int)sizeof lager.stallArt;
            if (aktion.platzVorn)
                snprintf(haupt, sizeof haupt, aktion.streifenErledigt, (int)lager.stallPlatz, artLaenge, lager.stallArt,
                         (int)wachstum);
            else
                snprintf(haupt, sizeof haupt, aktion.streifenErledigt, artLaenge, lager.stallArt, (int)wachstum,
                         (int)lager.stallPlatz);
        } else {
            snprintf(haupt, sizeof haupt, "%.*s", (int)sizeof lager.stallGrund, lager.stallGrund[0] ? lager.stallGrund : "Erledigt.");
        }
        balken = farbe(140, 200, 120);
        break;
    case STALL_FEHLER:
        if (lager.stallUngewiss) {
            // Gesendet, aber keine Antwort: kein "Ging nicht", denn vielleicht ging es;
            // der Balken in der Farbe der Anfrage, deren Ausgang offen ist.
            snprintf(haupt, sizeof haupt, "%.*s", (int)sizeof lager.stallGrund, lager.stallGrund);
            balken = farbe(210, 175, 60);
            break;
        }
        snprintf(haupt, sizeof haupt, "Ging nicht: %.*s", (int)sizeof lager.stallGrund,
                 lager.stallGrund[0] ? lager.stallGrund : "Keine Antwort vom Server.");
        balken = farbe(220, 100, 90);
        break;
    default:
        break;
    }
    if (modus == STALL_EINGELAGERT || modus == STALL_ERLEDIGT || modus == STALL_FEHLER) {
        int32_t rest = rest_bis(lager.stallAnzeigeBis, jetzt);
        anteil = rest > 0 ? (double)rest / (double)STALL_ANZEIGE_MS : 0.0;
    }
    haupt[sizeof haupt - 1] = 0;
    zweite[sizeof zweite - 1] = 0;
    if (!(anteil >= 0.0)) anteil = 0.0;
    if (anteil > 1.0) anteil = 1.0;

    const Rechteck f = mal_fensterflaeche(m);
    const int32_t w = f.rechts - f.links;
    const int32_t h = f.unten - f.oben;
    mal_fuellen(m, f, farbe(8, 10, 10));
    const int32_t hauptUnten = zweite[0] ? h - 40 : h - 22;
    mal_text(m, haupt, Rechteck{48, 14, w - 24, hauptUnten}, SCHRIFT_A, TEXT_LINKS | TEXT_UMBRUCH | TEXT_AUSLASSUNG,
             farbe(228, 234, 228));
    if (zweite[0]) {
        mal_text(m, zweite, Rechteck{48, h - 38, w - 24, h - 16}, SCHRIFT_B, TEXT_EINZEILIG | TEXT_AUSLASSUNG,
                 farbe(165, 178, 170));
    }
    // Die Schiene über die ganze Breite, darüber der Balken, 3 Pixel hoch.
    mal_fuellen(m, Rechteck{0, h - 9, w, h - 8}, farbe(150, 160, 155));
    mal_fuellen(m, Rechteck{0, h - 10, (int32_t)((double)w * anteil), h - 7}, balken);
}
