"""Was auf der Leitung ankommt, unabhängig vom Endpunkt: Form des
Antwortkopfs, welche Anfrageformen verstanden werden, kaputte Anfragen,
eine Antwort je Verbindung, der Körper der Steuerung und stderr."""

import json
import socket
import unittest

from tests.hilfen import Server, alles_lesen, antwort_zerlegen

server = None

PUNKTE = b"/ts/punkte?code=test-wasser"
NORMAL = b"ok 10 30 Standard\n"  # test-wasser: 10 Punkte, 30 s, Rang Standard
UNGUELTIG = "Ungültige Anfrage.\n".encode("utf-8")
NUR_GET = "Nur GET wird unterstützt.\n".encode("utf-8")


def setUpModule():
    global server
    server = Server()


def tearDownModule():
    server.beenden()


def roh(daten, halb_schliessen=False):
    """Schickt genau diese Bytes und liest bis zum Ende der Verbindung."""
    sock = server.verbinden()
    sock.sendall(daten)
    if halb_schliessen:
        sock.shutdown(socket.SHUT_WR)
    antwort = alles_lesen(sock)
    sock.close()
    return antwort


def get(ziel, version=b"HTTP/1.1", kopf=b"Host: 127.0.0.1\r\n"):
    return b"GET " + ziel + b" " + version + b"\r\n" + kopf + b"\r\n"


