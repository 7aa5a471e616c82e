// Abfrage und Ankündigung der Lagerereignisse.
//
// Die Abfrage läuft auf der Abfragebahn; angekündigt wird erst, wenn der
// Arbeiter die Antwort übernimmt, mit dem Zustand dieses Augenblicks: ein
// Ereignis, das während eines Countdowns oder einer Anfrage ankommt, zählt als
// gesehen, wird aber nicht gezeigt.
//
// Zählt der Server neu (ein Neustart: seine "jetzt"-Zahl liegt unter dem
// zuletzt gesehenen Ereignis, und kein Ereignis der Antwort liegt darüber),
// gilt seine Zahl als neuer Startpunkt. Sonst fragte das Plugin für immer nach
// Ereignissen über der alten Zahl und zeigte keins mehr, ebenso nach einem
// Ereignis an der Grenze von int32. Ein Ereignis, das schon gezeigt wurde
// (dieselbe Nummer und derselbe Inhalt), wird nie noch einmal gezeigt: ein
// Server, dessen "jetzt" unter seinen Nummern bleibt (Nummern für alle,
// "jetzt" je Spieler), sähe sonst bei jeder zweiten Abfrage neu gezählt aus und
// schickte dasselbe Ereignis wieder.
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

namespace {

char antwort[KAPAZITAET_EREIGNISSE];

int gleiches_ereignis(const LagerEreignis& a, const LagerEreignis& b) {
    return a.id == b.id && a.platz == b.platz && a.wachstum == b.wachstum && strcmp(a.art, b.art) == 0 &&
           strcmp(a.spezies, b.spezies) == 0;
}

int schon_gezeigt(const LagerEreignis& e) {
    for (int32_t i = 0; i < lager.gezeigtAnzahl; ++i)
        if (gleiches_ereignis(lager.gezeigt[i], e)) return 1;
    return 0;
}

void als_gezeigt_merken(const LagerEreignis& e) {
    lager.gezeigt[lager.gezeigtNaechster] = e;
    lager.gezeigtNaechster = (lager.gezeigtNaechster + 1) % LAGER_GEZEIGT_MAX;
    if (lager.gezeigtAnzahl < LAGER_GEZEIGT_MAX) ++lager.gezeigtAnzahl;
}

// Vor dem ersten Countdown seit dem Start ist kein Fenster eigener Aktionen offen.
int eigene_aktion_offen(uint32_t jetzt) {
    return lager.stallEigeneAktionGesetzt && !frist_faellig(jetzt, lager.stallEigeneAktionBis);
}

// Jede Art außer "stored" und "redeemed" gilt als Löschen.
void ereignis_zeigen(const LagerEreignis& e) {
    const LagerWerte werte = {e.spezies, e.wachstum, e.platz};
    if (strcmp(e.art, "stored") == 0)
        lager_ergebnis_setzen(STALL_EINGELAGERT, AKTION_EINLAGERN, &werte, nullptr, 0);
    else if (strcmp(e.art, "redeemed") == 0)
        lager_ergebnis_setzen(STALL_ERLEDIGT, AKTION_RAUSHOLEN, &werte, nullptr, 0);
    else
        lager_ergebnis_setzen(STALL_ERLEDIGT, AKTION_LOESCHEN, &werte, nullptr, 0);
}

void senden() {
    char zusatz[32];
    snprintf(zusatz, sizeof zusatz, "&seit=%ld", (long)lager.stallEreignisSeit);
    zusatz[sizeof zusatz - 1] = 0;
    char url[URL_GROESSE];
    lager.abfrageWartet = 0;
    if (!anfrage_url(url, sizeof url, PFAD_EREIGNISSE, zusatz)) return;
    bahn_vorbereiten(lagerAbfrageBahn, lager_ereignisse_uebernehmen, GRENZEN_ABFRAGE);
    bahn_anfrage(lagerAbfrageBahn, url, antwort, sizeof antwort, WOERTER_OK_AUS);
    lager.abfrageUnterwegs = 1;
    bahn_senden(lagerAbfrageBahn);
}

}  // namespace

void lager_ereignisse_pruefen() {
    // Läuft die vorige noch (der Server ist langsam), gilt sie für diese mit.
    if (lager.abfrageUnterwegs) return;
    lager.abfrageWartet = 1;
    lager_ereignisse_anstossen();
}

int lager_ereignisse_anstossen() {
    if (!lager.abfrageWartet) return 0;
    // Während eines Countdowns oder einer Anfrage wird nicht gefragt, auch nicht
    // nachträglich: die vorgemerkte Abfrage entfällt, die Frist bringt die nächste.
    int32_t modus = lager.stallModus.load();
    if (modus == STALL_COUNTDOWN || modus == STALL_ARBEITET) {
        lager.abfrageWartet = 0;
        return 0;
    }
    if (!bahn_frei(lagerAbfrageBahn)) return 0;
    senden();
    return 1;
}

void lager_ereignisse_uebernehmen(const BahnErgebnis& e) {
    lager.abfrageUnterwegs = 0;
    // Bekannt ist ein Startpunkt, sobald einer über 0 lag, oder nach einem
    // Neuzählen auch 0 (der Server hat dann noch kein Ereignis).
    int bekannt = lager.stallEreignisSeit > 0 || lager.stallEreignisStartBekannt;
    if (e.ergebnis[0] < 0) return;
    static LagerEreignisse gelesen;
    lager_ereignisse_lesen(antwort, &gelesen);
    if (!gelesen.ok) return;

    // Neu gezählt hat nur, wessen Ereignisse alle höchstens bei seiner Zahl liegen.
    int ueberJetzt = 0;
    for (int32_t i = 0; i < gelesen.anzahl; ++i) ueberJetzt |= gelesen.liste[i].id > gelesen.startpunkt;
    if (bekannt && gelesen.hatStartpunkt && gelesen.startpunkt < lager.stallEreignisSeit && !ueberJetzt) {
        // Neu gezählt: alles in dieser Antwort gehört zur alten Zählung.
        lager.stallEreignisSeit = gelesen.startpunkt < 0 ? 0 : gelesen.startpunkt;
        lager.stallEreignisStartBekannt = 1;
        return;
    }
    // Ereignisse zählen erst, wenn ein Startpunkt bekannt ist: die erste Abfrage
    // zeigt nichts, was vor dem Start des Plugins geschah.
    if (bekannt) {
        for (int32_t i = 0; i < gelesen.anzahl; ++i) {
            const LagerEreignis& e = gelesen.liste[i];
            if (e.id <= lager.stallEreignisSeit) continue;
            int32_t modus = lager.stallModus.load();
            lager.stallEreignisSeit = e.id;
            if (schon_gezeigt(e)) continue;
            if (eigene_aktion_offen(plattform_ticks()) || modus == STALL_COUNTDOWN || modus == STALL_ARBEITET) {
                continue;
            }
            als_gezeigt_merken(e);
            ereignis_zeigen(e);
        }
    } else if (gelesen.startpunkt > 0) {
        lager.stallEreignisSeit = gelesen.startpunkt;
        lager.stallEreignisStartBekannt = 1;
    }
}
