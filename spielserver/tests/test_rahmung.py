"""Die Tafel tests/daten/http_urteile.tsv gegen den Leser des Prüfers: dieselben
Antwortbytes, dasselbe Urteil wie der Leser des Plugins (tests/http_urteile_test.cpp
fährt sie gegen plattform/http_lesen.h). Der Prüfer soll urteilen, was die DLL
heute tut: wo die Tafel in den Spalten 8 bis 10 ein abweichendes heutiges Urteil
nennt, gilt dieses, sonst das der Spalten 5 bis 7. Dazu die Antworten als echter
Server über einen Socket, einmal ganz, einmal tröpfchenweise."""

import os
import socket
import threading
import unittest

import pruefen
from tests.hilfen import ORDNER

TAFEL = os.path.join(os.path.dirname(ORDNER), "tests", "daten", "http_urteile.tsv")


def dekodieren(s):
    """Die Bytes einer Spalte: \\r \\n \\t \\\\ \\xNN und \\{N*c}."""
    aus, i = bytearray(), 0
    while i < len(s):
        if s[i] != "\\":
            aus += s[i].encode("utf-8")
            i += 1
            continue
        c = s[i + 1]
        if c in "rnt\\":
            aus += {"r": b"\r", "n": b"\n", "t": b"\t", "\\": b"\\"}[c]
            i += 2
        elif c == "x":
            aus.append(int(s[i + 2:i + 4], 16))
            i += 4
        elif c == "{":
            stern = s.index("*", i)
            aus += s[stern + 1].encode("utf-8") * int(s[i + 2:stern])
            i = stern + 3
        else:
            raise ValueError(f"unbekanntes Zeichen \\{c}")
    return bytes(aus)


def urteil(spalten):
    if spalten[0] == "ohne_antwort":
        assert spalten[1:] == ["-", "-"], spalten
        return None
    assert spalten[0] == "vollstaendig", spalten
    return int(spalten[1]), dekodieren(spalten[2])


def tafel():
    faelle = []
    with open(TAFEL, encoding="utf-8") as f:
        for nr, zeile in enumerate(f.read().split("\n"), 1):
            if not zeile or zeile.startswith("#"):
                continue
            s = zeile.split("\t")
            assert len(s) in (7, 10), f"{TAFEL}:{nr}: {len(s)} Spalten"
            # die DLL heute: Spalten 8 bis 10, wo sie stehen, sonst 5 bis 7
            heute = urteil(s[7:10]) if len(s) == 10 else urteil(s[4:7])
            faelle.append((nr, s[0], dekodieren(s[1]), int(s[2]), s[3] == "zu", heute, len(s) == 10))
    return faelle


def zeigen(u):
    return "ohne_antwort" if u is None else f"vollstaendig {u[0]} {u[1][:80]!r}"


class TafelGegenDenPruefer(unittest.TestCase):
    def test_tafel_hat_faelle_und_abweichungen(self):
        faelle = tafel()
        self.assertGreater(len(faelle), 50)
        self.assertTrue(any(f[6] for f in faelle))

    def test_jeder_fall_wie_die_dll_in_jeder_stueckelung(self):
        for nr, name, antwort, kapazitaet, schliesst, heute, abweichend in tafel():
            for stueck in (None, 1, 2, 7):
                with self.subTest(zeile=nr, name=name, stueck=stueck):
                    u = pruefen.urteilen(antwort, kapazitaet, schliesst, stueck)
                    self.assertEqual(zeigen(u), zeigen(heute))


class TafelUeberDenSocket(unittest.TestCase):
    """Dieselben Fälle, aber von einem Server geschickt und von holen() gelesen,
    wie der Prüfer einen Endpunkt fragt (Fälle mit offener Verbindung warten bis
    zur Frist und bleiben darum dem Test oben)."""

    def test_holen_urteilt_wie_die_tafel(self):
        faelle = [f for f in tafel() if f[4]]
        server = socket.create_server(("127.0.0.1", 0))
        port = server.getsockname()[1]
        warteschlange = []

        def laufen():
            while True:
                try:
                    v, _ = server.accept()
                except OSError:
                    return
                daten = b""
                while b"\r\n\r\n" not in daten:
                    stueck = v.recv(4096)
                    if not stueck:
                        break
                    daten += stueck
                v.sendall(warteschlange.pop(0))
                v.close()

        threading.Thread(target=laufen, daemon=True).start()
        try:
            for nr, name, antwort, kapazitaet, _, heute, _ in faelle:
                with self.subTest(zeile=nr, name=name):
                    warteschlange.append(antwort)
                    a = pruefen.holen("127.0.0.1", port, b"/ts/lager?code=x", "abfrage", kapazitaet=kapazitaet)
                    ist = (a.status, a.koerper) if a.ausgang in ("antwort", "fehlerstatus") else None
                    self.assertEqual(zeigen(ist), zeigen(heute), a.grund)
                    if ist is None:
                        self.assertTrue(a.grund, "ohne Antwort, aber ohne Grund")
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main()
