// Zustandsautomat des Dino-Lagers.
//
// Eine Aktion geht nie sofort hinaus: erst läuft ihr Countdown, in dem der
// Spieler stillstehen muss und abbrechen kann; erst an seinem Ende fragt
// stall_takt den Server. Ergebnisse stehen 8000 ms und blenden dann aus.
#include "storage/lager_takt.h"

#include <stdio.h>

#include "kern/frist.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "storage/lager_aktionen.h"
#include "storage/lager_zustand.h"
#include "storage/lager_ereignisse.h"
#include "storage/lager_fenster.h"
#include "storage/lager_menu.h"
#include "storage/lager_hilfe.h"
#include "storage/lager_streifen.h"

void lager_countdown_starten(int32_t aktion, int32_t nr, int32_t laengeMs, const char* text) {
    int32_t modus = lager.stallModus.load();
    if (!code_vorhanden()) {
        ts3_chat(KEIN_CODE_TEXT);
        return;
    }
    if (modus == STALL_ARBEITET) return;
    if (modus == STALL_COUNTDOWN) {
        lager_abbrechen();
        return;
    }
    uint32_t jetzt = plattform_ticks();
    lager.stallAktion = aktion;
    lager.stallAktionNr = nr;
    lager.stallPlatz = nr;
    lager.stallZaehlerGesamtMs = laengeMs;
    lager.stallArt[0] = 0;
    lager.stallEigeneAktionBis = jetzt + STALL_EIGENE_AKTION_MS;
    lager.stallEigeneAktionGesetzt = 1;
    lager.stallAblaufTick = jetzt + static_cast<uint32_t>(laengeMs);
    lager.stallModus.exchange(STALL_COUNTDOWN);
    stall_zeigen();
    ts3_chat(text);
}

void lager_abbrechen() {
    lager.stallModus.exchange(STALL_AUS);
    stall_verbergen();
    ts3_chat("[Farnek-Voice] Abgebrochen - es bleibt alles, wie es ist.");
}

void lager_beginnen(uint32_t start) { lager.stallMalenFrist = start; }

// Der Countdown ist um: die Anfrage seiner Aktion geht an die Aktionsbahn; der
// Streifen zeigt sofort, dass sie läuft.
static void countdown_ablaufen() {
    lager.stallModus.exchange(STALL_ARBEITET);
    if (stallFenster) {
        plattform_fenster_ungueltig(stallFenster, 0);
        plattform_fenster_sofort_malen(stallFenster);
    }
    switch (lager.stallAktion) {
    case AKTION_EINLAGERN:
        stall_einparken_versuchen();
        break;
    case AKTION_RAUSHOLEN:
        stall_rausholen_versuchen(lager.stallAktionNr);
        break;
    case AKTION_LOESCHEN:
        stall_loeschen_versuchen(lager.stallAktionNr);
        break;
    default:
        lager_abbrechen();
        break;
    }
}

static void deckkraft(int32_t neu) {
    if (neu < 0) neu = 0;
    if (neu > STALL_ALPHA_VOLL) neu = STALL_ALPHA_VOLL;
    lager.stallAlpha = neu;
    plattform_fenster_deckkraft(stallFenster, lager.stallAlpha, 0, 0);
}

// Gibt den Bahnen, was vorgemerkt ist: eine Auffrischung des Menüs (das der
// Spieler gerade ansieht) vor den Ereignissen. Was sie fertig haben, übernimmt
// bahnen_uebernehmen vorher.
void lager_bahnen_takt() {
    lager_aktion_anstossen();
    lager_hilfe_anstossen();
    if (!lager_menu_anstossen()) lager_ereignisse_anstossen();
}

void stall_takt(uint32_t jetzt) {
    lager_bahnen_takt();
    int32_t modus = lager.stallModus.load();
    if (modus == STALL_COUNTDOWN && frist_faellig(jetzt, lager.stallAblaufTick)) {
        countdown_ablaufen();
    } else if (modus == STALL_EINGELAGERT || modus == STALL_ERLEDIGT || modus == STALL_FEHLER) {
        // Ohne gezeigten Streifen läuft keine Anzeigezeit ab.
        if (!stallFenster || !lager.stallSichtbar) return;
        if (!lager.stallAusblenden && frist_faellig(jetzt, lager.stallAnzeigeBis)) lager.stallAusblenden = 1;
    }

    if (stallFenster && lager.stallSichtbar) {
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
    }

    if (stallFenster && lager.stallSichtbar && frist_faellig(jetzt, lager.stallMalenFrist)) {
        plattform_fenster_ungueltig(stallFenster, 0);
        lager.stallMalenFrist = jetzt + STALL_WIEDERHOLEN_MS;
    }
}
