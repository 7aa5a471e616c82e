"""Der Prüfer mit https://: sauber gegen den Referenzserver mit der Test-CA,
jedes schlechte Zertifikat mit seinem Grund abgelehnt, nie im Klartext."""

import os
import socket
import ssl
import threading
import unittest

from tests.hilfen import Server, zert, zertifikate
from tests.test_pruefen import Attrappe, abschnitt, http, laufen

server = None


def setUpModule():
    global server
    server = Server(tls="server")


def tearDownModule():
    server.beenden()


def ca():
    return os.path.join(zertifikate(), "ca.pem")


def zertifikat_setzen(name):
    z, s = zert(name)
    antwort = server.steuern_klartext("tls/zertifikat", zert=z, schluessel=s)
    assert antwort["ok"], antwort


class GegenReferenz(unittest.TestCase):
    def setUp(self):
        zertifikat_setzen("server")
        server.steuern_klartext("zuruecksetzen")

    def test_sauber_mit_test_ca_und_alles_ueber_tls(self):
        rc, aus, _ = laufen(f"https://localhost:{server.port}", "--ca", ca(), "--code", "test-wasser",
                            "--kennung", "Test+Wasser/1=")
        self.assertEqual(rc, 0, aus)
        self.assertIn("Ergebnis: ohne Befund.", aus)
        teil = abschnitt(aus, "TLS")
        self.assertIn("liest: TLS 1.3 (", teil)
        self.assertIn("liest: TLS 1.2 geht auch", teil)
        self.assertIn("Zertifikat für farnek.test, localhost, ausgestellt von „Farnek Test-CA“", teil)
        self.assertIn("46 Beuteplätze", aus)
        self.assertIn("BMP 332 × 332, 24 Bit", aus)
        # dieselben Anfragen wie über HTTP, jede über TLS mit dem Namen aus der Adresse
        anfragen = server.steuern_klartext("protokoll")["anfragen"]
        self.assertEqual([a["pfad"] for a in anfragen], [
            "/ts/umgebung", "/ts/umgebung", "/ts/beute", "/ts/lager", "/ts/punkte", "/ts/lager/ereignisse",
            "/ts/lager/ereignisse", "/download/gateway-map.bmp"])
        self.assertEqual({(a["tls"]["version"], a["tls"]["name"]) for a in anfragen}, {("TLSv1.3", "localhost")})
        # der Bericht über TLS kam aus zwei Handschlägen ohne Anfrage (1.3 und 1.2)
        vorab = [(v["version"], v["ergebnis"]) for v in server.steuern_klartext("tls")["verbindungen"][:2]]
        self.assertEqual(vorab, [("TLSv1.3", "ohne_anfrage"), ("TLSv1.2", "ohne_anfrage")])

    def test_jedes_schlechte_zertifikat_mit_seinem_grund(self):
        # (Zertifikat des Servers, Host in der Adresse, mit --ca, erwarteter Grund)
        faelle = (
            ("abgelaufen", "localhost", True, "Zertifikat abgelehnt – abgelaufen"),
            ("falscher_name", "localhost", True, "Zertifikat abgelehnt – falscher Name: das Zertifikat nennt „localhost“ nicht"),
            ("fremd", "localhost", True, f"Zertifikat abgelehnt – unbekannter Aussteller: keine Stelle aus der Datei {ca()}"),
            ("selbst", "localhost", True, "Zertifikat abgelehnt – selbst unterschrieben"),
            ("server", "localhost", False,
             "Zertifikat abgelehnt – unbekannter Aussteller: keine Stelle aus dem Vertrauensspeicher dieser Maschine"),
            ("server", "127.0.0.1", True,
             "Zertifikat abgelehnt – falscher Name: die IP-Adresse 127.0.0.1 steht nicht im Zertifikat"),
        )
        for name, wirt, mit_ca, grund in faelle:
            with self.subTest(zert=name, wirt=wirt, mit_ca=mit_ca):
                zertifikat_setzen(name)
                server.steuern_klartext("protokoll/leeren")
                rc, aus, _ = laufen(f"https://{wirt}:{server.port}", *(("--ca", ca()) if mit_ca else ()),
                                    "--code", "test-wasser")
                self.assertEqual(rc, 1, aus)
                self.assertIn("BEFUND: " + grund, aus)
                self.assertIn("nichts weiter geprüft", aus)
                self.assertIn("Ergebnis: 1 Befund(e).", aus)
                self.assertNotIn("== Umgebung", aus)
                # keine Anfrage ging hinaus, weder über TLS noch im Klartext
                self.assertEqual(server.steuern_klartext("protokoll")["anfragen"], [])

    def test_bald_ablaufendes_zertifikat(self):
        zertifikat_setzen("bald")
        rc, aus, _ = laufen(f"https://localhost:{server.port}", "--ca", ca(), "--code", "test-wasser",
                            "--kennung", "Test+Wasser/1=", "--ohne-karte")
        self.assertEqual(rc, 1, aus)
        teil = abschnitt(aus, "TLS")
        self.assertRegex(teil, r"BEFUND: das Zertifikat läuft in [67] Tag\(en\) ab")
        self.assertIn("Ergebnis: 1 Befund(e).", aus)

    def test_steht_der_handschlag_ist_der_server_nicht_erreichbar(self):
        server.steuern_klartext("stoerung", modus="tls_schweigen", anzahl=1)
        rc, aus, _ = laufen(f"https://localhost:{server.port}", "--ca", ca(), "--code", "test-wasser")
        self.assertEqual(rc, 2, aus)
        self.assertIn("BEFUND: TLS-Handschlag: 4 s lang kein Byte (Stillstand)", aus)
        self.assertIn("Server nicht erreichbar", aus)

    def test_http_bleibt_http(self):
        # ohne https:// kein TLS, auch wenn der Server nur TLS spricht: dessen 400 ist der Befund
        rc, aus, _ = laufen(f"http://127.0.0.1:{server.port}", "--code", "test-wasser", "--ohne-karte")
        self.assertEqual(rc, 1, aus)
        self.assertIn("Status 400", abschnitt(aus, "Umgebung"))
        anfragen = server.steuern_klartext("protokoll")["anfragen"]
        self.assertTrue(anfragen)
        self.assertEqual({a["tls"] for a in anfragen}, {None})


