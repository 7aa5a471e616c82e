"""Der Prüfer pruefen.py: sauber gegen den Referenzserver, jede Störungsart und
jede handgemachte falsche Antwort gefunden, Grenzen wie im Plugin."""

import os
import re
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import unittest
from urllib.parse import parse_qs, unquote_to_bytes, urlsplit

import pruefen
from tests.hilfen import ORDNER, Server

PROGRAMM = os.path.join(ORDNER, "pruefen.py")
QUELLEN = os.path.join(os.path.dirname(ORDNER), "src")


def laufen(*argumente):
    lauf = subprocess.run([sys.executable, PROGRAMM, *argumente], capture_output=True, timeout=120)
    return lauf.returncode, lauf.stdout.decode("utf-8"), lauf.stderr.decode("utf-8")


def abschnitt(ausgabe, titel):
    """Der Teil der Ausgabe unter "== titel…" bis zum nächsten Abschnitt."""
    teile = re.split(r"\n== ", ausgabe)
    for teil in teile:
        if teil.startswith(titel):
            return teil
    raise AssertionError(f"kein Abschnitt {titel!r} in:\n{ausgabe}")


class GegenReferenz(unittest.TestCase):
    def test_sauber_und_lesend_laesst_den_server_unveraendert(self):
        server = Server()
        try:
            vorher = server.steuern("zustand")
            rc, aus, _ = laufen(f"http://127.0.0.1:{server.port}", "--code", "test-wasser",
                                "--kennung", "Test+Wasser/1=")
            nachher = server.steuern("zustand")
            anfragen = server.steuern("protokoll")["anfragen"]
        finally:
            server.beenden()
        self.assertEqual(rc, 0, aus)
        self.assertIn("Ergebnis: ohne Befund.", aus)
        self.assertNotIn("BEFUND", aus)
        self.assertIn("46 Beuteplätze: 24 Fische, 12 Krabben, 10 Schildkröten", aus)
        self.assertIn("Platz 2: Tyrannosaurus 33 %, eingeparkt, nicht rausholbar", aus)
        self.assertIn("BMP 332 × 332, 24 Bit", aus)
        for feld in ("spieler", "ereignisse", "letzte_ereignis_id", "hilfe_anfragen"):
            self.assertEqual(vorher[feld], nachher[feld], feld)
        # so wie das Plugin: Pfade, Kodierung der Kennung, Kennung des Programms
        # die zweite Anfrage fragt mit einem erfundenen Code, den der Server ablehnt
        erfunden = anfragen[1]["abfrage"]
        self.assertRegex(erfunden, r"^code=pruefer-[0-9a-f]{12}&kennung=Test%2BWasser%2F1%3D&modus=normal$")
        self.assertIn("abgelehnt: Statuszeile „keine Position — Zugangscode unbekannt“", aus)
        self.assertEqual([(a["pfad"], a["abfrage"], a["user_agent"]) for a in anfragen], [
            ("/ts/umgebung", "code=test-wasser&kennung=Test%2BWasser%2F1%3D&modus=normal",
             "FarnekVoice/1.25-test"),
            ("/ts/umgebung", erfunden, "FarnekVoice/1.25-test"),
            ("/ts/beute", "code=test-wasser", "FarnekVoice/1.25-test"),
            ("/ts/lager", "code=test-wasser", "FarnekVoice/1.25-test"),
            ("/ts/punkte", "code=test-wasser", "FarnekVoice/1.25-test"),
            ("/ts/lager/ereignisse", "code=test-wasser&seit=0", "FarnekVoice/1.25-test"),
            ("/ts/lager/ereignisse", "code=test-wasser&seit=1000", "FarnekVoice/1.25-test"),
            ("/download/gateway-map.bmp", "", "Farnek-Voice/1.25-test"),
        ])

    def test_aktionen_nur_auf_wunsch_und_sauber(self):
        server = Server()
        try:
            rc, aus, _ = laufen(f"http://127.0.0.1:{server.port}", "--code", "test-land",
                                "--kennung", "Test-Land_2", "--aktionen", "--ohne-karte")
            pfade = [a["pfad"] for a in server.steuern("protokoll")["anfragen"]]
            plaetze = server.steuern("zustand")["spieler"][1]["plaetze"]
        finally:
            server.beenden()
        self.assertEqual(rc, 0, aus)
        self.assertIn("nah Test_Nachbar.4 bei (306.00, 0.00, 8.00), 10.0 m entfernt", aus)
        # der Chat zeigt die erste Zeile samt Statuswort, der Streifen den Text des Plugins
        self.assertIn("gelungen: Chat „[Farnek-Voice] Einlagern: ok Tyrannosaurus mit 90 % in Platz 1 "
                      "eingelagert", aus)
        self.assertIn("der Streifen zeigt „Tyrannosaurus mit 90 % eingelagert (Platz 1). Jetzt im Spawn-Menü "
                      "ein neues Tier wählen.“", aus)
        # rausholen geht nach dem Einlagern nicht (nicht im Spiel), löschen leert Platz 1
        self.assertIn("nicht gelungen: Chat „[Farnek-Voice] Rausholen: nein Du bist nicht im Spiel", aus)
        # nach den Aktionen: ihre Ereignisse, in ihrer Reihenfolge
        self.assertEqual(pfade[-1], "/ts/lager/ereignisse")
        self.assertIn("Ereignisse passen zu den Aktionen: stored, deleted", aus)
        self.assertEqual(plaetze, [])
        self.assertIn("/ts/lager/l%C3%B6schen", pfade)
        self.assertIn("/ts/lager/hilfe", pfade)