class Antwortkopf(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_genau_diese_kopfzeilen_ohne_server_und_datum(self):
        erwartet = (b"HTTP/1.1 200 OK\r\n"
                    b"Content-Type: text/plain; charset=utf-8\r\n"
                    b"Content-Length: %d\r\n"
                    b"Cache-Control: no-store\r\n"
                    b"Connection: close\r\n\r\n" % len(NORMAL)) + NORMAL
        self.assertEqual(roh(get(PUNKTE)), erwartet)

    def test_statuszeile_und_connection_close_bei_jeder_art(self):
        faelle = [(get(PUNKTE), b"HTTP/1.1 200 OK"),
                  (get(b"/ts/gibtsnicht"), b"HTTP/1.1 404 Not Found"),
                  (b"PUT /ts/punkte HTTP/1.1\r\n\r\n", b"HTTP/1.1 405 Method Not Allowed"),
                  (b"GARBAGE\r\n\r\n", b"HTTP/1.1 400 Bad Request"),
                  (get(b"/steuerung/zustand"), b"HTTP/1.1 200 OK"),
                  (get(b"/steuerung/gibtsnicht"), b"HTTP/1.1 404 Not Found")]
        for anfrage, statuszeile in faelle:
            with self.subTest(anfrage=anfrage):
                daten = roh(anfrage)
                kopf, _, koerper = daten.partition(b"\r\n\r\n")
                zeilen = kopf.split(b"\r\n")
                self.assertEqual(zeilen[0], statuszeile)
                namen = [z.split(b":")[0].lower() for z in zeilen[1:]]
                self.assertEqual(sorted(namen), [b"cache-control", b"connection",
                                                 b"content-length", b"content-type"])
                self.assertIn(b"Connection: close", zeilen)
                self.assertIn(b"Content-Length: %d" % len(koerper), zeilen)


class Anfrageformen(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_formen_die_zum_endpunkt_finden(self):
        loeschen = b"?code=test-wasser&nr=2"
        geloescht = "ok Platz 2 gelöscht: Tyrannosaurus (33 %) ist endgültig weg.\n" \
                    "werte Tyrannosaurus|33|2\n".encode("utf-8")
        faelle = [
            ("normal", get(PUNKTE), NORMAL),
            ("nur LF", b"GET " + PUNKTE + b" HTTP/1.1\nHost: x\n\n", NORMAL),
            ("HTTP/1.0", get(PUNKTE, b"HTTP/1.0"), NORMAL),
            ("keep-alive", get(PUNKTE, kopf=b"Connection: keep-alive\r\n"), NORMAL),
            ("Absolutform", get(b"http://127.0.0.1:9/ts/punkte?code=test-wasser"), NORMAL),
            ("löschen roh", get("/ts/lager/löschen".encode("utf-8") + loeschen), geloescht),
            ("löschen kodiert", get(b"/ts/lager/l%C3%B6schen" + loeschen), geloescht),
        ]
        for name, anfrage, koerper in faelle:
            with self.subTest(name):
                server.steuern("zuruecksetzen")
                status, _, erhalten = antwort_zerlegen(roh(anfrage))
                self.assertEqual((status, erhalten), (200, koerper))

    def test_pfade_werden_nicht_umgeschrieben(self):
        # ein doppelter Schrägstrich ist ein anderer Pfad, kein /ts/punkte
        for ziel in (b"//ts/punkte?code=test-wasser", b"/ts//punkte?code=test-wasser",
                     b"/ts/punkte/?code=test-wasser", b"/TS/punkte?code=test-wasser"):
            with self.subTest(ziel=ziel):
                self.assertEqual(antwort_zerlegen(roh(get(ziel)))[0], 404)

    def test_rohe_utf8_bytes_in_abfrage_und_protokoll(self):
        # „à“ ist C3 A0 und „Å“ C3 85: A0 und 85 sind in Latin-1 Leerraum
        for code in ("voilà", "Åsa"):
            with self.subTest(code=code):
                server.steuern("zuruecksetzen")
                self.assertTrue(server.steuern("spieler", code=code, im_spiel=True, punkte=7,
                                               rest_s=5, rang="")["ok"])
                ziel = ("/ts/punkte?code=" + code).encode("utf-8")
                self.assertEqual(antwort_zerlegen(roh(get(ziel)))[2], b"ok 7 5\n")
                eintrag = server.steuern("protokoll")["anfragen"][-1]
                self.assertEqual((eintrag["abfrage"], eintrag["parameter"]),
                                 ("code=" + code, [["code", code]]))

    def test_jede_andere_methode_ist_405(self):
        for methode in (b"POST", b"PUT", b"DELETE", b"HEAD", b"OPTIONS", b"FOO"):
            with self.subTest(methode=methode):
                daten = roh(methode + b" " + PUNKTE + b" HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                status, _, koerper = antwort_zerlegen(daten)
                self.assertEqual((status, koerper), (405, NUR_GET))

    def test_kaputte_anfragen(self):
        faelle = [b"GARBAGE\r\n\r\n", b"\r\n\r\n", b"GET /ts/punkte\r\n\r\n",
                  b"POST /ts/punkte\r\n\r\n", b"GET /ts/punkte HTTP/1.1 mehr\r\n\r\n",
                  b"GET /ts/punkte FTP/1.1\r\n\r\n"]
        for anfrage in faelle:
            with self.subTest(anfrage=anfrage):
                status, kopfzeilen, koerper = antwort_zerlegen(roh(anfrage))
                self.assertEqual((status, koerper), (400, UNGUELTIG))
                self.assertEqual(kopfzeilen["content-type"], "text/plain; charset=utf-8")
        self.assertEqual(server.steuern("protokoll")["anfragen"], [])


class EineAntwortJeVerbindung(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_zweite_anfrage_auf_derselben_verbindung_bleibt_unbeantwortet(self):
        daten = roh(get(PUNKTE) + get(b"/ts/lager?code=test-wasser"))
        self.assertEqual(daten.count(b"HTTP/1.1 "), 1)
        self.assertTrue(daten.endswith(b"\r\n\r\n" + NORMAL))
        self.assertEqual([a["pfad"] for a in server.steuern("protokoll")["anfragen"]],
                         ["/ts/punkte"])

    def test_leere_verbindung_ohne_antwort(self):
        self.assertEqual(roh(b"", halb_schliessen=True), b"")
        self.assertEqual(antwort_zerlegen(roh(get(PUNKTE)))[2], NORMAL)

    def test_kein_100_continue(self):
        koerper = b'{"pausiert": false}'
        daten = roh(b"POST /steuerung/bots HTTP/1.1\r\nExpect: 100-continue\r\n"
                    b"Content-Length: %d\r\n\r\n" % len(koerper) + koerper)
        self.assertTrue(daten.startswith(b"HTTP/1.1 200 OK\r\n"), daten[:40])
        self.assertEqual(daten.count(b"HTTP/1.1 "), 1)
        self.assertFalse(server.steuern("zustand")["bots_pausiert"])


class Steuerungskoerper(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def steuern_roh(self, daten, halb_schliessen=False):
        status, _, koerper = antwort_zerlegen(roh(daten, halb_schliessen))
        return status, json.loads(koerper.decode("utf-8"))

    def test_genau_content_length_bytes_zaehlen(self):
        koerper = b'{"pausiert": false}'
        status, antwort = self.steuern_roh(b"POST /steuerung/bots HTTP/1.1\r\nContent-Length: %d"
                                           b"\r\n\r\n" % len(koerper) + koerper + b"MUELL")
        self.assertEqual((status, antwort["ok"]), (200, True))
        self.assertFalse(server.steuern("zustand")["bots_pausiert"])

    def test_jede_methode_wird_angenommen(self):
        for methode in (b"PUT", b"DELETE", b"PATCH"):
            with self.subTest(methode=methode):
                status, antwort = self.steuern_roh(methode + b" /steuerung/zustand HTTP/1.1\r\n\r\n")
                self.assertEqual((status, antwort["ok"]), (200, True))

    def test_koerper_fehlt_oder_ist_zu_gross(self):
        faelle = [(b"Content-Length: 40\r\n", b'{"pausiert": false}', True),
                  (b"Content-Length: abc\r\n", b"{}", False),
                  (b"Content-Length: -1\r\n", b"{}", False),
                  (b"Content-Length: 2000000\r\n", b"{}", False)]
        for kopf, koerper, halb in faelle:
            with self.subTest(kopf=kopf):
                status, antwort = self.steuern_roh(b"POST /steuerung/bots HTTP/1.1\r\n" + kopf
                                                   + b"\r\n" + koerper, halb)
                self.assertEqual((status, antwort["ok"]), (400, False))
                self.assertIn("Körper", antwort["fehler"])
        self.assertTrue(server.steuern("zustand")["bots_pausiert"])


class Stderr(unittest.TestCase):
    def test_nur_eigene_meldungen(self):
        for zusatz, anfragen in ((("--steuerung",), []),
                                 (("--steuerung", "--protokoll"), ["GET /ts/punkte?code=test-wasser",
                                                                   "PUT /ts/gibtsnicht"])):
            with self.subTest(zusatz=zusatz):
                eigener = Server(zusatz=zusatz)
                for daten in (get(PUNKTE), b"PUT /ts/gibtsnicht HTTP/1.1\r\n\r\n",
                              b"GARBAGE\r\n\r\n", get(b"/steuerung/zustand")):
                    sock = eigener.verbinden()
                    sock.sendall(daten)
                    alles_lesen(sock)
                    sock.close()
                eigener.prozess.terminate()
                self.assertEqual(eigener.prozess.wait(10), 0)
                zeilen = eigener.prozess.stderr.read().decode("utf-8").splitlines()
                eigener.beenden()
                self.assertEqual(zeilen, ["Welt test.json: 6 Spieler, Bots pausiert, Steuerung an; "
                                          "aller Zustand liegt im Speicher und geht beim Ende verloren",
                                          *anfragen,
                                          "Spielserver beendet"])


if __name__ == "__main__":
    unittest.main()
