// Simuliertes Backend, Netzteil: echtes HTTP über libcurl mit denselben Wirkungen
// wie der WinINet-Weg (kein Cache, System-Proxy, keine Rückfragen) und denselben
// Zeitgrenzen. Dazu die Steuerung für die Tests: Umleitung auf einen Testport,
// die zuletzt gebaute URL, ein Zähler und ein Schalter für ein verweigerndes Netz.
#include "plattform/http_lesen.h"
#include "plattform/leitung_kodieren.h"
#include "plattform/plattform.h"
#include "plattform/sim/sim_steuerung.h"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> netzAbbrechen{0};
// Wie im Win32-Backend: jedes Ausschalten des Abbruchs beginnt einen neuen Lauf,
// und eine Anfrage eines früheren bleibt abgebrochen.
std::atomic<int> netzLauf{0};

int abgebrochen(int lauf) { return netzAbbrechen.load() || netzLauf.load() != lauf; }
std::atomic<int> netzVerweigern{0};
std::atomic<int> netzNameUnbekannt{0};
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
int fortschritt(void* lauf, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return abgebrochen(*(const int*)lauf) ? 1 : 0;
}

// Gemeinsame Einstellungen beider Anfragearten. Ohne Weiterleitungen, wie das
// Win32-Backend.
int anfrage_einstellen(CURL* e, const char* url, const char* agent, const NetzGrenzen* g, curl_slist* koepfe,
                       const int* lauf) {
    int gut = 1;
    gut &= curl_easy_setopt(e, CURLOPT_URL, url) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_USERAGENT, agent) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_HTTPHEADER, koepfe) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_0) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long)g->verbindenMs) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, (long)g->gesamtMs) == CURLE_OK;
    // curl misst den Stillstand nur in ganzen Sekunden.
    gut &= curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, (long)((g->stillstandMs + 999) / 1000)) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // https mit geprüftem Zertifikat und Namen, TLS 1.2 oder neuer; die Tests
    // nennen ihre Test-CA in FARNEK_TEST_CA.
    gut &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_SSLVERSION, (long)CURL_SSLVERSION_TLSv1_2) == CURLE_OK;
    const char* ca = getenv("FARNEK_TEST_CA");
    if (ca && ca[0]) gut &= curl_easy_setopt(e, CURLOPT_CAINFO, ca) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, fortschritt) == CURLE_OK;
    gut &= curl_easy_setopt(e, CURLOPT_XFERINFODATA, (void*)lauf) == CURLE_OK;
    return gut;
}

// Führt die Übertragung aus. Die Schleife wartet nie länger als ABBRUCH_TAKT_MS
// auf den Sockel, damit ein Abbruch auch eine schweigende Verbindung schnell beendet
// (der Fortschrittsruf allein käme im Leerlauf nur etwa einmal je Sekunde). Ein
// Abbruch endet mit CURLE_ABORTED_BY_CALLBACK, auch wenn ihn die Schleife sah.
// Das Entfernen des Griffs schließt die Verbindung: nichts von der Anfrage lebt
// danach weiter.
CURLcode uebertragen(CURL* e, int lauf) {
    CURLM* m = curl_multi_init();
    if (!m) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(m, e) != CURLM_OK) {
        curl_multi_cleanup(m);
        return CURLE_FAILED_INIT;
    }
    CURLcode ergebnis = CURLE_ABORTED_BY_CALLBACK;
    int laufend = 1;
    while (!abgebrochen(lauf)) {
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
    int voll;       // an der Kapazität abgeschnitten: gewollt, kein Fehler
    int stuecke;    // Transfer-Encoding: chunked, das Ende ist das letzte Stück
};

// Merkt sich, ob der Körper in Stücken kommt: dann beweist sein Ende das letzte Stück.
size_t kopf_empfangen(char* daten, size_t groesse, size_t anzahl, void* z) {
    TextEmpfang* t = (TextEmpfang*)z;
    size_t laenge = groesse * anzahl;
    const char name[] = "transfer-encoding:";
    size_t n = sizeof name - 1;
    if (laenge > n && strncasecmp(daten, name, n) == 0) {
        for (size_t i = n; i + 7 <= laenge; ++i)
            if (strncasecmp(daten + i, "chunked", 7) == 0) t->stuecke = 1;
    }
    return laenge;
}