class Stoerungen(unittest.TestCase):
    """Jede Störungsart des Referenzservers, an einem Endpunkt, mit ihrem Text."""

    FAELLE = (
        ("verweigern", "/ts/umgebung", {}, "Umgebung", "Verbindung vom Server zurückgesetzt (RST)"),
        ("schweigen", "/ts/umgebung", {}, "Umgebung", "1 s lang kein Byte (Stillstand)"),
        ("kopf_dann_stillstand", "/ts/beute", {}, "Beute", "4 s lang kein Byte (Stillstand)"),
        ("teilkoerper", "/ts/lager", {"bytes": 10}, "Lager", "Körper kürzer als angekündigt (10 von"),
        ("verzoegert", "/ts/punkte", {"ms": 3300}, "Punkte", "langsam: die Antwort brauchte"),
        ("status", "/ts/beute", {"code": 503}, "Beute", "Status 503: das Plugin nimmt die Antwort nicht"),
        ("riesig", "/ts/lager", {}, "Lager", "länger als 4095 Bytes: das Plugin liest nur die ganzen Zeilen darin"),
        ("ungueltiges_utf8", "/ts/lager", {}, "Lager", "kein gültiges UTF-8 (zuerst in Zeile 1"),
        ("lange_zeilen", "/ts/lager/ereignisse", {}, "Ereignisse, erste",
         "Zeile 2 ist 300 Bytes lang: das Plugin liest nur die ersten 255"),
        ("tropfen", "/ts/umgebung", {}, "Umgebung", "langsam: die Antwort brauchte"),
        ("status", "/download/gateway-map.bmp", {"code": 404}, "Kartenbild",
         "kein Kartenbild: Status 404 (nur 200 zählt)"),
    )

    def test_jede_art_gefunden(self):
        server = Server()
        try:
            for modus, pfad, parameter, titel, text in self.FAELLE:
                with self.subTest(modus=modus, pfad=pfad):
                    server.steuern("stoerungen/leeren")
                    server.steuern("stoerung", pfad=pfad, genau=True, modus=modus, anzahl=1,
                                   parameter=parameter)
                    rc, aus, _ = laufen(f"http://127.0.0.1:{server.port}", "--code", "test-wasser",
                                        "--kennung", "Test+Wasser/1=",
                                        *(() if pfad.startswith("/download") else ("--ohne-karte",)))
                    self.assertEqual(rc, 1, aus)
                    teil = abschnitt(aus, titel)
                    self.assertIn("BEFUND: ", teil)
                    self.assertIn(text, teil)
                    # die übrigen Endpunkte bleiben ohne Befund
                    andere = [t for t in re.split(r"\n== ", aus)[1:] if not t.startswith(titel)]
                    self.assertFalse([t for t in andere if "BEFUND" in t], aus)
        finally:
            server.beenden()


