"""Gemeinsames für die Tests: den Server als Unterprozess starten und mit ihm
rohes HTTP sprechen (eigener kleiner Client, damit auch rohe UTF-8-Pfade und
gestörte Antworten genau so ankommen, wie der Server sie schickt)."""

import json
import os
import re
import socket
import subprocess
import sys

ORDNER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMM = os.path.join(ORDNER, "spielserver.py")
TESTWELT = os.path.join(ORDNER, "welten", "test.json")
DEMOWELT = os.path.join(ORDNER, "welten", "demo.json")

ERSTE_ZEILE = re.compile(r"^Spielserver läuft auf http://[0-9.]+:(\d+)\n$")


class Server:
    """Ein laufender Spielserver auf einem freien Port."""

    def __init__(self, welt=TESTWELT, zusatz=("--steuerung",)):
        self.prozess = subprocess.Popen(
            [sys.executable, PROGRAMM, "--port", "0", "--welt", welt, *zusatz],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.erste_zeile = self.prozess.stdout.readline().decode("utf-8")
        treffer = ERSTE_ZEILE.match(self.erste_zeile)
        if not treffer:
            self.prozess.kill()
            fehler = self.prozess.stderr.read().decode("utf-8", "replace")
            raise RuntimeError(f"Server startet nicht: {self.erste_zeile!r} {fehler}")
        self.port = int(treffer.group(1))

    def beenden(self):
        if self.prozess.poll() is None:
            self.prozess.terminate()
            self.prozess.wait(10)
        self.prozess.stdout.close()
        self.prozess.stderr.close()

    # ------------------------------------------------------------ Anfragen

    def verbinden(self, zeitlimit=5.0):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=zeitlimit)
        return sock

    def anfrage_senden(self, ziel, methode="GET", koerper=b"", zeitlimit=5.0):
        """Öffnet eine Verbindung und schickt die Anfrage; gibt den Socket zurück."""
        if isinstance(ziel, str):
            ziel = ziel.encode("utf-8")
        sock = self.verbinden(zeitlimit)
        kopf = (methode.encode("ascii") + b" " + ziel + b" HTTP/1.1\r\n"
                b"Host: 127.0.0.1\r\nUser-Agent: FarnekVoice/1.25-test\r\n")
        if koerper:
            kopf += b"Content-Type: application/json\r\nContent-Length: %d\r\n" % len(koerper)
        sock.sendall(kopf + b"\r\n" + koerper)
        return sock

    def holen(self, ziel, zeitlimit=5.0):
        """GET; gibt (Status, Kopfzeilen, Körper) zurück."""
        sock = self.anfrage_senden(ziel, zeitlimit=zeitlimit)
        daten = alles_lesen(sock)
        sock.close()
        return antwort_zerlegen(daten)

    def text(self, ziel):
        """GET eines Spiel-Endpunkts; der Körper als UTF-8-Text (Status 200 erwartet)."""
        status, _, koerper = self.holen(ziel)
        if status != 200:
            raise AssertionError(f"{ziel}: Status {status}")
        return koerper.decode("utf-8")

    def steuern(self, befehl, **daten):
        """POST an /steuerung/<befehl> mit JSON; gibt das JSON-Objekt zurück."""
        sock = self.anfrage_senden("/steuerung/" + befehl, "POST",
                                   json.dumps(daten).encode("utf-8"))
        status, _, koerper = antwort_zerlegen(alles_lesen(sock))
        sock.close()
        antwort = json.loads(koerper.decode("utf-8"))
        antwort["_status"] = status
        return antwort


def alles_lesen(sock):
    daten = b""
    while True:
        stueck = sock.recv(65536)
        if not stueck:
            return daten
        daten += stueck


def kopf_zerlegen(kopf):
    zeilen = kopf.decode("latin-1").split("\r\n")
    status = int(zeilen[0].split(" ")[1])
    kopfzeilen = {}
    for zeile in zeilen[1:]:
        name, _, wert = zeile.partition(":")
        kopfzeilen[name.strip().lower()] = wert.strip()
    return status, kopfzeilen


def antwort_zerlegen(daten):
    kopf, _, koerper = daten.partition(b"\r\n\r\n")
    status, kopfzeilen = kopf_zerlegen(kopf)
    return status, kopfzeilen, koerper


def kennung_kodieren(kennung):
    """Prozent-Kodierung wie das Plugin: nur A-Z a-z 0-9 - . _ ~ bleiben."""
    frei = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"
    return "".join(chr(b) if b in frei else "%%%02X" % b for b in kennung.encode("utf-8"))


def umgebung_ziel(code, kennung, modus="normal"):
    return f"/ts/umgebung?code={code}&kennung={kennung_kodieren(kennung)}&modus={modus}"


def lager_antwort_lesen(text):
    """Liest eine Antwort der Lager-Aktionen so, wie das Plugin sie liest:
    (Status, Nachricht, (Art, Wachstum, Platz) oder None)."""
    werte = None
    stelle = text.find("\nwerte ")
    nachricht_ende = len(text) if stelle < 0 else stelle
    if stelle >= 0:
        treffer = re.match(r"([^|]{1,63})\|(-?\d+)(?:\|(-?\d+))?", text[stelle + 7:])
        if treffer:
            werte = (treffer.group(1), int(treffer.group(2)),
                     int(treffer.group(3)) if treffer.group(3) else 0)
    if text.startswith("ok"):
        status, rest = "ok", text[2:nachricht_ende]
    elif text.startswith("nein"):
        status, rest = "nein", text[4:nachricht_ende]
    elif text.startswith("aus"):
        status, rest = "aus", text[3:nachricht_ende]
    else:
        status, rest = "", text[:nachricht_ende]
    return status, rest.lstrip(" ").rstrip("\n"), werte