// Nimmt höchstens bis zur Kapazität; danach bricht die kurze Rückgabe die
// Übertragung ab, der Rest des Körpers wird nicht gelesen. Der Puffer des Rufers
// bleibt unberührt, bis feststeht, dass die Antwort vollständig ist: darum erst
// in einen eigenen Puffer.
size_t text_empfangen(char* daten, size_t groesse, size_t anzahl, void* z) {
    TextEmpfang* t = (TextEmpfang*)z;
    size_t laenge = groesse * anzahl;
    size_t rest = (size_t)(t->platz - t->n);
    size_t kopie = laenge < rest ? laenge : rest;
    if (kopie) memcpy(t->puffer + t->n, daten, kopie);
    t->n += (int32_t)kopie;
    if (kopie < laenge) t->voll = 1;
    return kopie;
}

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

// Ging ein Byte der Anfrage hinaus? curl zählt die gesendeten Bytes des Kopfes.
int gesendet(CURL* e) {
    long bytes = 0;
    return curl_easy_getinfo(e, CURLINFO_REQUEST_SIZE, &bytes) == CURLE_OK && bytes > 0;
}

// Die Art von "nicht gesendet": ein Name ohne Adresse, ein Zertifikat, das nicht
// gilt (der Grund aus dem Prüfergebnis von OpenSSL), sonst keine Verbindung.
int32_t nicht_gesendet(CURL* e, CURLcode r, const char* url) {
    if (r == CURLE_COULDNT_RESOLVE_HOST || r == CURLE_COULDNT_RESOLVE_PROXY) return HTTP_NAME_UNBEKANNT;
    // Der Resolver von curl läuft auf seinem Faden und endet an der
    // Verbindungsfrist: dann ist die Zeit um, ohne dass eine Adresse versucht wurde.
    http::Url u;
    unsigned char adresse[16];
    int name = http::url_zerlegen(url, &u) && inet_pton(AF_INET, u.stelle.host, adresse) != 1 &&
               inet_pton(AF_INET6, u.stelle.host, adresse) != 1;
    char* ip = nullptr;
    if (r == CURLE_OPERATION_TIMEDOUT && name && curl_easy_getinfo(e, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK &&
        (!ip || !ip[0]))
        return HTTP_NAME_UNBEKANNT;
    if (r != CURLE_PEER_FAILED_VERIFICATION) return HTTP_NICHT_GESENDET;
    long pruefung = 0;
    curl_easy_getinfo(e, CURLINFO_SSL_VERIFYRESULT, &pruefung);
    switch (pruefung) {
        case 0:  // die Kette stimmt: curl selbst fand den Namen nicht
        case 62:  // X509_V_ERR_HOSTNAME_MISMATCH
            return HTTP_ZERTIFIKAT_NAME;
        case 9:   // X509_V_ERR_CERT_NOT_YET_VALID
        case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
            return HTTP_ZERTIFIKAT_ABGELAUFEN;
        case 2:   // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
        case 18:  // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
        case 19:  // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
        case 20:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
        case 21:  // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
            return HTTP_ZERTIFIKAT_AUSSTELLER;
        default:
            return HTTP_ZERTIFIKAT_UNGUELTIG;
    }
}

}  // namespace

