"""Der Server über TLS (--tls): Start, Routen, Klartext auf dem TLS-Port, die
Störungsarten über TLS, die Handschlag-Störungen, Vermerke und Zertifikatstausch."""

import json
import os
import select
import socket
import ssl
import struct
import subprocess
import sys
import unittest
import warnings

from tests import test_stoerungen
from tests.hilfen import (PROGRAMM, TESTWELT, TLS_NAME, Server, alles_lesen, antwort_zerlegen,
                          client_kontext, tls_lesen, umgebung_ziel, zert, zertifikate)

server = None

PUNKTE = "/ts/punkte?code=test-land"
PUNKTE_TEXT = "ok 0 60 Alpha_Jäger\n".encode("utf-8")


def setUpModule():
    global server
    server = Server(tls="server")


def tearDownModule():
    server.beenden()


def klartext(ziel):
    """GET ohne TLS an den TLS-Port; (Status, Kopfzeilen, Körper)."""
    sock = server.klartext_senden(ziel)
    antwort = antwort_zerlegen(alles_lesen(sock))
    sock.close()
    return antwort


def client_hallo():
    """Ein echter ClientHello (TLS 1.2 bis 1.3, SNI farnek.test) als Bytes."""
    eingang, ausgang = ssl.MemoryBIO(), ssl.MemoryBIO()
    objekt = client_kontext().wrap_bio(eingang, ausgang, server_hostname=TLS_NAME)
    try:
        objekt.do_handshake()
    except ssl.SSLWantReadError:
        return ausgang.read()
    raise AssertionError("Handschlag ohne Server fertig?")


def roh_lesen(sock, sekunden):
    """Was binnen `sekunden` ohne Pause ankommt, und ob die Verbindung danach noch offen ist."""
    sock.settimeout(sekunden)
    daten = b""
    while True:
        try:
            stueck = sock.recv(65536)
        except socket.timeout:
            return daten, True
        except ConnectionResetError:
            return daten, False
        if not stueck:
            return daten, False
        daten += stueck


