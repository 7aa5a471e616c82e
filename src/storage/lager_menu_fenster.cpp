// Zeichnung des Lager-Menüs.
//
// Die Zeichnung ist zugleich die Quelle der Klickziele: jeder Knopf wird gleich
// nach seinem Text festgehalten, und Zeilen, die diesmal fehlen, verlieren ihre
// Knöpfe. So misst ein Klick immer an dem, was zuletzt zu sehen war.
#include "storage/lager_menu_fenster.h"

#include <stdio.h>
#include <string.h>

#include "farnek_konfiguration.h"
#include "net/http.h"
#include "storage/lager_zustand.h"

namespace {

// SCHRIFT_T is for the title, SCHRIFT_M for the figure, legend, slot and button rows, SCHRIFT_S
// for the hint line and the footer. The row rectangles below are fixed numbers, so a larger font
// does not push anything down.
const Schrift SCHRIFT_T = {"Segoe UI Semilight", 24, 300};
const Schrift SCHRIFT_M = {"Segoe UI Semilight", 19, 300};
const Schrift SCHRIFT_S = {"Segoe UI", 14, 400};

// Ausrichtungen: links, links mit Auslassung am Ende, rechts; alle einzeilig und
// senkrecht mittig.
const uint32_t LINKS = TEXT_EINZEILIG | TEXT_SENKRECHT_MITTE;
const uint32_t LINKS_KURZ = TEXT_EINZEILIG | TEXT_SENKRECHT_MITTE | TEXT_AUSLASSUNG;
const uint32_t RECHTS = TEXT_EINZEILIG | TEXT_SENKRECHT_MITTE | TEXT_RECHTS;

// The colours carry meaning. KNOPF marks keys and possible actions, KNOPF_AUS a button whose
// action is not possible at the moment, GRAU old or secondary text, ORANGE a running selection or
// missing data.
const Farbe HELL = farbe(228, 234, 228);
const Farbe KNOPF = farbe(165, 220, 230);
const Farbe KNOPF_AUS = farbe(105, 116, 112);
const Farbe GRAU = farbe(150, 163, 156);
const Farbe ORANGE = farbe(240, 150, 60);
const Farbe LINIE = farbe(58, 66, 62);

// Gleich, auch wenn das Feld nicht terminiert sein sollte.
bool feld_ist(const char* feld, size_t groesse, const char* wort) {
    // n + 1 also compares the terminator, so "Standard" does not match "Standard2". The check n <
    // groesse comes first and keeps that comparison inside the field: for "-" two bytes are read
    // at most.
    size_t n = strlen(wort);
    return n < groesse && strncmp(feld, wort, n + 1) == 0;
}

void punkte_malen(MalGriff m, int32_t w) {
    char zeile[160];
    Farbe f = farbe(240, 195, 106);
    // A negative stand means there are no points to show. punkteUnbekannt then separates a failed
    // fetch from one still pending. If a later fetch fails, punkte_uebernehmen leaves the stand
    // alone, so the old points stay on screen.
    if (lager.punkteStand < 0) {
        snprintf(zeile, sizeof zeile, "%s", lager.punkteUnbekannt ? "Punkte unbekannt" : "Punkte werden geholt \xE2\x80\xA6");
        f = GRAU;
    } else {
        // The rest is in seconds: 754 becomes 12:34 and 65 becomes 1:05, because %02d pads the
        // seconds.
        int minuten = (int)(lager.punkteRest / 60);
        int sekunden = (int)(lager.punkteRest % 60);
        // An empty rank and the rank "Standard" are left out of the line. For other ranks the
        // precision in %.*s stops reading at the end of the field, even without a terminator.
        if (lager.punkteRang[0] && !feld_ist(lager.punkteRang, sizeof lager.punkteRang, "Standard")) {
            // The literal is split after \xA4 because a hex escape takes every hex digit that
            // follows, and the "c" of "chste" would be one. The same holds for the other split
            // texts in this drawing.
            snprintf(zeile, sizeof zeile, "%d Punkte \xC2\xB7 %.*s \xC2\xB7 n\xC3\xA4" "chste in %d:%02d",
                     (int)lager.punkteStand, (int)sizeof lager.punkteRang, lager.punkteRang, minuten, sekunden);
        } else {
            snprintf(zeile, sizeof zeile, "%d Punkte \xC2\xB7 n\xC3\xA4" "chste in %d:%02d", (int)lager.punkteStand, minuten,
                     sekunden);
        }
    }
    zeile[sizeof zeile - 1] = 0;
    mal_text(m, zeile, Rechteck{w - 340, 10, w - 24, 40}, SCHRIFT_M, RECHTS, f);
}

// The caller passes GRAU for an old stand. Inside this function the parameter hides the function
// farbe(), so a new colour cannot be mixed here by calling it.
void figur_malen(MalGriff m, int32_t w, Farbe farbe = HELL) {
    char zeile[200];
    if (feld_ist(lager.stallMenuFigurArt, sizeof lager.stallMenuFigurArt, "-")) {
        snprintf(zeile, sizeof zeile, "%s", "Aktuell: nicht im Spiel");
    } else {
        snprintf(zeile, sizeof zeile, "Aktuell: %.*s \xC2\xB7 %d %% Wachstum \xC2\xB7 %d %% Leben",
                 (int)sizeof lager.stallMenuFigurArt, lager.stallMenuFigurArt, (int)lager.stallMenuFigurWachstum,
                 (int)lager.stallMenuFigurLeben);
    }
    zeile[sizeof zeile - 1] = 0;
    // The text ends at w - 270, ten units before the Einlagern button begins, so a long species
    // name is shortened instead of running into it.
    mal_text(m, zeile, Rechteck{48, 44, w - 270, 66}, SCHRIFT_M, LINKS_KURZ, farbe);
}

void einlagern_malen(MalGriff m, int32_t w) {
    // Auch ein grauer Knopf steht da und ist ein Klickziel; der Klick entscheidet selbst.
    const Rechteck knopf = {w - 260, 44, w - 24, 66};
    // Text and click target share one rectangle. Whoever moves the button changes only knopf, and
    // the click follows.
    mal_text(m, "Einlagern   [Numpad 1]", knopf, SCHRIFT_M, RECHTS, lager.stallMenuEinparkenMoeglich ? KNOPF : KNOPF_AUS);
    lager.stallMenuKnopfEinparken = knopf;
    lager.stallMenuHatKnopfEinparken = 1;

    // Ohne Grund bleibt die Zeile leer.
    char hinweis[STALL_FIGUR_GRUND_GROESSE];
    // The seconds in the text come from LAGER_EINLAGERN_S when compiling; LAGER_ZAHL must yield a
    // string literal to join its neighbours. Both texts are cut to the size of hinweis if they are
    // longer.
    if (lager.stallMenuEinparkenMoeglich) {
        snprintf(hinweis, sizeof hinweis, "%s",
                 "Einlagern = " LAGER_ZAHL(LAGER_EINLAGERN_S) " s Countdown, dann stirbt die Figur und wird gesichert.");
    } else {
        snprintf(hinweis, sizeof hinweis, "%.*s", (int)sizeof lager.stallMenuEinparkenGrund, lager.stallMenuEinparkenGrund);
    }
    hinweis[sizeof hinweis - 1] = 0;
    mal_text(m, hinweis, Rechteck{48, 68, w - 24, 88}, SCHRIFT_S, LINKS_KURZ, GRAU);
}

// Holds only pointers and owns nothing; the texts must live until the row is drawn, which string
// literals do.
struct Legende {
    const char* taste;
    const char* beschreibung;
};

const Legende HAUPTANSICHT[] = {
    {"Numpad 1", "Tier einlagern (Figur stirbt und wird gesichert)"},
    {"Numpad 2", "Tier rausholen (vorher als gleiche Art spawnen)"},
    {"Numpad 3", "Platz l\xC3\xB6schen (endg\xC3\xBCltig weg)"},
    {"Numpad 0", "schlie\xC3\x9F" "en, bricht auch einen Countdown ab"},
};

// While a selection runs, three rows about it replace the four of the main view. Each selection
// other than AKTION_RAUSHOLEN is labelled as deleting, so a further action needs its own text
// here.
void legende_malen(MalGriff m, int32_t w, bool waehlt) {
    Legende wahl[3] = {
        {lager.stallMenuWahl == AKTION_RAUSHOLEN ? "Rausholen" : "L\xC3\xB6schen", "welchen Platz?"},
        {"Numpad 1-3", "Platz 1, 2 oder 3 w\xC3\xA4hlen"},
        {"Numpad 0", "zur\xC3\xBC" "ck"},
    };
    const Legende* zeilen = waehlt ? wahl : HAUPTANSICHT;
    // The counts must match the two arrays. Four rows end at 98 + 22 * 4 = 186, just above the
    // line at 190; a fifth would reach 208 and cover the first slot row at 196.
    const int anzahl = waehlt ? 3 : 4;
    for (int k = 0; k < anzahl; ++k) {
        const int32_t oben = 98 + 22 * k;
        // Beim Wählen steht die gewählte Aktion oben in Orange.
        const bool hervor = waehlt && k == 0;
        mal_text(m, zeilen[k].taste, Rechteck{48, oben, 158, oben + 22}, SCHRIFT_M, LINKS, hervor ? ORANGE : KNOPF);
        mal_text(m, zeilen[k].beschreibung, Rechteck{166, oben, w - 24, oben + 22}, SCHRIFT_M, LINKS_KURZ,
                 hervor ? ORANGE : HELL);
    }
}

// knoepfe 0: die Zeile eines alten Stands, grau und ohne Klickziele.
void platz_malen(MalGriff m, int32_t w, bool waehlt, int i, bool knoepfe = true) {
    const StallPlatz& p = lager.stallMenuPlaetze[i];
    // Three rows start at 196, 226 and 256; the last ends at 282, above the line at 288.
    const int32_t y = 196 + 30 * i;
    // Cleared before anything is drawn, so the early return below leaves an empty or old slot
    // without targets.
    lager.stallMenuHatKnopfRausholen[i] = 0;
    lager.stallMenuHatKnopfHilfe[i] = 0;

    char zeile[200];
    // The number shown is the nr from the server's answer, while the rectangles and flags are
    // filed under the row index i.
    snprintf(zeile, sizeof zeile, waehlt ? "Numpad %d" : "Platz %d", (int)p.nr);
    zeile[sizeof zeile - 1] = 0;
    mal_text(m, zeile, Rechteck{48, y, 158, y + 26}, SCHRIFT_M, LINKS, !knoepfe ? GRAU : waehlt ? ORANGE : KNOPF);

    const int artLaenge = (int)sizeof p.art;
    const bool eingeparkt = feld_ist(p.zustand, sizeof p.zustand, "eingeparkt");
    // An occupied slot names its state: ready to take out, or else the server's reason if there is
    // one. Otherwise only species and growth remain, such as "Rex · 75 %".
    if (eingeparkt && p.rausholbar) {
        snprintf(zeile, sizeof zeile, "%.*s \xC2\xB7 %d %%   -   du stehst als diese Art im Spiel", artLaenge, p.art,
                 (int)p.wachstum);
    } else if (eingeparkt && p.grund[0]) {
        snprintf(zeile, sizeof zeile, "%.*s \xC2\xB7 %d %%   -   %.*s", artLaenge, p.art, (int)p.wachstum,
                 (int)sizeof p.grund, p.grund);
    } else {
        snprintf(zeile, sizeof zeile, "%.*s \xC2\xB7 %d %%", artLaenge, p.art, (int)p.wachstum);
    }
    zeile[sizeof zeile - 1] = 0;
    mal_text(m, zeile, Rechteck{166, y, w - 290, y + 26}, SCHRIFT_M, LINKS_KURZ,
             !knoepfe ? GRAU : waehlt ? ORANGE : HELL);

    // Nur ein belegter Platz hat Knöpfe; sie gelten auch beim Wählen.
    if (!eingeparkt || !knoepfe) return;
    const Rechteck loeschen = {w - 280, y, w - 170, y + 26};
    mal_text(m, "L\xC3\xB6schen [3]", loeschen, SCHRIFT_M, RECHTS, KNOPF);
    lager.stallMenuKnopfHilfe[i] = loeschen;
    lager.stallMenuHatKnopfHilfe[i] = 1;
    const Rechteck rausholen = {w - 160, y, w - 24, y + 26};
    // Grey when the slot cannot be taken out now, yet still stored as a click target, like the
    // Einlagern button.
    mal_text(m, "Rausholen [2]", rausholen, SCHRIFT_M, RECHTS, p.rausholbar ? KNOPF : KNOPF_AUS);
    lager.stallMenuKnopfRausholen[i] = rausholen;
    lager.stallMenuHatKnopfRausholen[i] = 1;
}

// Gibt die Zahl der gezeichneten Zeilen zurück.
int plaetze_malen(MalGriff m, int32_t w, bool waehlt, bool knoepfe = true) {
    // Limited to the array size before it serves as a loop bound. Zero or less draws the empty
    // notice and returns 0, so the caller clears the buttons of all rows.
    int32_t anzahl = lager.stallMenuAnzahlPlaetze;
    if (anzahl > STALL_PLAETZE) anzahl = STALL_PLAETZE;
    if (anzahl <= 0) {
        mal_text(m, "Noch nichts eingelagert.", Rechteck{48, 198, w - 24, 222}, SCHRIFT_M, LINKS, GRAU);
        return 0;
    }
    for (int i = 0; i < anzahl; ++i) platz_malen(m, w, waehlt, i, knoepfe);
    return anzahl;
}

}  // namespace

