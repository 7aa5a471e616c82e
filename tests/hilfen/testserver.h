// Ein kleiner HTTP/1.1-Server auf 127.0.0.1 für die nativen Tests: feste Antworten
// je Pfadanfang, Fehlerarten (schweigen, Kopf und dann Stillstand, halber Körper,
// Verzögerung, tröpfelnder Körper) und ein Protokoll der empfangenen Anfragen, damit ein Test die
// Benutzerkennung, die Kopfzeilen und die genauen Bytes von Pfad und Abfrage prüfen
// kann.
//
// Jede Verbindung bekommt eine Antwort und wird danach geschlossen (Connection:
// close). Der Server läuft in eigenen Fäden; beenden() (und der Destruktor) kehrt
// auch mit hängenden Verbindungen sofort zurück, weil jede Wartestelle auch auf
// das Ende-Signal wartet.
//
// Gebrauch:
//   TestServer server;
//   ASSERT_TRUE(server.starten());
//   server.antwort_setzen("/ts/punkte", TestAntwort::text(200, "ok 12\n"));
//   sim_netz_ziel_setzen(server.adresse().c_str());
//   ... Anfrage ...
//   EXPECT_EQ(server.anfragen()[0].ziel, "/ts/punkte?code=abc");
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Wie der Server auf eine Anfrage antwortet.
enum class TestArt {
    normal,            // Status, Content-Length und ganzer Körper
    ohne_laenge,       // Status und Körper ohne Content-Length; das Schließen beendet ihn
    schweigen,         // nimmt die Anfrage an und antwortet nie
    kopf_stillstand,   // schickt den Kopf (mit Content-Length) und dann nichts mehr
    teil_und_schluss,  // kündigt den ganzen Körper an, schickt teil_bytes davon, schließt
    verzoegert,        // wie normal, aber erst nach verzoegerung_ms
    tropfen,           // Kopf mit Content-Length, dann ein Byte des Körpers je tropfen_ms
};

struct TestAntwort {
    TestArt art = TestArt::normal;
    int status = 200;
    std::string koerper;
    size_t teil_bytes = 0;      // für teil_und_schluss
    int verzoegerung_ms = 0;    // für verzoegert
    int tropfen_ms = 100;       // für tropfen
    std::string zusatz_koepfe;  // weitere Kopfzeilen, jede mit "\r\n" abgeschlossen

    static TestAntwort text(int status, const std::string& koerper);
    static TestAntwort mit_art(TestArt art, int status = 200, const std::string& koerper = "");
};

// Eine empfangene Anfrage, wie sie auf der Leitung stand.
struct TestAnfrage {
    std::string zeile;    // die ganze Anfragezeile ohne CRLF, z. B. "GET /a?b=1 HTTP/1.1"
    std::string methode;  // "GET"
    std::string ziel;     // Pfad und Abfrage, Byte für Byte
    std::vector<std::pair<std::string, std::string>> koepfe;  // Name und Wert, wie gesendet

    // Wert der ersten Kopfzeile dieses Namens (ohne Rücksicht auf Groß/Klein);
    // leer, wenn es keine gibt. hat_kopf unterscheidet leer von fehlend.
    std::string kopf(const std::string& name) const;
    bool hat_kopf(const std::string& name) const;
};

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Bindet an 127.0.0.1 auf einem freien Port (port 0) oder dem genannten.
    bool starten(int port = 0);
    // Beendet alle Fäden und schließt alle Verbindungen, auch hängende.
    void beenden();

    int port() const { return port_; }
    std::string adresse() const;  // "127.0.0.1:<port>", passend für sim_netz_ziel_setzen

    // Antwort für alle Ziele, die mit praefix beginnen; der längste passende Anfang
    // gewinnt. Ohne passenden Eintrag: 404 mit dem Körper "nicht hinterlegt\n".
    void antwort_setzen(const std::string& praefix, const TestAntwort& antwort);
    // Ruft für jede Anfrage zuerst diese Funktion (aus einem Faden des Servers);
    // liefert sie true, gilt ihre Antwort statt der Tafel.
    void beantworter_setzen(std::function<bool(const TestAnfrage&, TestAntwort*)> beantworter);

    std::vector<TestAnfrage> anfragen() const;  // Kopie, in der Reihenfolge der Ankunft
    size_t anfragen_zahl() const;
    void anfragen_loeschen();
    // Wartet, bis mindestens n Anfragen angekommen sind; false nach hoechstens_ms.
    bool warten_auf_anfragen(size_t n, int hoechstens_ms) const;

private:
    struct Verbindung;
    void annehmen();
    void bedienen(Verbindung* v);
    bool warten_oder_ende(int fd, int ms);
    TestAntwort antwort_fuer(const TestAnfrage& anfrage);

    int lauscher_ = -1;
    int port_ = 0;
    int ende_[2] = {-1, -1};  // Pipe: wird lesbar, wenn der Server endet
    std::atomic<bool> laeuft_{false};
    std::thread annahme_;

    mutable std::mutex sperre_;
    mutable std::condition_variable neu_;
    std::vector<std::pair<std::string, TestAntwort>> antworten_;
    std::function<bool(const TestAnfrage&, TestAntwort*)> beantworter_;
    std::vector<TestAnfrage> anfragen_;
    std::vector<Verbindung*> verbindungen_;
};