int32_t plattform_http_text(const char* url, char* puffer, int32_t kapazitaet, const NetzGrenzen* grenzen,
                            int32_t* status) {
    if (!url || !puffer || kapazitaet < 1 || !grenzen) return HTTP_NICHT_GESENDET;
    char ziel[2048];
    if (!anfrage_vermerken(url, ziel, sizeof(ziel))) return HTTP_NICHT_GESENDET;
    const int lauf = netzLauf.load();
    if (netzAbbrechen.load() || netzVerweigern.load() || !curl_bereit()) return HTTP_NICHT_GESENDET;
    if (netzNameUnbekannt.load()) return HTTP_NAME_UNBEKANNT;
    CURL* e = curl_easy_init();
    if (!e) return HTTP_NICHT_GESENDET;
    // Wie INTERNET_FLAG_PRAGMA_NOCACHE: nur die Pragma-Zeile, keine weitere.
    curl_slist* koepfe = curl_slist_append(nullptr, "Pragma: no-cache");
    koepfe = koepfe ? curl_slist_append(koepfe, "Connection: close") : nullptr;
    static thread_local char eingang[65536];
    int32_t platz = kapazitaet - 1 < (int32_t)sizeof(eingang) - 1 ? kapazitaet - 1 : (int32_t)sizeof(eingang) - 1;
    TextEmpfang empfang = {eingang, platz, 0, 0, 0};
    int32_t ergebnis = HTTP_NICHT_GESENDET;
    if (koepfe && anfrage_einstellen(e, ziel, PLATTFORM_AGENT_TEXT, grenzen, koepfe, &lauf) &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, text_empfangen) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &empfang) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, kopf_empfangen) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &empfang) == CURLE_OK) {
        CURLcode r = uebertragen(e, lauf);
        long code = 0;
        curl_off_t angekuendigt = -1;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &angekuendigt);
        // Vollständig: ohne Fehler zu Ende (curl vergleicht die Content-Length
        // selbst), oder von uns an der Kapazität abgeschnitten.
        int vollstaendig = (r == CURLE_OK || (r == CURLE_WRITE_ERROR && empfang.voll)) && code != 0;
        // Wie im eigenen Client: ohne bewiesenes Ende (Länge, letztes Stück)
        // zählen nur ganze Zeilen, und ohne eine ist es keine Antwort.
        size_t laenge = (size_t)empfang.n;
        if (vollstaendig && (empfang.voll || (angekuendigt < 0 && !empfang.stuecke))) {
            laenge = http::ganze_zeilen(eingang, laenge);
            if (laenge == 0) vollstaendig = 0;
        }
        if (vollstaendig && !abgebrochen(lauf)) {
            memcpy(puffer, eingang, laenge);
            puffer[laenge] = 0;
            if (status) *status = (int32_t)code;
            ergebnis = (int32_t)laenge;
        } else {
            ergebnis = gesendet(e) ? HTTP_OHNE_ANTWORT : nicht_gesendet(e, r, ziel);
        }
    }
    curl_easy_cleanup(e);
    curl_slist_free_all(koepfe);
    return ergebnis;
}

int plattform_http_datei(const char* url, FILE* ziel, int64_t hoechstens, const NetzGrenzen* grenzen) {
    if (!url || !ziel || hoechstens < 0 || !grenzen) return 0;
    char adresse[2048];
    if (!anfrage_vermerken(url, adresse, sizeof(adresse))) return 0;
    const int lauf = netzLauf.load();
    if (netzAbbrechen.load() || netzVerweigern.load() || netzNameUnbekannt.load() || !curl_bereit()) return 0;
    CURL* e = curl_easy_init();
    if (!e) return 0;
    curl_slist* koepfe = curl_slist_append(nullptr, "Connection: close");
    DateiEmpfang empfang = {e, ziel, 0, (curl_off_t)hoechstens};
    int gut = 0;
    // Eine angekündigte Länge über der Grenze beendet den Abruf schon am Kopf.
    if (koepfe && anfrage_einstellen(e, adresse, PLATTFORM_AGENT_DATEI, grenzen, koepfe, &lauf) &&
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)hoechstens) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, datei_empfangen) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &empfang) == CURLE_OK) {
        // Nur ein fehlerfreies Ende ist vollständig: ein Körper, der vor seiner
        // Content-Length endet, kommt als CURLE_PARTIAL_FILE zurück.
        CURLcode r = uebertragen(e, lauf);
        long status = 0;
        curl_off_t angekuendigt = -1;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &angekuendigt);
        gut = r == CURLE_OK && status == 200 &&
              (angekuendigt < 0 || angekuendigt == empfang.geschrieben);
    }
    curl_easy_cleanup(e);
    curl_slist_free_all(koepfe);
    // Erst was wirklich aus dem Puffer der Datei heraus ist, ist geschrieben.
    if (gut && fflush(ziel) != 0) gut = 0;
    return gut;
}

void plattform_netz_abbrechen(int an) {
    // Erst der neue Lauf, dann der Schalter: keine Anfrage des alten sieht ihn aus.
    if (!an) netzLauf.fetch_add(1);
    netzAbbrechen.store(an ? 1 : 0);
}

// libcurl schließt jede Verbindung mit ihrer Anfrage; hier bleibt keine offen.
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
void sim_netz_name_unbekannt(int an) { netzNameUnbekannt.store(an ? 1 : 0); }