class StartUndRouten(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_erste_zeile(self):
        self.assertRegex(server.erste_zeile, r"^Spielserver läuft auf https://127\.0\.0\.1:\d+\n$")

    def test_routen_ueber_tls_mit_name_und_version_im_protokoll(self):
        # (Ziel, Status, Anfang des Körpers); die vollen Antworten prüft test_protokoll auch über TLS
        faelle = (
            (umgebung_ziel("test-land", "Test-Land_2"), 200, b"selbst 300.00 0.00 0.00 1.00 0.00 0.00\n"),
            ("/ts/beute?code=test-wasser", 200, b"ok\nfisch "),
            ("/ts/lager?code=test-voll", 200, b"ok\nfigur Stegosaurus|60|100|0|"),
            (PUNKTE, 200, PUNKTE_TEXT),
            ("/ts/lager/ereignisse?code=test-wasser&seit=0", 200, b"ok\njetzt 1000\n"),
            ("/download/gateway-map.bmp", 200, b"BM"),
            ("/ts/gibtsnicht", 404, b"Nicht gefunden."),
        )
        for ziel, status, anfang in faelle:
            with self.subTest(ziel=ziel):
                s, kopfzeilen, koerper = server.holen(ziel)
                self.assertEqual(s, status)
                self.assertTrue(koerper.startswith(anfang), koerper[:80])
                self.assertEqual(int(kopfzeilen["content-length"]), len(koerper))
        anfragen = server.steuern("protokoll")["anfragen"]
        self.assertEqual(len(anfragen), len(faelle))
        for a in anfragen:
            self.assertEqual(a["tls"]["name"], TLS_NAME)
            self.assertEqual(a["tls"]["version"], "TLSv1.3")
            self.assertTrue(a["tls"]["chiffre"])
        verbindungen = server.steuern("tls")["verbindungen"]
        # eine Verbindung je Anfrage; die letzte ist diese Frage an die Steuerung
        self.assertEqual([v["ergebnis"] for v in verbindungen[-len(faelle) - 1:]],
                         ["anfrage"] * len(faelle) + ["offen"])

    def test_jede_antwort_endet_mit_close_notify(self):
        for ziel in (PUNKTE, "/download/gateway-map.bmp"):
            with self.subTest(ziel=ziel):
                sock = server.anfrage_senden(ziel)
                daten, ende = tls_lesen(sock)
                sock.close()
                self.assertEqual(ende, "close_notify")
                self.assertEqual(antwort_zerlegen(daten)[0], 200)

    def test_versionen(self):
        # (höchste Version des Clients, ausgehandelt)
        for hoechstens, erwartet in ((None, "TLSv1.3"), (ssl.TLSVersion.TLSv1_2, "TLSv1.2")):
            with self.subTest(hoechstens=hoechstens):
                sock = server.verbinden(kontext=client_kontext(hoechstens))
                self.assertEqual(sock.version(), erwartet)
                sock.close()

    def test_unter_tls_12_kein_handschlag(self):
        alt = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        alt.check_hostname = False
        alt.verify_mode = ssl.CERT_NONE
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                alt.set_ciphers("DEFAULT:@SECLEVEL=0")
                alt.minimum_version = ssl.TLSVersion.TLSv1
                alt.maximum_version = ssl.TLSVersion.TLSv1_1
        except (ValueError, ssl.SSLError):
            self.skipTest("dieses OpenSSL bietet als Client kein TLS 1.1 an")
        with self.assertRaises(ssl.SSLError) as fehler:
            server.verbinden(kontext=alt).close()
        # der Server lehnt die Version ab (sein Alarm), nicht der Client sein eigenes Angebot
        self.assertEqual(fehler.exception.reason, "TLSV1_ALERT_PROTOCOL_VERSION")
        v = server.steuern("tls")["verbindungen"][-2]
        self.assertEqual((v["ergebnis"], v["grund"]), ("abgebrochen", "UNSUPPORTED_PROTOCOL"))


class Klartext(unittest.TestCase):
    """Ohne TLS auf dem TLS-Port: die Steuerung ja (Rückschleife), sonst 400."""

    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_spiel_endpunkte_nur_ueber_tls_und_im_protokoll_ohne_tls(self):
        for ziel in (PUNKTE, "/download/gateway-map.bmp"):
            with self.subTest(ziel=ziel):
                status, _, koerper = klartext(ziel)
                self.assertEqual(status, 400)
                self.assertEqual(koerper, "Dieser Server spricht nur HTTPS.\n".encode())
        anfragen = server.steuern("protokoll")["anfragen"]
        self.assertEqual([(a["pfad"], a["tls"]) for a in anfragen],
                         [("/ts/punkte", None), ("/download/gateway-map.bmp", None)])
        self.assertEqual(server.holen(PUNKTE)[2], PUNKTE_TEXT)

    def test_steuerung_im_klartext_auf_der_rueckschleife(self):
        status, _, koerper = klartext("/steuerung/zustand")
        self.assertEqual(status, 200)
        self.assertIn("spieler", json.loads(koerper))
        # und über TLS genauso
        self.assertTrue(server.steuern("zustand")["ok"])

    def test_nach_aussen_auch_die_steuerung_nur_ueber_tls(self):
        eigener = Server(zusatz=("--adresse", "0.0.0.0", "--steuerung-token", "t"), tls="server")
        try:
            for verbinden, erwartet in ((eigener.klartext_verbinden, 400), (eigener.verbinden, 200)):
                with self.subTest(tls=verbinden == eigener.verbinden):
                    sock = verbinden()
                    sock.sendall(b"GET /steuerung/zustand HTTP/1.1\r\nHost: x\r\nSteuerung-Token: t\r\n\r\n")
                    self.assertEqual(antwort_zerlegen(alles_lesen(sock))[0], erwartet)
                    sock.close()
        finally:
            eigener.beenden()


class UeberTLS:
    """Lässt die Tests einer Klasse aus test_stoerungen gegen den TLS-Server laufen."""

    @classmethod
    def setUpClass(cls):
        cls.vorher = test_stoerungen.server
        test_stoerungen.server = server

    @classmethod
    def tearDownClass(cls):
        test_stoerungen.server = cls.vorher


class StoerungenUeberTLS(UeberTLS, test_stoerungen.Verbindung):
    """Jede Störungsart der Verbindung über TLS, mit denselben Tests wie ohne."""

    def test_enden_auf_der_tls_schicht(self):
        # (Störung, Parameter, wie die Verbindung endet, Körper)
        faelle = (
            ("teilkoerper", {"bytes": 3}, "close_notify", PUNKTE_TEXT[:3]),
            ("abriss_ohne_laenge", {"bytes": 3}, "rst", PUNKTE_TEXT[:3]),
            ("verweigern", {}, "rst", None),
            ("schweigen", {"ms": 200}, "ohne_close_notify", None),
            ("dringendes_byte", {"ms": 50}, "close_notify", PUNKTE_TEXT),
            ("tropfen", {"bytes": 4, "ms": 10}, "close_notify", PUNKTE_TEXT),
        )
        for modus, parameter, ende, koerper in faelle:
            with self.subTest(modus=modus):
                test_stoerungen.stoeren("/ts/punkte", modus, parameter=parameter)
                sock = server.anfrage_senden(PUNKTE)
                daten, wie = tls_lesen(sock)
                sock.close()
                self.assertEqual(wie, ende)
                if koerper is None:
                    self.assertEqual(daten, b"")
                else:
                    self.assertEqual(daten.partition(b"\r\n\r\n")[2], koerper)


    def test_dringendes_byte_liegt_neben_dem_tls_strom(self):
        test_stoerungen.stoeren("/ts/punkte", "dringendes_byte", parameter={"ms": 300})
        sock = server.anfrage_senden(PUNKTE)
        # in der Pause: das Byte ist als dringend da (auf TCP, nicht in TLS) ...
        self.assertTrue(select.select([], [], [sock.sock], 5.0)[2])
        self.assertEqual(sock.sock.recv(1, socket.MSG_OOB), b"!")
        # ... und der TLS-Strom bleibt heil
        daten, wie = tls_lesen(sock)
        sock.close()
        self.assertEqual((daten.partition(b"\r\n\r\n")[2], wie), (PUNKTE_TEXT, "close_notify"))


class InhaltUeberTLS(UeberTLS, test_stoerungen.Inhalt):
    """Die Inhaltsstörungen über TLS, mit denselben Tests wie ohne."""


class Handschlag(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def stoeren(self, modus, **daten):
        antwort = server.steuern("stoerung", modus=modus, **daten)
        self.assertTrue(antwort["ok"], antwort)
        return antwort["stoerung"]

    def test_tls_schweigen_antwortet_nie_auf_den_client_hello(self):
        self.stoeren("tls_schweigen", anzahl=1)
        sock = server.klartext_verbinden()
        sock.sendall(client_hallo())
        self.assertEqual(roh_lesen(sock, 0.5), (b"", True))
        sock.close()
        # verbraucht: die nächste Verbindung geht
        self.assertEqual(server.holen(PUNKTE)[2], PUNKTE_TEXT)
        self.assertEqual([(v["ergebnis"], v["stoerung"]) for v in server.steuern("tls")["verbindungen"]
                          if v["stoerung"]], [("gestoert", "tls_schweigen")])

    def test_tls_schweigen_mit_frist_schliesst(self):
        self.stoeren("tls_schweigen", anzahl=1, parameter={"ms": 200})
        # Wie das Ende im Handschlag heißt, hängt von der Fassung von Python ab
        # (SSLEOFError, SSLZeroReturnError): jedes ist ein Ende ohne Handschlag.
        with self.assertRaises((ssl.SSLEOFError, ssl.SSLZeroReturnError, ConnectionResetError)):
            server.verbinden(zeitlimit=5)

    def test_tls_teil_schickt_nur_den_anfang(self):
        # ohne bytes genau der erste Satz, das ServerHello; mit bytes so viele
        for parameter in ({}, {"bytes": 7}):
            with self.subTest(parameter=parameter):
                self.stoeren("tls_teil", anzahl=1, parameter=parameter)
                sock = server.klartext_verbinden()
                sock.sendall(client_hallo())
                daten, offen = roh_lesen(sock, 0.5)
                sock.close()
                self.assertTrue(offen)
                art, _, laenge = struct.unpack_from(">BHH", daten)
                self.assertEqual((art, daten[5]), (0x16, 2))  # Handschlag-Satz, ServerHello
                self.assertEqual(len(daten), parameter.get("bytes", 5 + laenge))

    def test_der_client_wartet_bis_zu_seiner_frist(self):
        for modus in ("tls_schweigen", "tls_teil"):
            with self.subTest(modus=modus):
                self.stoeren(modus, anzahl=1)
                with self.assertRaises(socket.timeout):
                    server.verbinden(zeitlimit=0.5)

    def test_steuerung_im_klartext_geht_waehrend_jeder_handschlag_steht(self):
        self.stoeren("tls_schweigen", anzahl=-1)
        with self.assertRaises(socket.timeout):
            server.verbinden(zeitlimit=0.3)
        sock = server.klartext_verbinden()
        sock.sendall(b"POST /steuerung/stoerungen/leeren HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n")
        self.assertEqual(antwort_zerlegen(alles_lesen(sock))[0], 200)
        sock.close()
        self.assertEqual(server.holen(PUNKTE)[2], PUNKTE_TEXT)

    def test_falsche_angaben_und_ohne_tls(self):
        for daten in ({"modus": "tls_teil", "pfad": "/ts/punkte"}, {"modus": "tls_schweigen", "genau": True},
                      {"modus": "tls_teil", "parameter": {"bytes": -1}}):
            with self.subTest(daten=daten):
                antwort = server.steuern("stoerung", **daten)
                self.assertEqual((antwort["ok"], antwort["_status"]), (False, 400))
        ohne = Server()
        try:
            antwort = ohne.steuern("stoerung", modus="tls_schweigen")
            self.assertEqual((antwort["ok"], antwort["_status"]), (False, 400))
            self.assertIn("--tls", antwort["fehler"])
            self.assertEqual(ohne.steuern("tls")["tls"], False)
        finally:
            ohne.beenden()


class Vermerke(unittest.TestCase):
    """Was /steuerung/tls über Verbindungen sagt, die keine Anfrage brachten."""

    def setUp(self):
        server.steuern("zuruecksetzen")

    def letzte(self):
        return server.steuern("tls")["verbindungen"][-2]  # die letzte ist die Steuerung selbst

    def test_abgelehntes_zertifikat_und_schliessen_nach_dem_handschlag(self):
        # ein Client, der der Wurzel nicht traut, bricht im Handschlag ab
        fremder = ssl.create_default_context(cafile=zert("fremde_ca")[0])
        with self.assertRaises(ssl.SSLCertVerificationError):
            server.verbinden(kontext=fremder)
        v = self.letzte()
        self.assertEqual((v["ergebnis"], v["name"], v["grund"]),
                         ("abgebrochen", TLS_NAME, "TLSV1_ALERT_UNKNOWN_CA"))
        # einer, der erst nach dem Handschlag prüft und dann geht, schickt keine Anfrage
        sock = server.verbinden()
        sock.close()
        v = self.letzte()
        self.assertEqual((v["ergebnis"], v["name"], v["version"]), ("ohne_anfrage", TLS_NAME, "TLSv1.3"))
        self.assertEqual(server.steuern("protokoll")["anfragen"], [])

    def test_ab_und_leeren(self):
        ab = server.steuern("tls")["verbindungen"][-1]["nr"]  # diese Frage selbst
        server.holen(PUNKTE)
        neu = server.steuern("tls", ab=ab)["verbindungen"]
        self.assertEqual([(v["nr"], v["ergebnis"]) for v in neu], [(ab + 1, "anfrage"), (ab + 2, "offen")])
        server.steuern("protokoll/leeren")
        # geleert samt der Verbindung, die leeren ließ; die Nummern laufen weiter
        self.assertEqual([v["nr"] for v in server.steuern("tls")["verbindungen"]], [ab + 4])


class Zertifikate(unittest.TestCase):
    def test_tauschen_gilt_fuer_neue_verbindungen(self):
        # (Zertifikat, Prüfcode von OpenSSL beim Client oder None)
        faelle = (("abgelaufen", 10), ("falscher_name", 62), ("fremd", 20), ("selbst", 18), ("server", None))
        eigener = Server(tls="server")
        try:
            for name, code in faelle:
                with self.subTest(zert=name):
                    z, s = zert(name)
                    # im Klartext, denn über TLS lehnte der Client die Steuerung selbst ab
                    antwort = eigener.steuern_klartext("tls/zertifikat", zert=z, schluessel=s)
                    self.assertTrue(antwort["ok"], antwort)
                    if code is None:
                        self.assertEqual(eigener.holen(PUNKTE)[2], PUNKTE_TEXT)
                        continue
                    with self.assertRaises(ssl.SSLCertVerificationError) as fehler:
                        eigener.verbinden()
                    self.assertEqual(fehler.exception.verify_code, code)
            antwort = eigener.steuern_klartext("tls/zertifikat", zert=zert("server")[0],
                                               schluessel=zert("fremd")[1])
            self.assertEqual((antwort["ok"], antwort["_status"]), (False, 400))
            self.assertEqual(eigener.holen(PUNKTE)[2], PUNKTE_TEXT)  # das alte gilt weiter
        finally:
            eigener.beenden()

    def test_hoechstens_12(self):
        eigener = Server(zusatz=("--steuerung", "--tls-hoechstens", "1.2"), tls="server")
        try:
            sock = eigener.verbinden()
            self.assertEqual(sock.version(), "TLSv1.2")
            sock.close()
            self.assertEqual(eigener.steuern("tls")["hoechstens"], "1.2")
        finally:
            eigener.beenden()

    def test_verbotene_starts(self):
        z, s = zert("server")
        for zusatz in (("--tls", z, os.path.join(zertifikate(), "gibtsnicht.key")),
                       ("--tls", z, zert("fremd")[1]),  # Schlüssel passt nicht
                       ("--tls", s, s),
                       ("--tls-hoechstens", "1.2"),
                       ("--tls", z, s, "--tls-hoechstens", "1.1")):
            with self.subTest(zusatz=zusatz):
                lauf = subprocess.run([sys.executable, PROGRAMM, "--port", "0", "--welt", TESTWELT, *zusatz],
                                      capture_output=True, timeout=20)
                self.assertEqual(lauf.returncode, 2)
                self.assertEqual(lauf.stdout, b"")
                self.assertTrue(lauf.stderr.strip())


if __name__ == "__main__":
    unittest.main()
