"""Lager: Einlagern, Rausholen, Löschen mit ihren Regeln und Ereignissen,
dazu /ts/lager, /ts/punkte, /ts/lager/ereignisse und /ts/lager/hilfe."""

import re
import unittest

from tests.hilfen import Server, lager_antwort_lesen, umgebung_ziel

server = None

LOESCHEN_ROH = "/ts/lager/löschen".encode("utf-8")
LOESCHEN_KODIERT = b"/ts/lager/l%C3%B6schen"
EREIGNIS = re.compile(r"^ereignis (-?\d+) (\S{1,15}) (-?\d+) (-?\d+) (\S{1,63})$")


def setUpModule():
    global server
    server = Server()


def tearDownModule():
    server.beenden()


def aktion(pfad, code, nr=None):
    ziel = pfad + b"?code=" + code.encode("utf-8")
    if nr is not None:
        ziel += b"&nr=" + str(nr).encode("ascii")
    status, _, koerper = server.holen(ziel)
    if status != 200:
        raise AssertionError(f"Status {status}")
    # die Lager-Aktionen lesen höchstens 299 Bytes
    if len(koerper) > 299:
        raise AssertionError(f"Antwort zu lang: {len(koerper)} Bytes")
    return lager_antwort_lesen(koerper.decode("utf-8"))


def einlagern(code):
    return aktion(b"/ts/lager/einlagern", code)


def ausparken(code, nr):
    return aktion(b"/ts/lager/ausparken", code, nr)


def loeschen(code, nr, pfad=LOESCHEN_ROH):
    return aktion(pfad, code, nr)


def ereignisse(code, seit):
    text = server.text(f"/ts/lager/ereignisse?code={code}&seit={seit}")
    zeilen = text.rstrip("\n").split("\n")
    jetzt = [int(z[6:]) for z in zeilen if z.startswith("jetzt ")]
    liste = [EREIGNIS.match(z).groups() for z in zeilen if z.startswith("ereignis ")]
    return zeilen[0], jetzt, [(int(i), t, int(n), int(w), a) for i, t, n, w, a in liste]


def lager(code):
    """(figur-Felder, Liste der platz-Felder) wie das Plugin sie trennt."""
    text = server.text(f"/ts/lager?code={code}")
    zeilen = text.rstrip("\n").split("\n")
    assert zeilen[0] == "ok", text
    figur = None
    plaetze = []
    for z in zeilen[1:]:
        if z.startswith("figur "):
            figur = z[6:].split("|", 4)
            assert len(figur) == 5, z
        elif z.startswith("platz "):
            teile = z[6:].split("|", 5)
            assert len(teile) == 6, z
            plaetze.append(teile)
    return figur, plaetze


