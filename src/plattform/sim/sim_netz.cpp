// Simuliertes Backend, Netzteil: echtes HTTP über libcurl mit denselben Wirkungen
// wie der WinINet-Weg (kein Cache, System-Proxy, keine Rückfragen) und denselben
// Zeitgrenzen. Dazu die Steuerung für die Tests: Umleitung auf einen Testport,
// die zuletzt gebaute URL, ein Zähler und ein Schalter für ein verweigerndes Netz.
#include "plattform/leitung_kodieren.h"
#include "plattform/plattform.h"
#include "plattform/sim/sim_steuerung.h"

#include <curl/curl.h>
#include <string.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> netzAbbrechen{0};
std::atomic<int> netzVerweigern{0};
std::atomic<int> netzAnfragen{0};

// Ziel und letzte URL schreibt der Test, liest der Arbeiter (und umgekehrt).
std::mutex netzSteuerung;
char netzZiel[256];
char letzteUrl[2048];

std::once_flag curlStart;
int curlBereit = 0;

// So oft sieht die Übertragungsschleife nach dem Abbruchschalter.
const long ABBRUCH_TAKT_MS = 50;

int curl_bereit() {
    std::call_once(curlStart, [] { curlBereit = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return curlBereit;
}

// Vermerkt die Anfrage für die Tests und baut die URL, an die wirklich gesendet
// wird: mit umgeleitetem Host-Teil, sonst unverändert. 0, wenn sie nicht passt.
int anfrage_vermerken(const char* url, char* ziel, size_t groesse) {
    netzAnfragen.fetch_add(1);
    char umgeleitet[2048];
    int n;
    {
        std::lock_guard<std::mutex> sperre(netzSteuerung);
        snprintf(letzteUrl, sizeof(letzteUrl), "%s", url);
        const char* schema = strstr(url, "://");
        if (!netzZiel[0] || !schema) {
            n = snprintf(umgeleitet, sizeof(umgeleitet), "%s", url);
        } else {
            const char* hostAnfang = schema + 3;
            size_t hostLaenge = strcspn(hostAnfang, "/?#");
            n = snprintf(umgeleitet, sizeof(umgeleitet), "%.*s%s%s", (int)(hostAnfang - url), url,
                         netzZiel, hostAnfang + hostLaenge);
        }
    }
    if (n < 0 || (size_t)n >= sizeof(umgeleitet)) return 0;
    return url_fuer_leitung(umgeleitet, ziel, groesse);
}

// Endet eine laufende Übertragung, sobald der Abbruch eingeschaltet wird.
int fortschritt(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return netzAbbrechen.load() ? 1 : 0;
}

// Gemeinsame Einstellungen beider Anfragearten.
int anfrage_einstellen(CURL* e, const char* url, const char* agent, long stillstandMs,
                       long gesamtMs, curl_slist* koepfe) {
    int gut = 1;
    gut &= curl_easy_setopt(e, CURLOPT_URL, url) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_USERAGENT, agent) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_HTTPHEADER, koepfe) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long)NETZ_VERBINDEN_MS) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, gesamtMs) == CURLE_OK;
    // curl misst den Stillstand nur in ganzen Sekunden.
    gut &= curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, (stillstandMs + 999) / 1000) == CURLE_OK;
    // WinINet folgt Weiterleitungen einer GET-Anfrage von selbst.
    gut &= curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, fortschritt) == CURLE_OK;
    return gut;
}

