// Kartenfenster.
//
// Die Karte folgt dem Spieler: die Umgebungsrunde gibt ihr jede Position, und sie
// zeichnet neu, wenn sich zeigt, was sich änderte (der Punkt auf einem anderen
// Bildpunkt, Punkt da oder fort, die Meldung); zwischen zwei Antworten bewegt sich
// nichts. Die eigene Position wird nach den Beuteplätzen gezeichnet und liegt so
// obenauf.
#include "map/karte.h"

#include <stdio.h>
#include <string.h>

#include "kern/text.h"
#include "map/karten_zustand.h"
#include "net/http.h"

FensterGriff kartenFenster = nullptr;
BildGriff kartenBild = nullptr;

const Farbe farben[3] = {farbe(70, 200, 255), farbe(255, 150, 40), farbe(120, 230, 120)};

const Rechteck KARTEN_FLAECHE = {14, 58, 346, 390};

static const Schrift TITEL_SCHRIFT = {"Segoe UI", 20, 700};
static const Schrift KLEINE_SCHRIFT = {"Segoe UI", 12, 400};

int karte_anlegen(ModulGriff modul) {
    if (!plattform_klasse_anmelden(KLASSE_KARTE, modul)) return KARTE_OHNE_KLASSE;
    kartenFenster = plattform_fenster_anlegen(KLASSE_KARTE, "Farnek-Voice Gateway Karte",
                                              FENSTER_EX_OVERLAY_DURCHKLICK, 360, 404, modul, karte_malen, nullptr);
    if (!kartenFenster) return KARTE_OHNE_FENSTER;
    plattform_fenster_deckkraft(kartenFenster, 232, 0, 0);
    return KARTE_ANGELEGT;
}

void karte_abbauen() {
    if (kartenFenster) {
        plattform_fenster_zerstoeren(kartenFenster);
        kartenFenster = nullptr;
    }
    // Der Merker beschreibt das Fenster, das es nicht mehr gibt; ein zweiter Start
    // im selben Prozess beginnt mit verborgener Karte.
    karte.karteSichtbar = 0;
    if (kartenBild) {
        plattform_bild_loeschen(kartenBild);
        kartenBild = nullptr;
    }
}

void karte_klasse_abmelden(ModulGriff modul) { plattform_klasse_abmelden(KLASSE_KARTE, modul); }

// Der Satz beginnt mit karteLage 0: eine Karte ohne Meldung.
static_assert(KARTE_LAGE_ANTWORT == 0, "Anfangslage der Karte");

void karte_zuruecksetzen() { karte = KartenZustand{}; }

// Der Bildpunkt des eigenen Punkts zu diesen Kartenzahlen.
static KartenPunkt eigener_punkt(float x, float y) {
    const Rechteck a = KARTEN_FLAECHE;
    return karten_punkt(x / 1000.0f, y / 1000.0f, a.links, a.oben, a.rechts, a.unten);
}

void karte_position_setzen(float x, float y, int32_t gueltig) {
    int32_t neu = gueltig ? 1 : 0;
    KartenPunkt vorher = eigener_punkt(karte.kartenX, karte.kartenY);
    KartenPunkt jetzt = eigener_punkt(x, y);
    // Eine Antwort, die den Punkt auf seinem Bildpunkt lässt, zeigt nichts Neues.
    int anders = neu != karte.hatKartenPosition || (neu && (vorher.x != jetzt.x || vorher.y != jetzt.y));
    karte.kartenX = x;
    karte.kartenY = y;
    karte.hatKartenPosition = neu;
    if (anders) karte_neu_malen();
}

void karte_lage_setzen(int32_t lage, int32_t status) {
    if (lage != KARTE_LAGE_FEHLER) status = 0;
    if (karte.karteLage == lage && karte.karteFehlerStatus == status) return;
    karte.karteLage = lage;
    karte.karteFehlerStatus = status;
    karte_neu_malen();
}

