// Der Testhost spielt den Sprach-Client: er baut die Funktionstafel nach Index aus
// seiner eigenen Datendatei (host-tabelle.tsv), hält ein kleines Modell von
// Serververbindungen, zeichnet jeden 3D-Aufruf, jede Chat- und Log-Zeile auf,
// verfolgt jeden ausgegebenen Speicherblock bis zu seiner Rückgabe über
// freeMemory und kann jeden der 14 Aufrufe fehlschlagen, weglassen oder hängen
// lassen.
//
// Er ruft die Exporte des Plugins aus einem eigenen Faden, wie der Client.
// Alle Funktionen hier sind fadensicher (das Plugin ruft aus seinem Arbeiter).
// Host und Testwerkzeuge dürfen std::string und Container benutzen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testhost {

typedef uint64_t uint64;
typedef uint16_t anyID;

struct Vektor {
    float x = 0, y = 0, z = 0;
};

// ---- die Exporte eines Plugins
struct Exporte {
    const char* (*name)() = nullptr;
    const char* (*version)() = nullptr;
    int (*apiVersion)() = nullptr;
    const char* (*author)() = nullptr;
    const char* (*description)() = nullptr;
    void* setFunctionPointers = nullptr;  // nimmt die Tafel als Wert; über tafel_uebergeben() rufen
    int (*init)() = nullptr;
    void (*shutdown)() = nullptr;
    void (*registerPluginID)(const char*) = nullptr;
    const char* (*commandKeyword)() = nullptr;
    int (*processCommand)(uint64, const char*) = nullptr;
    void (*currentServerConnectionChanged)(uint64) = nullptr;
    const char* (*infoTitle)() = nullptr;
    void (*infoData)(uint64, uint64, int, char**) = nullptr;
    void (*freeMemory)(void*) = nullptr;
    int (*requestAutoload)() = nullptr;
    void (*onConnectStatusChangeEvent)(uint64, int, unsigned int) = nullptr;
};

// Lädt die Plugin-Datei (dlopen bzw. LoadLibrary) und sucht alle 17 Exporte nach
// Namen. false mit Text in fehler, wenn die Datei nicht lädt oder ein Export fehlt.
bool plugin_laden(const std::string& pfad, Exporte* exporte, std::string* fehler);
// Entlädt die zuletzt geladene Datei (dlclose/FreeLibrary).
void plugin_entladen();
// Ein weiteres Symbol der zuletzt geladenen Datei (dlsym/GetProcAddress), etwa ein
// Haken nur des nativen Baus; null, wenn sie es nicht hat oder keine geladen ist.
void* plugin_symbol(const std::string& name);

// ---- die 14 Funktionen der Tafel, unter ihren Namen in host-tabelle.tsv
enum class Verhalten {
    normal,   // tut, was der Client täte
    fehler,   // liefert einen Fehlercode (1) und kein Ergebnis
    fehlt,    // Platz in der Tafel ist null
    leer,     // Erfolg (0), aber ohne Text bzw. Liste (Zeiger null)
    haengt,   // ein Aufruf aus einem fremden Faden kehrt erst nach loesen() zurück
};
// Wechselt ein Glied weg von haengt, kommen seine hängenden Aufrufe frei und
// bekommen das neue Verhalten (fehlt gilt für sie wie normal); die Funktion kehrt
// erst zurück, wenn sie den Host verlassen haben.
void verhalten_setzen(const std::string& glied, Verhalten v);
Verhalten verhalten_lesen(const std::string& glied);

// Übergibt dem Plugin die nach Index gebaute Tafel (230 Zeiger, als Wert).
// Die Plätze, die die Datendatei nicht nennt, sind null.
void tafel_uebergeben(const Exporte& exporte);
// Platz eines Glieds laut Datendatei, -1 wenn unbekannt.
int platz_von(const std::string& glied);

// ---- das Modell
struct Client {
    anyID id = 0;
    std::string kennung;  // eindeutige Kennung (Merkmal 0)
    uint64 kanal = 0;
};
struct Verbindung {
    uint64 id = 0;
    int status = 4;  // 4 = aufgebaut
    anyID eigeneId = 0;
    std::vector<Client> clients;  // einschließlich des eigenen
};
// Setzt das ganze Modell und die aktuelle Verbindung (0 = keine).
void welt_setzen(const std::vector<Verbindung>& verbindungen, uint64 aktuell);
void aktuelle_verbindung_setzen(uint64 id);
void status_setzen(uint64 verbindung, int status);
// Verschiebt einen Client in einen anderen Kanal.
void kanal_setzen(uint64 verbindung, anyID client, uint64 kanal);

