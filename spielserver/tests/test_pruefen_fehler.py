"""Fehler, wie Betreiber sie machen: jeder als kleine Attrappe, die genau diesen
Fehler schickt, mit dem Urteil des Prüfers (Befund, Warnung oder harmlos) und dem
Text, der sagt, wie es richtig geht. Dazu: was der Prüfer dem Spieler
voraussagt, steht so in den Quellen des Plugins."""

import os
import re
import unittest

import pruefen
from tests.test_pruefen import GUT, QUELLEN, Attrappe, http

ATTRAPPE = None
# eine Kennung in der Form, die TeamSpeak vergibt, und eine zweite
UID = "qL5qYcJx3pYhF0oVfXb2Kz9mT1E="
UID_NACHBAR = "Zx8dVb0kJwQeR4tYu7iOpA2sDfG="


def setUpModule():
    global ATTRAPPE
    ATTRAPPE = Attrappe()


def tearDownModule():
    ATTRAPPE.beenden()


def pruefen_gegen(antworten, kennung="k", aktionen=False, offen=None):
    ATTRAPPE.antworten = antworten
    ATTRAPPE.offen_halten = offen or {}
    berichte, erreicht = pruefen.pruefen(f"http://127.0.0.1:{ATTRAPPE.port}", "c", kennung, aktionen=aktionen,
                                         karte=False)
    assert erreicht
    return berichte


def umgebung(*zeilen):
    return {"/ts/umgebung": http(b"".join(z + b"\n" for z in zeilen))}


SELBST = b"selbst 300 0 0 1 0 0"
REST = (b"karte 300000 0", b"beute nein")
NACH = ("/ts/lager/ereignisse", "nach")

