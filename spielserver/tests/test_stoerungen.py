"""Jede Störungsart, wie ein Client sie auf der Leitung sieht."""

import socket
import time
import unittest

from tests.hilfen import Server, alles_lesen, antwort_zerlegen, kopf_zerlegen

server = None

PUNKTE = "/ts/punkte?code=test-wasser"
NORMAL = b"ok 10 30 Standard\n"
KURZ = 0.4  # Sekunden, in denen eine gestörte Verbindung nichts liefern darf


def setUpModule():
    global server
    server = Server()


def tearDownModule():
    server.beenden()


def stoeren(pfad, modus, anzahl=1, **weiteres):
    antwort = server.steuern("stoerung", pfad=pfad, modus=modus, anzahl=anzahl, **weiteres)
    if not antwort["ok"]:
        raise AssertionError(antwort)
    return antwort["stoerung"]


def kopf_lesen(sock):
    daten = b""
    while b"\r\n\r\n" not in daten:
        stueck = sock.recv(4096)
        if not stueck:
            raise AssertionError("Verbindung endet vor dem Kopf")
        daten += stueck
    kopf, _, rest = daten.partition(b"\r\n\r\n")
    return kopf_zerlegen(kopf) + (rest,)


class Verbindung(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_verweigern_setzt_die_verbindung_zurueck(self):
        stoeren("/ts/punkte", "verweigern")
        sock = server.anfrage_senden(PUNKTE)
        with self.assertRaises(ConnectionResetError):
            alles_lesen(sock)
        sock.close()
        self.assertEqual(server.holen(PUNKTE)[2], NORMAL)

    def test_schweigen_antwortet_nie(self):
        stoeren("/ts/punkte", "schweigen")
        sock = server.anfrage_senden(PUNKTE, zeitlimit=KURZ)
        with self.assertRaises(socket.timeout):
            sock.recv(1)
        sock.close()

    def test_haengende_anfrage_haelt_andere_nicht_auf(self):
        stoeren("/ts/punkte", "schweigen", anzahl=2)
        haengend = [server.anfrage_senden(PUNKTE) for _ in range(2)]
        # erst wenn beide die Störung verbraucht haben, ist die dritte ungestört
        ende = time.monotonic() + 10
        while len(server.steuern("protokoll")["anfragen"]) < 2 and time.monotonic() < ende:
            time.sleep(0.02)
        self.assertEqual(server.holen(PUNKTE)[2], NORMAL)
        self.assertEqual(server.holen("/ts/lager/hilfe?code=test-wasser&nr=0")[0], 200)
        for sock in haengend:
            sock.close()

    def test_schweigen_mit_frist_schliesst_ohne_antwort(self):
        stoeren("/ts/punkte", "schweigen", parameter={"ms": 200})
        sock = server.anfrage_senden(PUNKTE)
        self.assertEqual(alles_lesen(sock), b"")
        sock.close()

    def test_kopf_dann_stillstand(self):
        stoeren("/ts/punkte", "kopf_dann_stillstand")
        sock = server.anfrage_senden(PUNKTE, zeitlimit=KURZ * 4)
        status, kopfzeilen, rest = kopf_lesen(sock)
        self.assertEqual(status, 200)
        self.assertEqual(int(kopfzeilen["content-length"]), len(NORMAL))
        self.assertEqual(rest, b"")
        sock.settimeout(KURZ)
        with self.assertRaises(socket.timeout):
            sock.recv(1)
        sock.close()

    def test_teilkoerper(self):
        for parameter, erwartet in (({}, NORMAL[:len(NORMAL) // 2]), ({"bytes": 3}, NORMAL[:3])):
            with self.subTest(parameter=parameter):
                stoeren("/ts/punkte", "teilkoerper", parameter=parameter)
                status, kopfzeilen, koerper = server.holen(PUNKTE)
                self.assertEqual(int(kopfzeilen["content-length"]), len(NORMAL))
                self.assertEqual(koerper, erwartet)

    def test_abriss_ohne_laenge(self):
        # Kopf ohne Content-Length, drei Bytes des Körpers, dann ein RST.
        stoeren("/ts/punkte", "abriss_ohne_laenge", parameter={"bytes": 3})
        sock = server.anfrage_senden(PUNKTE, zeitlimit=5)
        daten = b""
        with self.assertRaises(ConnectionResetError):
            while True:
                stueck = sock.recv(65536)
                if not stueck:
                    break
                daten += stueck
        sock.close()
        kopf, _, koerper = daten.partition(b"\r\n\r\n")
        self.assertNotIn(b"content-length", kopf.lower())
        self.assertEqual(koerper, NORMAL[:3])

    def test_dringendes_byte_neben_der_ganzen_antwort(self):
        stoeren("/ts/punkte", "dringendes_byte")
        status, kopfzeilen, koerper = server.holen(PUNKTE)
        self.assertEqual(status, 200)
        self.assertEqual(koerper, NORMAL)

    def test_verzoegert(self):
        stoeren("/ts/punkte", "verzoegert", parameter={"ms": 1000})
        sock = server.anfrage_senden(PUNKTE, zeitlimit=0.2)
        with self.assertRaises(socket.timeout):
            sock.recv(1)
        sock.settimeout(5)
        self.assertEqual(antwort_zerlegen(alles_lesen(sock))[2], NORMAL)
        sock.close()


    def test_tropfen_schickt_den_koerper_in_stuecken(self):
        stoeren("/ts/punkte", "tropfen", parameter={"bytes": 4, "ms": 50})
        sock = server.anfrage_senden(PUNKTE, zeitlimit=5)
        status, kopfzeilen, rest = kopf_lesen(sock)
        self.assertEqual(status, 200)
        self.assertEqual(int(kopfzeilen["content-length"]), len(NORMAL))
        stuecke = [rest] if rest else []
        while True:
            stueck = sock.recv(4096)
            if not stueck:
                break
            stuecke.append(stueck)
        sock.close()
        self.assertEqual(b"".join(stuecke), NORMAL)
        # Die Pausen trennen die Stücke (die ersten 4 Bytes kommen nie mit dem Kopf).
        self.assertGreater(len(stuecke), 1, stuecke)
        self.assertTrue(all(len(s) <= len(NORMAL) - 4 for s in stuecke), stuecke)


class Inhalt(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_status_mit_koerper(self):
        faelle = [({"code": 404}, 404, "Nicht gefunden\n"),
                  ({"code": 500, "koerper": "kaputt\n"}, 500, "kaputt\n"),
                  ({}, 500, "Interner Serverfehler\n")]
        for parameter, status, text in faelle:
            with self.subTest(parameter=parameter):
                stoeren("/ts/punkte", "status", parameter=parameter)
                antwort = server.holen(PUNKTE)
                self.assertEqual(antwort[0], status)
                self.assertEqual(antwort[2].decode("utf-8"), text)
                self.assertEqual(int(antwort[1]["content-length"]), len(text.encode("utf-8")))

    def test_status_mit_rohen_bytes(self):
        roh = b"a\x1b[1m\x07b\nc \xff\xc3( \xed\xa0\x80\n"
        stoeren("/ts/punkte", "status", parameter={"code": 200, "koerper_hex": roh.hex()})
        status, kopfzeilen, koerper = server.holen(PUNKTE)
        self.assertEqual((status, koerper, int(kopfzeilen["content-length"])), (200, roh, len(roh)))
        antwort = server.steuern("stoerung", pfad="/ts/punkte", modus="status", parameter={"koerper_hex": "zz"})
        self.assertFalse(antwort["ok"])

    def test_riesig(self):
        stoeren("/ts/beute", "riesig")
        _, kopfzeilen, koerper = server.holen("/ts/beute?code=test-wasser")
        self.assertGreaterEqual(len(koerper), 100 * 1024)
        self.assertGreater(len(koerper), 32768)  # größer als jede Aufnahme des Plugins
        self.assertEqual(int(kopfzeilen["content-length"]), len(koerper))
        normal = server.holen("/ts/beute?code=test-wasser")[2]
        self.assertTrue(koerper.startswith(normal))

    def test_gesendet_zaehlt_was_hinausging(self):
        stoeren("/ts/beute", "riesig", anzahl=2, parameter={"bytes": 20_000_000})
        _, kopfzeilen, koerper = server.holen("/ts/beute?code=test-wasser", zeitlimit=30)
        ganz = server.steuern("protokoll")["anfragen"][-1]
        self.assertGreater(ganz["gesendet"], len(koerper))
        # Ein Client, der nach dem Kopf geht, bekommt bei weitem nicht alles.
        sock = server.anfrage_senden("/ts/beute?code=test-wasser")
        kopf_lesen(sock)
        sock.close()
        time.sleep(1.0)  # der Server merkt es beim nächsten Senden
        teil = server.steuern("protokoll")["anfragen"][-1]
        self.assertGreater(teil["gesendet"], 0)
        self.assertLess(teil["gesendet"], 20_000_000 // 2)

    def test_ungueltiges_utf8(self):
        stoeren("/ts/lager", "ungueltiges_utf8", genau=True)
        koerper = server.holen("/ts/lager?code=test-wasser")[2]
        with self.assertRaises(UnicodeDecodeError):
            koerper.decode("utf-8")
        self.assertTrue(koerper.startswith(b"ok"))
        normal = server.holen("/ts/lager?code=test-wasser")[2]
        self.assertEqual(koerper.count(b"\n"), normal.count(b"\n"))

    def test_lange_zeilen(self):
        stoeren("/ts/umgebung", "lange_zeilen")
        koerper = server.holen("/ts/umgebung?code=test-wasser&kennung=Test%2BWasser%2F1%3D"
                               "&modus=normal")[2]
        zeilen = koerper.split(b"\n")
        self.assertEqual(zeilen[-1], b"")
        self.assertGreaterEqual(len(zeilen) - 1, 3)
        self.assertEqual({len(z) for z in zeilen[:-1]}, {300})
        self.assertTrue(zeilen[0].startswith(b"selbst 0.00 0.00 0.00 0.00 0.00 1.00 "))


class Auswahl(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_anzahl_zaehlt_und_ist_dann_verbraucht(self):
        stoeren("/ts/punkte", "status", anzahl=2, parameter={"code": 503})
        self.assertEqual([server.holen(PUNKTE)[0] for _ in range(3)], [503, 503, 200])
        self.assertEqual(server.steuern("stoerungen")["stoerungen"][0]["angewendet"], 2)

    def test_minus_eins_gilt_immer_bis_leeren(self):
        stoeren("/ts/punkte", "status", anzahl=-1, parameter={"code": 500})
        self.assertEqual([server.holen(PUNKTE)[0] for _ in range(4)], [500] * 4)
        server.steuern("stoerungen/leeren")
        self.assertEqual(server.holen(PUNKTE)[0], 200)

    def test_praefix_und_genau(self):
        stoeren("/ts/lager", "status", anzahl=-1, genau=True, parameter={"code": 404})
        self.assertEqual(server.holen("/ts/lager/hilfe?code=test-wasser&nr=0")[0], 200)
        self.assertEqual(server.holen("/ts/lager?code=test-wasser")[0], 404)
        server.steuern("stoerungen/leeren")
        stoeren("/ts/lager", "status", anzahl=-1, parameter={"code": 404})
        self.assertEqual(server.holen("/ts/lager/hilfe?code=test-wasser&nr=0")[0], 404)
        self.assertEqual(server.holen("/ts/punkte?code=test-wasser")[0], 200)

    def test_loeschen_pfad_in_beiden_schreibweisen(self):
        stoeren("/ts/lager/löschen", "status", anzahl=-1, parameter={"code": 500})
        self.assertEqual(server.holen("/ts/lager/löschen?code=test-wasser&nr=1")[0], 500)
        self.assertEqual(server.holen("/ts/lager/l%C3%B6schen?code=test-wasser&nr=1")[0], 500)

    def test_steuerung_und_karte(self):
        stoeren("/", "verweigern", anzahl=-1)
        self.assertTrue(server.steuern("zustand")["ok"])  # die Steuerung ist nie gestört
        sock = server.anfrage_senden("/download/gateway-map.bmp")
        with self.assertRaises(ConnectionResetError):
            alles_lesen(sock)
        sock.close()
        self.assertEqual(server.steuern("stoerung", pfad="/steuerung/", modus="schweigen")["_status"],
                         400)

    def test_gestoerte_anfragen_im_protokoll(self):
        stoeren("/ts/punkte", "status", parameter={"code": 500})
        server.holen(PUNKTE)
        server.holen(PUNKTE)
        anfragen = server.steuern("protokoll")["anfragen"]
        self.assertEqual([a["stoerung"] for a in anfragen], ["status", None])

    def test_falsche_angaben(self):
        faelle = [{"pfad": "/ts", "modus": "unbekannt"}, {"pfad": "ts", "modus": "status"},
                  {"pfad": "/ts", "modus": "status", "anzahl": 0},
                  {"pfad": "/ts", "modus": "verzoegert", "parameter": {"ms": "lang"}}]
        for daten in faelle:
            with self.subTest(daten=daten):
                antwort = server.steuern("stoerung", **daten)
                self.assertEqual((antwort["ok"], antwort["_status"]), (False, 400))
        self.assertEqual(server.steuern("stoerungen")["stoerungen"], [])


if __name__ == "__main__":
    unittest.main()
