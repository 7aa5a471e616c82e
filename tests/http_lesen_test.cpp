// Der HTTP-Teil des eigenen Clients ohne Betriebssystem (plattform/http_lesen.h):
// URL, Anfrage, Antwort in jeder Stückelung, Proxy-Angabe und Ausnahmeliste.
#include "plattform/http_lesen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- URL

struct UrlFall {
    const char* url;
    // Expected return value of url_zerlegen; with 0 the remaining columns are only fillers and are
    // not compared.
    int gut;
    // For an IPv6 address the brackets are gone here; the v6 column records that they were there.
    const char* host;
    int v6;
    int port;
    // Everything from the first slash or question mark up to, but not including, a '#'. It stays
    // empty when the URL ends after the host; the slash is only added when the request is built.
    const char* ziel;
    // Has a default so that the http rows can leave it out.
    int tls = 0;
};

// Each row is parsed on its own and compared field by field. The rows stand in pairs around the
// limits: port 65535 is accepted, 65536 and 0 are not, and a colon without digits is an error
// instead of meaning the default port. User names, percent signs in the host and unclosed brackets
// make the whole URL invalid.
TEST(HttpUrl, ZerlegtHostPortUndZiel) {
    const UrlFall faelle[] = {
        {"http://127.0.0.1:47851/ts/umgebung?code=a", 1, "127.0.0.1", 0, 47851, "/ts/umgebung?code=a"},
        {"HTTP://Spiel.example.org/x", 1, "Spiel.example.org", 0, 80, "/x"},
        {"http://[::1]:8080/a?b", 1, "::1", 1, 8080, "/a?b"},
        {"http://[fe80::1]/", 1, "fe80::1", 1, 80, "/"},
        {"http://host?x=1", 1, "host", 0, 80, "?x=1"},
        {"http://host", 1, "host", 0, 80, ""},
        {"http://host:65535/a#teil", 1, "host", 0, 65535, "/a"},
        // Jede Ziffer zählt, auch die 9: im Namen, im Port und in der IPv6-Adresse.
        {"http://spiel9.example:9099/x", 1, "spiel9.example", 0, 9099, "/x"},
        {"http://[2001:db9::9]:9/", 1, "2001:db9::9", 1, 9, "/"},
        // https: Port 443 ohne Angabe, und das Schema in beliebiger Schreibung.
        {"https://host/", 1, "host", 0, 443, "/", 1},
        {"HTTPS://spiel.example.org:8443/ts?a", 1, "spiel.example.org", 0, 8443, "/ts?a", 1},
        {"httpss://host/", 0, "", 0, 0, ""},
        {"htps://host/", 0, "", 0, 0, ""},
        {"ftp://host/", 0, "", 0, 0, ""},
        {"http:/host/", 0, "", 0, 0, ""},
        {"http://", 0, "", 0, 0, ""},
        {"http://host:0/", 0, "", 0, 0, ""},
        {"http://host:65536/", 0, "", 0, 0, ""},
        {"http://host:/", 0, "", 0, 0, ""},
        {"http://host:8o/", 0, "", 0, 0, ""},
        {"http://nutzer@host/", 0, "", 0, 0, ""},
        {"http://[::1/", 0, "", 0, 0, ""},
        {"http://[::1]x/", 0, "", 0, 0, ""},
        {"http://[::g]/", 0, "", 0, 0, ""},
        {"http://ho%20st/", 0, "", 0, 0, ""},
    };
    for (const UrlFall& f : faelle) {
        SCOPED_TRACE(f.url);
        http::Url u;
        // ASSERT instead of EXPECT, because the fields of u mean nothing after an unexpected
        // result. A failure here ends the whole test, so the rows after it do not run.
        ASSERT_EQ(http::url_zerlegen(f.url, &u), f.gut);
        if (!f.gut) continue;
        EXPECT_STREQ(u.stelle.host, f.host);
        EXPECT_EQ(u.stelle.v6, f.v6);
        EXPECT_EQ(u.stelle.port, f.port);
        // The target is given by pointer and length, so it is compared by its length and not as a
        // terminated string: for "/a#teil" the length is 2.
        EXPECT_EQ(std::string(u.ziel, u.zielLaenge), f.ziel);
        EXPECT_EQ(u.tls, f.tls);
    }
}