class Einlagern(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_erfolg_mit_werten_figur_stirbt_ereignis(self):
        status, nachricht, werte = einlagern("test-land")
        self.assertEqual(status, "ok")
        self.assertTrue(nachricht)
        self.assertEqual(werte, ("Tyrannosaurus", 90, 1))
        figur, plaetze = lager("test-land")
        self.assertEqual(figur[0], "-")
        self.assertEqual(figur[3], "0")
        self.assertEqual(plaetze, [["1", "Tyrannosaurus", "90", "eingeparkt", "0",
                                    plaetze[0][5]]])
        self.assertTrue(server.text(umgebung_ziel("test-land", "Test-Land_2")).startswith("aus"))
        kopf, jetzt, liste = ereignisse("test-land", 1000)
        self.assertEqual((kopf, jetzt), ("ok", [1001]))
        self.assertEqual(liste, [(1001, "stored", 1, 90, "Tyrannosaurus")])

    def test_erster_freier_platz(self):
        # test-wasser hat 1 und 2 belegt
        self.assertEqual(einlagern("test-wasser")[2], ("Sarcosuchus", 50, 3))
        server.steuern("spieler", code="test-land", plaetze=[
            {"nr": 1, "art": "Stegosaurus", "wachstum": 5}, {"nr": 3, "art": "Stegosaurus"}])
        self.assertEqual(einlagern("test-land")[2], ("Tyrannosaurus", 90, 2))

    def test_absagen(self):
        faelle = [("nicht im Spiel", "test-aus", "nein"), ("alle Plätze belegt", "test-voll", "nein"),
                  ("unbekannter Code", "niemand", "aus")]
        for name, code, erwartet in faelle:
            with self.subTest(name):
                status, nachricht, werte = einlagern(code)
                self.assertEqual(status, erwartet)
                self.assertTrue(nachricht)
                self.assertIsNone(werte)
        self.assertEqual(ereignisse("test-voll", 1000)[2], [])
        self.assertEqual(ereignisse("test-aus", 1000)[2], [])


class Rausholen(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_erfolg_gleiche_art(self):
        status, _, werte = ausparken("test-wasser", 1)
        self.assertEqual((status, werte), ("ok", ("Sarcosuchus", 70, 1)))
        figur, plaetze = lager("test-wasser")
        self.assertEqual(figur[:3], ["Sarcosuchus", "70", "100"])  # Wachstum vom Platz, Leben voll
        self.assertEqual([p[0] for p in plaetze], ["2"])
        self.assertEqual(ereignisse("test-wasser", 1000)[2], [(1001, "redeemed", 1, 70, "Sarcosuchus")])

    def test_absagen(self):
        faelle = [("andere Art", "test-wasser", 2), ("leerer Platz", "test-wasser", 3),
                  ("keine Zahl", "test-wasser", "x"), ("außerhalb", "test-wasser", 4),
                  ("ohne nr", "test-wasser", None), ("nicht im Spiel", "test-aus", 1),
                  ("gesperrter Zustand", "test-voll", 2), ("Sperrgrund", "test-voll", 3)]
        for name, code, nr in faelle:
            with self.subTest(name):
                status, nachricht, werte = ausparken(code, nr)
                self.assertEqual(status, "nein")
                self.assertTrue(nachricht)
                self.assertIsNone(werte)
        self.assertEqual(ausparken("niemand", 1)[0], "aus")
        self.assertEqual(len(lager("test-wasser")[1]), 2)
        self.assertEqual(ereignisse("test-wasser", 1000)[2], [])

    def test_rausholbar_in_lager_passt_zur_regel(self):
        _, plaetze = lager("test-wasser")
        self.assertEqual([(p[0], p[4]) for p in plaetze], [("1", "1"), ("2", "0")])
        self.assertEqual(plaetze[0][5], "")
        self.assertTrue(plaetze[1][5])
        server.steuern("tier", code="test-wasser", art="Tyrannosaurus")
        _, plaetze = lager("test-wasser")
        self.assertEqual([p[4] for p in plaetze], ["0", "1"])
        _, plaetze = lager("test-voll")
        self.assertEqual([(p[3], p[4]) for p in plaetze],
                         [("eingeparkt", "1"), ("gesperrt", "0"), ("eingeparkt", "0")])
        self.assertEqual(plaetze[2][5], "Platz wird gerade geprüft")


class Loeschen(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_roher_und_kodierter_pfad(self):
        for pfad, nr in ((LOESCHEN_ROH, 1), (LOESCHEN_KODIERT, 2)):
            with self.subTest(pfad=pfad):
                status, _, werte = loeschen("test-wasser", nr, pfad)
                self.assertEqual(status, "ok")
                self.assertEqual(werte[2], nr)
        self.assertEqual(lager("test-wasser")[1], [])
        self.assertEqual(ereignisse("test-wasser", 1000)[2],
                         [(1001, "deleted", 1, 70, "Sarcosuchus"),
                          (1002, "deleted", 2, 33, "Tyrannosaurus")])

    def test_loeschen_braucht_kein_spiel(self):
        self.assertEqual(loeschen("test-aus", 1)[0], "ok")

    def test_absagen(self):
        for name, code, nr in (("leer", "test-wasser", 3), ("gesperrt", "test-voll", 2),
                               ("keine Zahl", "test-wasser", "")):
            with self.subTest(name):
                self.assertEqual(loeschen(code, nr)[0], "nein")
        self.assertEqual(loeschen("niemand", 1)[0], "aus")
        self.assertEqual(ereignisse("test-wasser", 1000)[2], [])


class Ereignisse(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_erste_abfrage_nennt_nur_jetzt(self):
        ausparken("test-wasser", 1)
        kopf, jetzt, liste = ereignisse("test-wasser", 0)
        self.assertEqual((kopf, jetzt, liste), ("ok", [1001], []))

    def test_jetzt_ohne_ereignisse_ist_positiv(self):
        self.assertEqual(ereignisse("test-land", 0)[1], [1000])

    def test_seit_filtert_und_nur_eigene(self):
        loeschen("test-wasser", 1)
        einlagern("test-land")
        loeschen("test-wasser", 2)
        self.assertEqual([e[0] for e in ereignisse("test-wasser", 1000)[2]], [1001, 1003])
        self.assertEqual([e[0] for e in ereignisse("test-wasser", 1001)[2]], [1003])
        self.assertEqual(ereignisse("test-wasser", 1003)[2], [])
        self.assertEqual(ereignisse("test-wasser", 1003)[1], [1003])

    def test_von_anderswo_gleiche_regeln_und_ereignis(self):
        antwort = server.steuern("ereignis", code="test-wasser", aktion="ausparken", nr=1,
                                 quelle="discord")
        self.assertTrue(antwort["ok"])
        self.assertTrue(antwort["antwort"].startswith("ok "))
        antwort = server.steuern("ereignis", code="test-wasser", aktion="ausparken", nr=2,
                                 quelle="spielchat")
        self.assertTrue(antwort["antwort"].startswith("nein "))
        self.assertIsNone(antwort["ereignis"])
        server.steuern("ereignis", code="test-wasser", aktion="einlagern", quelle="spielchat")
        server.steuern("ereignis/roh", code="test-wasser", typ="verfallen", nr=2, wachstum=33,
                       art="Tyrannosaurus")
        self.assertEqual(ereignisse("test-wasser", 1000)[2],
                         [(1001, "redeemed", 1, 70, "Sarcosuchus"),
                          (1002, "stored", 1, 70, "Sarcosuchus"),
                          (1003, "verfallen", 2, 33, "Tyrannosaurus")])
        # nach dem Einlagern von anderswo ist die Figur tot
        self.assertEqual(lager("test-wasser")[0][0], "-")

    def test_absage_ohne_ok(self):
        self.assertFalse(server.text("/ts/lager/ereignisse?code=niemand&seit=0").startswith("ok"))

    def test_neu_zaehlen_wie_nach_einem_neustart(self):
        ausparken("test-wasser", 1)
        loeschen("test-wasser", 2)
        # ab der Startnummer der Welt: die alten Ereignisse sind vergessen, das Lager bleibt
        self.assertEqual(server.steuern("ereignisse/neu_zaehlen")["jetzt"], 1000)
        self.assertEqual(ereignisse("test-wasser", 0)[1], [1000])
        self.assertEqual(ereignisse("test-wasser", 1000)[2], [])
        self.assertEqual(lager("test-wasser")[1], [])
        einlagern("test-wasser")
        self.assertEqual(ereignisse("test-wasser", 1000)[1:], ([1001], [(1001, "stored", 1, 70, "Sarcosuchus")]))
        # an der Grenze von int32 und wieder zurück
        self.assertEqual(server.steuern("ereignisse/neu_zaehlen", ab=2147483646)["jetzt"], 2147483646)
        e = server.steuern("ereignis/roh", code="test-wasser", typ="stored", nr=2, wachstum=5, art="Rex")
        self.assertEqual(e["ereignis"]["id"], 2147483647)
        self.assertEqual(ereignisse("test-wasser", 2147483646)[1:],
                         ([2147483647], [(2147483647, "stored", 2, 5, "Rex")]))
        self.assertEqual(server.steuern("ereignisse/neu_zaehlen", ab=7)["jetzt"], 7)
        self.assertEqual(ereignisse("test-wasser", 0)[1], [7])
        self.assertEqual(server.steuern("zustand")["ereignisse"], [])

    def test_neu_zaehlen_prueft_ab(self):
        for ab in (0, -1, 2147483648, "1", True, 1.5):
            with self.subTest(ab=ab):
                antwort = server.steuern("ereignisse/neu_zaehlen", ab=ab)
                self.assertFalse(antwort["ok"])
        self.assertEqual(ereignisse("test-wasser", 0)[1], [1000])

    def test_viele_ereignisse_passen_in_die_antwort(self):
        for _ in range(40):
            server.steuern("ereignis/roh", code="test-wasser", typ="stored", nr=3, wachstum=100,
                           art="A" * 63)
        status, _, koerper = server.holen("/ts/lager/ereignisse?code=test-wasser&seit=1000")
        self.assertLessEqual(len(koerper), 2047)
        ids = [e[0] for e in ereignisse("test-wasser", 1000)[2]]
        self.assertEqual(ids, list(range(1001, 1001 + len(ids))))  # älteste zuerst, keine Lücke


class MenueDaten(unittest.TestCase):
    def setUp(self):
        server.steuern("zuruecksetzen")

    def test_figur_im_spiel_und_lager_voll(self):
        figur, plaetze = lager("test-wasser")
        self.assertEqual(figur, ["Sarcosuchus", "50", "80", "1", ""])
        self.assertEqual(plaetze[1][:4], ["2", "Tyrannosaurus", "33", "eingeparkt"])
        figur, _ = lager("test-voll")
        self.assertEqual(figur[3], "0")
        self.assertTrue(figur[4])
        self.assertLessEqual(len(figur[4].encode("utf-8")), 111)

    def test_lager_absage(self):
        self.assertTrue(server.text("/ts/lager?code=niemand").startswith("aus"))

    def test_punkte(self):
        faelle = [("test-wasser", r"^ok 10 30 Standard\n$"),
                  ("test-land", r"^ok 0 60 Alpha_Jäger\n$")]
        for code, muster in faelle:
            with self.subTest(code):
                text = server.text(f"/ts/punkte?code={code}")
                self.assertRegex(text, muster)
                self.assertLess(len(text.encode("utf-8")), 200)
        self.assertFalse(server.text("/ts/punkte?code=niemand").startswith("ok "))

    def test_punkte_zaehlen_mit_den_schritten(self):
        # Schritt = 1 s, ein Punkt je 60 s, 30 s waren noch offen
        server.steuern("schritt", n=29)
        self.assertEqual(server.text("/ts/punkte?code=test-wasser"), "ok 10 1 Standard\n")
        server.steuern("schritt", n=1)
        self.assertEqual(server.text("/ts/punkte?code=test-wasser"), "ok 11 60 Standard\n")
        # wer nicht im Spiel ist, sammelt nicht
        server.steuern("tier", code="test-wasser", im_spiel=False)
        server.steuern("schritt", n=61)
        self.assertEqual(server.text("/ts/punkte?code=test-wasser"), "ok 11 60 Standard\n")

    def test_hilfe(self):
        erste = server.text("/ts/lager/hilfe?code=test-wasser&nr=0")
        zweite = server.text("/ts/lager/hilfe?code=test-wasser&nr=0")
        for text in (erste, zweite):
            self.assertLessEqual(len(text.encode("utf-8")), 299)
            self.assertEqual(text.count("\n"), 1)
            self.assertTrue(text.endswith("\n"))
        self.assertNotEqual(erste, zweite)  # die zweite sagt, dass die erste noch offen ist
        zustand = server.steuern("zustand")
        self.assertEqual([(a["code"], a["offen"]) for a in zustand["hilfe_anfragen"]],
                         [("test-wasser", True)])
        server.steuern("hilfe/erledigen")
        self.assertEqual(server.text("/ts/lager/hilfe?code=test-wasser&nr=0"),
                         erste.replace("Nr. 1", "Nr. 2"))
        self.assertTrue(server.text("/ts/lager/hilfe?code=niemand&nr=0"))


if __name__ == "__main__":
    unittest.main()