// ---- Aufzeichnung
struct Aufruf {
    std::string glied;     // z. B. "channelset3DAttributes"
    uint64 verbindung = 0;
    anyID client = 0;      // bei channelset3DAttributes
    Vektor position, vorwaerts, oben;  // bei den 3D-Aufrufen
    float faktor = 0, abfall = 0;      // bei systemset3DSettings
    bool nachStopp = false;            // kam nach der Rückkehr von shutdown
    std::string text;          // bei printMessageToCurrentTab und logMessage
    uint64 kanal = 0;          // bei getChannelClientList
    uint64 merkmal = 0;        // bei den beiden ...VariableAsString
    const void* zeiger = nullptr;  // bei freeMemory
    bool imClientFaden = false;    // kam vom Client-Faden des Hosts (nicht vom Arbeiter)
};
struct LogZeile {
    std::string text;
    int stufe = 0;
    std::string kanal;
    uint64 logId = 0;
};
std::vector<Aufruf> aufrufe();             // alle Aufrufe der Tafel in Reihenfolge
size_t aufrufe_anzahl();                   // wie aufrufe().size(), ohne Kopie
std::vector<std::string> chatzeilen();     // printMessageToCurrentTab
std::vector<LogZeile> logzeilen();         // logMessage
// Zuletzt gesetzte Position eines Clients (channelset3DAttributes); false, wenn keine.
bool position_von(uint64 verbindung, anyID client, Vektor* position);
// Zuletzt gesetzter Hörer einer Verbindung (systemset3DListenerAttributes).
bool hoerer_von(uint64 verbindung, Vektor* position, Vektor* vorwaerts);
void aufzeichnung_leeren();
// Leert nur die Listen der Aufrufe, Chat- und Logzeilen (für lange Läufe);
// die letzten Positionen und der Hörer bleiben.
void aufrufe_kuerzen();

// ---- Speicher
// Blöcke, die der Host ausgegeben und das Plugin noch nicht zurückgegeben hat.
int offene_bloecke();
// Dieselben Blöcke beschrieben (welches Glied ihn ausgab, was er hält), für Meldungen.
std::vector<std::string> offene_bloecke_liste();
// Fehler der Speicherführung: doppelt oder unbekannt freigegeben.
std::vector<std::string> speicherfehler();

// ---- Stopp
// Markiert, dass shutdown zurückgekehrt ist; jeder spätere Aufruf der Tafel
// wird mit nachStopp=true aufgezeichnet.
void stopp_markieren(bool gestoppt);
int aufrufe_nach_stopp();

// ---- Anhalten
// Solange angehalten, wartet jeder Aufruf der Tafel, der nicht vom Client-Faden
// kommt, vor seiner Aufzeichnung, bis freigegeben wird. So sieht ein Test den
// Zustand gleich nach init, ehe der Arbeiter ihn überschreibt.
// Freigeben hebt auch das Anhalten eines einzelnen Glieds auf.
void fremde_faeden_anhalten(bool an);
// Hält nur die Aufrufe dieses Glieds aus fremden Fäden an (leer: keines). So
// bleibt der Arbeiter genau an einer Stelle stehen, etwa an der Logzeile gleich
// nach dem Zeichnen der Plakette, ehe er sie wieder verbergen kann.
void glied_anhalten(const std::string& glied);
// Die Glieder, deren Aufruf gerade am Tor wartet, einer je wartendem Aufruf.
std::vector<std::string> wartende_glieder();

// ---- Hängen (Verhalten::haengt)
// Ein hängender Aufruf ist schon bei seiner Ankunft aufgezeichnet, mit nachStopp
// nach dem Stand dieses Augenblicks; so zählt als Aufruf nach dem Stopp nur, was
// nach der Rückkehr von shutdown kam. Der Stopp selbst löst nichts: ein Aufruf,
// der während shutdown hängt, hängt weiter. Aufrufe vom Client-Faden hängen nie,
// er führt shutdown und alle Exporte aus.
// Gibt die Aufrufe frei, die jetzt an diesem Glied hängen (leer: an allen), und
// wartet, bis sie den Host verlassen haben; spätere Aufrufe hängen wieder, solange
// das Verhalten haengt bleibt. Liefert die Zahl der freigegebenen Aufrufe.
int loesen(const std::string& glied);
// Die Glieder, deren Aufruf gerade hängt, einer je Aufruf.
std::vector<std::string> haengende_glieder();
// true, wenn ein Aufruf beim Stopp hing oder nach dem Stopp zu hängen begann: ein
// Faden des Plugins lebte dann über shutdown hinaus.
bool ueber_stopp_gehangen();

// ---- der Client-Faden
// Führt f auf dem Client-Faden des Hosts aus und wartet darauf.
void im_client_faden(const std::function<void()>& f);
// true, wenn der rufende Faden der Client-Faden ist.
bool auf_client_faden();

// Alles zurück auf Anfang (Modell, Verhalten, Aufzeichnung, Speicherbuch); gibt
// hängende Aufrufe frei und wartet, bis sie den Host verlassen haben.
void zuruecksetzen();

}  // namespace testhost
