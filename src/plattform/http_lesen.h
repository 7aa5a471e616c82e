// HTTP/1.0 ohne Betriebssystem, für den eigenen Client des Win32-Backends:
// URL zerlegen, Anfrage bauen, Antwort Byte für Byte lesen (Statuszeile, Köpfe,
// Körper nach Content-Length, bis zum Schließen oder in Stücken), die
// Proxy-Angabe des Systems und ihre Ausnahmeliste. Reine Funktionen über festen
// Puffern, ohne windows.h, nativ getestet (tests/http_lesen_test.cpp). Hier
// stehen, was die Backends, Tests und Fuzzer rufen, und die Typen, die sie
// halten; die Arbeit in http_lesen.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace http {

// ---------------------------------------------------------------- kleine Hilfen

// Kleinbuchstabe für A–Z, sonst das Zeichen selbst.
char klein(char c);
// Wert einer Hexziffer, −1 für jedes andere Zeichen.
int hex_wert(char c);

// ---------------------------------------------------------------- Gegenstelle

// Host und Port einer URL oder eines Proxys.
struct Stelle {
    char host[256];  // ohne die eckigen Klammern einer IPv6-Adresse
    int v6;          // host stand in Klammern
    uint16_t port;
};

// "host", "host:port", "[v6]" oder "[v6]:port" aus p[0..n); ohne Port gilt
// standardPort. Im Namen nur Buchstaben, Ziffern, "-", "." und "_": alles
// andere (auch ein "@" mit Benutzerdaten) macht die Angabe ungültig. 1 bei Erfolg.
int stelle_lesen(const char* p, size_t n, uint16_t standardPort, Stelle* s);

// ---------------------------------------------------------------- URL und Anfrage

struct Url {
    Stelle stelle;
    int tls;            // "https://"
    const char* ziel;   // "/pfad?abfrage" in der URL selbst; leer heißt "/"
    size_t zielLaenge;  // ohne Fragment
};

// Der Port, den eine URL ohne Angabe meint.
uint16_t standard_port(int tls);

// Zerlegt eine URL, wie sie auf die Leitung geht (url_fuer_leitung). Nur
// "http://" und "https://" (in beliebiger Schreibung). 1 bei Erfolg.
int url_zerlegen(const char* url, Url* u);

// Hängt text (n Bytes) an aus an; 0, wenn es nicht passt (immer Platz für die 0).
int anhaengen(char* aus, size_t groesse, size_t* laenge, const char* text, size_t n);
int anhaengen(char* aus, size_t groesse, size_t* laenge, const char* text);

// "host", "[v6]" und ":port", wenn der Port nicht standard ist.
int stelle_anhaengen(char* aus, size_t groesse, size_t* laenge, const Stelle* s, uint16_t standard = 80);

// Die ganze Anfrage bis zur Leerzeile. absolut: über einen Proxy, mit der
// vollen URL in der Anfragezeile. ohneCache: mit "Pragma: no-cache". Länge der
// Anfrage, 0, wenn sie nicht in aus passt.
size_t anfrage_bauen(char* aus, size_t groesse, const Url* u, int absolut, const char* agent, int ohneCache);

// ---------------------------------------------------------------- Antwort

enum Stand { LESER_KOPF = 0, LESER_KOERPER = 1, LESER_FERTIG = 2, LESER_KAPUTT = 3 };
enum Art { KOERPER_LAENGE = 0, KOERPER_BIS_ENDE = 1, KOERPER_STUECKE = 2 };
enum Stueck { ST_GROESSE = 0, ST_ERWEITERUNG, ST_GROESSE_LF, ST_DATEN, ST_DATEN_CR, ST_DATEN_LF, ST_ANHANG };

struct Leser {
    int stand;
    int status;
    int art;
    int hatLaenge;
    uint64_t laenge;  // angekündigt (Content-Length)
    uint64_t rest;    // noch ausstehend im Körper bzw. im Stück
    int stueck;       // Unterzustand beim Lesen in Stücken
    int ziffern;      // Ziffern der Stückgröße bisher
    int zeileLeer;    // im Anhang: die Zeile hat noch kein Zeichen
    size_t kopfLaenge;
    char kopf[8192];
};