// ---------------------------------------------------------------- Anfrage

struct AnfrageFall {
    const char* url;
    // With 1 the request line carries the full URL including scheme and host, the form a proxy
    // expects; with 0 only path and query.
    int absolut;
    int ohneCache;
    // The complete request, byte for byte, including the blank line at the end; order and spelling
    // of the header lines are therefore fixed by this table.
    const char* soll;
};

// Compares whole requests and not single header lines. The rows also cover what the builder adds
// to the parsed URL: an empty target becomes "/", "?x" becomes "/?x", and an IPv6 host gets its
// brackets back both in the absolute URL and in the Host line. Escapes such as %C3%B6 pass through
// unchanged.
TEST(HttpAnfrage, BautGetMitHostAgentUndSchluss) {
    const AnfrageFall faelle[] = {
        {"http://127.0.0.1:47851/ts/umgebung?code=a", 0, 1,
         "GET /ts/umgebung?code=a HTTP/1.0\r\nHost: 127.0.0.1:47851\r\nUser-Agent: Agent/1\r\n"
         "Pragma: no-cache\r\nConnection: close\r\n\r\n"},
        {"http://spiel.example.org/download/gateway-map.bmp", 0, 0,
         "GET /download/gateway-map.bmp HTTP/1.0\r\nHost: spiel.example.org\r\nUser-Agent: Agent/1\r\n"
         "Connection: close\r\n\r\n"},
        {"http://127.0.0.1:47851/ts/umgebung?code=a", 1, 1,
         "GET http://127.0.0.1:47851/ts/umgebung?code=a HTTP/1.0\r\nHost: 127.0.0.1:47851\r\n"
         "User-Agent: Agent/1\r\nPragma: no-cache\r\nConnection: close\r\n\r\n"},
        {"http://[::1]:8080?x", 1, 0,
         "GET http://[::1]:8080/?x HTTP/1.0\r\nHost: [::1]:8080\r\nUser-Agent: Agent/1\r\nConnection: close\r\n\r\n"},
        {"http://h", 0, 0, "GET / HTTP/1.0\r\nHost: h\r\nUser-Agent: Agent/1\r\nConnection: close\r\n\r\n"},
        {"http://h:1/%C3%B6", 0, 0,
         "GET /%C3%B6 HTTP/1.0\r\nHost: h:1\r\nUser-Agent: Agent/1\r\nConnection: close\r\n\r\n"},
        // Der Host-Kopf nennt den Port, wenn er nicht der des Schemas ist.
        {"https://h/x", 0, 0, "GET /x HTTP/1.0\r\nHost: h\r\nUser-Agent: Agent/1\r\nConnection: close\r\n\r\n"},
        {"https://h:80/x", 0, 0,
         "GET /x HTTP/1.0\r\nHost: h:80\r\nUser-Agent: Agent/1\r\nConnection: close\r\n\r\n"},
    };
    for (const AnfrageFall& f : faelle) {
        SCOPED_TRACE(f.url);
        http::Url u;
        ASSERT_TRUE(http::url_zerlegen(f.url, &u));
        // Has to be larger than the longest expected request in the table, since the limit checks
        // below write up to soll + 1 bytes into it.
        char aus[512];
        size_t n = http::anfrage_bauen(aus, sizeof(aus), &u, f.absolut, "Agent/1", f.ohneCache);
        // The return value is the length without the closing 0. A failed build returns 0 and shows
        // up here as an empty string.
        EXPECT_EQ(std::string(aus, n), f.soll);
        // Genau passend geht, ein Byte weniger (die 0 am Ende) nicht.
        size_t soll = strlen(f.soll);
        EXPECT_EQ(http::anfrage_bauen(aus, soll + 1, &u, f.absolut, "Agent/1", f.ohneCache), soll);
        EXPECT_EQ(http::anfrage_bauen(aus, soll, &u, f.absolut, "Agent/1", f.ohneCache), 0u);
    }
}

// ---------------------------------------------------------------- Antwort

