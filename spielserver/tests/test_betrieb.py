"""Start und Ende, Kartendatei, Beuteplätze, Protokoll, Bots und die Demo-Welt."""

import re
import signal
import struct
import unittest

import json
import subprocess
import sys
import time

from tests.hilfen import (DEMOWELT, PROGRAMM, TESTWELT, Server, alles_lesen, antwort_zerlegen,
                          umgebung_ziel)

server = None

OBEN, UNTEN, LINKS, RECHTS = -614.4, 617.6, -549.6, 682.4


def setUpModule():
    global server
    server = Server()


def tearDownModule():
    server.beenden()


def horcht_nur_auf_loopback(port):
    """Aus /proc/net/tcp: alle horchenden Sockets dieses Ports (Adresse hex)."""
    adressen = []
    with open("/proc/net/tcp") as datei:
        for zeile in datei.readlines()[1:]:
            teile = zeile.split()
            adresse, port_hex = teile[1].split(":")
            if int(port_hex, 16) == port and teile[3] == "0A":
                adressen.append(adresse)
    return adressen


class StartUndEnde(unittest.TestCase):
    def test_erste_zeile_und_loopback(self):
        self.assertRegex(server.erste_zeile, r"^Spielserver läuft auf http://127\.0\.0\.1:\d+\n$")
        self.assertEqual(horcht_nur_auf_loopback(server.port), ["0100007F"])

    def test_beendet_sich_sauber_auf_signale(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum):
                eigener = Server()
                # eine hängende Verbindung darf das Ende nicht aufhalten
                eigener.steuern("stoerung", pfad="/ts/punkte", modus="schweigen")
                sock = eigener.anfrage_senden("/ts/punkte?code=test-wasser")
                eigener.prozess.send_signal(signum)
                self.assertEqual(eigener.prozess.wait(10), 0)
                sock.close()
                eigener.beenden()

    def test_steuerung_nur_auf_wunsch_und_mit_token(self):
        # (Startoptionen, Token-Kopfzeile, erwarteter Status von /steuerung/zustand)
        faelle = (
            ((), None, 404),
            (("--steuerung",), None, 200),
            (("--steuerung-token", "geheim"), None, 403),
            (("--steuerung-token", "geheim"), "falsch", 403),
            (("--steuerung-token", "geheim"), "geheim", 200),
        )
        for zusatz, token, erwartet in faelle:
            with self.subTest(zusatz=zusatz, token=token):
                eigener = Server(zusatz=zusatz)
                try:
                    sock = eigener.verbinden()
                    sock.sendall(b"GET /steuerung/zustand HTTP/1.1\r\nHost: x\r\n"
                                 + (b"Steuerung-Token: " + token.encode() + b"\r\n" if token else b"")
                                 + b"\r\n")
                    status, _, koerper = antwort_zerlegen(alles_lesen(sock))
                    sock.close()
                    self.assertEqual(status, erwartet)
                    if erwartet == 200:
                        self.assertIn("spieler", json.loads(koerper))
                    # die Spieler-Endpunkte gehen in jedem Fall
                    self.assertTrue(eigener.text("/ts/punkte?code=test-wasser").startswith("ok 10 "))
                finally:
                    eigener.beenden()

    def test_adresse_und_verbotene_starts(self):
        eigener = Server(zusatz=("--adresse", "0.0.0.0", "--steuerung-token", "t"))
        try:
            self.assertEqual(eigener.erste_zeile, f"Spielserver läuft auf http://0.0.0.0:{eigener.port}\n")
            self.assertEqual(horcht_nur_auf_loopback(eigener.port), ["00000000"])
        finally:
            eigener.beenden()
        for zusatz in (("--adresse", "0.0.0.0", "--steuerung"), ("--adresse", "kein.name"),
                       ("--steuerung-token", "")):
            with self.subTest(zusatz=zusatz):
                lauf = subprocess.run([sys.executable, PROGRAMM, "--port", "0", "--welt", TESTWELT,
                                       *zusatz], capture_output=True, timeout=20)
                self.assertEqual(lauf.returncode, 2)
                self.assertEqual(lauf.stdout, b"")
                self.assertTrue(lauf.stderr.strip())

    def test_unbekannter_pfad_und_methode(self):
        status, kopfzeilen, koerper = server.holen("/ts/gibtsnicht?code=test-wasser")
        self.assertEqual(status, 404)
        self.assertTrue(koerper)
        self.assertEqual(kopfzeilen["content-type"], "text/plain; charset=utf-8")
        sock = server.anfrage_senden("/ts/punkte?code=test-wasser", methode="POST", koerper=b"{}")
        self.assertEqual(antwort_zerlegen(alles_lesen(sock))[0], 405)
        sock.close()

    def test_kopfzeilen_der_textantworten(self):
        status, kopfzeilen, koerper = server.holen("/ts/punkte?code=test-wasser")
        self.assertEqual(status, 200)
        self.assertEqual(kopfzeilen["content-type"], "text/plain; charset=utf-8")
        self.assertEqual(int(kopfzeilen["content-length"]), len(koerper))