// Ein frischer Leser vor der Statuszeile.
void leser_anfangen(Leser* l);

// Verbraucht Bytes ab daten (n > 0) und gibt die Zahl der verbrauchten zurück;
// in *koerper und *koerperLaenge steht dann ein Stück des Körpers (zeigt in
// daten, Länge 0, wenn keins). So lange rufen, bis alles verbraucht ist oder der
// Stand LESER_FERTIG bzw. LESER_KAPUTT heißt; Bytes nach dem Ende zählen nicht.
// Ein Stück liegt in daten nie vor dem, was schon verbraucht ist: wer den Körper
// in denselben Puffer zurückschreibt, aus dem er liest, überschreibt nichts Ungelesenes.
size_t leser_schritt(Leser* l, const char* daten, size_t n, const char** koerper, size_t* koerperLaenge);

// Wie viel eines Körpers zählt, dessen Ende nicht bewiesen ist (er endete mit dem
// Schließen, oder die Aufnahme schnitt ihn ab): nur die ganzen Zeilen, bis
// einschließlich des letzten LF; 0, wenn keine Zeile ganz ist. Unter Wine kommt
// ein zurückgesetzter Sockel als ordentliches Ende an, und die letzte,
// abgerissene Zeile läse sich sonst als ganze (ein Nachbar bei -12 statt -12.5).
size_t ganze_zeilen(const char* koerper, size_t n);

// Die Aufnahme einer Textantwort: der Körper kommt an seinen Platz im selben
// Puffer (memmove: er liegt nie hinter dem, was noch zu lesen ist), bis zur
// Grenze kapazitaet − 1. Kommt danach noch ein Byte des Körpers, ist er
// abgeschnitten, und sein Rest bleibt ungelesen.
struct Aufnahme {
    char* puffer;
    size_t belegt;
    size_t grenze;
    int abgeschnitten;
};

// Nimmt n Bytes des Körpers (n = 0: der Kopf ist da). 1 weiter, 0 abgeschnitten.
int aufnahme_nehmen(Aufnahme* a, const char* daten, size_t n);

// Wie viel der Aufnahme zählt, nachdem der Leser l aufhörte: alles, wenn das
// Ende bewiesen ist (Länge erreicht oder das letzte Stück) und nichts
// abgeschnitten wurde; sonst nur die ganzen Zeilen. −1: keine Antwort (keine
// ganze Zeile). Auch eine Content-Length, die in einem Schritt ganz
// verbraucht wurde, beweist nichts über einen Körper, den die Aufnahme kürzte.
long aufnahme_gilt(const Aufnahme* a, const Leser* l);

// Die Verbindung endete ordentlich (FIN). 1, wenn die Antwort damit vollständig
// ist: schon fertig, oder ein Körper ohne Länge, der mit dem Schließen endet.
int leser_ende(Leser* l);

// ---------------------------------------------------------------- Proxy

// Der Proxy für schema ("http" oder "https") aus der Angabe des Systems
// (ProxyServer): "host:port" gilt für jedes Schema, "http=host:port;https=..."
// nennt ihn je Schema; ein vorangestelltes "http://" wird übergangen, ohne Port
// gilt 80. Einträge trennt ";" oder Leerraum. 1, wenn einer für schema gilt.
int proxy_waehlen(const char* angabe, Stelle* s, const char* schema = "http");

// Muster mit "*" (beliebig viele Zeichen) auf text[0..n), ohne Rücksicht auf die Schreibung.
int passt_muster(const char* muster, size_t m, const char* text, size_t n);

// Eine Adresse des eigenen Rechners: "localhost", 127.0.0.0/8, ::1.
int ist_loopback(const Stelle* s);

// 1, wenn ziel ohne Proxy erreicht wird. Wie Windows (WinINet) umgeht jede
// Verbindung zum eigenen Rechner den Proxy, außer die Liste nennt
// "<-loopback>"; "<local>" umgeht Namen ohne Punkt; jeder andere Eintrag ist ein
// Muster mit "*" für den Host (ein vorangestelltes "http://" wird übergangen).
// Einträge trennt ";" oder Leerraum.
int proxy_umgehen(const Stelle* ziel, const char* ausnahmen);

}  // namespace http
