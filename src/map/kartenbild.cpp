// Kartenbild mit Zwischenspeicher.
//
// Warum ein eigener Faden: der Abruf darf bis zu 30 s dauern (eine große Karte
// über eine langsame Leitung), der Abstandston aber nicht so lange auf seine erste
// Runde warten. Darum zeigt die Karte zuerst das Bild aus dem Zwischenspeicher,
// und ein eigener Faden lädt das neue nach Datei + ".neu", während der Arbeiter
// schon läuft. Der Start wartet höchstens KARTE_START_MS darauf: ein gewöhnlicher
// Server liefert in dieser Zeit, dann steht das neue Bild wie bisher vor der
// ersten Runde und vor den Lagerfenstern. Was später fertig wird, übernimmt der
// Arbeiter in seinem Takt: nur er fasst Fenster und Bilder an, der Faden schreibt
// allein seine Datei. Das neue Bild ersetzt den Zwischenspeicher erst, wenn es
// lädt (plattform_bild_laden prüft die Köpfe mit bmp_pruefen); ein kaputtes Bild
// verdrängt so nie ein gutes. Der Abruf endet an der Dateigrenze des Laders
// (BMP_DATEI_MAX) und füllt keine Platte.
//
// Der Faden hält das Modul fest (plattform_faden_starten) und ruft den Client
// nie. Der Stopp bricht das Netz ab; das Ende des Arbeiters wartet noch kurz auf
// ihn und verwirft ein fertiges ".neu". Wer von beiden zuletzt kommt, räumt auf
// (der Tausch an abrufStand entscheidet), so bleibt auch von einem Faden, der
// länger hängt, keine Datei liegen.
#include "map/kartenbild.h"

#include <stdio.h>

#include <atomic>

#include "kern/ts3_aufrufe.h"
#include "kern/zustand.h"
#include "map/karte.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "plattform/bmp_pruefen.h"
#include "plattform/plattform.h"

namespace {

const char KARTE_NICHT_GELADEN[] = "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht";

enum {
    ABRUF_KEINER = 0,
    ABRUF_LAEUFT = 1,
    ABRUF_GUT = 2,       // ".neu" ist vollständig und wartet auf den Arbeiter
    ABRUF_SCHLECHT = 3,  // gescheitert, ".neu" ist schon entfernt
    ABRUF_VERLASSEN = 4, // der Arbeiter ist fort; der Faden räumt selbst auf
};

std::atomic<int32_t> abrufStand{ABRUF_KEINER};
// 1 vom Start des Fadens bis zu seinem letzten Schritt, auch über das Ende eines
// Arbeiters hinaus: solange er lebt, beginnt kein zweiter Abruf auf dieselbe Datei.
std::atomic<int32_t> abrufLebt{0};
// Vor dem Start des Fadens geschrieben, danach bis zu seinem Ende nur gelesen.
char abrufUrl[URL_GROESSE];
char abrufNeu[KARTEN_PFAD_GROESSE + 4];

// Nur der Arbeiter.
PlattformFadenGriff abrufFaden = nullptr;
char kartenDatei[KARTEN_PFAD_GROESSE];
int32_t warnungOffen = 0;

// Lädt ein Kartenbild und streckt es gleich einmal auf die Kartenfläche: jede
// Zeichnung kopiert dann nur noch (ein großes Bild bei jeder Zeichnung zu strecken
// hielt den Takt so lange auf, wie das Bild groß ist). Misslingt das Strecken,
// gilt das Bild trotzdem; mal_bild streckt es dann bei jeder Zeichnung.
BildGriff kartenbild_laden(const char* pfad) {
    BildGriff bild = plattform_bild_laden(pfad);
    if (bild) {
        plattform_bild_vorbereiten(bild, KARTEN_FLAECHE.rechts - KARTEN_FLAECHE.links,
                                   KARTEN_FLAECHE.unten - KARTEN_FLAECHE.oben);
    }
    return bild;
}

uint32_t kartenabruf() {
    int gut = herunterladen(abrufUrl, abrufNeu, BMP_DATEI_MAX, GRENZEN_KARTE.gesamtMs);
    if (abrufStand.exchange(gut ? ABRUF_GUT : ABRUF_SCHLECHT) == ABRUF_VERLASSEN && gut) remove(abrufNeu);
    abrufLebt.store(0);
    return 0;
}

void warnen_wenn_ohne_bild() {
    if (warnungOffen && !kartenBild) ts3_log(KARTE_NICHT_GELADEN, LogLevel_WARNING);
    warnungOffen = 0;
}

// Übernimmt einen fertigen Abruf: lädt ".neu", und nur wenn es lädt, ersetzt es
// die Datei des Zwischenspeicher und das gezeigte Bild.
void abruf_uebernehmen(int32_t stand) {
    abrufStand.store(ABRUF_KEINER);
    if (stand == ABRUF_GUT) {
        BildGriff neu = kartenbild_laden(abrufNeu);
        if (!neu || !plattform_datei_ersetzen(abrufNeu, kartenDatei)) remove(abrufNeu);
        if (neu) {
            if (kartenBild) plattform_bild_loeschen(kartenBild);
            kartenBild = neu;
            karte_neu_malen();
        }
    }
    warnen_wenn_ohne_bild();
}

}  // namespace

