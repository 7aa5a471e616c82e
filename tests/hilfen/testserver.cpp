// Der HTTP-Testserver: ein Annahmefaden, je Verbindung ein Faden. Jede Wartestelle
// pollt zusätzlich das Lese-Ende einer Pipe, in die beenden() ein Byte schreibt;
// so kehren auch schweigende und stillstehende Verbindungen sofort zurück.
#include "tests/hilfen/testserver.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

// Länger wartet der Server nicht auf den Kopf einer Anfrage.
const int KOPF_WARTEN_MS = 5000;
// Nach der Antwort wartet der Server so lange darauf, dass der Client schließt.
const int AUSKLANG_MS = 1000;
// Checked before each read of up to 4096 bytes, so a head can end somewhat above it. One still
// without its blank line by then gets no answer.
const size_t KOPF_GRENZE = 65536;

const char* grund(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// send may take only part of the data, so the loop goes on with the rest: if 600 of 1000 bytes are
// taken, 400 remain. MSG_NOSIGNAL turns a closed connection into an error return instead of a
// SIGPIPE that would end the test program.
bool alles_senden(int fd, const char* daten, size_t laenge) {
    while (laenge > 0) {
        ssize_t n = send(fd, daten, laenge, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        daten += n;
        laenge -= (size_t)n;
    }
    return true;
}

std::string kopf_bauen(const TestAntwort& a, bool mitLaenge) {
    std::string k = "HTTP/1.1 " + std::to_string(a.status) + " " + grund(a.status) + "\r\n";
    k += "Content-Type: text/plain; charset=utf-8\r\n";
    k += "Connection: close\r\n";
    // Counts the whole body, even where bedienen sends less of it; teil_und_schluss and
    // kopf_stillstand rely on that mismatch.
    if (mitLaenge) k += "Content-Length: " + std::to_string(a.koerper.size()) + "\r\n";
    // Goes in as it stands, so each extra header must bring its own line end; without it the blank
    // line that ends the head would be lost.
    k += a.zusatz_koepfe;
    k += "\r\n";
    return k;
}

bool anfrage_zerlegen(const std::string& kopf, TestAnfrage* a) {
    size_t zeilenEnde = kopf.find("\r\n");
    if (zeilenEnde == std::string::npos) return false;
    a->zeile = kopf.substr(0, zeilenEnde);
    size_t l1 = a->zeile.find(' ');
    if (l1 == std::string::npos) return false;
    size_t l2 = a->zeile.find(' ', l1 + 1);
    a->methode = a->zeile.substr(0, l1);
    // The target keeps its query: in "GET /ts/beute?code=x HTTP/1.1" the spaces are at 3 and 20,
    // so 16 characters from position 4 are taken. Without a second space the rest of the line is
    // the target.
    a->ziel = a->zeile.substr(l1 + 1, l2 == std::string::npos ? std::string::npos : l2 - l1 - 1);
    size_t pos = zeilenEnde + 2;
    while (pos < kopf.size()) {
        size_t ende = kopf.find("\r\n", pos);
        if (ende == std::string::npos) ende = kopf.size();
        std::string zeile = kopf.substr(pos, ende - pos);
        pos = ende + 2;
        // The blank line ends the headers; body bytes that arrived in the same read are left out.
        if (zeile.empty()) break;
        size_t doppel = zeile.find(':');
        if (doppel == std::string::npos) continue;
        size_t wert = zeile.find_first_not_of(" \t", doppel + 1);
        a->koepfe.emplace_back(zeile.substr(0, doppel),
                               wert == std::string::npos ? std::string() : zeile.substr(wert));
    }
    return true;
}

}  // namespace

TestAntwort TestAntwort::text(int status, const std::string& koerper) {
    TestAntwort a;
    a.status = status;
    a.koerper = koerper;
    return a;
}

TestAntwort TestAntwort::mit_art(TestArt art, int status, const std::string& koerper) {
    TestAntwort a;
    a.art = art;
    a.status = status;
    a.koerper = koerper;
    return a;
}

// Names compare without regard to case and the first match wins. A missing header gives the same
// empty string as one without a value; hat_kopf tells the two apart.
std::string TestAnfrage::kopf(const std::string& name) const {
    for (const auto& k : koepfe)
        if (strcasecmp(k.first.c_str(), name.c_str()) == 0) return k.second;
    return std::string();
}

bool TestAnfrage::hat_kopf(const std::string& name) const {
    for (const auto& k : koepfe)
        if (strcasecmp(k.first.c_str(), name.c_str()) == 0) return true;
    return false;
}

// The connection's thread closes fd itself and then sets fertig. The object is deleted only after
// that thread is joined, since bedienen works on it to its last line.
struct TestServer::Verbindung {
    int fd = -1;
    std::thread faden;
    std::atomic<bool> fertig{false};
};

TestServer::TestServer() {}

// After an earlier beenden the descriptors are -1 and the threads joined, so this second call
// finds nothing left to do.
TestServer::~TestServer() { beenden(); }

bool TestServer::starten(int port) {
    if (laeuft_.load()) return false;
    // The pipe comes first, because every later wait polls its read end; if a later step fails,
    // beenden closes it again.
    if (pipe2(ende_, O_CLOEXEC) != 0) return false;
    lauscher_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lauscher_ < 0) {
        beenden();
        return false;
    }
    int ja = 1;
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(lauscher_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof(ja));
    sockaddr_in adr;
    memset(&adr, 0, sizeof(adr));
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adr.sin_port = htons((uint16_t)port);
    socklen_t laenge = sizeof(adr);
    // With port 0 the system picks a free port, and getsockname reads back which one, for
    // adresse(). Since listen is done before starten returns, a client may connect right away.
    if (bind(lauscher_, (sockaddr*)&adr, sizeof(adr)) != 0 || listen(lauscher_, 64) != 0 ||
        getsockname(lauscher_, (sockaddr*)&adr, &laenge) != 0) {
        beenden();
        return false;
    }
    port_ = ntohs(adr.sin_port);
    // Must be set before the thread starts, since annehmen leaves its loop as soon as it reads
    // false.
    laeuft_.store(true);
    annahme_ = std::thread([this] { annehmen(); });
    return true;
}