// Was der Leser aus einer Antwort macht, wenn sie in Stücken der Größe schritt
// ankommt. Wie der Client schreibt der Körper in denselben Puffer zurück, in den
// empfangen wird (an die Stelle hinter dem bisherigen Körper).
struct Ergebnis {
    // State before the end of the connection is reported; an answer without a length still stands
    // at LESER_KOERPER here although it is complete.
    int standVorEnde;
    int vollstaendig;  // nach dem Schließen durch den Server
    // Stays 0 as long as no head with a valid status line has been read to its end.
    int status;
    std::string koerper;
};

// Plays the client's receive loop: the outer loop delivers pieces, the inner one calls
// leser_schritt until the piece is used up or the reader has finished or given up. Then it reports
// the connection as closed, whichever way the loop ended.
Ergebnis lesen(const std::string& antwort, size_t schritt) {
    http::Leser l;
    http::leser_anfangen(&l);
    // One buffer of the answer's size is enough, because the body is never longer than the bytes
    // received so far. The extra byte keeps the vector from being empty for an empty answer.
    std::vector<char> arbeit(antwort.size() + 1);
    size_t belegt = 0;
    // Once the reader is finished or broken nothing more is delivered, so in "hallo welt" with
    // length 5 the rest stays out of the body.
    for (size_t pos = 0; pos < antwort.size() && (l.stand == http::LESER_KOPF || l.stand == http::LESER_KOERPER);) {
        size_t k = std::min(schritt, antwort.size() - pos);
        // Writes directly behind the body collected so far and thereby over framing bytes of
        // earlier pieces. That works because the inner loop has consumed the earlier piece
        // completely before the next one arrives.
        memcpy(arbeit.data() + belegt, antwort.data() + pos, k);  // "recv"
        pos += k;
        const char* p = arbeit.data() + belegt;
        // A piece can hold the head, several chunks and their size lines at once, and one step
        // need not consume all of it, hence the loop.
        while (k > 0 && (l.stand == http::LESER_KOPF || l.stand == http::LESER_KOERPER)) {
            const char* koerper;
            size_t laenge;
            size_t v = http::leser_schritt(&l, p, k, &koerper, &laenge);
            EXPECT_GT(v, 0u);
            // EXPECT only records the failure; without this break a step that consumes nothing
            // would repeat forever.
            if (v == 0) break;
            // Source and target lie in the same buffer and may overlap, so memcpy would not do.
            // With a head of 38 bytes in the same piece, "hallo" moves from offset 38 to offset 0.
            // The target ends no later than the bytes just consumed, so unread input is not
            // overwritten.
            memmove(arbeit.data() + belegt, koerper, laenge);
            belegt += laenge;
            p += v;
            k -= v;
        }
    }
    Ergebnis e;
    // Must be read before leser_ende, which handles the closing of the connection and may change
    // the state.
    e.standVorEnde = l.stand;
    // Closing completes a body that has neither a length nor chunks. It does not complete one that
    // is short: 3 bytes of an announced 10 give 0, and so do chunks without their final blank
    // line.
    e.vollstaendig = http::leser_ende(&l);
    e.status = l.status;
    e.koerper.assign(arbeit.data(), belegt);
    return e;
}

struct AntwortFall {
    const char* name;
    // A std::string and not a pointer, because the row with the overlong head is put together at
    // run time.
    std::string antwort;
    int standVorEnde;
    int vollstaendig;
    // A 0 next to LESER_KAPUTT means that the status is not compared; next to any other state it
    // is an expected value.
    int status;
    // Also filled for broken answers: what was handed out before the error remains, such as "ab"
    // when the line end after a chunk is wrong.
    const char* koerper;
};

