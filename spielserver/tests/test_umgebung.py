"""/ts/umgebung: Zeilenformat, Absagen und die Hörweite."""

import re
import unittest

from tests.hilfen import Server, kennung_kodieren, umgebung_ziel

server = None

ZAHL = r"-?\d+(?:\.\d+)?"
SELBST = re.compile(rf"^selbst ({ZAHL}) ({ZAHL}) ({ZAHL}) ({ZAHL}) ({ZAHL}) ({ZAHL})$")
KARTE = re.compile(rf"^karte ({ZAHL}) ({ZAHL})$")
NAH = re.compile(rf"^nah (\S{{1,63}}) ({ZAHL}) ({ZAHL}) ({ZAHL})$")


def setUpModule():
    global server
    server = Server()


def tearDownModule():
    server.beenden()


def nah_kennungen(text):
    return [NAH.match(z).group(1) for z in text.split("\n") if z.startswith("nah ")]


class Format(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_wassertier_im_spiel(self):
        server.steuern("bewegen", code="test-wasser", pos=[12.5, 3, -88.25], blick=[0, 0, 1])
        text = server.text(umgebung_ziel("test-wasser", "Test+Wasser/1="))
        self.assertTrue(text.endswith("\n"))
        zeilen = text.rstrip("\n").split("\n")
        selbst = SELBST.match(zeilen[0])
        self.assertIsNotNone(selbst, zeilen[0])
        self.assertEqual([float(v) for v in selbst.groups()], [12.5, 3.0, -88.25, 0.0, 0.0, 1.0])
        karte = KARTE.match(zeilen[1])
        self.assertIsNotNone(karte, zeilen[1])
        # Kartenzahlen sind tausendfach: erste = x, zweite = z
        self.assertEqual([float(v) for v in karte.groups()], [12500.0, -88250.0])
        self.assertEqual(zeilen[2], "beute ja")
        self.assertNotIn("\r", text)

    def test_landtier_bekommt_beute_nein(self):
        text = server.text(umgebung_ziel("test-land", "Test-Land_2"))
        self.assertIn("\nbeute nein\n", text)

    def test_feste_kartenzahlen(self):
        server.steuern("spieler", code="test-land", karte=[-254000, 112500])
        text = server.text(umgebung_ziel("test-land", "Test-Land_2"))
        self.assertIn("\nkarte -254000.00 112500.00\n", text)

    def test_absagen_mit_aus_zeile(self):
        faelle = [
            ("unbekannter Code", "/ts/umgebung?code=gibtsnicht&kennung=X&modus=normal"),
            ("nicht im Spiel", umgebung_ziel("test-aus", "Test.Aus~3")),
            ("fremde Kennung", umgebung_ziel("test-wasser", "Test-Land_2")),
            ("leere Kennung", "/ts/umgebung?code=test-wasser&kennung=&modus=normal"),
            ("kein Code", "/ts/umgebung?code=&kennung=X&modus=normal"),
        ]
        for name, ziel in faelle:
            with self.subTest(name):
                text = server.text(ziel)
                self.assertRegex(text, r"^aus \S.*\n$")
                self.assertEqual(text.count("\n"), 1)
                self.assertNotIn("selbst ", text)
                # das Plugin nimmt ab dem vierten Byte höchstens 127 Bytes
                self.assertLessEqual(len(text.encode("utf-8")) - 4, 127)

    def test_kennung_prozent_dekodiert_plus_bleibt_plus(self):
        kodiert = kennung_kodieren("Test+Wasser/1=")
        self.assertEqual(kodiert, "Test%2BWasser%2F1%3D")
        text = server.text(f"/ts/umgebung?code=test-wasser&kennung={kodiert}&modus=normal")
        self.assertTrue(text.startswith("selbst "))
        # ein wörtliches '+' ist ein '+', kein Leerzeichen
        text = server.text("/ts/umgebung?code=test-wasser&kennung=Test+Wasser%2F1%3D&modus=normal")
        self.assertTrue(text.startswith("selbst "), text)

    def test_nah_zeilen_tragen_kennungen_woertlich(self):
        # kodierte Kennungen anderer Spieler erscheinen in nah-Zeilen wörtlich
        server.steuern("bewegen", code="test-land", pos=[3, 0, 4])
        text = server.text(umgebung_ziel("test-wasser", "Test+Wasser/1="))
        self.assertEqual(nah_kennungen(text), ["Test-Land_2"])
        server.steuern("spieler", code="test-land", kennung="Land+Mit/Zeichen=")
        text = server.text(umgebung_ziel("test-wasser", "Test+Wasser/1="))
        self.assertEqual(nah_kennungen(text), ["Land+Mit/Zeichen="])


class Hoerweite(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")
        server.steuern("bewegen", code="test-wasser", pos=[0, 0, 0])

    def sprecher(self, pos, modus):
        """test-land spricht mit `modus`; der Server lernt es aus dessen Anfrage."""
        server.steuern("bewegen", code="test-land", pos=pos)
        text = server.text(umgebung_ziel("test-land", "Test-Land_2", modus))
        self.assertTrue(text.startswith("selbst "))

    def hoert(self, modus_hoerer="normal"):
        text = server.text(umgebung_ziel("test-wasser", "Test+Wasser/1=", modus_hoerer))
        return "Test-Land_2" in nah_kennungen(text)

    def test_grenzen_der_drei_reichweiten(self):
        # (3,4,0)*k liegt genau k*5 m entfernt
        faelle = [("fluestern", [3, 0, 4], True), ("fluestern", [3.01, 0, 4], False),
                  ("normal", [9, 0, 12], True), ("normal", [9.01, 0, 12], False),
                  ("rufen", [60, 0, 80], True), ("rufen", [60.01, 0, 80], False),
                  ("fluestern", [0, 4.9, 0], True), ("normal", [0, 0, -14.9], True)]
        for modus, pos, erwartet in faelle:
            with self.subTest(modus=modus, pos=pos):
                self.sprecher(pos, modus)
                self.assertEqual(self.hoert(), erwartet)

    def test_reichweite_des_sprechers_zaehlt_nicht_die_des_hoerers(self):
        self.sprecher([0, 0, 10], "fluestern")
        self.assertFalse(self.hoert("rufen"))
        # umgekehrt: test-wasser ruft, test-land flüstert, 10 m: test-land hört test-wasser
        server.text(umgebung_ziel("test-wasser", "Test+Wasser/1=", "rufen"))
        text = server.text(umgebung_ziel("test-land", "Test-Land_2", "fluestern"))
        self.assertEqual(nah_kennungen(text), ["Test+Wasser/1="])

    def test_letzter_modus_gilt(self):
        self.sprecher([0, 0, 50], "rufen")
        self.assertTrue(self.hoert())
        self.sprecher([0, 0, 50], "normal")
        self.assertFalse(self.hoert())
        self.sprecher([0, 0, 50], "quatsch")  # unbekannt zählt als normal
        self.assertFalse(self.hoert())

    def test_nur_spieler_im_spiel(self):
        self.sprecher([0, 0, 2], "normal")
        server.steuern("tier", code="test-land", im_spiel=False)
        self.assertFalse(self.hoert())

    def test_hoechstens_64_naechste_zuerst(self):
        for i in range(70):
            server.steuern("spieler", code=f"menge-{i}", kennung=f"Menge+{i:02d}=",
                           im_spiel=True, art="Dryosaurus", pos=[0, 0, 70 - i], modus="rufen")
        text = server.text(umgebung_ziel("test-wasser", "Test+Wasser/1="))
        self.assertEqual(text.count("\nnah "), 64)
        zeilen = [NAH.match(z) for z in text.split("\n") if z.startswith("nah ")]
        abstaende = [float(z.group(4)) for z in zeilen]
        self.assertEqual(abstaende, sorted(abstaende))
        self.assertEqual(abstaende[0], 1.0)
        self.assertEqual(abstaende[-1], 64.0)
        self.assertLess(len(text.encode("utf-8")), 16384)


if __name__ == "__main__":
    unittest.main()
