// Tests des simulierten Backends der Naht: Textanfrage und Dateiabruf gegen den
// Testserver (echtes HTTP über libcurl), Abbrechen, Dateien und Ordner, der Faden,
// die Tasten und die Uhr.
#include "net/http.h"
#include "plattform/leitung_kodieren.h"
#include "plattform/plattform.h"
#include "plattform/sim/sim_steuerung.h"
#include "tests/hilfen/dateien.h"
#include "tests/hilfen/testserver.h"
#include "tests/hilfen/umgeleiteter_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Der Host der URLs in diesen Tests löst sich nie auf: nur die Umleitung auf den
// Testserver macht die Anfragen möglich.
const std::string HOST = "http://spiel.invalid";

// Läuft f in einem eigenen Faden und wartet höchstens frist_ms darauf. Kommt f
// nicht rechtzeitig zurück, meldet das false; gewartet wird danach trotzdem bis zu
// seinem Ende, damit nichts auf einen verlassenen Stapel zugreift.
bool endet_binnen(const std::function<void()>& f, int frist_ms) {
    std::mutex m;
    std::condition_variable cv;
    bool fertig = false;
    std::thread t([&] {
        f();
        std::lock_guard<std::mutex> s(m);
        fertig = true;
        cv.notify_all();
    });
    bool rechtzeitig;
    {
        std::unique_lock<std::mutex> s(m);
        rechtzeitig = cv.wait_for(s, std::chrono::milliseconds(frist_ms), [&] { return fertig; });
    }
    t.join();
    return rechtzeitig;
}

// Ein Port, an dem sicher niemand lauscht: gebunden, aber nie listen().
class BelegterPort {
public:
    BelegterPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in adr{};
        adr.sin_family = AF_INET;
        adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t laenge = sizeof(adr);
        if (bind(fd_, (sockaddr*)&adr, sizeof(adr)) == 0 &&
            getsockname(fd_, (sockaddr*)&adr, &laenge) == 0)
            port_ = ntohs(adr.sin_port);
    }
    ~BelegterPort() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Ein Körper, in dem jede Stelle anders ist als ihre Nachbarn, auch mit 0-Bytes.
std::string muster(size_t laenge) {
    std::string s(laenge, '\0');
    for (size_t i = 0; i < laenge; ++i) s[i] = (char)((i * 7 + i / 251) & 0xFF);
    return s;
}

// Dateiabruf mit der gewöhnlichen Gesamtgrenze und einer Größengrenze weit über
// allem, was diese Tests schicken.
int datei_holen(const std::string& url, FILE* ziel, int64_t hoechstens = (int64_t)1 << 30) {
    return plattform_http_datei(url.c_str(), ziel, hoechstens, &GRENZEN_KARTE);
}

// Textanfrage mit den Grenzen der Positionsanfrage (1 s / 1 s / 2 s).
int32_t text_holen(const std::string& url, char* puffer, int32_t kapazitaet, int32_t* status = nullptr) {
    return plattform_http_text(url.c_str(), puffer, kapazitaet, &GRENZEN_POSITION, status);
}

class Netz : public ::testing::Test {
protected:
    void SetUp() override {
        plattform_netz_abbrechen(0);
        sim_netz_verweigern(0);
        ASSERT_TRUE(server.starten_und_umleiten());
        sim_netz_zaehler_zuruecksetzen();
    }
    void TearDown() override {
        plattform_netz_abbrechen(0);
        sim_netz_verweigern(0);
        sim_netz_ziel_setzen("");
        server.beenden();
    }
    UmgeleiteterServer server;
};

// ---------------------------------------------------------------- Textanfrage

struct TextFall {
    const char* name;
    TestAntwort antwort;
    int32_t kapazitaet;
    int32_t erwartet;  // Rückgabe; der Puffer hält die ersten Bytes des Körpers
};

// Wie viel eines abgeschnittenen Körpers zählt: die ganzen Zeilen seiner ersten
// kapazitaet − 1 Bytes.
int32_t ganze_zeilen_von(const std::string& koerper, int32_t kapazitaet) {
    std::string vorn = koerper.substr(0, (size_t)kapazitaet - 1);
    size_t lf = vorn.rfind('\n');
    return lf == std::string::npos ? HTTP_OHNE_ANTWORT : (int32_t)(lf + 1);
}