// The result must depend only on the bytes and not on how they were split on the way. In the row
// "stuecke" the sizes are hexadecimal and may carry an extension: 5, "5;x=y" and A give 5 + 5 + 10
// = 20 bytes of body. Repeated equal lengths are accepted, differing ones are not, and chunked
// coding takes precedence over a length in HTTP/1.1.
TEST(HttpLeser, JedeStueckelungGibtDasselbe) {
    // Long enough that the head exceeds what the reader accepts, so it has to give up and not go
    // on collecting.
    const std::string lang(9000, 'k');
    const AntwortFall faelle[] = {
        {"laenge", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhallo", http::LESER_FERTIG, 1, 200, "hallo"},
        {"laenge_mit_mehr_dahinter", "HTTP/1.1 200 OK\r\ncontent-length:  5 \r\n\r\nhallo welt", http::LESER_FERTIG,
         1, 200, "hallo"},
        {"laenge_null", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", http::LESER_FERTIG, 1, 200, ""},
        {"bis_zum_schliessen", "HTTP/1.1 200 OK\r\nX: y\r\n\r\nabc\r\ndef", http::LESER_KOERPER, 1, 200,
         "abc\r\ndef"},
        {"zu_kurz", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", http::LESER_KOERPER, 0, 200, "abc"},
        {"nur_lf", "HTTP/1.0 404 Not Found\nContent-Length: 2\n\nno", http::LESER_FERTIG, 1, 404, "no"},
        {"status_mit_neun", "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 2\r\n\r\nab", http::LESER_FERTIG, 1,
         429, "ab"},
        // Eine höhere Unterversion von 1 gilt als 1.1 (RFC 9112, 2.5): Stücke erlaubt.
        {"version_1_9", "HTTP/1.9 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         http::LESER_FERTIG, 1, 200, "ab"},
        // Eine Leerzeile ganz vorn beendet den Kopf, und ohne Statuszeile ist er
        // kaputt: der Leser wartet nicht auf mehr (bis zur Frist, wenn die
        // Verbindung offen bleibt).
        {"leerzeile_vorn", "\n\nHTTP/1.1 200 OK\r\n", http::LESER_KAPUTT, 0, 0, ""},
        {"crlf_leerzeile_vorn", "\n\r\nHTTP/1.1 200 OK\r\n", http::LESER_KAPUTT, 0, 0, ""},
        {"stuecke",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhallo\r\n5;x=y\r\n welt\r\nA\r\n0123456789\r\n"
         "0\r\n\r\n",
         http::LESER_FERTIG, 1, 200, "hallo welt0123456789"},
        {"stueck_von_neun", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n0\r\n\r\n",
         http::LESER_FERTIG, 1, 200, "123456789"},
        {"stuecke_mit_anhang", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\nX-A: b\r\n\r\n",
         http::LESER_FERTIG, 1, 200, "abc"},
        {"stuecke_schlagen_laenge",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         http::LESER_FERTIG, 1, 200, "ab"},
        {"stuecke_abgerissen", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhallo\r\n", http::LESER_KOERPER,
         0, 200, "hallo"},
        {"stuecke_ohne_schluss", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhallo\r\n0\r\n",
         http::LESER_KOERPER, 0, 200, "hallo"},
        {"stueckgroesse_kaputt", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhallo\r\n0\r\n\r\n",
         http::LESER_KAPUTT, 0, 200, ""},
        {"stueck_ohne_zeilenende", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n0\r\n\r\n",
         http::LESER_KAPUTT, 0, 200, "ab"},
        {"zwischenantwort", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
         http::LESER_FERTIG, 1, 201, "ok"},
        {"ohne_koerper_204", "HTTP/1.1 204 No Content\r\n\r\n", http::LESER_FERTIG, 1, 204, ""},
        {"status_buchstaben", "HTTP/1.1 2OO OK\r\n\r\nx", http::LESER_KAPUTT, 0, 0, ""},
        {"kein_http", "ICY 200 OK\r\n\r\nx", http::LESER_KAPUTT, 0, 0, ""},
        {"status_zu_klein", "HTTP/1.1 099 x\r\n\r\nx", http::LESER_KAPUTT, 0, 0, ""},
        {"status_ohne_abstand", "HTTP/1.1200 OK\r\n\r\nx", http::LESER_KAPUTT, 0, 0, ""},
        {"status_zu_lang", "HTTP/1.1 2000 OK\r\n\r\nx", http::LESER_KAPUTT, 0, 0, ""},
        {"laenge_kaputt", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhallo", http::LESER_KAPUTT, 0, 200, ""},
        {"zwei_laengen", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhallo!",
         http::LESER_KAPUTT, 0, 200, ""},
        {"gleiche_laenge_zweimal", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab",
         http::LESER_FERTIG, 1, 200, "ab"},
        {"fremde_kodierung", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nab", http::LESER_KAPUTT, 0, 200, ""},
        // Eine gefaltete Fortsetzung macht die Länge ungültig (RFC 9112: "1 0" ist
        // weder 1 noch 10); die Fortsetzung eines anderen Felds stört nicht.
        {"laenge_gefaltet", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n 0\r\n\r\n0123456789", http::LESER_KAPUTT, 0,
         200, ""},
        {"kodierung_gefaltet", "HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         http::LESER_KAPUTT, 0, 200, ""},
        {"anderes_feld_gefaltet", "HTTP/1.1 200 OK\r\nX-Info: a\r\n b\r\nContent-Length: 2\r\n\r\nab",
         http::LESER_FERTIG, 1, 200, "ab"},
        {"leere_fortsetzung_nach_laenge", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n \r\n\r\nab",
         http::LESER_FERTIG, 1, 200, "ab"},
        // Transfer-Encoding kam mit HTTP/1.1: in einer 1.0-Antwort ist die Rahmung
        // kaputt, auch neben einer Content-Length (RFC 9112, 6.1).
        {"stuecke_in_http_1_0", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         http::LESER_KAPUTT, 0, 200, ""},
        {"stuecke_und_laenge_in_http_1_0",
         "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nab", http::LESER_KAPUTT, 0, 200,
         ""},
        {"kopf_zu_lang", "HTTP/1.1 200 OK\r\nX: " + lang + "\r\n\r\nab", http::LESER_KAPUTT, 0, 0, ""},
        {"kopf_abgerissen", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", http::LESER_KOPF, 0, 0, ""},
        {"nichts", "", http::LESER_KOPF, 0, 0, ""},
    };
    for (const AntwortFall& f : faelle) {
        // The first size delivers everything in one piece and is at least 1 even for the empty
        // answer. Size 1 splits every CRLF and every number, while 2 and 7 put the cuts in other
        // places.
        for (size_t schritt : {f.antwort.size() + 1, (size_t)1, (size_t)2, (size_t)7}) {
            SCOPED_TRACE(std::string(f.name) + " in Stücken von " + std::to_string(schritt));
            Ergebnis e = lesen(f.antwort, schritt);
            EXPECT_EQ(e.standVorEnde, f.standVorEnde);
            EXPECT_EQ(e.vollstaendig, f.vollstaendig);
            if (f.standVorEnde != http::LESER_KAPUTT || f.status) {
                EXPECT_EQ(e.status, f.status);
            }
            EXPECT_EQ(e.koerper, f.koerper);
        }
    }
}

// Calls the reader directly, since lesen hides how many bytes each single step consumes.
TEST(HttpLeser, LaengeUndDieBytesDanachBleibenUngelesen) {
    // Nach dem Ende des Körpers nimmt der Leser nichts mehr: der Rest des
    // Empfangenen ist nicht verbraucht und kein Körper.
    const std::string a = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcXYZ";
    http::Leser l;
    http::leser_anfangen(&l);
    const char* k;
    size_t n;
    size_t v = http::leser_schritt(&l, a.data(), a.size(), &k, &n);
    // The answer has 44 bytes, of which 38 belong to the head. The first step stops exactly behind
    // the blank line and hands out no body, although body bytes were already available; a client
    // can thus act on the head before the first body byte.
    EXPECT_EQ(v, a.size() - 6);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(l.stand, http::LESER_KOERPER);
    EXPECT_EQ(l.hatLaenge, 1);
    EXPECT_EQ(l.laenge, 3u);
    // Offers all 6 remaining bytes; the reader may take only the 3 that the length covers, and XYZ
    // stays with the caller.
    v = http::leser_schritt(&l, a.data() + v, 6, &k, &n);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(std::string(k, n), "abc");
    EXPECT_EQ(l.stand, http::LESER_FERTIG);
}

// ---------------------------------------------------------------- Proxy

struct ProxyFall {
    const char* angabe;
    // With 0 the setting names no usable proxy for this scheme; host and port are then not looked
    // at.
    int gilt;
    const char* host;
    int port;
    // The scheme of the request and not that of the proxy; most rows ask for http and leave it
    // out.
    const char* schema = "http";
};

// Covers both forms of the setting: one proxy for everything, or a list of scheme=proxy entries
// separated by semicolons or spaces. Entries for other schemes are skipped, so
// "socks=s:1080;p:3128" gives p. A missing port becomes 80, and an invalid host or a port such as
// 99999 makes the choice fail.
TEST(HttpProxy, WaehltDenProxyFuerHttp) {
    const ProxyFall faelle[] = {
        {"proxy:3128", 1, "proxy", 3128},
        {"proxy", 1, "proxy", 80},
        {"http://proxy:81/", 1, "proxy", 81},
        {"http=p1:8080;https=p2:443", 1, "p1", 8080},
        {"https=p2:443;http=p1:8080", 1, "p1", 8080},
        {"HTTP=p1:1 ftp=p3:21", 1, "p1", 1},
        {"https=p2:443", 0, "", 0},
        {"socks=s:1080;p:3128", 1, "p", 3128},
        {"[::1]:3128", 1, "::1", 3128},
        // Für https gilt der Eintrag "https=" oder der für alle.
        {"http=p1:8080;https=p2:443", 1, "p2", 443, "https"},
        {"http=p1:8080", 0, "", 0, "https"},
        {"p:3128", 1, "p", 3128, "https"},
        {"HTTPS=p2:1;p:3128", 1, "p2", 1, "https"},
        {"", 0, "", 0},
        {"http=", 0, "", 0},
        {"p!x:1", 0, "", 0},
        {"proxy:99999", 0, "", 0},
    };
    for (const ProxyFall& f : faelle) {
        SCOPED_TRACE(f.angabe);
        http::Stelle s;
        // Stops the test on a mismatch, because s need not hold a host when no proxy was chosen.
        ASSERT_EQ(http::proxy_waehlen(f.angabe, &s, f.schema), f.gilt);
        if (!f.gilt) continue;
        EXPECT_STREQ(s.host, f.host);
        EXPECT_EQ(s.port, f.port);
    }
}

struct UmgehenFall {
    const char* host;
    // Tells an address from a name: fe80::1 contains no dot either, yet must not count as a local
    // name.
    int v6;
    const char* ausnahmen;
    // 1 means connecting directly, 0 means going through the proxy.
    int umgehen;
};

TEST(HttpProxy, AusnahmenUndDerEigeneRechner) {
    const UmgehenFall faelle[] = {
        // Der eigene Rechner geht immer direkt, außer "<-loopback>" steht da.
        {"127.0.0.1", 0, "", 1},
        {"127.1.2.3", 0, "", 1},
        {"127.0.0.9", 0, "", 1},
        {"localhost", 0, "", 1},
        {"LocalHost", 0, "", 1},
        {"::1", 1, "", 1},
        {"127.0.0.1", 0, "<-loopback>", 0},
        {"localhost", 0, "spiel;<-LOOPBACK>", 0},
        {"::1", 1, "<-loopback>", 0},
        {"127.0.0.1", 0, "<-loopback>;127.0.0.1", 1},
        {"::1", 1, "<-loopback>;[::1]", 1},
        {"128.0.0.1", 0, "", 0},
        {"127.example.org", 0, "", 0},
        // <local>: Namen ohne Punkt.
        {"spiel", 0, "<local>", 1},
        {"spiel.example.org", 0, "<local>", 0},
        {"fe80::1", 1, "<local>", 0},
        // Muster.
        {"spiel.example.org", 0, "*.example.org", 1},
        {"example.org", 0, "*.example.org", 0},
        {"Spiel.Example.ORG", 0, "spiel.example.org", 1},
        {"10.1.2.3", 0, "10.*", 1},
        {"110.1.2.3", 0, "10.*", 0},
        {"a.b", 0, "x.y; a.b ;<local>", 1},
        {"a.b", 0, "http://a.b", 1},
        {"a.bc", 0, "a.b", 0},
        {"a.b", 0, "*", 1},
        {"spiel.example.org", 0, "spiel.*.org", 1},
        {"spiel.example.com", 0, "spiel.*.org", 0},
    };
    for (const UmgehenFall& f : faelle) {
        SCOPED_TRACE(std::string(f.host) + " mit \"" + f.ausnahmen + "\"");
        http::Stelle s;
        // The host is an array inside the struct, so the name is copied in, limited to its size
        // and always terminated.
        snprintf(s.host, sizeof(s.host), "%s", f.host);
        s.v6 = f.v6;
        // The same port does for all rows, as none of the exceptions names one.
        s.port = 80;
        EXPECT_EQ(http::proxy_umgehen(&s, f.ausnahmen), f.umgehen);
    }
}

}  // namespace