// The background must be filled first, since everything after it is painted on top. One of three
// views follows: current data, an old stand in grey, or only a sentence saying why there is
// nothing. Title, points, legend and help button appear in all three.
void stall_menu_malen(MalGriff m) {
    const Rechteck f = mal_fensterflaeche(m);
    const int32_t w = f.rechts - f.links;
    const int32_t h = f.unten - f.oben;
    const bool waehlt = lager.stallMenuWahl != 0;

    mal_fuellen(m, f, farbe(8, 10, 10));
    mal_text(m, "Dino-Lager", Rechteck{48, 10, w - 260, 40}, SCHRIFT_T, LINKS, HELL);
    punkte_malen(m, w);
    const bool daten = lager.stallMenuDaten == LAGER_DATEN_DA;
    // Kam die letzte Auffrischung ohne Daten, stehen die zuletzt bekannten grau da,
    // mit Alter und Grund, und kein Knopf und keine Taste handelt auf ihnen: ein
    // Löschen ist endgültig und darf nie einer Ansicht folgen, die veraltet sein kann.
    const bool alt = !daten && lager.stallMenuDatenAlt && lager.stallMenuDaten != LAGER_DATEN_UNBEKANNT;
    if (daten) {
        figur_malen(m, w);
        einlagern_malen(m, w);
    } else if (alt) {
        lager.stallMenuHatKnopfEinparken = 0;
        figur_malen(m, w, GRAU);
        char satz[192];
        lager_ohne_daten_satz(satz, sizeof satz, " \xE2\x80\x94 ");
        // lager_uebernehmen sets the stand only on a successful answer, so the age keeps growing
        // across failed attempts. Ticks are milliseconds and the division rounds down: 12500 gives
        // 12.
        uint32_t sekunden = (plattform_ticks() - lager.stallMenuDatenStand) / 1000;
        char zeile[288];
        snprintf(zeile, sizeof zeile, "%s \xC2\xB7 Stand vor %u s \xC2\xB7 neuer Versuch alle 3 s", satz,
                 (unsigned)sekunden);
        zeile[sizeof zeile - 1] = 0;
        mal_text(m, zeile, Rechteck{48, 68, w - 24, 88}, SCHRIFT_S, LINKS_KURZ, ORANGE);
    } else {
        // Ohne gelesene Daten weder Figur noch Knopf: ein Klick trifft dann nichts.
        lager.stallMenuHatKnopfEinparken = 0;
        // The loading text is the default and stays only while the state is LAGER_DATEN_UNBEKANNT;
        // any known failure overwrites it.
        char satz[192] = "Lager wird geladen \xE2\x80\xA6";
        if (lager.stallMenuDaten != LAGER_DATEN_UNBEKANNT) lager_ohne_daten_satz(satz, sizeof satz, " \xE2\x80\x94 ");
        mal_text(m, satz, Rechteck{48, 44, w - 24, 66}, SCHRIFT_M, LINKS_KURZ, ORANGE);
    }
    mal_fuellen(m, Rechteck{48, 92, w - 24, 93}, LINIE);
    legende_malen(m, w, waehlt);
    mal_fuellen(m, Rechteck{48, 190, w - 24, 191}, LINIE);

    // Zeilen, die diesmal fehlen, dürfen keinen Knopf einer früheren Zeichnung behalten.
    for (int i = daten ? plaetze_malen(m, w, waehlt) : alt ? plaetze_malen(m, w, false, false) : 0; i < STALL_PLAETZE;
         ++i) {
        // i starts at the number of rows drawn: with two slots only index 2 is cleared, without
        // any data all of them.
        lager.stallMenuHatKnopfRausholen[i] = 0;
        lager.stallMenuHatKnopfHilfe[i] = 0;
    }
    mal_fuellen(m, Rechteck{48, 288, w - 24, 289}, LINIE);

    // Offered in every state, even without data, because lager_hilfe_bitten does not depend on the
    // slots.
    const Rechteck hilfe = {48, 296, 258, 320};
    mal_text(m, "Team um Hilfe bitten", hilfe, SCHRIFT_M, LINKS, KNOPF);
    lager.stallMenuKnopfTeamHilfe = hilfe;
    lager.stallMenuHatKnopfTeamHilfe = 1;

    const char* fuss = waehlt ? "Platz mit Numpad 1-3 w\xC3\xA4hlen, Numpad 0 = zur\xC3\xBC" "ck"
                              : "Numpad 0 oder F4 schlie\xC3\x9Ft \xC2\xB7 NumLock nicht vergessen \xC2\xB7 "
                                "Punkte ausgeben: " FARNEK_SERVER_ANZEIGE "/shop/";
    mal_text(m, fuss, Rechteck{278, 296, w - 24, 320}, SCHRIFT_S, LINKS_KURZ, waehlt ? ORANGE : GRAU);
    mal_fuellen(m, Rechteck{0, h - 9, w, h - 8}, farbe(150, 160, 155));
}