TEST_F(Netz, TextLiefertDenKoerperJederAntwortBisZurKapazitaet) {
    const std::string lang = muster(500);
    const std::string riesig = muster(100000);
    TestAntwort ohneLaenge = TestAntwort::mit_art(TestArt::ohne_laenge, 200, "ohne Länge\n");
    // Ohne Länge beweist nur das LF das Ende einer Zeile: der Rest danach zählt nicht.
    TestAntwort ohneLaengeRest = TestAntwort::mit_art(TestArt::ohne_laenge, 200, "ganz\nhal");
    const TextFall faelle[] = {
        {"404 mit Text", TestAntwort::text(404, "nicht gefunden\n"), 256, 15},
        {"500 mit Text", TestAntwort::text(500, "kaputt"), 256, 6},
        {"200 länger als die Kapazität", TestAntwort::text(200, lang), 200, ganze_zeilen_von(lang, 200)},
        {"viele Blöcke, abgeschnitten", TestAntwort::text(200, riesig), 16384, ganze_zeilen_von(riesig, 16384)},
        {"genau Kapazität − 1", TestAntwort::text(200, lang.substr(0, 199)), 200, 199},
        {"leerer Körper", TestAntwort::text(200, ""), 64, 0},
        {"Kapazität 1: abgeschnitten ohne ganze Zeile", TestAntwort::text(200, "abc"), 1, HTTP_OHNE_ANTWORT},
        {"ohne Content-Length", ohneLaenge, 256, (int32_t)strlen("ohne Länge\n")},
        {"ohne Content-Length, Rest ohne LF", ohneLaengeRest, 256, 5},
        {"ohne Content-Length und ohne LF", TestAntwort::mit_art(TestArt::ohne_laenge, 200, "hal"), 256,
         HTTP_OHNE_ANTWORT},
    };
    for (const TextFall& f : faelle) {
        SCOPED_TRACE(f.name);
        server.antwort_setzen("/ts/", f.antwort);
        std::string puffer(f.kapazitaet + 16, 'x');
        int32_t status = -1;
        int32_t n = text_holen(HOST + "/ts/punkte?code=abc", &puffer[0], f.kapazitaet, &status);
        ASSERT_EQ(n, f.erwartet);
        if (n < 0) {
            // Keine Antwort: der Puffer bleibt, wie er war.
            EXPECT_EQ(puffer, std::string(f.kapazitaet + 16, 'x'));
            continue;
        }
        EXPECT_EQ(status, f.antwort.status);
        EXPECT_EQ(puffer.substr(0, n), f.antwort.koerper.substr(0, n));
        EXPECT_EQ(puffer[n], '\0');
        // Hinter der Kapazität schreibt niemand.
        EXPECT_EQ(puffer.substr(f.kapazitaet), std::string(16, 'x'));
    }
}

