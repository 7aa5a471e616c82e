// Abfrage und Ankündigung der Lagerereignisse.
#include "storage/lager_ereignisse.h"

#include <stdio.h>
#include <string.h>

#include "kern/frist.h"
#include "kern/text.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/plattform.h"
#include "storage/lager_lesen.h"
#include "storage/lager_streifen.h"
#include "storage/lager_zustand.h"

// Vor dem ersten Countdown seit dem Start ist kein Fenster eigener Aktionen offen.
static int eigene_aktion_offen(uint32_t jetzt) {
    return stallEigeneAktionGesetzt && !frist_faellig(jetzt, stallEigeneAktionBis);
}

static void ereignis_zeigen(const LagerEreignis& e) {
    text_kopieren(stallArt, sizeof stallArt, e.spezies);
    stallWachstum.exchange(e.wachstum);
    stallGrund[0] = 0;
    stallPlatz = e.platz;
    if (strcmp(e.art, "stored") == 0) {
        stallAktion = AKTION_EINLAGERN;
        stallModus.exchange(STALL_EINGELAGERT);
    } else if (strcmp(e.art, "redeemed") == 0) {
        stallAktion = AKTION_RAUSHOLEN;
        stallModus.exchange(STALL_ERLEDIGT);
    } else {
        stallAktion = AKTION_LOESCHEN;
        stallModus.exchange(STALL_ERLEDIGT);
    }
    stallAnzeigeBis = plattform_ticks() + STALL_ANZEIGE_MS;
    stall_zeigen();
}

void lager_ereignisse_pruefen() {
    char zusatz[32];
    snprintf(zusatz, sizeof zusatz, "&seit=%ld", (long)stallEreignisSeit);
    zusatz[sizeof zusatz - 1] = 0;
    char url[URL_GROESSE];
    if (!anfrage_url(url, sizeof url, PFAD_EREIGNISSE, zusatz)) return;
    static char antwort[KAPAZITAET_EREIGNISSE];
    if (http_holen(url, antwort, sizeof antwort) < 0) return;
    static LagerEreignisse gelesen;
    lager_ereignisse_lesen(antwort, &gelesen);
    if (!gelesen.ok) return;

    // Ereignisse zählen erst, wenn ein Startpunkt bekannt ist: die erste Abfrage
    // zeigt nichts, was vor dem Start des Plugins geschah.
    if (stallEreignisSeit > 0) {
        for (int32_t i = 0; i < gelesen.anzahl; ++i) {
            const LagerEreignis& e = gelesen.liste[i];
            if (e.id <= stallEreignisSeit) continue;
            int32_t modus = stallModus.load();
            stallEreignisSeit = e.id;
            if (eigene_aktion_offen(plattform_ticks()) || modus == STALL_COUNTDOWN || modus == STALL_ARBEITET) {
                continue;
            }
            ereignis_zeigen(e);
        }
    }
    if (stallEreignisSeit == 0 && gelesen.startpunkt > 0) stallEreignisSeit = gelesen.startpunkt;
}