class Kartendatei(unittest.TestCase):
    def test_bmp_24_bit_von_unten_nach_oben(self):
        status, kopfzeilen, daten = server.holen("/download/gateway-map.bmp")
        self.assertEqual(status, 200)
        self.assertEqual(int(kopfzeilen["content-length"]), len(daten))
        kennung, groesse, _, _, versatz = struct.unpack_from("<2sIHHI", daten, 0)
        (kopf, breite, hoehe, ebenen, bits, kompression, bildgroesse,
         _, _, _, _) = struct.unpack_from("<IiiHHIIiiII", daten, 14)
        self.assertEqual((kennung, groesse, versatz), (b"BM", len(daten), 54))
        self.assertEqual((kopf, ebenen, bits, kompression), (40, 1, 24, 0))
        self.assertGreater(hoehe, 0)  # positiv = unterste Zeile zuerst
        self.assertTrue(200 <= breite <= 600 and breite == hoehe)
        zeile = (breite * 3 + 3) // 4 * 4
        self.assertEqual(bildgroesse, zeile * hoehe)
        self.assertEqual(len(daten), 54 + zeile * hoehe)

        def punkt(spalte, zeile_von_oben):
            stelle = 54 + (hoehe - 1 - zeile_von_oben) * zeile + spalte * 3
            b, g, r = daten[stelle:stelle + 3]
            return r, g, b
        # die Ecken sind Meer (blau überwiegt), die Mitte ist Land (nicht blau)
        for ecke in ((0, 0), (breite - 1, 0), (0, hoehe - 1), (breite - 1, hoehe - 1)):
            r, g, b = punkt(*ecke)
            self.assertGreater(b, r, ecke)
        r, g, b = punkt(breite // 2 - 30, hoehe // 2 - 30)
        self.assertGreaterEqual(max(r, g), b)


class Beute(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_liste_fuer_wassertiere(self):
        status, _, koerper = server.holen("/ts/beute?code=test-wasser")
        self.assertLess(len(koerper), 32768)
        zeilen = koerper.decode("utf-8").rstrip("\n").split("\n")
        self.assertEqual(zeilen[0], "ok")
        arten = {}
        for z in zeilen[1:]:
            treffer = re.match(r"^(fisch|krabbe|schildkroete) (-?\d+\.\d+) (-?\d+\.\d+)$", z)
            self.assertIsNotNone(treffer, z)
            x, y = float(treffer.group(2)), float(treffer.group(3))
            self.assertTrue(OBEN <= x <= UNTEN and LINKS <= y <= RECHTS, z)
            arten[treffer.group(1)] = arten.get(treffer.group(1), 0) + 1
        self.assertEqual(set(arten), {"fisch", "krabbe", "schildkroete"})
        self.assertTrue(24 <= len(zeilen) - 1 <= 100)

    def test_absagen(self):
        for code in ("test-land", "test-aus", "niemand"):
            with self.subTest(code):
                text = server.text(f"/ts/beute?code={code}")
                self.assertRegex(text, r"^aus - \S.*\n$")
                self.assertLessEqual(len(text.encode("utf-8")), 64 + 6)


class Protokoll(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_reihenfolge_rohe_abfrage_und_leeren(self):
        server.holen("/ts/punkte?code=test-wasser")
        server.holen("/ts/lager/l%C3%B6schen?code=a+b%2Bc&nr=3")
        server.holen("/download/gateway-map.bmp")
        server.steuern("zustand")  # die Steuerung steht nicht im Protokoll
        anfragen = server.steuern("protokoll")["anfragen"]
        self.assertEqual([(a["methode"], a["pfad"], a["abfrage"]) for a in anfragen],
                         [("GET", "/ts/punkte", "code=test-wasser"),
                          ("GET", "/ts/lager/l%C3%B6schen", "code=a+b%2Bc&nr=3"),
                          ("GET", "/download/gateway-map.bmp", "")])
        self.assertEqual(anfragen[1]["pfad_klar"], "/ts/lager/löschen")
        self.assertEqual(anfragen[1]["parameter"], [["code", "a+b+c"], ["nr", "3"]])
        self.assertEqual(anfragen[0]["user_agent"], "FarnekVoice/1.25-test")
        zeiten = [a["zeit"] for a in anfragen]
        self.assertEqual(zeiten, sorted(zeiten))
        self.assertEqual([a["nr"] for a in server.steuern("protokoll", ab=anfragen[1]["nr"])
                          ["anfragen"]], [anfragen[2]["nr"]])
        server.steuern("protokoll/leeren")
        self.assertEqual(server.steuern("protokoll")["anfragen"], [])

    def test_zeitstempel_auf_der_monotonen_uhr_dieses_rechners(self):
        # Der Server schreibt angekommen_ns und zuletzt_ns auf derselben Uhr, die
        # dieser Prozess liest: beide liegen zwischen Senden und Ende der Antwort,
        # und zuletzt_ns ist das letzte Byte, nicht der Kopf (tropfen: vor jedem
        # Stück des Körpers 100 ms) und nicht die Ankunft (verzögert: 300 ms).
        ziel = "/ts/punkte?code=test-wasser"
        koerper = server.text(ziel).encode("utf-8")
        schritt = max(1, len(koerper) // 5)
        stuecke = -(-len(koerper) // schritt)
        faelle = (  # (Störung, mindestens so viele ms zwischen angekommen und zuletzt)
            (None, 0),
            ({"modus": "verzoegert", "parameter": {"ms": 300}}, 300),
            ({"modus": "tropfen", "parameter": {"bytes": schritt, "ms": 100}}, 100 * stuecke),
        )
        for stoerung, mindestens_ms in faelle:
            with self.subTest(stoerung=stoerung):
                server.steuern("zuruecksetzen")
                if stoerung:
                    server.steuern("stoerung", pfad="/ts/punkte", anzahl=1, **stoerung)
                vorher = time.monotonic_ns()
                sock = server.anfrage_senden(ziel)
                daten = b""
                erstes = None
                while True:
                    stueck = sock.recv(65536)
                    if not stueck:
                        break
                    if erstes is None:
                        erstes = time.monotonic_ns()
                    daten += stueck
                    letztes = time.monotonic_ns()
                sock.close()
                self.assertEqual(antwort_zerlegen(daten)[2], koerper)
                eintrag = server.steuern("protokoll")["anfragen"][-1]
                self.assertLessEqual(vorher, eintrag["angekommen_ns"])
                self.assertLess(eintrag["angekommen_ns"], erstes)
                # vor dem send des letzten Bytes, danach; beide nach der Pause davor
                self.assertLessEqual(eintrag["zuletzt_vor_ns"], eintrag["zuletzt_ns"])
                self.assertGreaterEqual(eintrag["zuletzt_vor_ns"] - eintrag["angekommen_ns"],
                                        mindestens_ms * 1_000_000)
                # Das letzte Byte ist beim Client, kurz nachdem der Server es los ist.
                self.assertLess(abs(letztes - eintrag["zuletzt_ns"]), 50_000_000)

    def test_ohne_gesendetes_byte_kein_zuletzt(self):
        server.steuern("stoerung", pfad="/ts/punkte", modus="verweigern", anzahl=1)
        sock = server.anfrage_senden("/ts/punkte?code=test-wasser")
        try:
            alles_lesen(sock)
        except ConnectionResetError:
            pass
        sock.close()
        eintrag = server.steuern("protokoll")["anfragen"][-1]
        self.assertEqual(eintrag["stoerung"], "verweigern")
        self.assertIsNone(eintrag["zuletzt_ns"])
        self.assertIsNone(eintrag["zuletzt_vor_ns"])
        self.assertIsInstance(eintrag["angekommen_ns"], int)

    def test_uhr_der_steuerung_liegt_zwischen_zwei_eigenen_lesungen(self):
        for _ in range(5):
            vorher = time.monotonic_ns()
            jetzt = server.steuern("uhr")["monotonic_ns"]
            nachher = time.monotonic_ns()
            self.assertLessEqual(vorher, jetzt)
            self.assertLessEqual(jetzt, nachher)


class Steuerung(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_bot_geht_nur_mit_schritten_und_wechselt_modus(self):
        def bot():
            return next(s for s in server.steuern("zustand")["spieler"] if s["code"] == "test-bot")
        start = bot()
        self.assertEqual(start["pos"], [0.0, 0.0, -200.0])
        server.steuern("schritt", n=5)  # 2 m/s, 1 s je Schritt
        nach = bot()
        self.assertEqual(nach["pos"], [0.0, 0.0, -190.0])
        self.assertEqual(nach["blick"], [0.0, 0.0, 1.0])
        self.assertEqual(nach["modus"], "rufen")
        server.steuern("schritt", n=50)  # 100 m weiter: am Ende umgedreht, zurück
        nach = bot()
        self.assertEqual(nach["pos"], [0.0, 0.0, -110.0])
        self.assertEqual(nach["blick"], [0.0, 0.0, -1.0])

    def test_bots_pausieren(self):
        self.assertTrue(server.steuern("zustand")["bots_pausiert"])
        self.assertEqual(server.steuern("bots", pausiert=False)["pausiert"], False)
        self.assertFalse(server.steuern("zustand")["bots_pausiert"])
        server.steuern("bots", pausiert=True)
        self.assertTrue(server.steuern("zustand")["bots_pausiert"])

    def test_spieler_anlegen_bewegen_und_fehler(self):
        antwort = server.steuern("spieler", code="neu", kennung="Neu+1=", im_spiel=True,
                                 art="Dryosaurus", pos=[1, 0, 1])
        self.assertTrue(antwort["ok"])
        self.assertEqual(server.steuern("bewegen", code="neu", x=-5)["spieler"]["pos"],
                         [-5.0, 0.0, 1.0])
        self.assertTrue(server.text(umgebung_ziel("neu", "Neu+1=")).startswith("selbst -5.00 0.00 1.00"))
        faelle = [("spieler", {"code": "neu", "art": "zwei Worte"}),
                  ("spieler", {"code": "neu", "plaetze": [{"nr": 4, "art": "X"}]}),
                  ("spieler", {"code": "neu", "unsinn": 1}),
                  ("bewegen", {"code": "gibtsnicht", "x": 1}),
                  ("tier", {"code": "neu", "pos": [0, 0, 0]})]
        for befehl, daten in faelle:
            with self.subTest(befehl=befehl, daten=daten):
                antwort = server.steuern(befehl, **daten)
                self.assertEqual((antwort["ok"], antwort["_status"]), (False, 400))
        self.assertEqual(server.steuern("gibtsnicht")["_status"], 404)

    def test_get_mit_abfrage(self):
        status, _, koerper = server.holen("/steuerung/bewegen?code=test-land&pos=%5B1%2C2%2C3%5D")
        self.assertEqual(status, 200)
        self.assertIn(b'"pos": [', koerper)
        self.assertTrue(server.text(umgebung_ziel("test-land", "Test-Land_2"))
                        .startswith("selbst 1.00 2.00 3.00 "))


class DemoWelt(unittest.TestCase):
    def test_bots_kommen_in_hoerweite_und_gehen(self):
        demo = Server(DEMOWELT)
        try:
            demo.steuern("bots", pausiert=True)
            ziel = umgebung_ziel("demo-code", "DemoSpieler+Eigen/Kennung=")
            gesehen = []
            for _ in range(200):
                text = demo.text(ziel)
                self.assertTrue(text.startswith("selbst "), text)
                gesehen.append(frozenset(z.split(" ")[1] for z in text.split("\n")
                                         if z.startswith("nah ")))
                demo.steuern("schritt", n=4)
            bots = {"Bot-Rex", "Bot+Ptera/1=", "Bot_Stego~3"}
            for bot in bots:
                with self.subTest(bot=bot):
                    self.assertIn(True, [bot in g for g in gesehen])
                    self.assertIn(False, [bot in g for g in gesehen])
            self.assertIn("\nbeute ja\n", demo.text(ziel))
        finally:
            demo.beenden()


if __name__ == "__main__":
    unittest.main()


class Stau(unittest.TestCase):
    """Im Stau hängt der Verbindungsaufbau (kein RST, kein SYN-ACK); danach
    nimmt der Server wieder an, und ein aufgegebener Versuch kommt nie an."""

    def test_verbindung_haengt_und_der_stau_endet_von_selbst(self):
        import socket
        import time
        s = Server()
        try:
            vorher = s.steuern("protokoll")["anfragen"]
            self.assertEqual(s.steuern("stau", ms=1500)["ok"], True)
            anfang = time.monotonic()
            versuch = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            versuch.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                versuch.connect(("127.0.0.1", s.port))
            versuch.close()  # aufgegeben, bevor ein Byte ging
            self.assertLess(time.monotonic() - anfang, 1.4)
            # Die Steuerung teilt den Port: sie antwortet erst nach dem Stau.
            self.assertEqual(s.steuern("stau", ms=0)["_status"], 400)
            self.assertGreaterEqual(time.monotonic() - anfang, 1.4)
            status, _, _ = s.holen("/ts/umgebung?code=nicht-da")
            self.assertEqual(status, 200)
            nachher = s.steuern("protokoll")["anfragen"]
            self.assertEqual(len(nachher) - len(vorher), 1)
        finally:
            s.beenden()