// strich joins the two halves of the sentence, and a refusal does not use it. The last branch
// takes every remaining state, even LAGER_DATEN_DA and LAGER_DATEN_UNBEKANNT, so callers must rule
// those out first.
void lager_ohne_daten_satz(char* aus, size_t groesse, const char* strich) {
    if (lager.stallMenuDaten == LAGER_DATEN_ABGELEHNT) {
        // grund_merken fills the reason before this state is set and puts "ohne Grund" in place of
        // an empty one.
        snprintf(aus, groesse, "Lager abgelehnt: %s", lager.stallMenuDatenGrund);
    } else if (lager.stallMenuDaten == LAGER_DATEN_FEHLER) {
        char fehler[64];
        http_fehlerstatus_text(fehler, sizeof fehler, lager.stallMenuDatenStatus);
        snprintf(aus, groesse, "%s%sdein Lager ist unbekannt", fehler, strich);
    } else if (lager.stallMenuDaten == LAGER_DATEN_ANTWORTET_NICHT) {
        snprintf(aus, groesse, "Server antwortet nicht%sdein Lager ist unbekannt", strich);
    } else {
        snprintf(aus, groesse, "Server nicht erreichbar%sdein Lager ist unbekannt", strich);
    }
    // With size 0, groesse - 1 would wrap round to a huge index, hence the check.
    if (groesse) aus[groesse - 1] = 0;
}
