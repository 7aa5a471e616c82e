// Der Zustand des Dino-Lagers, die Tafel seiner Aktionen, seine Fenster und Bahnen.
#include "storage/lager_zustand.h"

#include "net/endpunkte.h"

// Shared data behind the storage countdown, strip and menu, plus a table that gives each action
// its endpoint, countdown length and wording. The strip's drawing fetches its row through
// lager_aktion and fills that row's format strings, so flags and placeholders have to agree.
LagerZustand lager;

FensterGriff stallFenster = nullptr;
FensterGriff stallMenuFenster = nullptr;

Bahn lagerAbfrageBahn;
Bahn lagerAktionsBahn;
Bahn lagerHilfeBahn;

namespace {

// Row order is fixed by the indices in lager_aktion. With platzVorn 1 the result format receives
// slot, length, species, growth; with 0 it receives length, species, growth, slot. Literals are
// split after \xBC because the following "c" would otherwise extend the hex escape.
const LagerAktion AKTIONEN[] = {
    {PFAD_EINLAGERN, "Einlagern", 0, LAGER_EINLAGERN_S * 1000,
     "[Farnek-Voice] Einlagern in " LAGER_ZAHL(LAGER_EINLAGERN_S) " s - NICHT bewegen! Abbrechen: F4 oder Numpad 0",
     "Nicht bewegen!  Einlagern in %d s - die Figur stirbt dabei und wird gesichert.",
     "Nicht bewegen - der Server lagert dein Tier ein. Die Figur stirbt gleich, das ist gewollt.", STALL_EINGELAGERT,
     "%.*s mit %d %% eingelagert (Platz %d). Jetzt im Spawn-Men\xC3\xBC ein neues Tier w\xC3\xA4hlen.", 0},
    {PFAD_AUSPARKEN, "Rausholen", 1, LAGER_RAUSHOLEN_S * 1000,
     "[Farnek-Voice] Platz %d wird in " LAGER_ZAHL(LAGER_RAUSHOLEN_S)
     " s auf dein Tier gesetzt - nicht bewegen! Abbrechen: F4 oder Numpad 0",
     "Nicht bewegen!  Platz %d wird in %d s zur\xC3\xBC" "ckgeholt.",
     "Nicht bewegen - der Server setzt dein Tier auf den gespeicherten Stand.", STALL_ERLEDIGT,
     "%.*s mit %d %% zur\xC3\xBC" "ckgeholt - Leben voll, Platz %d ist wieder frei. Viel Spa\xC3\x9F!", 0},
    {PFAD_LOESCHEN, "L\xC3\xB6schen", 1, LAGER_LOESCHEN_S * 1000,
     "[Farnek-Voice] Platz %d wird in " LAGER_ZAHL(LAGER_LOESCHEN_S) " s GEL\xC3\x96SCHT! Abbrechen: F4 oder Numpad 0",
     "Platz %d wird in %d s gel\xC3\xB6scht - endg\xC3\xBCltig.", "Der Server l\xC3\xB6scht den Platz ...",
     STALL_ERLEDIGT,
     "Platz %d gel\xC3\xB6scht: %.*s (%d %%) ist endg\xC3\xBCltig weg.", 1},
};

}  // namespace

const LagerAktion& lager_aktion(int32_t aktion) {
    if (aktion == AKTION_EINLAGERN) return AKTIONEN[0];
    if (aktion == AKTION_RAUSHOLEN) return AKTIONEN[1];
    // Also catches 0, the initial stallAktion: stall_malen fetches a row before checking the mode,
    // so a valid reference must come back.
    return AKTIONEN[2];
}