// The order matters: flag and wake-up byte, then the accept thread, then the connection threads,
// descriptors last. Once annahme_ is joined nobody else changes verbindungen_, so the list needs
// no lock. Closing earlier would take descriptors away from threads still polling them.
void TestServer::beenden() {
    laeuft_.store(false);
    if (ende_[1] >= 0) {
        char b = 1;
        // Nobody reads this byte, so the pipe stays readable and one byte wakes all waiting
        // threads, not just the first.
        while (write(ende_[1], &b, 1) < 0 && errno == EINTR) {
        }
    }
    if (annahme_.joinable()) annahme_.join();
    for (Verbindung* v : verbindungen_) {
        if (v->faden.joinable()) v->faden.join();
        delete v;
    }
    verbindungen_.clear();
    if (lauscher_ >= 0) close(lauscher_);
    lauscher_ = -1;
    for (int& fd : ende_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

std::string TestServer::adresse() const { return "127.0.0.1:" + std::to_string(port_); }

void TestServer::antwort_setzen(const std::string& praefix, const TestAntwort& antwort) {
    std::lock_guard<std::mutex> s(sperre_);
    // An equal prefix is replaced in place, so a test can change an answer in the middle of a run.
    for (auto& eintrag : antworten_) {
        if (eintrag.first == praefix) {
            eintrag.second = antwort;
            return;
        }
    }
    antworten_.emplace_back(praefix, antwort);
}

void TestServer::beantworter_setzen(
    std::function<bool(const TestAnfrage&, TestAntwort*)> beantworter) {
    std::lock_guard<std::mutex> s(sperre_);
    beantworter_ = std::move(beantworter);
}

std::vector<TestAnfrage> TestServer::anfragen() const {
    std::lock_guard<std::mutex> s(sperre_);
    return anfragen_;
}

size_t TestServer::anfragen_zahl() const {
    std::lock_guard<std::mutex> s(sperre_);
    return anfragen_.size();
}

void TestServer::anfragen_loeschen() {
    std::lock_guard<std::mutex> s(sperre_);
    anfragen_.clear();
}

bool TestServer::warten_auf_anfragen(size_t n, int hoechstens_ms) const {
    std::unique_lock<std::mutex> s(sperre_);
    // The count is checked before sleeping, so requests that came earlier count too. False means
    // the time ran out with fewer than n.
    return neu_.wait_for(s, std::chrono::milliseconds(hoechstens_ms),
                         [&] { return anfragen_.size() >= n; });
}

// Wartet, bis fd lesbar ist (true), der Server endet oder ms ablaufen (false).
// fd < 0 wartet nur auf das Ende; ms < 0 ohne Frist.
bool TestServer::warten_oder_ende(int fd, int ms) {
    pollfd p[2];
    p[0].fd = ende_[0];
    p[0].events = POLLIN;
    p[1].fd = fd;
    p[1].events = POLLIN;
    for (;;) {
        p[0].revents = p[1].revents = 0;
        int r = poll(p, fd >= 0 ? 2 : 1, ms);
        if (r < 0 && errno == EINTR) continue;
        // The end takes precedence: if the pipe and fd are both ready, the caller gets false and
        // stops.
        if (r <= 0 || p[0].revents) return false;
        // A hang-up or error counts as readable, so that the caller's next recv or accept reports
        // it.
        return (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

void TestServer::annehmen() {
    while (laeuft_.load()) {
        // Beendete Verbindungen einsammeln, damit lange Läufe keine Fäden anhäufen.
        for (size_t i = 0; i < verbindungen_.size();) {
            Verbindung* v = verbindungen_[i];
            if (v->fertig.load()) {
                v->faden.join();
                delete v;
                // The next entry moves up to position i, so i stays as it is.
                verbindungen_.erase(verbindungen_.begin() + (long)i);
            } else {
                ++i;
            }
        }
        // The 200 ms limit brings the loop round to collect finished connections even when no new
        // one arrives.
        if (!warten_oder_ende(lauscher_, 200)) continue;
        int fd = accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Verbindung* v = new Verbindung;
        v->fd = fd;
        verbindungen_.push_back(v);
        v->faden = std::thread([this, v] { bedienen(v); });
    }
}

// The longest matching prefix wins, whatever the order of the entries: for /ts/lager/hilfe both
// /ts/lager (9 characters) and /ts/lager/hilfe (15) match, and the second is taken. treffer is
// there for the empty prefix, whose length 0 would not beat the starting value 0.
TestAntwort TestServer::antwort_fuer(const TestAnfrage& anfrage) {
    std::function<bool(const TestAnfrage&, TestAntwort*)> beantworter;
    TestAntwort gefunden = TestAntwort::text(404, "nicht hinterlegt\n");
    {
        std::lock_guard<std::mutex> s(sperre_);
        beantworter = beantworter_;
        size_t besteLaenge = 0;
        bool treffer = false;
        for (const auto& eintrag : antworten_) {
            if (anfrage.ziel.compare(0, eintrag.first.size(), eintrag.first) == 0 &&
                (!treffer || eintrag.first.size() > besteLaenge)) {
                gefunden = eintrag.second;
                besteLaenge = eintrag.first.size();
                treffer = true;
            }
        }
    }
    TestAntwort eigene;
    // Runs on a copy and outside the lock, so the function may call antwort_setzen or anfragen()
    // without blocking itself. If it returns true, its answer replaces the stored one.
    if (beantworter && beantworter(anfrage, &eigene)) return eigene;
    return gefunden;
}

// Serves one connection on its own thread: read the head, record the request, answer in the way
// art asks, wind down, close. The request is recorded before the answer goes out, so a test that
// holds the answer also finds the request in anfragen().
void TestServer::bedienen(Verbindung* v) {
    int fd = v->fd;
    std::string kopf;
    char puffer[4096];
    bool vollstaendig = false;
    while (!vollstaendig && kopf.size() < KOPF_GRENZE && warten_oder_ende(fd, KOPF_WARTEN_MS)) {
        ssize_t n = recv(fd, puffer, sizeof(puffer), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        kopf.append(puffer, (size_t)n);
        // The blank line can be split across two reads, so the whole head is searched and not just
        // the new bytes.
        vollstaendig = kopf.find("\r\n\r\n") != std::string::npos;
    }
    TestAnfrage anfrage;
    if (vollstaendig && anfrage_zerlegen(kopf, &anfrage)) {
        {
            std::lock_guard<std::mutex> s(sperre_);
            anfragen_.push_back(anfrage);
        }
        neu_.notify_all();
        TestAntwort a = antwort_fuer(anfrage);
        bool stillstehen = false;
        switch (a.art) {
        case TestArt::verzoegert:
            // Without an fd the wait returns false both on timeout and at the end of the server,
            // so laeuft_ tells the two apart. beenden thus cuts the delay short and no answer is
            // sent.
            warten_oder_ende(-1, a.verzoegerung_ms);
            if (!laeuft_.load()) break;
            [[fallthrough]];
        case TestArt::normal: {
            std::string alles = kopf_bauen(a, true) + a.koerper;
            alles_senden(fd, alles.data(), alles.size());
            break;
        }
        case TestArt::ohne_laenge: {
            std::string alles = kopf_bauen(a, false) + a.koerper;
            alles_senden(fd, alles.data(), alles.size());
            break;
        }
        case TestArt::schweigen:
            stillstehen = true;
            break;
        // The head announces a body that does not follow, so the client is left waiting for it.
        case TestArt::kopf_stillstand: {
            std::string k = kopf_bauen(a, true);
            alles_senden(fd, k.data(), k.size());
            stillstehen = true;
            break;
        }
        case TestArt::tropfen: {
            std::string k = kopf_bauen(a, true);
            bool gut = alles_senden(fd, k.data(), k.size());
            // Endet, wenn der Client aufgibt (Senden scheitert) oder der Server endet.
            for (size_t i = 0; gut && i < a.koerper.size(); ++i) {
                // This wait paces the bytes: a body of 10 bytes with tropfen_ms at 100 takes about
                // a second.
                if (warten_oder_ende(-1, a.tropfen_ms) || !laeuft_.load()) break;
                gut = alles_senden(fd, &a.koerper[i], 1);
            }
            break;
        }
        case TestArt::teil_und_schluss: {
            // Capped at the body's length. With a body of 10 bytes and teil_bytes at 4, the head
            // announces 10, 4 are sent, and then the connection ends.
            size_t teil = a.teil_bytes < a.koerper.size() ? a.teil_bytes : a.koerper.size();
            std::string alles = kopf_bauen(a, true) + a.koerper.substr(0, teil);
            alles_senden(fd, alles.data(), alles.size());
            break;
        }
        }
        // Stillstand: offen halten, bis der Client aufgibt oder der Server endet.
        while (stillstehen && warten_oder_ende(fd, -1)) {
            ssize_t n = recv(fd, puffer, sizeof(puffer), 0);
            // 0 means the client has closed; whatever it sends before that is thrown away.
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    }
    // Erst das eigene Ende melden, dann auf das des Clients warten: so kommt ein
    // FIN statt eines RST, und der Client liest die Antwort ganz.
    shutdown(fd, SHUT_WR);
    // Unread bytes are drained here, because closing a socket that still holds some makes the
    // system send a RST.
    while (warten_oder_ende(fd, AUSKLANG_MS)) {
        ssize_t n = recv(fd, puffer, sizeof(puffer), 0);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    close(fd);
    // Comes last, so the join in annehmen returns almost at once and does not hold up new
    // connections.
    v->fertig.store(true);
}
