// Umgebungsrunde.
//
// Die Runde rechnet keine Abstände: der Spielserver entscheidet, wer nah ist, und
// seine Positionen gehen unverändert an den Client. Jeder Text und jede Liste des
// Clients geht über freeMemory zurück; eigener Speicher wird nicht angelegt.
#include "voice/runde.h"

#include <stdio.h>
#include <string.h>

#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "map/karte.h"
#include "map/beute.h"
#include "net/bahn.h"
#include "net/endpunkte.h"
#include "net/http.h"
#include "voice/sprach_zustand.h"
#include "voice/umgebung_lesen.h"

static const TS3_VECTOR OBEN = {0.0f, 1.0f, 0.0f};
static const TS3_VECTOR FERN = {RUNDE_FERN_X, 0.0f, 0.0f};

// Ohne eigene Position: alle Clients der Verbindung, der eigene eingeschlossen, weit weg.
static void keine_position(uint64 verbindung, const char* grund) {
    karte_ohne_position(grund);
    char text[192];
    snprintf(text, sizeof text, "keine Position%s", grund[0] ? grund : " \xE2\x80\x94 bist du im Spiel?");
    text[sizeof text - 1] = 0;
    meldung_setzen(text);

    anyID* liste = nullptr;
    if (ts3_client_liste(verbindung, &liste) != 0 || !liste) return;
    if (ts3_folge_beginnen()) {
        for (anyID* c = liste; *c; ++c) ts3_folge_position_setzen(verbindung, *c, &FERN);
        ts3_folge_beenden();
    }
    ts3_freigeben(liste);
}

// Die Nahen nach Kennung, je Runde neu in festem Speicher: so kostet das Setzen
// der Clients Zeit linear in Clients und Nahen, wie ähnlich die Kennungen auch
// sind (eine Liste verglich bei 1000 Clients mit gleichem Anfang jeden mit jedem).
enum { NAH_TAFEL = 128 };  // Zweierpotenz, mindestens doppelt so groß wie NAH_MAX
static_assert(NAH_TAFEL >= 2 * NAH_MAX && (NAH_TAFEL & (NAH_TAFEL - 1)) == 0, "Tafel der Nahen");
static int16_t nahTafel[NAH_TAFEL];  // Platz in antwort->nah, −1 frei
// Der ganze Streuwert je belegtem Platz: erst wenn er gleich ist, werden Kennungen
// verglichen (Kennungen mit gleichem Anfang kosteten sonst je Fehlgriff den ganzen Anfang).
static uint32_t nahStreu[NAH_TAFEL];

// Acht Bytes je Multiplikation statt einer je Byte: eine Kennung hat meist 28
// Bytes, und jede Runde streut jede Kennung des Kanals. Gelesen wird nur bis zur
// 0 (die Texte des Clients gehören ihm, über ihr Ende hinaus ist nichts erlaubt).
static uint32_t kennung_streuwert(const char* k) {
    size_t n = 0;
    while (k[n]) ++n;
    const uint64_t PRIM = 1099511628211ull;  // der von FNV-1a, 64 Bit
    uint64_t h = 14695981039346656037ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t wort;
        memcpy(&wort, k + i, sizeof wort);
        h = (h ^ wort) * PRIM;
    }
    uint64_t rest = 0;
    for (size_t j = 0; i + j < n; ++j) rest |= static_cast<uint64_t>(static_cast<unsigned char>(k[i + j])) << (8 * j);
    h = (h ^ rest) * PRIM;
    // Die unteren Bits wählen den Platz: die oberen hineinmischen.
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

