// Chat-Befehl: Code setzen, Zustand melden, Hilfe.
#include "plugin/chatbefehl.h"

#include <stdio.h>
#include <string.h>

#include "farnek_konfiguration.h"
#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "kern/zustand.h"
#include "storage/lager.h"
#include "voice/sprach_zustand.h"

// Vor dem Gedankenstrich auf 40 Zeichen aufgefüllt.
const char HILFETEXT[] =
    "[Farnek-Voice] /farnek code <deincode>  —  Zugangscode setzen\n"
    "[Farnek-Voice] /farnek status           —  Zustand anzeigen\n"
    "[Farnek-Voice] F1                       —  Sprachweite wechseln\n"
    "[Farnek-Voice] F2                       —  Gateway-Karte ein/aus\n"
    "[Farnek-Voice] F3                       —  Beuteplätze (nur Wassertiere): aus / Fische / alles\n"
    "[Farnek-Voice] F4                       —  Dino-Lager-Menü auf/zu (NumLock an!)\n"
    "[Farnek-Voice]   Numpad 1               —  Tier einlagern (" LAGER_ZAHL(LAGER_EINLAGERN_S) " s Countdown, nicht bewegen)\n"
    "[Farnek-Voice]   Numpad 2 / 3           —  Platz rausholen / löschen, danach Platznummer per Numpad 1-3\n"
    "[Farnek-Voice]   Numpad 0               —  zurück / schließen; während eines Countdowns: abbrechen (auch F4)\n"
    "[Farnek-Voice] Dino-Lager               —  gleiches Lager wie in Discord (Dino-Lager-Tafel) und im Spielchat (!einlagern / !ausparken)\n"
    "[Farnek-Voice] Punkte                   —  im F4-Menue oben rechts, im Spielchat mit !punkte, in Discord mit /punkte\n"
    "[Farnek-Voice] Code holen: " FARNEK_SERVER_ANZEIGE "/voicechat/";

// Hands the text to code_setzen, which returns the outcome and writes the length to laenge, and
// picks one of three chat lines from that. The chat shows only the length, never the code itself.
// A rejected code leaves the status line alone; an accepted one of length 0 puts KEIN_CODE_STATUS
// there.
static void code_befehl(const char* text) {
    size_t laenge = 0;
    int ausgang = code_setzen(text, &laenge);
    char zeile[512];
    if (ausgang == CODE_STEUERZEICHEN) {
        snprintf(zeile, sizeof zeile,
                 "[Farnek-Voice] Zugangscode abgelehnt: er enth\xC3\xA4lt ein Steuerzeichen (etwa einen "
                 "Zeilenumbruch). Der bisherige Code bleibt.");
    } else if (ausgang == CODE_NUR_DIESER_LAUF) {
        snprintf(zeile, sizeof zeile,
                 "[Farnek-Voice] Zugangscode gesetzt (%d Zeichen), aber nicht gespeichert: der Pfad der "
                 "Konfigurationsdatei ist zu lang. Er gilt nur bis zum Neustart.",
                 (int)laenge);
    } else {
        snprintf(zeile, sizeof zeile, "[Farnek-Voice] Zugangscode gespeichert (%d Zeichen). Er gilt sofort.",
                 (int)laenge);
    }
    // A longer text is cut to 511 bytes, and the last byte is 0 in every case before ts3_chat
    // reads the line.
    zeile[sizeof zeile - 1] = 0;
    // Die Statuszeile sagte eben noch "kein Zugangscode"; bis die nächste Runde
    // ihr Ergebnis hat, verbindet das Plugin.
    if (ausgang != CODE_STEUERZEICHEN)
        meldung_setzen(laenge ? "verbinde mit dem Spielserver …" : KEIN_CODE_STATUS);
    ts3_chat(zeile);
}

// Works on its own copies of the status text and the code, so the line is put together from local
// buffers.
static void status_befehl() {
    char meldung[MELDUNG_GROESSE];
    char code[CODE_GROESSE];
    meldung_kopieren(meldung, sizeof meldung);
    // code_kopieren is given no size, so the buffer must be declared with CODE_GROESSE.
    size_t codeLaenge = code_kopieren(code);
    memset(code, 0, sizeof code);  // nur die Länge zählt hier

    char zeile[512];
    snprintf(zeile, sizeof zeile, "[Farnek-Voice] %s | Code: %s | Sprachweite: %s", meldung,
             codeLaenge ? "hinterlegt" : "FEHLT", sprachweite_text(sprache.sprachmodus.load()));
    zeile[sizeof zeile - 1] = 0;
    ts3_chat(zeile);
}

// Compares only the start of the text, and upper and lower case differ. "code" without its space
// therefore gets the help, while "statusabc" still counts as "status". A null pointer becomes ""
// first, because strncmp must not be given one.
void chatbefehl_ausfuehren(const char* befehl) {
    if (!befehl) befehl = "";
    if (strncmp(befehl, "code ", 5) == 0) {
        // Skips the five characters of "code ", so "code ab12" passes on "ab12".
        code_befehl(befehl + 5);
    } else if (strncmp(befehl, "status", 6) == 0) {
        status_befehl();
    } else {
        ts3_chat(HILFETEXT);
    }
}