// Führt die Übertragung aus. Die Schleife wartet nie länger als ABBRUCH_TAKT_MS
// auf den Sockel, damit ein Abbruch auch eine schweigende Verbindung schnell beendet
// (der Fortschrittsruf allein käme im Leerlauf nur etwa einmal je Sekunde). Ein
// Abbruch endet mit CURLE_ABORTED_BY_CALLBACK, auch wenn ihn die Schleife sah.
CURLcode uebertragen(CURL* e) {
    CURLM* m = curl_multi_init();
    if (!m) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(m, e) != CURLM_OK) {
        curl_multi_cleanup(m);
        return CURLE_FAILED_INIT;
    }
    CURLcode ergebnis = CURLE_ABORTED_BY_CALLBACK;
    int laufend = 1;
    while (!netzAbbrechen.load()) {
        if (curl_multi_perform(m, &laufend) != CURLM_OK) {
            ergebnis = CURLE_FAILED_INIT;
            break;
        }
        if (!laufend) {
            int rest = 0;
            CURLMsg* meldung;
            while ((meldung = curl_multi_info_read(m, &rest)) != nullptr)
                if (meldung->msg == CURLMSG_DONE) ergebnis = meldung->data.result;
            break;
        }
        if (curl_multi_poll(m, nullptr, 0, ABBRUCH_TAKT_MS, nullptr) != CURLM_OK) {
            ergebnis = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(m, e);
    curl_multi_cleanup(m);
    return ergebnis;
}

struct TextEmpfang {
    char* puffer;
    int32_t platz;  // kapazitaet − 1
    int32_t n;
};

// Nimmt höchstens bis zur Kapazität; danach bricht die kurze Rückgabe die
// Übertragung ab, der Rest des Körpers wird nicht gelesen.
size_t text_empfangen(char* daten, size_t groesse, size_t anzahl, void* z) {
    TextEmpfang* t = (TextEmpfang*)z;
    size_t laenge = groesse * anzahl;
    size_t rest = (size_t)(t->platz - t->n);
    size_t kopie = laenge < rest ? laenge : rest;
    if (kopie) memcpy(t->puffer + t->n, daten, kopie);
    t->n += (int32_t)kopie;
    return kopie;
}

// Eigene Schranken, an denen curl eine Übertragung beendet: die Zeitgrenzen
// (Verbinden, Stillstand, gesamt) und der Abbruch. Anderes (Reset, vorzeitiges
// Ende, der Schnitt an der Kapazität) kommt vom Server oder ist gewollt.
int eigene_schranke(CURLcode r) { return r == CURLE_OPERATION_TIMEDOUT || r == CURLE_ABORTED_BY_CALLBACK; }

struct DateiEmpfang {
    CURL* e;
    FILE* ziel;
    curl_off_t geschrieben;
    curl_off_t hoechstens;
};

size_t datei_empfangen(char* daten, size_t groesse, size_t anzahl, void* z) {
    DateiEmpfang* d = (DateiEmpfang*)z;
    size_t laenge = groesse * anzahl;
    long status = 0;
    // Der Körper einer Fehlerantwort gehört nicht in die Datei.
    if (curl_easy_getinfo(d->e, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        return 0;
    // Über der Grenze wird nichts mehr geschrieben: die kurze Rückgabe beendet den Abruf.
    if ((curl_off_t)laenge > d->hoechstens - d->geschrieben) return 0;
    if (fwrite(daten, 1, laenge, d->ziel) != laenge) return 0;
    d->geschrieben += (curl_off_t)laenge;
    return laenge;
}

}  // namespace

// −1, wenn keine Antwort begann (keine Statuszeile kam an) oder eine eigene
// Schranke sie vor dem ersten Byte des Körpers beendete; sonst steht, was ankam,
// im Puffer, auch wenn der Server die Verbindung danach beendete.
int32_t plattform_http_text(const char* url, char* puffer, int32_t kapazitaet) {
    if (!url || !puffer || kapazitaet < 1) return -1;
    char ziel[2048];
    if (!anfrage_vermerken(url, ziel, sizeof(ziel))) return -1;
    if (netzAbbrechen.load() || netzVerweigern.load() || !curl_bereit()) return -1;
    CURL* e = curl_easy_init();
    if (!e) return -1;
    // Wie WinINet mit INTERNET_FLAG_PRAGMA_NOCACHE: nur die Pragma-Zeile, keine weitere.
    curl_slist* koepfe = curl_slist_append(nullptr, "Pragma: no-cache");
    TextEmpfang empfang = {puffer, kapazitaet - 1, 0};
    int32_t ergebnis = -1;
    if (koepfe) {
        if (anfrage_einstellen(e, ziel, PLATTFORM_AGENT_TEXT, NETZ_STILLSTAND_MS,
                               NETZ_TEXT_GESAMT_MS, koepfe) &&
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, text_empfangen) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEDATA, &empfang) == CURLE_OK) {
            CURLcode r = uebertragen(e);
            long status = 0;
            // Von uns beendet, bevor ein Byte kam: keine Antwort, statt einer leeren,
            // die die Runde als "keine Position" läse.
            int ohneAntwort = empfang.n == 0 && (eigene_schranke(r) || netzAbbrechen.load());
            if (!ohneAntwort && curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
                status != 0) {
                puffer[empfang.n] = 0;
                ergebnis = empfang.n;
            }
        }
    }
    curl_easy_cleanup(e);
    curl_slist_free_all(koepfe);
    return ergebnis;
}