void karte_ohne_position(const char* grund) {
    char neu[KARTE_GRUND_GROESSE];
    text_saeubern(grund ? grund : "", neu, sizeof neu);
    int anders = karte.hatKartenPosition || strcmp(neu, karte.karteGrund) != 0;
    karte.hatKartenPosition = 0;
    text_kopieren(karte.karteGrund, sizeof karte.karteGrund, neu);
    if (anders) karte_neu_malen();  // sonst steht der Hinweis schon da
}

void karte_umschalten() {
    if (!kartenFenster) return;
    if (karte.karteSichtbar) {
        plattform_fenster_verbergen(kartenFenster);
        karte.karteSichtbar = 0;
        return;
    }
    Rechteck monitor;
    if (!plattform_vordergrund_monitor(&monitor)) return;
    karte.karteSichtbar = 1;
    plattform_fenster_ungueltig(kartenFenster, 1);
    // Volles Bildschirmrechteck, nicht die Arbeitsfläche: 24 Pixel von der Ecke
    // des Bildschirms, auf dem das Spiel läuft.
    plattform_fenster_zeigen(kartenFenster, monitor.links + 24, monitor.oben + 24, 360, 404);
    plattform_fenster_sofort_malen(kartenFenster);
}

void karte_neu_malen() {
    if (kartenFenster && karte.karteSichtbar) plattform_fenster_ungueltig(kartenFenster, 0);
}

// Auf 0 bis 1 begrenzen; NaN besteht keinen Vergleich und wird 0, denn ein
// Umwandeln von NaN in int wäre undefiniert.
static float begrenzen(float anteil) {
    if (!(anteil >= 0.0f)) return 0.0f;
    if (anteil > 1.0f) return 1.0f;
    return anteil;
}

KartenPunkt karten_punkt(float erste, float zweite, int links, int oben, int rechts, int unten) {
    float senkrecht = begrenzen((erste + 614.4f) / 1232.0f);
    float waagrecht = begrenzen((zweite + 549.6f) / 1232.0f);
    KartenPunkt p;
    p.x = links + (int32_t)(waagrecht * (float)(rechts - links));
    p.y = oben + (int32_t)(senkrecht * (float)(unten - oben));
    return p;
}

static const char* beute_wort() {
    int32_t ebene = karte.beuteEbene.load();
    if (ebene == 1) return "Fische";
    if (ebene == 2) return "Fische+Krabben+Schildkr\xC3\xB6ten";
    return karte.beuteMeldung[0] ? karte.beuteMeldung : "aus";
}

static void gitter_malen(MalGriff m, Rechteck a) {
    const Farbe gitter = farbe(31, 65, 75);
    int breite = a.rechts - a.links;
    int hoehe = a.unten - a.oben;
    for (int i = 1; i <= 3; ++i) {
        int x = a.links + (breite * i) / 4;
        int y = a.oben + (hoehe * i) / 4;
        mal_linie(m, x, a.oben, x, a.unten, 1, gitter);
        mal_linie(m, a.links, y, a.rechts, y, 1, gitter);
    }
}

static void beute_malen(MalGriff m, Rechteck a) {
    int32_t ebene = karte.beuteEbene.load();
    if (ebene == 0) return;
    const Farbe weiss = farbe(255, 255, 255);
    int32_t anzahl = karte.beuteAnzahl < 0 ? 0 : (karte.beuteAnzahl > BEUTE_MAX ? BEUTE_MAX : karte.beuteAnzahl);
    for (int32_t i = 0; i < anzahl; ++i) {
        const BeutePlatz* b = &karte.beute[i];
        if (b->art < 0 || b->art > 2) continue;
        if (ebene == 1 && b->art != 0) continue;
        KartenPunkt p = karten_punkt(b->x, b->y, a.links, a.oben, a.rechts, a.unten);
        mal_ellipse(m, Rechteck{p.x - 3, p.y - 3, p.x + 4, p.y + 4}, farben[b->art], 1, weiss);
    }
}

