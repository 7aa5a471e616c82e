"""Die Beispiele in PROTOKOLL.md: jeder Block gegen eine frische Test-Welt."""

import os
import re
import unittest

from tests.hilfen import ORDNER, Server

DOKUMENT = os.path.join(ORDNER, "PROTOKOLL.md")


def beispiele():
    """(Anfragen, erwartete Zeilen) je Block ```beispiel."""
    with open(DOKUMENT, encoding="utf-8") as datei:
        text = datei.read()
    bloecke = []
    for inhalt in re.findall(r"```beispiel\n(.*?)```", text, re.S):
        kopf, _, antwort = inhalt.partition("\n\n")
        bloecke.append((kopf.splitlines(), antwort.splitlines()))
    return bloecke


def passt(erwartet, zeilen):
    """Zeile für Zeile gleich; "…" steht für beliebig viele Zeilen."""
    if not erwartet:
        return not zeilen
    if erwartet[0] == "…":
        return any(passt(erwartet[1:], zeilen[i:]) for i in range(len(zeilen) + 1))
    return bool(zeilen) and zeilen[0] == erwartet[0] and passt(erwartet[1:], zeilen[1:])


class Beispiele(unittest.TestCase):
    def test_jedes_beispiel_stimmt(self):
        self.alle_beispiele(Server())

    def test_jedes_beispiel_stimmt_auch_ueber_tls(self):
        self.alle_beispiele(Server(tls="server"))

    def alle_beispiele(self, server):
        bloecke = beispiele()
        # jeder Endpunkt außer der Karte hat mindestens ein Beispiel
        pfade = {a.split()[1].split("?")[0] for anfragen, _ in bloecke for a in anfragen}
        self.assertEqual(pfade, {"/ts/umgebung", "/ts/beute", "/ts/lager", "/ts/punkte",
                                 "/ts/lager/ereignisse", "/ts/lager/einlagern", "/ts/lager/ausparken",
                                 "/ts/lager/l%C3%B6schen", "/ts/lager/hilfe"})
        try:
            for anfragen, erwartet in bloecke:
                with self.subTest(anfrage=anfragen[-1]):
                    server.steuern("zuruecksetzen")
                    for anfrage in anfragen:
                        methode, ziel = anfrage.split(" ", 1)
                        self.assertEqual(methode, "GET")
                        antwort = server.text(ziel)
                    self.assertTrue(antwort.endswith("\n"))
                    self.assertTrue(passt(erwartet, antwort.splitlines()),
                                    f"erwartet {erwartet}, bekommen {antwort.splitlines()}")
        finally:
            server.beenden()

    def test_auslassung_vergleicht_wirklich(self):
        # die Regel für "…" selbst, damit ein zu großzügiger Vergleich auffiele
        faelle = ((["a", "…"], ["a", "b", "c"], True), (["a", "…", "c"], ["a", "c"], True),
                  (["a", "…"], ["b"], False), (["a", "b"], ["a", "b", "c"], False),
                  (["…", "d"], ["a", "b"], False))
        for erwartet, zeilen, soll in faelle:
            with self.subTest(erwartet=erwartet, zeilen=zeilen):
                self.assertEqual(passt(erwartet, zeilen), soll)


if __name__ == "__main__":
    unittest.main()