int plattform_http_datei(const char* url, FILE* ziel, int64_t hoechstens, uint32_t gesamtMs) {
    if (!url || !ziel || hoechstens < 0) return 0;
    char adresse[2048];
    if (!anfrage_vermerken(url, adresse, sizeof(adresse))) return 0;
    if (netzAbbrechen.load() || netzVerweigern.load() || !curl_bereit()) return 0;
    CURL* e = curl_easy_init();
    if (!e) return 0;
    DateiEmpfang empfang = {e, ziel, 0, (curl_off_t)hoechstens};
    int gut = 0;
    // Eine angekündigte Länge über der Grenze beendet den Abruf schon am Kopf.
    if (anfrage_einstellen(e, adresse, PLATTFORM_AGENT_DATEI, NETZ_DATEI_STILLSTAND_MS, (long)gesamtMs,
                           nullptr) &&
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)hoechstens) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, datei_empfangen) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &empfang) == CURLE_OK) {
        // Nur ein fehlerfreies Ende ist vollständig: ein Körper, der vor seiner
        // Content-Length endet, kommt als CURLE_PARTIAL_FILE zurück.
        CURLcode r = uebertragen(e);
        long status = 0;
        curl_off_t angekuendigt = -1;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &angekuendigt);
        gut = r == CURLE_OK && status == 200 &&
              (angekuendigt < 0 || angekuendigt == empfang.geschrieben);
    }
    curl_easy_cleanup(e);
    // Erst was wirklich aus dem Puffer der Datei heraus ist, ist geschrieben.
    if (gut && fflush(ziel) != 0) gut = 0;
    return gut;
}

void plattform_netz_abbrechen(int an) { netzAbbrechen.store(an ? 1 : 0); }

// libcurl braucht keinen Helferfaden: der Abbruch sieht in die Übertragungsschleife.
int plattform_netz_helfer_abwarten(uint32_t) { return 1; }

void plattform_netz_aufraeumen() {}

// ---------------------------------------------------------------- Steuerung

void sim_netz_ziel_setzen(const char* hostPort) {
    std::lock_guard<std::mutex> sperre(netzSteuerung);
    snprintf(netzZiel, sizeof(netzZiel), "%s", hostPort ? hostPort : "");
}

const char* sim_netz_letzte_url() {
    // Eine Kopie je Faden: der Arbeiter darf die nächste Anfrage beginnen, während
    // der Test die letzte liest.
    static thread_local char kopie[sizeof(letzteUrl)];
    std::lock_guard<std::mutex> sperre(netzSteuerung);
    memcpy(kopie, letzteUrl, sizeof(kopie));
    return kopie;
}

int sim_netz_anfragen() { return netzAnfragen.load(); }

void sim_netz_zaehler_zuruecksetzen() {
    netzAnfragen.store(0);
    std::lock_guard<std::mutex> sperre(netzSteuerung);
    letzteUrl[0] = 0;
}

void sim_netz_verweigern(int an) { netzVerweigern.store(an ? 1 : 0); }