int karten_pfade(char ordner[KARTEN_PFAD_GROESSE], char datei[KARTEN_PFAD_GROESSE]) {
    char basis[KARTEN_PFAD_GROESSE];
    if (!plattform_umgebung("LOCALAPPDATA", basis, sizeof basis) || !basis[0]) {
        basis[0] = '.';
        basis[1] = 0;
    }
    int n = snprintf(ordner, KARTEN_PFAD_GROESSE, "%s" PLATTFORM_TRENNER "FarnekVoice", basis);
    ordner[KARTEN_PFAD_GROESSE - 1] = 0;
    int m = snprintf(datei, KARTEN_PFAD_GROESSE, "%s" PLATTFORM_TRENNER "%s", ordner, "gateway-map.bmp");
    datei[KARTEN_PFAD_GROESSE - 1] = 0;
    // Auch der Zwischenname Datei + ".neu" des Abrufs muss in 260 Bytes passen,
    // sonst lüde der Abruf nie und der Cache bliebe leer.
    return n >= 0 && n < KARTEN_PFAD_GROESSE && m >= 0 && m + 4 < KARTEN_PFAD_GROESSE;
}

void kartenbild_holen() {
    char ordner[KARTEN_PFAD_GROESSE];
    if (!karten_pfade(ordner, kartenDatei)) {
        ts3_log(KARTE_NICHT_GELADEN, LogLevel_WARNING);
        return;
    }
    plattform_ordner_anlegen(ordner);
    // Erst das Bild aus dem Zwischenspeicher: es gilt, bis ein neues geladen ist.
    BildGriff alt = kartenbild_laden(kartenDatei);
    if (alt) {
        if (kartenBild) plattform_bild_loeschen(kartenBild);
        kartenBild = alt;
    }
    warnungOffen = 1;
    // Hängt noch ein Abruf eines früheren Laufs, bleibt es diesmal beim alten Bild.
    if (abrufFaden || abrufLebt.load()) {
        warnen_wenn_ohne_bild();
        return;
    }
    snprintf(abrufNeu, sizeof abrufNeu, "%s.neu", kartenDatei);
    karten_url(abrufUrl, sizeof abrufUrl);
    abrufStand.store(ABRUF_LAEUFT);
    abrufLebt.store(1);
    abrufFaden = plattform_faden_starten(kartenabruf);
    if (!abrufFaden) {
        // Ohne eigenen Faden holt der Arbeiter selbst, in der Frist des Starts.
        abrufLebt.store(0);
        int gut = herunterladen(abrufUrl, abrufNeu, BMP_DATEI_MAX, KARTE_START_MS);
        abruf_uebernehmen(gut ? ABRUF_GUT : ABRUF_SCHLECHT);
        return;
    }
    // Der Stopp während des Starts wartet nicht: laeuft fällt, der Abruf ist abgebrochen.
    for (uint32_t gewartet = 0; gewartet < KARTE_START_MS && laeuft.load() != 0; gewartet += 25) {
        if (plattform_faden_warten(abrufFaden, 25)) break;
    }
    kartenbild_takt();
}

void kartenbild_takt() {
    if (!abrufFaden) return;
    int32_t stand = abrufStand.load();
    if (stand != ABRUF_GUT && stand != ABRUF_SCHLECHT) return;
    plattform_faden_schliessen(abrufFaden);
    abrufFaden = nullptr;
    abruf_uebernehmen(stand);
}

void kartenbild_beenden() {
    if (!abrufFaden) return;
    plattform_faden_warten(abrufFaden, KARTE_ENDE_MS);
    if (abrufStand.exchange(ABRUF_VERLASSEN) == ABRUF_GUT) remove(abrufNeu);
    plattform_faden_schliessen(abrufFaden);
    abrufFaden = nullptr;
    warnungOffen = 0;
}