// Nicht gesendet: kein Byte der Anfrage erreichte den Server.
TEST_F(Netz, TextNichtGesendetWennKeinByteHinausging) {
    BelegterPort zu;
    ASSERT_NE(zu.port(), 0);
    struct Fall {
        const char* name;
        std::function<void()> vorbereiten;
    };
    const Fall faelle[] = {
        {"abgewiesene Verbindung",
         [&] { sim_netz_ziel_setzen(("127.0.0.1:" + std::to_string(zu.port())).c_str()); }},
        {"Netz verweigert", [] { sim_netz_verweigern(1); }},
        {"Abbruch eingeschaltet", [] { plattform_netz_abbrechen(1); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        f.vorbereiten();
        char puffer[32];
        memset(puffer, 'x', sizeof(puffer));
        int32_t n = 0;
        ASSERT_TRUE(endet_binnen([&] { n = text_holen(HOST + "/ts/punkte?code=a", puffer, 32); }, 15000));
        EXPECT_EQ(n, HTTP_NICHT_GESENDET);
        EXPECT_EQ(std::string(puffer, sizeof(puffer)), std::string(sizeof(puffer), 'x'));
        sim_netz_ziel_setzen(server.adresse().c_str());
        sim_netz_verweigern(0);
        plattform_netz_abbrechen(0);
    }
    EXPECT_EQ(server.anfragen_zahl(), 0u);
    EXPECT_EQ(sim_netz_anfragen(), 3);
}

// Gesendet ohne vollständige Antwort: der Server hat die Anfrage, aber was er
// schickte, ist nicht die ganze Antwort. Auch ein angefangener Körper zählt dann
// nicht: eine halbe Antwort auf ein Einlagern läse sich sonst als Erfolg mit
// abgeschnittenem Text, eine halbe Umgebung schickte Spieler weit weg. Der Puffer
// bleibt unberührt.
TEST_F(Netz, TextOhneAntwortWennGesendetAberNichtVollstaendig) {
    const std::string koerper = muster(100);
    TestAntwort teil = TestAntwort::mit_art(TestArt::teil_und_schluss, 200, koerper);
    teil.teil_bytes = 40;
    TestAntwort ohneKoerper = TestAntwort::mit_art(TestArt::teil_und_schluss, 200, koerper);
    ohneKoerper.teil_bytes = 0;
    struct Fall {
        const char* name;
        TestAntwort antwort;
    };
    const Fall faelle[] = {
        {"Server schweigt", TestAntwort::mit_art(TestArt::schweigen)},
        {"Kopf, dann Stillstand", TestAntwort::mit_art(TestArt::kopf_stillstand, 200, koerper)},
        {"halber Körper, dann Schluss", teil},
        {"Kopf, dann Schluss ohne ein Byte der angekündigten Länge", ohneKoerper},
        {"tröpfelnder Körper über die Gesamtgrenze", TestAntwort::mit_art(TestArt::tropfen, 200, muster(1000))},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        server.anfragen_loeschen();
        server.antwort_setzen("/", f.antwort);
        char puffer[256];
        memset(puffer, 'x', sizeof(puffer));
        int32_t n = 0;
        ASSERT_TRUE(endet_binnen([&] { n = text_holen(HOST + "/ts/lager?code=a", puffer, sizeof puffer); }, 15000));
        EXPECT_EQ(n, HTTP_OHNE_ANTWORT);
        EXPECT_EQ(std::string(puffer, sizeof(puffer)), std::string(sizeof(puffer), 'x'));
        EXPECT_EQ(server.anfragen_zahl(), 1u);
    }
}

// Was vollständig ankam, zählt, auch nach einer Pause unter den Grenzen und auch
// ein leerer Körper, der seine Länge 0 ankündigt.
TEST_F(Netz, TextVollstaendigAuchLangsamUnterDenGrenzen) {
    TestAntwort spaet = TestAntwort::mit_art(TestArt::verzoegert, 200, "sp\xC3\xA4t\n");
    spaet.verzoegerung_ms = 300;
    const TextFall faelle[] = {
        {"Antwort nach kurzer Pause", spaet, 256, 6},
        {"leerer Körper mit Länge 0", TestAntwort::text(200, ""), 256, 0},
    };
    for (const TextFall& f : faelle) {
        SCOPED_TRACE(f.name);
        server.antwort_setzen("/", f.antwort);
        char puffer[256];
        int32_t n = 0;
        ASSERT_TRUE(endet_binnen([&] { n = text_holen(HOST + "/ts/lager?code=a", puffer, f.kapazitaet); }, 15000));
        ASSERT_EQ(n, f.erwartet);
        EXPECT_EQ(std::string(puffer, n), f.antwort.koerper.substr(0, n));
        EXPECT_EQ(puffer[n], '\0');
    }
}

// Ein Port, dessen Warteschlange voll ist: Verbindungsversuche verfallen ohne
// Antwort. Die Anfrage gibt an ihrer Verbindungsgrenze auf, und danach kommt sie
// nie mehr an, auch nicht, wenn der Port wieder annimmt.
TEST_F(Netz, VerbindungOhneAntwortIstNichtGesendetUndKommtNieMehrAn) {
    int lauscher = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(lauscher, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof(adr);
    ASSERT_EQ(bind(lauscher, (sockaddr*)&adr, sizeof(adr)), 0);
    ASSERT_EQ(getsockname(lauscher, (sockaddr*)&adr, &laenge), 0);
    ASSERT_EQ(listen(lauscher, 0), 0);
    // Die Warteschlange füllen: danach verfällt jeder weitere Versuch.
    std::vector<int> fueller;
    for (int i = 0; i < 4; ++i) {
        int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(f, (sockaddr*)&adr, sizeof(adr));
        fueller.push_back(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sim_netz_ziel_setzen(("127.0.0.1:" + std::to_string(ntohs(adr.sin_port))).c_str());
    char puffer[32];
    int32_t n = 0;
    ASSERT_TRUE(endet_binnen([&] { n = text_holen(HOST + "/ts/lager/einlagern?code=a", puffer, 32); }, 15000));
    EXPECT_EQ(n, HTTP_NICHT_GESENDET);
    // Die Füller gehen, der Port nimmt wieder an: was jetzt noch käme, wäre die
    // aufgegebene Anfrage.
    for (int f : fueller) close(f);
    std::string angekommen;
    for (int runde = 0; runde < 20; ++runde) {
        int c = accept4(lauscher, nullptr, nullptr, SOCK_NONBLOCK);
        if (c < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char daten[512];
        ssize_t r = recv(c, daten, sizeof daten, 0);
        if (r > 0) angekommen.append(daten, (size_t)r);
        close(c);
    }
    close(lauscher);
    EXPECT_EQ(angekommen.find("GET"), std::string::npos) << angekommen;
}

TEST_F(Netz, TextSendetKennungUndKeinCacheUndDieUrlUnveraendert) {
    server.antwort_setzen("/", TestAntwort::text(200, "ok\n"));
    // Prozentzeichen und Plus gehen, wie sie stehen; das "ö" des Löschpfads geht als
    // seine zwei UTF-8-Bytes in Prozentform hinaus.
    const std::string url = HOST + "/ts/lager/l\xC3\xB6schen?code=a%26b+c&nr=2";
    char puffer[64];
    ASSERT_EQ(text_holen(url, puffer, sizeof(puffer)), 3);
    ASSERT_EQ(server.anfragen_zahl(), 1u);
    TestAnfrage a = server.anfragen()[0];
    EXPECT_EQ(a.zeile, "GET /ts/lager/l%C3%B6schen?code=a%26b+c&nr=2 HTTP/1.0");
    EXPECT_EQ(a.methode, "GET");
    EXPECT_EQ(a.ziel, "/ts/lager/l%C3%B6schen?code=a%26b+c&nr=2");
    EXPECT_EQ(a.kopf("User-Agent"), "FarnekVoice/1.25-test");
    EXPECT_EQ(a.kopf("Pragma"), "no-cache");
    EXPECT_FALSE(a.hat_kopf("Cache-Control"));  // nur die Pragma-Zeile
    EXPECT_EQ(a.kopf("Connection"), "close");
    EXPECT_EQ(a.kopf("Host"), server.adresse());
    EXPECT_STREQ(sim_netz_letzte_url(), url.c_str());
    EXPECT_EQ(sim_netz_anfragen(), 1);
}

TEST_F(Netz, AbbruchLaesstNeueAnfragenSofortScheitern) {
    server.antwort_setzen("/", TestAntwort::text(200, "ok\n"));
    plattform_netz_abbrechen(1);
    char puffer[16];
    EXPECT_EQ(text_holen(HOST + "/ts/punkte?code=a", puffer, 16), HTTP_NICHT_GESENDET);
    const std::string pfad = "/tmp/farnek_plattform_abbruch_" + std::to_string(getpid());
    FILE* ziel = fopen(pfad.c_str(), "wb");
    ASSERT_NE(ziel, nullptr);
    EXPECT_EQ(datei_holen(HOST + "/download/gateway-map.bmp", ziel), 0);
    fclose(ziel);
    unlink(pfad.c_str());
    EXPECT_EQ(server.anfragen_zahl(), 0u);
    // Ausgeschaltet geht es wieder.
    plattform_netz_abbrechen(0);
    EXPECT_EQ(text_holen(HOST + "/ts/punkte?code=a", puffer, 16), 3);
}

TEST_F(Netz, AbbruchBeendetEineLaufendeTextanfrageAnEinenSchweigendenServer) {
    server.antwort_setzen("/", TestAntwort::mit_art(TestArt::schweigen));
    char puffer[16];
    memset(puffer, 'x', sizeof(puffer));
    int32_t n = -2;
    std::thread anfrage([&] { n = text_holen(HOST + "/ts/umgebung?code=a", puffer, 16); });
    bool angekommen = server.warten_auf_anfragen(1, 10000);
    plattform_netz_abbrechen(1);
    anfrage.join();
    ASSERT_TRUE(angekommen);
    EXPECT_EQ(n, HTTP_OHNE_ANTWORT);
    EXPECT_EQ(std::string(puffer, 16), std::string(16, 'x'));
}

// Ein neuer Start schaltet den Abbruch aus; eine Anfrage des alten Laufs bleibt
// trotzdem abgebrochen, auch wenn sie den Schalter nie eingeschaltet sah: sie
// endet gleich, statt bis zu ihrer Grenze weiterzulaufen (und könnte sonst, etwa
// nach einer langen Namensauflösung, noch senden).
TEST_F(Netz, EinNeuerLaufGibtKeineAnfrageDesAltenFrei) {
    server.antwort_setzen("/", TestAntwort::mit_art(TestArt::schweigen));
    char puffer[16];
    int32_t n = -9;
    // Die Grenzen einer Aktion: 10 s Stillstand, viel länger als die Schranke unten.
    std::thread anfrage([&] { n = plattform_http_text((HOST + "/ts/a").c_str(), puffer, 16, &GRENZEN_AKTION, nullptr); });
    bool angekommen = server.warten_auf_anfragen(1, 10000);
    plattform_netz_abbrechen(1);
    plattform_netz_abbrechen(0);  // gleich danach der nächste Start
    bool rechtzeitig = endet_binnen([&] { anfrage.join(); }, 3000);
    ASSERT_TRUE(angekommen);
    EXPECT_TRUE(rechtzeitig) << "die Anfrage des alten Laufs lief weiter";
    EXPECT_EQ(n, HTTP_OHNE_ANTWORT);
    // Eine Anfrage des neuen Laufs geht wie gewohnt.
    server.antwort_setzen("/", TestAntwort::text(200, "neu\n"));
    EXPECT_EQ(text_holen(HOST + "/ts/b", puffer, 16), 4);
}

// Kam der Kopf, aber noch kein Byte des Körpers, ist ein Abbruch keine leere
// Antwort (die die Runde als "keine Position" läse), sondern keine: gesendet ohne
// Antwort.
TEST_F(Netz, AbbruchNachDemKopfOhneKoerperIstKeineAntwort) {
    server.antwort_setzen("/", TestAntwort::mit_art(TestArt::kopf_stillstand, 200, "selbst 1 2 3 4 5 6\n"));
    char puffer[16];
    memset(puffer, 'x', sizeof(puffer));
    int32_t n = -2;
    std::thread anfrage([&] { n = text_holen(HOST + "/ts/umgebung?code=a", puffer, 16); });
    bool angekommen = server.warten_auf_anfragen(1, 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // der Kopf ist unterwegs
    plattform_netz_abbrechen(1);
    anfrage.join();
    ASSERT_TRUE(angekommen);
    EXPECT_EQ(n, HTTP_OHNE_ANTWORT);
    EXPECT_EQ(std::string(puffer, 16), std::string(16, 'x'));
}

// Ein tröpfelnder Download hielte sich unter jeder Stillstandsgrenze und liefe
// bis zur Gesamtgrenze von 30 s; nur der Abbruch beendet ihn vor der Frist.
TEST_F(Netz, AbbruchBeendetEinenLaufendenDownload) {
    server.antwort_setzen("/", TestAntwort::mit_art(TestArt::tropfen, 200, muster(100000)));
    const std::string pfad = "/tmp/farnek_plattform_tropfen_" + std::to_string(getpid());
    FILE* ziel = fopen(pfad.c_str(), "wb");
    ASSERT_NE(ziel, nullptr);
    int ergebnis = -1;
    std::mutex m;
    std::condition_variable cv;
    bool fertig = false;
    std::thread abruf([&] {
        ergebnis = datei_holen(HOST + "/download/gateway-map.bmp", ziel);
        std::lock_guard<std::mutex> s(m);
        fertig = true;
        cv.notify_all();
    });
    ASSERT_TRUE(server.warten_auf_anfragen(1, 10000));
    plattform_netz_abbrechen(1);
    bool rechtzeitig;
    {
        std::unique_lock<std::mutex> s(m);
        rechtzeitig = cv.wait_for(s, std::chrono::seconds(15), [&] { return fertig; });
    }
    abruf.join();
    fclose(ziel);
    unlink(pfad.c_str());
    EXPECT_TRUE(rechtzeitig);
    EXPECT_EQ(ergebnis, 0);
}

// Der Testserver selbst: beenden() kehrt zurück, auch wenn ein Client eine
// schweigende Verbindung offen hält und nie aufgibt.
TEST(TestServerSelbst, EndetTrotzHaengenderVerbindung) {
    TestServer server;
    ASSERT_TRUE(server.starten());
    server.antwort_setzen("/", TestAntwort::mit_art(TestArt::schweigen));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adr.sin_port = htons((uint16_t)server.port());
    ASSERT_EQ(connect(fd, (sockaddr*)&adr, sizeof(adr)), 0);
    const char anfrage[] = "GET /ts/umgebung?code=a HTTP/1.1\r\nHost: x\r\nUser-Agent: t\r\n\r\n";
    ASSERT_EQ(send(fd, anfrage, sizeof(anfrage) - 1, 0), (ssize_t)(sizeof(anfrage) - 1));
    ASSERT_TRUE(server.warten_auf_anfragen(1, 10000));
    EXPECT_EQ(server.anfragen()[0].ziel, "/ts/umgebung?code=a");
    EXPECT_EQ(server.anfragen()[0].kopf("user-agent"), "t");
    EXPECT_TRUE(endet_binnen([&] { server.beenden(); }, 10000));
    close(fd);
}

// ---------------------------------------------------------------- Dateiabruf

struct DownloadFall {
    const char* name;
    TestAntwort antwort;
    int erwartet;
    bool koerperInDatei;  // sonst bleibt die Datei leer
};

TEST_F(Netz, DateiNurVollstaendigMitStatus200) {
    const std::string bild = muster(50000);
    TestAntwort teil = TestAntwort::mit_art(TestArt::teil_und_schluss, 200, bild);
    teil.teil_bytes = 20000;
    const DownloadFall faelle[] = {
        {"200 vollständig", TestAntwort::text(200, bild), 1, true},
        {"200 leer", TestAntwort::text(200, ""), 1, true},
        {"200 ohne Content-Length", TestAntwort::mit_art(TestArt::ohne_laenge, 200, bild), 1, true},
        {"404 mit Körper", TestAntwort::text(404, "nicht gefunden\n"), 0, false},
        {"500 mit Körper", TestAntwort::text(500, "kaputt\n"), 0, false},
        {"halber Körper", teil, 0, false},
        {"Kopf, dann Stillstand", TestAntwort::mit_art(TestArt::kopf_stillstand, 200, bild), 0,
         false},
    };
    const std::string pfad = "/tmp/farnek_plattform_datei_" + std::to_string(getpid());
    for (const DownloadFall& f : faelle) {
        SCOPED_TRACE(f.name);
        server.antwort_setzen("/download/", f.antwort);
        FILE* ziel = fopen(pfad.c_str(), "wb");
        ASSERT_NE(ziel, nullptr);
        int ergebnis = -1;
        ASSERT_TRUE(endet_binnen(
            [&] { ergebnis = datei_holen(HOST + "/download/gateway-map.bmp", ziel); },
            30000));
        fclose(ziel);
        EXPECT_EQ(ergebnis, f.erwartet);
        std::string inhalt = datei_lesen(pfad);
        if (f.koerperInDatei) {
            EXPECT_TRUE(inhalt == f.antwort.koerper) << "Länge " << inhalt.size();
        } else if (f.antwort.status != 200) {
            EXPECT_EQ(inhalt, "");  // der Körper einer Fehlerantwort gehört nicht hinein
        }
    }
    unlink(pfad.c_str());
}

TEST_F(Netz, DateiSendetIhreKennungOhneCachePragma) {
    server.antwort_setzen("/", TestAntwort::text(200, "BM"));
    const std::string pfad = "/tmp/farnek_plattform_kennung_" + std::to_string(getpid());
    FILE* ziel = fopen(pfad.c_str(), "wb");
    ASSERT_NE(ziel, nullptr);
    EXPECT_EQ(datei_holen(HOST + "/download/gateway-map.bmp", ziel), 1);
    fclose(ziel);
    unlink(pfad.c_str());
    ASSERT_EQ(server.anfragen_zahl(), 1u);
    TestAnfrage a = server.anfragen()[0];
    EXPECT_EQ(a.ziel, "/download/gateway-map.bmp");
    EXPECT_EQ(a.kopf("User-Agent"), "Farnek-Voice/1.25-test");
    // Der Download fragt ohne Cache, schickt aber kein no-cache-Pragma mit.
    EXPECT_FALSE(a.hat_kopf("Pragma"));
}

// Die Grenze des Dateiabrufs: eine angekündigte Länge darüber beendet ihn am
// Kopf, ohne ein Byte zu schreiben; ohne Ankündigung endet er, sobald mehr kommt,
// und auf der Platte steht nie mehr als die Grenze.
TEST_F(Netz, DateiEndetAnIhrerGrenze) {
    const std::string bild = muster(5000);
    const std::string gross = muster(5 * 1024 * 1024);
    struct Fall {
        const char* name;
        TestAntwort antwort;
        int64_t hoechstens;
        int erwartet;
        size_t hoechstensInDatei;
    };
    const Fall faelle[] = {
        {"angekündigt genau die Grenze", TestAntwort::text(200, bild), 5000, 1, 5000},
        {"angekündigt ein Byte zu viel", TestAntwort::text(200, bild), 4999, 0, 0},
        {"angekündigt weit zu viel", TestAntwort::text(200, gross), 1000, 0, 0},
        {"ohne Länge genau die Grenze", TestAntwort::mit_art(TestArt::ohne_laenge, 200, bild), 5000, 1, 5000},
        {"ohne Länge zu viel", TestAntwort::mit_art(TestArt::ohne_laenge, 200, gross), 1000, 0, 1000},
    };
    const std::string pfad = "/tmp/farnek_plattform_grenze_" + std::to_string(getpid());
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        server.antwort_setzen("/download/", f.antwort);
        FILE* ziel = fopen(pfad.c_str(), "wb");
        ASSERT_NE(ziel, nullptr);
        int ergebnis = -1;
        ASSERT_TRUE(endet_binnen(
            [&] { ergebnis = datei_holen(HOST + "/download/gateway-map.bmp", ziel, f.hoechstens); }, 30000));
        fclose(ziel);
        EXPECT_EQ(ergebnis, f.erwartet);
        std::string inhalt = datei_lesen(pfad);
        EXPECT_LE(inhalt.size(), f.hoechstensInDatei);
        if (f.erwartet) {
            EXPECT_TRUE(inhalt == f.antwort.koerper);
        }
    }
    unlink(pfad.c_str());
}

// herunterladen lässt nach einem Fehlschlag nichts liegen, auch keinen Rest eines
// früheren Versuchs; nach einem Erfolg steht die ganze Antwort unter dem Namen.
TEST_F(Netz, HerunterladenLaesstNurEineVollstaendigeDateiStehen) {
    const std::string bild = muster(3000);
    TestAntwort teil = TestAntwort::mit_art(TestArt::teil_und_schluss, 200, bild);
    teil.teil_bytes = 100;
    struct Fall {
        const char* name;
        TestAntwort antwort;
        int64_t hoechstens;
        int erwartet;
    };
    const Fall faelle[] = {
        {"vollständig", TestAntwort::text(200, bild), 3000, 1},
        {"zu groß", TestAntwort::text(200, bild), 2999, 0},
        {"abgebrochen", teil, 3000, 0},
        {"404", TestAntwort::text(404, "nicht gefunden\n"), 3000, 0},
    };
    const std::string pfad = "/tmp/farnek_plattform_neu_" + std::to_string(getpid());
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        server.antwort_setzen("/download/", f.antwort);
        ASSERT_TRUE(datei_schreiben(pfad, "Rest eines alten Versuchs"));
        int ergebnis = herunterladen((HOST + "/download/gateway-map.bmp").c_str(), pfad.c_str(), f.hoechstens,
                                     GRENZEN_KARTE.gesamtMs);
        EXPECT_EQ(ergebnis, f.erwartet);
        EXPECT_EQ(datei_da(pfad), f.erwartet == 1);
        if (f.erwartet) {
            EXPECT_TRUE(datei_lesen(pfad) == bild);
        }
    }
    unlink(pfad.c_str());
}

// Was nicht auf die Platte kommt, ist nicht geschrieben: /dev/full nimmt jedes
// fwrite an, bis der Puffer der Datei voll ist, und scheitert dann.
TEST_F(Netz, DateiMitScheiterndemSchreibenIstUnvollstaendig) {
    for (size_t laenge : {(size_t)100, (size_t)200000}) {
        SCOPED_TRACE(laenge);
        server.antwort_setzen("/", TestAntwort::text(200, muster(laenge)));
        FILE* ziel = fopen("/dev/full", "wb");
        ASSERT_NE(ziel, nullptr);
        EXPECT_EQ(datei_holen(HOST + "/download/gateway-map.bmp", ziel), 0);
        fclose(ziel);
    }
}

// ---------------------------------------------------------------- Dateien

class Dateien : public ::testing::Test {
protected:
    void SetUp() override {
        char vorlage[] = "/tmp/farnek_plattform_XXXXXX";
        ASSERT_NE(mkdtemp(vorlage), nullptr);
        ordner = vorlage;
    }
    void TearDown() override {
        std::error_code fehler;
        std::filesystem::remove_all(ordner, fehler);
        EXPECT_FALSE(fehler) << fehler.message();
    }
    std::string ordner;
};

TEST_F(Dateien, AnlegenNurFuerDenEigentuemerUndLeer) {
    const std::string neu = ordner + "/neu.cfg";
    const std::string alt = ordner + "/alt.cfg";
    ASSERT_TRUE(datei_schreiben(alt, "alter Inhalt, viel länger als der neue"));
    ASSERT_EQ(chmod(alt.c_str(), 0644), 0);
    for (const std::string& pfad : {neu, alt}) {
        SCOPED_TRACE(pfad);
        FILE* f = plattform_datei_anlegen(pfad.c_str());
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite("a\r\nb\n", 1, 5, f), 5u);
        ASSERT_EQ(fclose(f), 0);
        struct stat info;
        ASSERT_EQ(stat(pfad.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(datei_lesen(pfad), "a\r\nb\n");
    }
    EXPECT_EQ(plattform_datei_anlegen((ordner + "/fehlt/x.cfg").c_str()), nullptr);
}

TEST_F(Dateien, ErsetzenTauschtDasZielAus) {
    const std::string quelle = ordner + "/karte.bmp.neu";
    const std::string ziel = ordner + "/karte.bmp";
    ASSERT_TRUE(datei_schreiben(ziel, "alt"));
    ASSERT_TRUE(datei_schreiben(quelle, "neues Bild"));
    EXPECT_EQ(plattform_datei_ersetzen(quelle.c_str(), ziel.c_str()), 1);
    EXPECT_EQ(datei_lesen(ziel), "neues Bild");
    EXPECT_FALSE(datei_da(quelle));
    // Ohne Quelle bleibt das Ziel, wie es ist.
    EXPECT_EQ(plattform_datei_ersetzen(quelle.c_str(), ziel.c_str()), 0);
    EXPECT_EQ(datei_lesen(ziel), "neues Bild");
    // Ein Ziel, das es noch nicht gibt, entsteht.
    const std::string frisch = ordner + "/frisch.bmp";
    ASSERT_TRUE(datei_schreiben(quelle, "x"));
    EXPECT_EQ(plattform_datei_ersetzen(quelle.c_str(), frisch.c_str()), 1);
    EXPECT_EQ(datei_lesen(frisch), "x");
}

TEST_F(Dateien, OrdnerAnlegen) {
    const std::string neu = ordner + "/FarnekVoice";
    EXPECT_EQ(plattform_ordner_anlegen(neu.c_str()), 1);
    struct stat info;
    ASSERT_EQ(stat(neu.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(plattform_ordner_anlegen(neu.c_str()), 1);  // schon da: kein Fehler
    const std::string datei = ordner + "/datei";
    ASSERT_TRUE(datei_schreiben(datei, "x"));
    EXPECT_EQ(plattform_ordner_anlegen(datei.c_str()), 0);  // eine Datei ist kein Ordner
    EXPECT_EQ(plattform_ordner_anlegen((ordner + "/a/b").c_str()), 0);
}

TEST(Umgebung, WertAbgeschnittenUndTerminiert) {
    ASSERT_EQ(setenv("FARNEK_TEST_UMGEBUNG", "C:\\Users\\Spieler", 1), 0);
    char puffer[8];
    memset(puffer, 'x', sizeof(puffer));
    EXPECT_EQ(plattform_umgebung("FARNEK_TEST_UMGEBUNG", puffer, sizeof(puffer)), 1);
    EXPECT_STREQ(puffer, "C:\\User");
    char gross[64];
    EXPECT_EQ(plattform_umgebung("FARNEK_TEST_UMGEBUNG", gross, sizeof(gross)), 1);
    EXPECT_STREQ(gross, "C:\\Users\\Spieler");
    unsetenv("FARNEK_TEST_UMGEBUNG");
    memset(puffer, 'x', sizeof(puffer));
    EXPECT_EQ(plattform_umgebung("FARNEK_TEST_UMGEBUNG", puffer, sizeof(puffer)), 0);
    EXPECT_EQ(puffer[0], '\0');
}

// ---------------------------------------------------------------- Faden

std::atomic<int> fadenLief{0};
std::atomic<int> fadenFreigabe{0};

// Schreibt sein Argument: so zeigt sich, dass es beim Faden ankommt.
uint32_t kurzer_faden(void* argument) {
    fadenLief.store(argument ? *static_cast<int*>(argument) : -1);
    return 0;
}

uint32_t wartender_faden(void*) {
    while (!fadenFreigabe.load()) plattform_schlafen(5);
    fadenLief.store(1);
    return 0;
}

class Faden : public ::testing::Test {
protected:
    void SetUp() override {
        sim_schlafen_echt(1);
        sim_faden_verweigern(0);
        fadenLief.store(0);
        fadenFreigabe.store(0);
    }
    void TearDown() override {
        fadenFreigabe.store(1);
        sim_faden_verweigern(0);
    }
};

TEST_F(Faden, LaeuftMitSeinemArgumentUndWartenMeldetDasEnde) {
    static int sieben = 7;
    PlattformFadenGriff f = plattform_faden_starten(kurzer_faden, &sieben);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plattform_faden_warten(f, 10000), 1);
    EXPECT_EQ(fadenLief.load(), 7);
    plattform_faden_schliessen(f);
}

TEST_F(Faden, WartenGibtAufWennDerFadenNichtEndet) {
    PlattformFadenGriff f = plattform_faden_starten(wartender_faden, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plattform_faden_warten(f, 50), 0);
    EXPECT_EQ(fadenLief.load(), 0);
    fadenFreigabe.store(1);
    EXPECT_EQ(plattform_faden_warten(f, 10000), 1);
    EXPECT_EQ(fadenLief.load(), 1);
    plattform_faden_schliessen(f);
}

TEST_F(Faden, SchliessenLaesstDenLaufendenFadenWeiterlaufen) {
    PlattformFadenGriff f = plattform_faden_starten(wartender_faden, nullptr);
    ASSERT_NE(f, nullptr);
    plattform_faden_schliessen(f);
    fadenFreigabe.store(1);
    for (int i = 0; i < 2000 && !fadenLief.load(); ++i) plattform_schlafen(5);
    EXPECT_EQ(fadenLief.load(), 1);
}

TEST_F(Faden, VerweigertGibtNull) {
    sim_faden_verweigern(1);
    EXPECT_EQ(plattform_faden_starten(kurzer_faden, nullptr), nullptr);
    sim_faden_verweigern(0);
    PlattformFadenGriff f = plattform_faden_starten(kurzer_faden, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plattform_faden_warten(f, 10000), 1);
    plattform_faden_schliessen(f);
}

TEST(Schloss, SchliesstAus) {
    plattform_schloss_anlegen();
    int zaehler = 0;
    auto zaehlen = [&] {
        for (int i = 0; i < 100000; ++i) {
            plattform_schloss_nehmen();
            ++zaehler;
            plattform_schloss_freigeben();
        }
    };
    std::thread a(zaehlen), b(zaehlen);
    a.join();
    b.join();
    plattform_schloss_loeschen();
    EXPECT_EQ(zaehler, 200000);
}

// ---------------------------------------------------------------- Tasten und Uhr

TEST(Tasten, TippBitGiltNurFuerDieErsteAbfrage) {
    struct Fall {
        uint16_t gesetzt, erste, zweite;
    };
    const Fall faelle[] = {
        {0x8001, 0x8001, 0x8000},  // gedrückt und seit der letzten Abfrage getippt
        {0x0001, 0x0001, 0x0000},  // getippt und schon wieder los
        {0x8000, 0x8000, 0x8000},  // gehalten
        {0x0000, 0x0000, 0x0000},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.gesetzt);
        sim_taste_setzen(TASTE_NUM1, f.gesetzt);
        EXPECT_EQ(plattform_taste(TASTE_NUM1), f.erste);
        EXPECT_EQ(plattform_taste(TASTE_NUM1), f.zweite);
    }
    sim_taste_setzen(TASTE_F1, 0x8001);
    sim_taste_setzen(TASTE_F4, 0x8000);
    EXPECT_EQ(plattform_taste(TASTE_F2), 0);  // jede Taste für sich
    sim_tasten_loesen();
    EXPECT_EQ(plattform_taste(TASTE_F1), 0);
    EXPECT_EQ(plattform_taste(TASTE_F4), 0);
    EXPECT_EQ(plattform_taste(-1), 0);
    EXPECT_EQ(plattform_taste(256), 0);
}

TEST(Uhr, GestellteUhrStehtAuchUeberDenUeberlauf) {
    for (uint32_t wert : {0u, 123u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        sim_uhr_setzen(wert);
        EXPECT_EQ(plattform_ticks(), wert);
        plattform_schlafen(2);
        EXPECT_EQ(plattform_ticks(), wert);
    }
    sim_uhr_echt();
}

TEST(Uhr, SchlafenLaesstSichAbschalten) {
    sim_schlafen_echt(0);
    // Eine Minute Schlaf kehrt sofort zurück.
    EXPECT_TRUE(endet_binnen([] { plattform_schlafen(60000); }, 10000));
    sim_schlafen_echt(1);
}

}  // namespace

// Was auf die Leitung geht: druckbares ASCII bleibt, Leer- und Steuerzeichen und
// jedes Byte ab 0x7F werden %XX mit großen Ziffern; passt es nicht, 0.
TEST(Leitung, UrlKodiertLeerUndSteuerzeichenUndNichtAscii) {
    struct Fall {
        const char* ein;
        const char* aus;
    };
    const Fall faelle[] = {
        {"http://h/a b", "http://h/a%20b"},
        {"http://h/l\xC3\xB6schen?x=1", "http://h/l%C3%B6schen?x=1"},
        {"http://h/\x7F\x1F!~", "http://h/%7F%1F!~"},
        {"http://h/%41+&=", "http://h/%41+&="},
    };
    for (const Fall& f : faelle) {
        char aus[64];
        ASSERT_EQ(url_fuer_leitung(f.ein, aus, sizeof aus), 1) << f.ein;
        EXPECT_STREQ(aus, f.aus);
    }
    char klein[12];
    EXPECT_EQ(url_fuer_leitung("http://h/a b", klein, sizeof klein), 0);
}

// herunterladen ohne URL oder ohne Pfad: nichts geschieht, nichts bleibt liegen.
TEST_F(Netz, HerunterladenOhneUrlOderPfad) {
    const std::string pfad = "/tmp/farnek_ohne_url_" + std::to_string(getpid());
    EXPECT_EQ(herunterladen(nullptr, pfad.c_str(), 1000, 1000), 0);
    EXPECT_NE(access(pfad.c_str(), F_OK), 0);
    EXPECT_EQ(herunterladen((HOST + "/download/gateway-map.bmp").c_str(), nullptr, 1000, 1000), 0);
    EXPECT_EQ(sim_netz_anfragen(), 0);
}