void karte_malen(MalGriff m) {
    const Rechteck a = KARTEN_FLAECHE;
    mal_fuellen(m, mal_fensterflaeche(m), farbe(8, 15, 22));
    mal_rahmen(m, Rechteck{1, 1, 359, 403}, 2, farbe(63, 216, 238));
    mal_text(m, "GATEWAY KARTE", Rechteck{12, 8, 348, 34}, TITEL_SCHRIFT, TEXT_SENKRECHT_MITTE | TEXT_EINZEILIG,
             farbe(235, 249, 252));

    char hinweis[96];
    snprintf(hinweis, sizeof hinweis, "F2 schlie\xC3\x9F" "en | F3 Beute: %s", beute_wort());
    hinweis[sizeof hinweis - 1] = 0;
    mal_text(m, hinweis, Rechteck{12, 32, 348, 53}, KLEINE_SCHRIFT, TEXT_SENKRECHT_MITTE | TEXT_EINZEILIG,
             farbe(132, 181, 192));

    mal_fuellen(m, a, farbe(15, 30, 39));
    if (kartenBild) mal_bild(m, kartenBild, a);
    gitter_malen(m, a);
    beute_malen(m, a);

    if (karte.hatKartenPosition) {
        KartenPunkt p =
            karten_punkt(karte.kartenX / 1000.0f, karte.kartenY / 1000.0f, a.links, a.oben, a.rechts, a.unten);
        mal_ellipse(m, Rechteck{p.x - 8, p.y - 8, p.x + 9, p.y + 9}, farbe(255, 73, 147), 3, farbe(255, 255, 255));
    }
    // Ohne Antwort steht der Punkt, wo er zuletzt war; dass er nicht mitgeht,
    // sagt der Text, mit demselben Grund wie die Statuszeile. Eine fehlende
    // Antwort ist kein "nicht im Spiel".
    if (karte.karteLage != KARTE_LAGE_ANTWORT) {
        char text[64];
        if (karte.karteLage == KARTE_LAGE_KEIN_CODE)
            snprintf(text, sizeof text, "KEIN ZUGANGSCODE - /farnek code <deincode>");
        else if (karte.karteLage == KARTE_LAGE_ANTWORTET_NICHT)
            snprintf(text, sizeof text, "SERVER ANTWORTET NICHT");
        else if (karte.karteLage == KARTE_LAGE_FEHLER) {
            // Derselbe Text wie in der Statuszeile, nur in Versalien wie alles hier.
            http_fehlerstatus_text(text, sizeof text, karte.karteFehlerStatus);
            for (char* z = text; *z; ++z)
                if (*z >= 'a' && *z <= 'z') *z = static_cast<char>(*z - 'a' + 'A');
        } else
            snprintf(text, sizeof text, "SERVER NICHT ERREICHBAR");
        text[sizeof text - 1] = 0;
        mal_text(m, text, a, KLEINE_SCHRIFT, TEXT_MITTE | TEXT_SENKRECHT_MITTE | TEXT_EINZEILIG, farbe(255, 184, 79));
    } else if (!karte.hatKartenPosition) {
        // Nennt der Server einen Grund (etwa einen unbekannten Code), steht er da
        // wie in der Statuszeile: "im Spiel spawnen" hülfe dann nicht.
        char text[KARTE_GRUND_GROESSE + 16];
        if (karte.karteGrund[0])
            snprintf(text, sizeof text, "KEINE POSITION%s", karte.karteGrund);
        else
            snprintf(text, sizeof text, "KEINE POSITION - IM SPIEL SPAWNEN");
        text[sizeof text - 1] = 0;
        mal_text(m, text, a, KLEINE_SCHRIFT, TEXT_MITTE | TEXT_SENKRECHT_MITTE | TEXT_EINZEILIG,
                 farbe(255, 184, 79));
    }
}