class OhneReferenz(unittest.TestCase):
    def test_kein_tls_am_port_und_kein_ausweichen_auf_http(self):
        # ein Server, der nur HTTP spricht und auf alles sofort 400 sagt
        horcher = socket.create_server(("127.0.0.1", 0))
        empfangen = []

        def laufen_lassen():
            while True:
                try:
                    verbindung, _ = horcher.accept()
                except OSError:
                    return
                verbindung.settimeout(5)
                try:
                    empfangen.append(verbindung.recv(65536))
                    verbindung.sendall(http(b"kaputt\n", "400 Bad Request"))
                except OSError:
                    pass
                verbindung.close()
        threading.Thread(target=laufen_lassen, daemon=True).start()
        try:
            rc, aus, _ = laufen(f"https://localhost:{horcher.getsockname()[1]}", "--code", "x")
        finally:
            horcher.close()
        self.assertEqual(rc, 1, aus)
        self.assertIn("BEFUND: kein TLS: an diesem Port antwortet der Server nicht mit TLS", aus)
        self.assertIn("weicht nie auf HTTP aus", aus)
        self.assertEqual(len(empfangen), 1)
        self.assertEqual(empfangen[0][:1], b"\x16")  # ein ClientHello, kein GET

    def test_nur_tls_13_ist_ein_befund(self):
        kontext = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        kontext.minimum_version = ssl.TLSVersion.TLSv1_3
        kontext.load_cert_chain(*zert("server"))
        attrappe = Attrappe(kontext)
        try:
            rc, aus, _ = laufen(f"https://localhost:{attrappe.port}", "--ca", ca(), "--code", "c",
                                "--kennung", "k")
        finally:
            attrappe.beenden()
        self.assertEqual(rc, 1, aus)
        teil = abschnitt(aus, "TLS")
        self.assertIn("BEFUND: mit TLS 1.2 geht es nicht: Schannel unter Windows 10", teil)
        self.assertIn("Ergebnis: 1 Befund(e).", aus)  # die Endpunkte selbst ohne Befund
        self.assertIn("5 Punkte, nächster in 60 s", aus)


if __name__ == "__main__":
    unittest.main()