# ---------------------------------------------------------------- handgemachte Antworten

def http(koerper, status="200 OK", kopf=None):
    if kopf is None:
        kopf = b"Content-Length: %d\r\n" % len(koerper)
    return b"HTTP/1.1 " + status.encode() + b"\r\nContent-Type: text/plain\r\n" + kopf + b"\r\n" + koerper


def bmp(breite, hoehe, bits=24, verfahren=0, kuerzen=0):
    zeile = ((breite * bits + 31) // 32) * 4
    tafel = (1 << bits) * 4 if bits <= 8 else 0
    pixel = b"\x40" * (zeile * hoehe)
    kopf = struct.pack("<2sIHHI", b"BM", 54 + tafel + len(pixel), 0, 0, 54 + tafel)
    info = struct.pack("<IiiHHIIiiII", 40, breite, hoehe, 1, bits, verfahren, len(pixel), 0, 0, 0, 0)
    daten = kopf + info + b"\0" * tafel + pixel
    return daten[:len(daten) - kuerzen]


GUT = {
    "/ts/umgebung": b"selbst 1.00 2.00 3.00 0.00 0.00 1.00\nkarte 1000.00 2000.00\nbeute ja\n"
                    b"nah Anna+1/x= 4.00 2.00 3.00\n",
    "/ts/beute": b"ok\nfisch 1.0 2.0\nkrabbe -3.5 4.0\n",
    "/ts/lager": b"ok\nfigur Rex|10|100|1|\nplatz 1|Rex|20|eingeparkt|1|\n",
    "/ts/punkte": b"ok 5 60 Alpha_J\xc3\xa4ger\n",
    "/ts/lager/ereignisse": b"ok\njetzt 10\n",
    "/ts/lager/einlagern": b"ok Rex mit 10 % in Platz 1 eingelagert.\nwerte Rex|10|1\n",
    "/ts/lager/ausparken": b"nein Platz 1 ist leer.\n",
    "/ts/lager/löschen": b"ok Platz 1 gel\xc3\xb6scht.\nwerte Rex|10|1\n",
    "/ts/lager/hilfe": b"Deine Hilfe-Anfrage ist angekommen.\n",
    "/download/gateway-map.bmp": bmp(332, 332),
}


class Attrappe:
    """Ein kleiner Server, der je Pfad (und für die Ereignisse je "seit") genau
    die gegebenen Bytes schickt und schließt."""

    AKTION_ART = {"/ts/lager/einlagern": b"stored", "/ts/lager/ausparken": b"redeemed",
                  "/ts/lager/löschen": b"deleted"}

    def __init__(self, kontext=None):
        """kontext: ein ssl.SSLContext des Servers, dann über TLS."""
        self.antworten = {}
        self.offen_halten = {}  # Pfad → Sekunden, die die Verbindung nach der Antwort offen bleibt
        self.kontext = kontext
        self.sock = socket.create_server(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self._laufen, daemon=True).start()

    @property
    def antworten(self):
        return self._antworten

    @antworten.setter
    def antworten(self, wert):
        # neue Antworten, ein neues Lager: keine Ereignisse bisher
        self._antworten = wert
        self.ereignisse = []

    def _ereignis_merken(self, pfad, antwort):
        """Eine gelungene Aktion (ihr Körper beginnt mit „ok“) wird ein Ereignis, wie
        beim Referenzserver; die Ereignisse danach zeigen sie."""
        kopf, _, koerper = antwort.partition(b"\r\n\r\n")
        if b"chunked" in kopf.lower():
            koerper = koerper.partition(b"\r\n")[2]
        if pfad in self.AKTION_ART and koerper.startswith(b"ok"):
            self.ereignisse.append(b"ereignis %d %s 1 10 Rex\n" % (11 + len(self.ereignisse), self.AKTION_ART[pfad]))

    def _laufen(self):
        while True:
            try:
                verbindung, _ = self.sock.accept()
            except OSError:
                return
            if self.kontext is not None:
                try:
                    verbindung.settimeout(5)
                    verbindung = self.kontext.wrap_socket(verbindung, server_side=True)
                except (OSError, ssl.SSLError):
                    verbindung.close()
                    continue
            daten = b""
            try:
                while b"\r\n\r\n" not in daten:
                    stueck = verbindung.recv(4096)
                    if not stueck:
                        break
                    daten += stueck
            except OSError:
                pass
            if not daten:  # etwa nur ein TLS-Handschlag
                verbindung.close()
                continue
            ziel = daten.split(b" ")[1] if daten.count(b" ") else b"/"
            teile = urlsplit(ziel.decode("ascii"))
            pfad = unquote_to_bytes(teile.path).decode("utf-8")
            abfrage = parse_qs(teile.query)
            seit = abfrage.get("seit", [""])[0]
            antwort = self.antworten.get((pfad, seit), self.antworten.get(pfad))
            # ein anderer Code als der der Tests ("c") ist unbekannt, außer der Fall will es anders
            if abfrage.get("code", ["c"])[0] != "c":
                antwort = self.antworten.get("fremd", http(b"aus \xe2\x80\x94 Zugangscode unbekannt\n"))
            if pfad == "/ts/lager/ereignisse" and self.ereignisse and (pfad, seit) not in self.antworten:
                antwort = self.antworten.get((pfad, "nach"), http(
                    b"ok\njetzt %d\n" % (10 + len(self.ereignisse)) + b"".join(self.ereignisse)))
            if antwort is None:
                koerper = GUT[pfad]
                antwort = http(koerper)
            self._ereignis_merken(pfad, antwort)
            try:
                verbindung.sendall(antwort)
                if pfad in self.offen_halten:
                    # wie ein Server mit keep-alive: die Verbindung bleibt offen
                    time.sleep(self.offen_halten[pfad])
            except OSError:
                pass
            verbindung.close()

    def beenden(self):
        self.sock.close()


ATTRAPPE = None


def setUpModule():
    global ATTRAPPE
    ATTRAPPE = Attrappe()


def tearDownModule():
    ATTRAPPE.beenden()


def befunde(antworten, titel, aktionen=False):
    ATTRAPPE.antworten = antworten
    berichte, erreicht = pruefen.pruefen(f"http://127.0.0.1:{ATTRAPPE.port}", "c", "k", aktionen=aktionen)
    assert erreicht
    treffer = [b for b in berichte if b.titel.startswith(titel)]
    assert treffer, [b.titel for b in berichte]
    alle_anderen = [f for b in berichte if not b.titel.startswith(titel) for f in b.befunde]
    return treffer[0], alle_anderen


def umgebung(*zeilen):
    return {"/ts/umgebung": http(b"".join(z + b"\n" for z in zeilen))}


SELBST = b"selbst 1 2 3 0 0 1"
KARTE = b"karte 0 0"


class Handgemacht(unittest.TestCase):
    FAELLE = (
        # (Antworten, Abschnitt, erwarteter Text im Befund)
        (umgebung(b"selbst 1 2 3", KARTE, b"beute ja"), "Umgebung", "„selbst“ braucht sechs endliche Zahlen"),
        (umgebung(SELBST, b"karte nan 0", b"beute ja"), "Umgebung", "„karte“ braucht zwei endliche Zahlen"),
        (umgebung(SELBST, b"karte 1e39 0", b"beute ja"), "Umgebung", "„karte“ braucht zwei endliche Zahlen"),
        (umgebung(SELBST, b"karte 900000 0", b"beute ja"), "Umgebung", "außerhalb des Kartenquadrats"),
        (umgebung(SELBST, KARTE, b"beute yes"), "Umgebung", "liest das Plugin als „beute nein“"),
        (umgebung(SELBST, KARTE, b"beute ja", b"nah Test%2BLand 1 2 3"), "Umgebung",
         "sieht prozent-kodiert aus; das Plugin vergleicht sie roh"),
        (umgebung(SELBST, KARTE, b"beute ja", b"nah " + b"K" * 70 + b" 1 2 3"), "Umgebung",
         "Kennung ist 70 Bytes lang, das Plugin liest höchstens 63 und übergeht die Zeile"),
        (umgebung(SELBST, KARTE, b"beute ja", *[b"nah K%d 1 2 3" % i for i in range(65)]), "Umgebung",
         "Zeile 68 übersprungen: mehr als 64 „nah“-Zeilen"),
        (umgebung(SELBST, KARTE, b"beute ja", b"nah A 1 2 3", b"nah A 4 5 6"), "Umgebung",
         "doppelt; die erste zählt"),
        (umgebung(SELBST, b"beute ja"), "Umgebung", "keine gültige „karte“-Zeile"),
        (umgebung(b"ausnicht im Spiel"), "Umgebung", "hinter „aus“ fehlt das Leerzeichen"),
        ({"/ts/lager": http(b"ok\r\nfigur Rex|10|100|1|\r\n")}, "Lager", "CR LF"),
        ({"/ts/umgebung": http(b"selbst 1 2 3 0 0 1\n\0karte 0 0\n")}, "Umgebung", "Nullbyte an Stelle 19"),
        ({"/ts/beute": http(b"ok\nfisch 1.0\nhai 1 2\nkrabbe 1 2\n")}, "Beute", "2 Zeile(n) übersprungen"),
        ({"/ts/beute": http(b"ok\n" + b"fisch 1 2\n" * 513)}, "Beute", "ab Zeile 514 übersprungen: höchstens 512"),
        ({"/ts/beute": http(b"ok\nfisch 9000 2\n")}, "Beute", "außerhalb des Kartenquadrats"),
        ({"/ts/beute": http(b"ok\n")}, "Beute", "„ok“ ohne einen lesbaren Platz: F3 bleibt aus"),
        ({"/ts/beute": http(b"Fehler\n")}, "Beute", "beginnt weder mit „ok“ noch mit „aus“"),
        ({"/ts/beute": http(b"", "500 Intern")}, "Beute", "Server meldet Fehler 500"),
        ({"/ts/lager": http(b"ok\nfigur Rex|10|100|1\n")}, "Lager", "„figur“ braucht vier „|“"),
        ({"/ts/lager": http(b"ok\nfigur " + b"R" * 40 + b"|10|100|1|\n")}, "Lager", "die Art ist 40 Bytes lang"),
        ({"/ts/lager": http(b"ok\nfigur Rex|viel|100|1|\n")}, "Lager", "Wachstum „viel“ ist keine ganze Zahl"),
        ({"/ts/lager": http(b"ok\nfigur Rex|1|1|1|\n" + b"platz 1|Rex|1|eingeparkt|1|\n" * 4)}, "Lager",
         "höchstens drei „platz“-Zeilen"),
        ({"/ts/lager": http(b"figur Rex|1|1|1|\n")}, "Lager", "beginnt nicht mit „ok“"),
        ({"/ts/punkte": http(b"ok 12\n")}, "Punkte", "„ok“ braucht zwei ganze Zahlen"),
        # Ohne Content-Length zählen nur ganze Zeilen, wie im Plugin.
        ({"/ts/punkte": http(b"ok 1 2", kopf=b"")}, "Punkte", "ohne Content-Length und ohne ein LF"),
        ({"/ts/lager": http(b"ok\nfigur Rex|1|1|1|\nplatz 1|Rex", kopf=b"")}, "Lager",
         "endet die letzte Zeile nicht mit LF: das Plugin liest sie nicht"),
        ({"/ts/punkte": http(b"ok 1 2 Alpha J\xc3\xa4ger\n")}, "Punkte", "hinter dem Rang steht noch"),
        ({"/ts/punkte": http(b"ok 9999999999 2\n")}, "Punkte", "liegt außerhalb von int32; das Plugin liest 2147483647"),
        ({"/ts/lager/ereignisse": http(b"ok\n")}, "Ereignisse, erste", "keine gültige „jetzt“-Zeile"),
        ({"/ts/lager/ereignisse": http(b"ok\njetzt 5000000000\n")}, "Ereignisse, erste",
         "„jetzt“ braucht eine ganze Zahl in int32"),
        ({("/ts/lager/ereignisse", "10"): http(b"ok\njetzt 12\nereignis 11 vanished 1 5 Rex\n")},
         "Ereignisse, danach", "Ereignisart „vanished“ kennt das Plugin nicht; es zeigt sie als Löschen"),
        ({("/ts/lager/ereignisse", "10"): http(b"ok\njetzt 12\nereignis 12 stored 1 5 Rex\n"
                                               b"ereignis 11 stored 2 5 Rex\n")},
         "Ereignisse, danach", "Ereignis 11 ist nicht größer als 12"),
        ({("/ts/lager/ereignisse", "10"): http(b"ok\njetzt 12\nereignis 3000000000 stored 1 5 Rex\n")},
         "Ereignisse, danach", "übersprungen: erwartet „ereignis NUMMER ART PLATZ WACHSTUM TIERART“"),
        ({"/download/gateway-map.bmp": http(bmp(100, 100, 8, verfahren=1))}, "Kartenbild", "komprimiert"),
        ({"/download/gateway-map.bmp": http(bmp(100, 100, kuerzen=10))}, "Kartenbild", "Datei zu kurz"),
        ({"/download/gateway-map.bmp": http(bmp(5000, 2))}, "Kartenbild", "Größe 5000 × 2 nicht erlaubt"),
        ({"/download/gateway-map.bmp": http(b"<html>Wartung</html>")}, "Kartenbild", "keine BMP-Datei"),
        ({"/download/gateway-map.bmp": http(b"", "204 Leer")}, "Kartenbild", "Status 204 (nur 200 zählt)"),
    )

    AKTIONEN = (
        ({"/ts/lager/einlagern": http(b"Eingelagert!\n")}, "Einlagern", "beginnt weder mit „ok“, „nein“ noch „aus“"),
        ({"/ts/lager/einlagern": http(b"ok Fein.\n")}, "Einlagern", "„ok“ ohne lesbare „werte“-Zeile"),
        ({"/ts/lager/einlagern": http(b"okay\nwerte Rex|1|1\n")}, "Einlagern", "hinter dem Statuswort „ok“ fehlt"),
        ({"/ts/lager/ausparken": http(b"<html>Konflikt</html>", "409 Konflikt")}, "Rausholen",
         "„Rausholen: Server meldet Fehler 409 - ob es geklappt hat, zeigt dein Lager (F4).“"),
        ({"/ts/lager/löschen": http(b"ok x", kopf=b"Content-Length: 50\r\n")}, "Löschen",
         "„Löschen: Keine Antwort vom Server - ob es geklappt hat, zeigt dein Lager (F4).“"),
        ({"/ts/lager/hilfe": http(b"Zeile eins\nZeile zwei\n")}, "Bitte", "mehrere Zeilen"),
    )

    def test_jede_falsche_antwort_gefunden(self):
        for antworten, titel, text in self.FAELLE + self.AKTIONEN:
            with self.subTest(titel=titel, text=text):
                bericht, andere = befunde(antworten, titel, aktionen=(antworten, titel, text) in self.AKTIONEN)
                self.assertTrue(any(text in f for f in bericht.befunde), bericht.befunde)
                self.assertEqual(andere, [])

    def test_absage_mit_fehlerstatus_gilt_nach_ihrem_inhalt(self):
        # Wie im Plugin: das Statuswort vorn zählt, welcher Status auch kam.
        for antworten, titel, gelesen in (
                ({"/ts/lager/ausparken": http(b"nein Platz leer.\n", "409 Konflikt")}, "Rausholen",
                 "Status 409, aber der Körper beginnt mit seinem Statuswort"),
                ({"/ts/beute": http(b"aus nur Wassertiere\n", "403 Verboten")}, "Beute",
                 "Status 403, aber der Körper beginnt mit seinem Statuswort")):
            with self.subTest(titel=titel):
                bericht, andere = befunde(antworten, titel, aktionen=True)
                self.assertTrue(any(gelesen in z for z in bericht.gelesen), bericht.gelesen)
                self.assertFalse([f for f in bericht.befunde if "Server meldet Fehler" in f], bericht.befunde)
                self.assertEqual(andere, [])

    def test_gute_antworten_ohne_befund_auch_chunked_und_ohne_laenge(self):
        # dieselben guten Körper, einmal mit Content-Length, einmal chunked, einmal bis zum Schließen
        arten = {
            "laenge": lambda k: http(k),
            "chunked": lambda k: http(b"%x\r\n%s\r\n0\r\n\r\n" % (len(k), k),
                                      kopf=b"Transfer-Encoding: chunked\r\n"),
            "bis_zum_schluss": lambda k: http(k, kopf=b""),
        }
        for name, bauen in arten.items():
            with self.subTest(art=name):
                antworten = {p: bauen(k) for p, k in GUT.items()}
                ATTRAPPE.antworten = antworten
                berichte, _ = pruefen.pruefen(f"http://127.0.0.1:{ATTRAPPE.port}", "c", "k", aktionen=True)
                self.assertEqual([f for b in berichte for f in b.befunde], [])
                gelesen = "\n".join(z for b in berichte for z in b.gelesen)
                self.assertIn("nah Anna+1/x= bei (4.00, 2.00, 3.00), 3.0 m entfernt", gelesen)
                self.assertIn("5 Punkte, nächster in 60 s, Rang „Alpha Jäger“", gelesen)
                self.assertIn("2 Beuteplätze: 1 Fische, 1 Krabben, 0 Schildkröten", gelesen)


class Aufruf(unittest.TestCase):
    def test_rueckgabewert_2(self):
        frei = socket.create_server(("127.0.0.1", 0))
        port = frei.getsockname()[1]
        frei.close()  # ein geschlossener Port: Verbindung abgelehnt
        for argumente, text in (
                ((f"http://127.0.0.1:{port}", "--code", "x"), "Server nicht erreichbar"),
                (("ftp://127.0.0.1:1", "--code", "x"), "Falscher Aufruf"),
                ((f"https://127.0.0.1:{port}", "--code", "x"), "Server nicht erreichbar"),
                ((f"http://127.0.0.1:{port}", "--ca", PROGRAMM, "--code", "x"), "--ca gilt nur mit https://"),
                ((f"https://localhost:{port}", "--ca", PROGRAMM, "--code", "x"), "keine lesbare PEM-Datei"),
                (("http://127.0.0.1:1/ts/umgebung", "--code", "x"), "Falscher Aufruf"),
                (("http://127.0.0.1:1",), "--code")):
            with self.subTest(argumente=argumente):
                rc, aus, fehler = laufen(*argumente)
                self.assertEqual(rc, 2)
                self.assertIn(text, aus + fehler)

    def test_kodierung_wie_das_plugin(self):
        self.assertEqual(pruefen.kodieren("a+b/c=d ö~"), "a%2Bb%2Fc%3Dd%20%C3%B6~")


class GrenzenWieImPlugin(unittest.TestCase):
    """Die Zahlen des Prüfers stehen so in den Quellen des Plugins."""

    def lesen(self, datei):
        with open(os.path.join(QUELLEN, datei), encoding="utf-8") as f:
            return f.read()

    def konstante(self, text, name):
        treffer = re.search(r"\b" + name + r"\s*=\s*(\d+)", text)
        self.assertIsNotNone(treffer, name)
        return int(treffer.group(1))

    def test_grenzen_und_groessen(self):
        http_cpp = self.lesen("net/http.cpp")
        for art, name in (("position", "POSITION"), ("abfrage", "ABFRAGE"), ("aktion", "AKTION"),
                          ("karte", "KARTE")):
            treffer = re.search(r"GRENZEN_" + name + r"\s*=\s*\{(\d+),\s*(\d+),\s*(\d+)\}", http_cpp)
            self.assertIsNotNone(treffer, name)
            self.assertEqual(pruefen.GRENZEN[art], tuple(int(g) for g in treffer.groups()), art)
        endpunkte = self.lesen("net/endpunkte.h")
        for art, wert in pruefen.KAPAZITAET.items():
            self.assertEqual(self.konstante(endpunkte, "KAPAZITAET_" + art.upper()), wert, art)
        umgebung = self.lesen("voice/umgebung_lesen.h")
        self.assertEqual(self.konstante(umgebung, "NAH_MAX"), pruefen.NAH_MAX)
        self.assertEqual(self.konstante(umgebung, "NAH_KENNUNG_GROESSE") - 1, pruefen.KENNUNG_MAX)
        self.assertEqual(self.konstante(umgebung, "GRUND_GROESSE") - 1, pruefen.GRUND_MAX)
        self.assertEqual(self.konstante(umgebung, "UMGEBUNG_ZEILE_MAX"), pruefen.ZEILE_MAX)
        self.assertEqual(self.konstante(self.lesen("map/beute_lesen.h"), "BEUTE_ZEILE_MAX"),
                         pruefen.BEUTE_ZEILE_MAX)
        karte = self.lesen("map/karten_zustand.h")
        self.assertEqual(self.konstante(karte, "BEUTE_MAX"), pruefen.BEUTE_MAX)
        self.assertEqual(self.konstante(karte, "BEUTE_MELDUNG_GROESSE") - 1, pruefen.BEUTE_MELDUNG_MAX)
        zustand = self.lesen("storage/lager_zustand.h")
        for name, wert in (("STALL_ART_GROESSE", pruefen.STALL_ART_MAX),
                           ("STALL_GRUND_GROESSE", pruefen.AKTION_GRUND_MAX),
                           ("STALL_FIGUR_ART_GROESSE", pruefen.FIGUR_ART_MAX),
                           ("STALL_FIGUR_GRUND_GROESSE", pruefen.FIGUR_GRUND_MAX),
                           ("STALL_ZUSTAND_GROESSE", pruefen.ZUSTAND_MAX),
                           ("PUNKTE_RANG_GROESSE", pruefen.RANG_MAX),
                           ("LAGER_EREIGNIS_ART_GROESSE", pruefen.EREIGNIS_ART_MAX)):
            self.assertEqual(self.konstante(zustand, name) - 1, wert, name)
        lager = self.lesen("storage/lager_lesen.h")
        self.assertEqual(self.konstante(lager, "LAGER_EREIGNISSE_MAX"), pruefen.EREIGNISSE_MAX)
        naht = self.lesen("plattform/plattform.h")
        self.assertIn('PLATTFORM_AGENT_TEXT "FarnekVoice/"', naht)
        self.assertIn('PLATTFORM_AGENT_DATEI "Farnek-Voice/"', naht)
        self.assertEqual((pruefen.AGENT_TEXT.split("/")[0], pruefen.AGENT_KARTE.split("/")[0]),
                         ("FarnekVoice", "Farnek-Voice"))
        karte_cpp = self.lesen("map/karte.cpp")
        self.assertIn("(erste + 614.4f) / 1232.0f", karte_cpp)
        self.assertIn("(zweite + 549.6f) / 1232.0f", karte_cpp)
        self.assertEqual((pruefen.ERSTE[1] - pruefen.ERSTE[0], pruefen.ZWEITE[1] - pruefen.ZWEITE[0]),
                         (1232.0, 1232.0))


if __name__ == "__main__":
    unittest.main()