// Ohne strcmp: unter Wine ein Aufruf in die Laufzeit-DLL je Vergleich.
static int gleiche_kennung(const char* a, const char* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Eine doppelte Kennung behält ihren ersten Platz, wie die Suche von vorn.
static void nah_tafel_bauen(const UmgebungAntwort* a) {
    for (int i = 0; i < NAH_TAFEL; ++i) nahTafel[i] = -1;
    int32_t anzahl = a->nahAnzahl < NAH_MAX ? a->nahAnzahl : NAH_MAX;
    for (int32_t i = 0; i < anzahl; ++i) {
        uint32_t streu = kennung_streuwert(a->nah[i].kennung);
        uint32_t h = streu & (NAH_TAFEL - 1);
        while (nahTafel[h] >= 0 &&
               !(nahStreu[h] == streu && gleiche_kennung(a->nah[nahTafel[h]].kennung, a->nah[i].kennung)))
            h = (h + 1) & (NAH_TAFEL - 1);
        if (nahTafel[h] < 0) {
            nahTafel[h] = static_cast<int16_t>(i);
            nahStreu[h] = streu;
        }
    }
}

static const TS3_VECTOR* nah_position(const UmgebungAntwort* a, const char* kennung) {
    uint32_t streu = kennung_streuwert(kennung);
    uint32_t h = streu & (NAH_TAFEL - 1);
    while (nahTafel[h] >= 0) {
        if (nahStreu[h] == streu && gleiche_kennung(a->nah[nahTafel[h]].kennung, kennung))
            return &a->nah[nahTafel[h]].position;
        h = (h + 1) & (NAH_TAFEL - 1);
    }
    return &FERN;
}

namespace {

// Die Positionsbahn: höchstens eine Anfrage unterwegs. Nur der Arbeiter.
Bahn positionsBahn;
char antwort[KAPAZITAET_UMGEBUNG];

void runde_fertig(const BahnErgebnis& e) {
    // Kam der Stopp während der Anfrage, geht nichts mehr an den Client.
    if (laeuft.load() == 0) return;
    if (sprache.angewandtGesetzt && static_cast<int32_t>(e.nummer - sprache.angewandt) <= 0) return;
    sprache.angewandt = e.nummer;
    sprache.angewandtGesetzt = 1;
    int32_t laenge = e.ergebnis[0];
    if (!holen_nicht_gesendet(laenge)) sprache.zuletztNichtGesendet = 0;
    if (laenge < 0) {
        // Keine Antwort des Spiels: die Positionen bleiben, wie sie waren.
        // Statuszeile und Karte sagen dasselbe: nie erreicht, erreicht ohne
        // (ganze) Antwort, oder eine Fehlerseite.
        if (laenge == HOLEN_FEHLERSTATUS) {
            karte_lage_setzen(KARTE_LAGE_FEHLER, e.status[0]);
            char text[64];
            http_fehlerstatus_text(text, sizeof text, e.status[0]);
            meldung_setzen(text);
        } else if (laenge == HOLEN_OHNE_ANTWORT) {
            karte_lage_setzen(KARTE_LAGE_ANTWORTET_NICHT);
            meldung_setzen(RUNDE_ANTWORTET_NICHT_TEXT);
        } else {
            karte_lage_setzen(KARTE_LAGE_NICHT_ERREICHBAR);
            // Ein Zertifikat, das nicht gilt, steht auch im Log, einmal je Wechsel.
            const char* text = holen_nicht_gesendet_text(laenge);
            if (holen_zertifikat_ungueltig(laenge) && laenge != sprache.zuletztNichtGesendet)
                ts3_log(text, LogLevel_ERROR);
            sprache.zuletztNichtGesendet = laenge;
            meldung_setzen(text);
        }
        return;
    }
    karte_lage_setzen(KARTE_LAGE_ANTWORT);
    static UmgebungAntwort a;
    umgebung_lesen(antwort, static_cast<size_t>(laenge), &a);
    runde_anwenden(sprache.rundeVerbindung, &a);
}

}  // namespace

int runde_bereit() { return bahn_frei(positionsBahn); }

void runde_beginnen() {
    // Die Runde braucht alle ihre Glieder; fehlt eines, ruft sie den Client gar
    // nicht erst, statt über einen Nullzeiger zu stürzen. Zwischen den Gruppen
    // ihrer Aufrufe sieht sie nach dem Lauf-Merker: nach dem Beginn des Stopps
    // ruft sie nichts Neues.
    if (!ts3_hat_alles_fuer_die_runde()) return;
    if (!bahn_frei(positionsBahn)) return;

    uint64 verbindung = ts3_aktuelle_verbindung();
    if (verbindung == 0) {
        meldung_setzen("mit keinem TeamSpeak-Server verbunden");
        return;
    }
    int status = 0;
    if (ts3_verbindungsstatus(verbindung, &status) != 0 || status != STATUS_CONNECTION_ESTABLISHED) {
        meldung_setzen("TeamSpeak verbindet noch");
        return;
    }

    // Ohne Code fragt die Runde gar nicht erst (auch nicht den Client nach der Kennung): das ist kein "nicht erreichbar".
    if (!code_vorhanden()) {
        karte_lage_setzen(KARTE_LAGE_KEIN_CODE);
        meldung_setzen(KEIN_CODE_STATUS);
        return;
    }
    char kennung[256] = "";
    char* text = nullptr;
    if (ts3_eigene_variable(verbindung, CLIENT_UNIQUE_IDENTIFIER, &text) == 0 && text) {
        strncpy(kennung, text, sizeof kennung - 1);
        kennung[sizeof kennung - 1] = 0;
        ts3_freigeben(text);
    }
    int32_t modus = sprache.sprachmodus.load();

    char kodiert[255];
    prozent_kodieren(kennung, kodiert, sizeof kodiert, 252);
    char zusatz[300];
    snprintf(zusatz, sizeof zusatz, "&kennung=%s&modus=%s", kodiert, sprachweite(modus)->wort);
    zusatz[sizeof zusatz - 1] = 0;
    char url[URL_GROESSE_UMGEBUNG];
    if (!anfrage_url(url, sizeof url, PFAD_UMGEBUNG, zusatz)) {
        karte_lage_setzen(KARTE_LAGE_NICHT_ERREICHBAR);
        meldung_setzen("Server nicht erreichbar");
        return;
    }
    sprache.rundeVerbindung = verbindung;
    bahn_vorbereiten(positionsBahn, runde_fertig, GRENZEN_POSITION);
    bahn_anfrage(positionsBahn, url, antwort, sizeof antwort, WOERTER_AUS);
    bahn_senden(positionsBahn);
}

void runde_anwenden(uint64 verbindung, const UmgebungAntwort* antwort) {
    // Wie in runde(): ohne alle Glieder kein Aufruf.
    if (!ts3_hat_alles_fuer_die_runde()) return;
    const UmgebungAntwort& a = *antwort;
    if (!a.hatSelbst) {
        keine_position(verbindung, a.grund);
        return;
    }

    karte_position_setzen(a.karteX, a.karteY, a.hatKarte);
    // Wassertier-Regel: verbietet der Server die Beuteanzeige, geht sie aus.
    if (a.beute == BEUTE_VERBOTEN) beute_verbieten();

    ts3_hoerer_setzen(verbindung, &a.position, &a.vorwaerts, &OBEN);

    if (laeuft.load() == 0) return;
    nah_tafel_bauen(antwort);
    anyID eigene = 0;
    uint64 kanal = 0;
    anyID* liste = nullptr;
    if (ts3_eigene_id(verbindung, &eigene) != 0) return;
    if (ts3_kanal_des_clients(verbindung, eigene, &kanal) != 0) return;
    if (ts3_kanal_clients(verbindung, kanal, &liste) != 0 || !liste) return;
    if (ts3_folge_beginnen()) {
        for (anyID* c = liste; *c; ++c) {
            if (*c == eigene) continue;
            char* andere = nullptr;
            if (ts3_folge_client_variable(verbindung, *c, CLIENT_UNIQUE_IDENTIFIER, &andere) != 0 || !andere) {
                continue;  // behält seine bisherige Position
            }
            ts3_folge_position_setzen(verbindung, *c, nah_position(antwort, andere));
            ts3_folge_freigeben(andere);
        }
        ts3_folge_beenden();
    }
    ts3_freigeben(liste);

    char meldung[128];
    snprintf(meldung, sizeof meldung, "l\xC3\xA4uft \xE2\x80\x94 %d in H\xC3\xB6rweite | %s", (int)a.nahAnzahl,
             sprachweite_text(sprache.sprachmodus.load()));
    meldung[sizeof meldung - 1] = 0;
    meldung_setzen(meldung);
}