# (Name, Antworten, Kennung, mit Aktionen, Abschnitt, Urteil, Text mit der Abhilfe)
FAELLE = (
    ("zentimeter", umgebung(b"selbst 30000 0 0 1 0 0", b"karte 300000 0", b"beute nein",
                            b"nah " + UID_NACHBAR.encode() + b" 30600 0 800"),
     UID, False, "Umgebung", "befund", "Sind die Positionen Zentimeter"),
    ("zentimeter_abhilfe", umgebung(b"selbst 30000 0 0 1 0 0", b"karte 300000 0", b"beute nein",
                                    b"nah " + UID_NACHBAR.encode() + b" 30600 0 800"),
     UID, False, "Umgebung", "befund", "schickt Meter und nur, wen er hört"),
    ("karte_nicht_tausendfach", umgebung(SELBST, b"karte 300 0", b"beute nein"),
     UID, False, "Umgebung", "befund", "Schickt die Kartenkoordinaten mal 1000"),
    ("z_oben", umgebung(b"selbst 300 0 0 0 1 0", *REST),
     UID, False, "Umgebung", "befund", "Dann tauscht y und z in Position und Blickrichtung"),
    ("blick_null", umgebung(b"selbst 300 0 0 0 0 0", *REST),
     UID, False, "Umgebung", "befund", "Länge egal, nur nicht null"),
    ("spielername_statt_kennung", umgebung(SELBST, *REST, b"nah RexDerGrosse 301 0 0"),
     UID, False, "Umgebung", "befund", "Schickt die Kennung, wie TeamSpeak sie nennt"),
    ("spielername_mit_umlaut", umgebung(SELBST, *REST, b"nah J\xc3\xa4ger 301 0 0"),
     "", False, "Umgebung", "befund", "das kann keine TeamSpeak-Kennung sein"),
    ("spielername_ohne_kennung_vermutet", umgebung(SELBST, *REST, b"nah Rexi 301 0 0"),
     "", False, "Umgebung", "warnung", "mit --kennung einer echten Kennung entscheidet der Prüfer"),
    ("eigene_kennung_in_nah", umgebung(SELBST, *REST, b"nah " + UID.encode() + b" 300 0 0",
                                       b"nah " + UID_NACHBAR.encode() + b" 301 0 0"),
     UID, False, "Umgebung", "befund", "Lasst den Spieler selbst aus „nah“ weg"),
    ("code_wird_nicht_geprueft", dict(umgebung(SELBST, *REST), fremd=http(SELBST + b"\n" + b"\n".join(REST) + b"\n")),
     UID, False, "Erfundener Code", "befund", "Lehnt unbekannte Codes ab"),
    ("ereignisart_deutsch", {NACH: http(b"ok\njetzt 12\nereignis 11 eingelagert 1 10 Rex\n"
                                        b"ereignis 12 geloescht 1 10 Rex\n")},
     "k", True, "Ereignisse nach", "befund", "Schickt nur „stored“, „redeemed“ oder „deleted“"),
    ("ereignisse_neueste_zuerst", {NACH: http(b"ok\njetzt 12\nereignis 12 deleted 1 10 Rex\n"
                                              b"ereignis 11 stored 1 10 Rex\n")},
     "k", True, "Ereignisse nach", "befund", "Schickt älteste zuerst"),
    ("jetzt_unter_den_nummern", {NACH: http(b"ok\njetzt 10\nereignis 11 stored 1 10 Rex\n"
                                            b"ereignis 12 deleted 1 10 Rex\n")},
     "k", True, "Ereignisse nach", "befund", "„jetzt“ ist die Nummer des neuesten Ereignisses, mindestens 12"),
    ("ereignisse_fehlen", {NACH: http(b"ok\njetzt 10\n")},
     "k", True, "Ereignisse nach", "befund", "Jede Änderung des Lagers gehört als Ereignis in diese Liste"),
    ("punkte_negative_sekunden", {"/ts/punkte": http(b"ok 5 -90\n")},
     "k", False, "Punkte", "befund", "das Menü zeigt „5 Punkte · nächste in -1:-30“. Schickt die verbleibenden "
                                     "Sekunden, 0 oder mehr"),
    ("punkte_millisekunden", {"/ts/punkte": http(b"ok 5 3600000\n")},
     "k", False, "Punkte", "warnung", "Millisekunden statt Sekunden?"),
    ("zwei_laengen", {"/ts/lager": http(b"ok\nfigur Rex|1|1|1|\n", kopf=b"Content-Length: 18\r\nContent-Length: 19\r\n")},
     "k", False, "Lager", "befund", "zwei verschiedene Content-Length (18 und 19)"),
    ("zwei_laengen_abhilfe", {"/ts/lager": http(b"ok\nfigur Rex|1|1|1|\n", kopf=b"Content-Length: 18\r\nContent-Length: 19\r\n")},
     "k", False, "Lager", "befund", "schickt genau eine"),
    ("laenge_gefaltet", {"/ts/lager": http(b"ok\nfigur Rex|1|1|1|\n", kopf=b"Content-Length:\r\n 18\r\n")},
     "k", False, "Lager", "befund", "schickt den Wert in derselben Zeile"),
    ("stuecke_in_http_1_0", {"/ts/lager": b"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                          b"12\r\nok\nfigur Rex|1|1|1|\n\r\n0\r\n\r\n"},
     "k", False, "Lager", "befund", "antwortet mit „HTTP/1.1“ oder ohne Transfer-Encoding"),
    ("stuecke_gzip", {"/ts/lager": http(b"\x1f\x8b\x08\x00\n", kopf=b"Transfer-Encoding: gzip\r\n")},
     "k", False, "Lager", "befund", "das Plugin liest nur „chunked“"),
    ("gzip_koerper", {"/ts/lager": http(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\xcf\xe6\x02\x00\n",
                                        kopf=b"Content-Encoding: gzip\r\nContent-Length: 16\r\n")},
     "k", False, "Lager", "befund", "schaltet Content-Encoding: gzip für diese Pfade ab"),
    ("bom", {"/ts/lager": http(b"\xef\xbb\xbfok\nfigur Rex|1|1|1|\n")},
     "k", False, "Lager", "befund", "„<BOM>ok“ ist kein „ok“. Schickt UTF-8 ohne BOM"),
    ("bom_sichtbar_zitiert", {"/ts/lager": http(b"\xef\xbb\xbfok\nfigur Rex|1|1|1|\n")},
     "k", False, "Lager", "befund", "beginnt nicht mit „ok“ („<BOM>ok“)"),
    ("zwischenantwort", {"/ts/lager": b"HTTP/1.1 100 Continue\r\n\r\n" + http(GUT["/ts/lager"])},
     "k", False, "Lager", "harmlos", "Zwischenantwort 100; das Plugin übergeht sie"),
    ("leerzeile_am_ende_lager", {"/ts/lager": http(GUT["/ts/lager"] + b"\n")},
     "k", False, "Lager", "harmlos", "leere Zeile"),
    ("leerzeile_am_ende_umgebung", {"/ts/umgebung": http(GUT["/ts/umgebung"] + b"\n\n")},
     "k", False, "Umgebung", "harmlos", "2 leere Zeile(n); das Plugin übergeht sie"),
    # Unbekannte Zeilen übergeht das Plugin ohne Folgen; nur ein vertipptes
    # Schlüsselwort (Tabulator statt Leerzeichen) kostet, was die Zeile sagen sollte.
    ("unbekannte_zeile", umgebung(SELBST, *REST, b"version 3"),
     UID, False, "Umgebung", "harmlos", "das Plugin übergeht sie ohne Folgen"),
    ("vertipptes_schluesselwort", umgebung(SELBST, *REST, b"nah\t" + UID_NACHBAR.encode() + b" 301 0 0"),
     UID, False, "Umgebung", "warnung", "Schreibt das Schlüsselwort klein und genau"),
    ("crlf_in_der_umgebung", {"/ts/umgebung": http(GUT["/ts/umgebung"].replace(b"\n", b"\r\n"))},
     "k", False, "Umgebung", "harmlos", "in der Umgebung entfernt das Plugin das CR"),
    ("chat_mit_statuswort", {"/ts/lager/einlagern": http(b"ok Rex eingelagert.\nwerte Rex|10|1\n")},
     "k", True, "Einlagern", "gelesen", "Chat „[Farnek-Voice] Einlagern: ok Rex eingelagert.“"),
)

# Antworten, die offen bleiben, bis die Frist der Anfrage sie beendet (keep-alive).
OFFEN = (
    ("keep_alive_ohne_laenge", {"/ts/umgebung": http(GUT["/ts/umgebung"], kopf=b"Connection: keep-alive\r\n")},
     {"/ts/umgebung": 1.5}, "Umgebung", "Schickt Content-Length oder schließt die Verbindung nach der Antwort"),
)


def urteil_von(bericht, art):
    return {"befund": bericht.befunde, "warnung": bericht.warnungen,
            "harmlos": [z for z in bericht.gelesen if z.startswith("harmlos: ")], "gelesen": bericht.gelesen}[art]


class JederFehlerMitAbhilfe(unittest.TestCase):
    def test_faelle(self):
        for name, antworten, kennung, aktionen, titel, art, text in FAELLE:
            with self.subTest(name=name):
                berichte = pruefen_gegen(antworten, kennung, aktionen)
                bericht = next(b for b in berichte if b.titel.startswith(titel))
                self.assertTrue(any(text in z for z in urteil_von(bericht, art)),
                                f"{art}: {urteil_von(bericht, art)}\nBefunde: {bericht.befunde}")
                # harmlos und Warnungen sind kein Befund; nichts anderswo
                if art in ("harmlos", "warnung", "gelesen"):
                    self.assertEqual(bericht.befunde, [])
                andere = [f for b in berichte if b is not bericht for f in b.befunde]
                self.assertEqual(andere, [], name)

    def test_offen_gehaltene_antworten(self):
        for name, antworten, offen, titel, text in OFFEN:
            with self.subTest(name=name):
                berichte = pruefen_gegen(antworten, offen=offen)
                bericht = next(b for b in berichte if b.titel.startswith(titel))
                self.assertTrue(any("Stillstand" in f and text in f for f in bericht.befunde), bericht.befunde)

    def test_dieselben_antworten_richtig_ohne_befund(self):
        # Gegenprobe: richtig geschickt, kein Befund und keine Warnung
        berichte = pruefen_gegen(dict(umgebung(SELBST, *REST, b"nah " + UID_NACHBAR.encode() + b" 306 0 8"),
                                      **{"/ts/punkte": http(b"ok 5 90\n")}), UID, aktionen=True)
        self.assertEqual([f for b in berichte for f in b.befunde + b.warnungen], [])
        gelesen = "\n".join(z for b in berichte for z in b.gelesen)
        self.assertIn("das Menü zeigt „5 Punkte · nächste in 1:30“", gelesen)
        self.assertIn("Statuszeile „läuft — 1 in Hörweite | Normal (15 m)“", gelesen)
        self.assertIn("Ereignisse passen zu den Aktionen: stored, deleted", gelesen)


def c_texte(*dateien):
    """Jede Zeichenkette der Quellen, benachbarte Literale zusammengefügt und ihre
    Escapes (\\xNN, \\", \\\\) aufgelöst, als UTF-8-Text."""
    texte = set()
    literal = r'"(?:[^"\\\n]|\\.)*"'
    for datei in dateien:
        with open(os.path.join(QUELLEN, datei), encoding="utf-8") as f:
            quelle = f.read()
        for folge in re.finditer(literal + r"(?:\s*" + literal + r")*", quelle):
            teile = re.findall(literal, folge.group(0))
            roh = "".join(t[1:-1] for t in teile).encode("utf-8")
            bytes_ = re.sub(rb"\\x([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]), roh)
            bytes_ = bytes_.replace(b'\\"', b'"').replace(b"\\\\", b"\\")
            texte.add(bytes_.decode("utf-8", "replace"))
    return texte


class TexteWieImPlugin(unittest.TestCase):
    """Was der Prüfer voraussagt, baut er aus denselben Formaten wie das Plugin."""

    def test_formate_stehen_in_den_quellen(self):
        texte = c_texte("storage/lager_streifen.cpp", "storage/lager_menu_fenster.cpp", "voice/runde.cpp",
                        "storage/lager_aktionen.cpp", "storage/lager_aktionen.h", "storage/lager_zustand.cpp",
                        "kern/zustand.cpp")
        for name in ("STREIFEN_EINGELAGERT", "STREIFEN_RAUSGEHOLT", "STREIFEN_GELOESCHT", "STREIFEN_GING_NICHT",
                     "PUNKTE_MIT_RANG", "PUNKTE_OHNE_RANG", "STATUS_LAEUFT", "STATUS_KEINE_POSITION",
                     "SPRACHWEITE_NORMAL", "CHAT_AKTION", "CHAT_HILFE"):
            with self.subTest(name=name):
                self.assertIn(getattr(pruefen, name), texte)
        # Der Text ohne Antwort setzt das Plugin aus zwei Teilen zusammen
        # (LAGER_UNGEWISS_TEXT = "Keine Antwort vom Server - " LAGER_OFFEN_AKTION).
        with open(os.path.join(QUELLEN, "storage/lager_aktionen.h"), encoding="utf-8") as f:
            kopf = f.read()
        offen = re.search(r'#define LAGER_OFFEN_AKTION "([^"]*)"', kopf)
        self.assertIsNotNone(offen)
        self.assertRegex(kopf, r'#define LAGER_UNGEWISS_TEXT "Keine Antwort vom Server - " LAGER_OFFEN_AKTION')
        self.assertEqual(pruefen.OHNE_AKTION_TEXT, "Keine Antwort vom Server - " + offen.group(1))

    def test_groessen_stehen_in_den_quellen(self):
        with open(os.path.join(QUELLEN, "storage/lager_aktionen.cpp"), encoding="utf-8") as f:
            self.assertIn(f"char zeile[{pruefen.CHAT_ZEILE_GROESSE}];", f.read())
        with open(os.path.join(QUELLEN, "storage/lager_aktionen.cpp"), encoding="utf-8") as f:
            self.assertIn(f'char zeile[{pruefen.CHAT_ZEILE_GROESSE}] = "[Farnek-Voice] ";', f.read())
        with open(os.path.join(QUELLEN, "storage/lager_zustand.h"), encoding="utf-8") as f:
            zustand = f.read()
        for name, wert in (("STALL_ART_GROESSE", pruefen.STALL_ART_GROESSE),
                           ("STALL_GRUND_GROESSE", pruefen.STALL_GRUND_GROESSE),
                           ("PUNKTE_RANG_GROESSE", pruefen.PUNKTE_RANG_GROESSE)):
            self.assertRegex(zustand, r"\b" + name + r"\s*=\s*" + str(wert) + r"\b")

    def test_saeubern_wie_text_saeubern(self):
        # Steuerzeichen → Leerzeichen, ungültiges UTF-8 → „?“, gekürzt nur vor ganzen Zeichen
        for ein, groesse, aus in ((b"ok\tja\x7f", 20, "ok ja "), (b"a\xffb\xc3", 20, "a?b?"),
                                  (b"\xc3\xa4\xc3\xa4", 4, "ä"), (b"abc\0def", 20, "abc"),
                                  (b"\xed\xa0\x80x", 20, "???x"), (b"\xc2\x85!", 20, " !")):
            self.assertEqual(pruefen.saeubern(ein, groesse), aus, ein)

    def test_punkte_wie_das_menue(self):
        for stand, rest, rang, aus in ((5, -90, "", "5 Punkte · nächste in -1:-30"),
                                       (5, 59, "Standard", "5 Punkte · nächste in 0:59"),
                                       (7, 125, "Alpha Jäger", "7 Punkte · Alpha Jäger · nächste in 2:05")):
            self.assertEqual(pruefen.punkte_zeile(stand, rest, rang), aus)


if __name__ == "__main__":
    unittest.main()
