// Win32-Backend, Netz: was die Anfragen (win32_netz.cpp) und die Helferfäden mit
// dem Kappen der Leitung (win32_netz_helfer.cpp) teilen.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

namespace netz {

int abbruch_an();

struct Griffe {
    HINTERNET netz;
    HINTERNET verbindung;
    HINTERNET anfrage;
};

// Ein Helferfaden mit seinem Auftrag und der Gegenstelle der laufenden Anfrage.
struct Helfer;

// Verbindet und sendet die GET-Anfrage über einen Helfer und wartet darauf
// höchstens Verbindungs- plus Stillstandsgrenze (und nie über gesamtMs), beim
// Abbruch gar nicht mehr. Liest der Rufer nach gesamtMs noch, kappt der Helfer
// die Leitung (unter Wine), damit auch ein blockiertes Lesen in der Frist endet.
// 1, wenn der Kopf der Antwort da ist: die Griffe stehen in *g und gehören dem
// Rufer, der Helfer in *helfer; beides gibt anfrage_beenden zurück. 0 sonst (dann
// ist nichts zurückzugeben). eigenerSockel: der Helfer merkt sich den Sockel dieser
// Anfrage beim Verbinden, damit ihr Kappen keine andere Anfrage trifft, die zur
// selben Zeit mit demselben Server spricht (der Kartenabruf neben den Runden).
int anfrage_senden(const char* url, const char* agent, DWORD flags, DWORD stillstandMs, DWORD gesamtMs,
                   int eigenerSockel, Griffe* g, Helfer** helfer);

// Schließt die Griffe der Anfrage; mit kappen vorher ihre Leitung (nur unter Wine,
// siehe win32_netz_helfer.cpp), damit das Schließen nicht den ungelesenen Rest des
// Körpers liest. Gibt den Helfer frei.
void anfrage_beenden(Helfer* helfer, Griffe* g, int kappen);

// Gibt den Helfer einer zu Ende gelesenen Anfrage frei, ohne ihre Griffe zu
// schließen: die gehören dann dem Rufer, der sie mit griffe_schliessen schließt.
void anfrage_abgeben(Helfer* helfer);

// Nimmt den Statusrückruf ab und schließt die Griffe (jeder darf NULL sein).
void griffe_schliessen(Griffe* g);

// Der Abbruch: alle Helfer enden, jeder wartende Rufer wacht auf, alle Leitungen
// der laufenden Anfragen werden gekappt.
void helfer_abbrechen();

// Zahl der Helferfäden, die noch laufen (auch verlassene).
LONG helfer_laufend();

}  // namespace netz
