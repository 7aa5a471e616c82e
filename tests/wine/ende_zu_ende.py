#!/usr/bin/env python3
"""Die echte DLL in einer echten Win32-Laufzeit: farnek_voice_win64.dll im
Testhost farnek_testhost.exe unter Wine, auf einem Xvfb-Bildschirm, gegen den
Referenz-Spielserver.

Der Testhost läuft gesteuert (--skript): eine Zeile je Befehl, eine Antwort
"@@ {json}" je Befehl. Zwischen zwei Befehlen stellt dieses Skript den
Spielserver um (Spieler bewegen, Störungen anlegen, Server beenden).

Die Schritte stehen in SCHRITTE, der Reihe nach; jeder prüft mit pruefen()
und hinterlässt das Plugin in einem bekannten Zustand. Tasten kommen über
SendInput im Host, Fenster werden nach Klassennamen gesucht, Bildschirmfotos
macht `import -window root`; geprüft wird an Bildpunkten, die aus der Lage und
den Farben der Fenster von Hand ausgerechnet sind. Werkzeuge dafür:
Lauf.host.taste(), .klick(), .fenster(), Lauf.foto().

Aufruf (ctest macht das):
    ende_zu_ende.py --win-bau build/win --adresse 127.0.0.1:47811 --quellen .
Mit --behalten bleibt der Temp-Ordner (Präfix, Protokolle, Karte, Fotos) stehen;
--bilder-nach docs legt die Ausschnitte plakette.png, karte.png, lager_menu.png
und lager_streifen.png dort ab.

Rückgabe 0, wenn jede Prüfung gelang; 1 sonst; 2 bei falschem Aufruf.
"""

import argparse
import ctypes
import json
import os
import queue
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

# Großzügige Obergrenzen fürs Warten auf einen Zustand; sie entscheiden nichts,
# sie verhindern nur, dass ein kaputter Lauf ewig hängt.
WARTEN_S = 20.0
ANTWORT_S = 60.0
# Die Schranke des Stopps: 2000 ms Warten plus 500 ms Nachfrist; gemessen wird
# vom Host, mit Reserve für eine langsame Maschine.
STOPP_GRENZE_MS = 2600.0
# So lange nach einem Stopp darf kein Aufruf der Tafel mehr kommen, und schon nach
# FAEDEN_WEG_S läuft kein Faden mehr, der im Plugin begann.
STILLE_S = 2.5
FAEDEN_WEG_S = 1.0

WEIT = [100000.0, 0.0, 0.0]
NULL = [0.0, 0.0, 0.0]

KLASSEN = ["FarnekVoiceOverlay_1_25_Test", "FarnekVoiceMap_1_25_Test",
           "FarnekVoiceStall_1_25_Test", "FarnekVoiceStallMenu_1_25_Test"]

# Die Welt des Testhosts: eigener Client, drei im eigenen Kanal, einer nebenan.
EIGENE = "Test+Wasser/1="
KANAL = ["Test-Land_2", "Test.Aus~3", "Bot+Test/1="]
FREMD = ["TestVoll"]
CODE = "test-wasser"

# Die Fenster, wie das Plugin sie anlegt: Titel, Breite, Höhe, erweiterte Stile,
# Art der Deckkraft und Alpha. Alle lassen die Maus durch, bis auf das Menü.
WS_POPUP, WS_VISIBLE, WS_CLIPSIBLINGS = 0x80000000, 0x10000000, 0x04000000
WS_EX_TOPMOST, WS_EX_TRANSPARENT, WS_EX_TOOLWINDOW = 0x00000008, 0x00000020, 0x00000080
WS_EX_LAYERED, WS_EX_NOACTIVATE = 0x00080000, 0x08000000
EX_GRUND = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE
LWA_COLORKEY, LWA_ALPHA = 1, 2
FENSTER = {
    "FarnekVoiceOverlay_1_25_Test": ("plakette", "Farnek-Voice", 180, 180, EX_GRUND | WS_EX_TRANSPARENT,
                                     LWA_COLORKEY | LWA_ALPHA, 235),
    "FarnekVoiceMap_1_25_Test": ("karte", "Farnek-Voice Gateway Karte", 360, 404, EX_GRUND | WS_EX_TRANSPARENT,
                                 LWA_ALPHA, 232),
    "FarnekVoiceStall_1_25_Test": ("stall", "Farnek-Voice Dino-Stall", 900, 96, EX_GRUND | WS_EX_TRANSPARENT,
                                   LWA_ALPHA, 240),
    "FarnekVoiceStallMenu_1_25_Test": ("stallmenue", "Farnek-Voice Mein Stall", 900, 332, EX_GRUND, LWA_ALPHA, 190),
}
FARBSCHLUESSEL = 0x010001  # COLORREF von RGB(1, 0, 1)

# Bildschirm 1920 x 1080 bei (0, 0). Xvfb malt sein Wurzelfenster schwarz; ohne
# Compositor malt Wine geschichtete Fenster ohne Überblenden, jeder Bildpunkt
# kommt also genau so zurück, wie er gemalt wurde.
BILDSCHIRM = (1920, 1080)
WURZEL = (0, 0, 0)
WEISS = (255, 255, 255)

# Plakette: x = 0 + (1920 - 180) / 2 = 870, y = 1080 - 270 = 810, 180 x 180.
PLAKETTE = (870, 810, 180, 180)
SCHEIBE = {0: (52, 152, 219), 1: (46, 204, 113), 2: (243, 156, 18)}
RING = (245, 245, 245)
# In Fensterkoordinaten. Die Scheibe (7, 7, 173, 173) hat ihre Mitte bei (90, 90)
# und den Halbmesser 83; der 6 Pixel breite Ring liegt auf ihrem Umriss.
PLAKETTE_SCHEIBE = [(90, 90), (90, 30), (90, 150)]
PLAKETTE_RING = [(90, 7), (90, 172), (7, 90), (172, 90)]
# Ecken und Diagonale außerhalb des Rings: Farbschlüssel, also durchsichtig.
PLAKETTE_AUSSEN = [(0, 0), (179, 0), (0, 179), (179, 179), (20, 20), (160, 160)]
PLAKETTE_NAME = (12, 48, 168, 83)
PLAKETTE_ABSTAND = (12, 82, 168, 132)

# Karte: 24 Pixel von der linken oberen Ecke des Bildschirms, 360 x 404.
KARTE = (24, 24, 360, 404)
KARTEN_FLAECHE = (14, 58, 346, 390)
RAHMEN = (63, 216, 238)
KARTEN_GRUND = (8, 15, 22)
GITTER = (31, 65, 75)
GITTER_X = (97, 180, 263)
GITTER_Y = (141, 224, 307)
EIGENER_PUNKT = (255, 73, 147)
BEUTE_FARBEN = {"fisch": (70, 200, 255), "krabbe": (255, 150, 40), "schildkroete": (120, 230, 120)}
# Der Rahmen (1, 1, 359, 403) mit 2 Pixel breitem Stift: seine Linien laufen durch
# x = 1, x = 358, y = 1 und y = 402. Dazwischen bis zur Kartenfläche nur Grund.
KARTE_RAHMEN = [(1, 200), (358, 200), (180, 1), (180, 402)]
KARTE_GRUNDPUNKTE = [(6, 200), (352, 200), (180, 396)]
KARTE_GITTER = [(97, 70), (180, 70), (263, 70), (30, 141), (30, 224), (30, 307)]

# Feste Kartenzahlen des Spielers (tausendfach) und wo sein Punkt hingehört, in
# Fensterkoordinaten, von Hand nach der Umrechnung der Karte (32-Bit-Gleitzahlen):
#   B = (-400000, 500000): senkrecht (-400 + 614,4) / 1232 = 0,17403, mal 332 = 57,78;
#       waagrecht (500 + 549,6) / 1232 = 0,85195, mal 332 = 282,85  ->  (14 + 282, 58 + 57)
#   A = (200000, -300000): senkrecht (200 + 614,4) / 1232 = 0,66104, mal 332 = 219,46;
#       waagrecht (-300 + 549,6) / 1232 = 0,20260, mal 332 = 67,26  ->  (14 + 67, 58 + 219)
# Beide weit weg von dem Punkt, den die Position des Spielers selbst ergäbe.
KARTE_B = ([-400000, 500000], (296, 115))
KARTE_A = ([200000, -300000], (81, 277))


class Abbruch(Exception):
    """Der Lauf kann nicht weiter (Host tot, keine Antwort, Server weg)."""


# ---------------------------------------------------------------- Prozesse

def _elternlos_sterben():
    # Stirbt dieses Skript hart (ctest-Zeitgrenze), sterben Xvfb, Server und Host mit.
    try:
        libc = ctypes.CDLL("libc.so.6", use_errno=True)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except OSError:
        pass


def beenden(proc, name, grenze=5.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grenze)
    except subprocess.TimeoutExpired:
        print(f"{name} endet nicht, wird getötet", flush=True)
        proc.kill()
        proc.wait()


class Xvfb:
    def __init__(self, ordner):
        lesen, schreiben = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(schreiben), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(schreiben,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(ordner, "xvfb.log"), "wb"), preexec_fn=_elternlos_sterben)
        os.close(schreiben)
        nummer = b""
        ende = time.monotonic() + WARTEN_S
        while not nummer.endswith(b"\n"):
            rest = ende - time.monotonic()
            if rest <= 0 or not select.select([lesen], [], [], rest)[0]:
                break
            stueck = os.read(lesen, 16)
            if not stueck:
                break
            nummer += stueck
        os.close(lesen)
        if not nummer.strip().isdigit():
            beenden(self.proc, "Xvfb")
            raise Abbruch("Xvfb meldet keine Bildschirmnummer (siehe xvfb.log)")
        self.display = ":" + nummer.strip().decode()

    def schliessen(self):
        beenden(self.proc, "Xvfb")


class Spielserver:
    def __init__(self, quellen, port, ordner):
        self.quellen, self.port, self.ordner = quellen, port, ordner
        self.proc = None
        self.starts = 0

    def starten(self):
        self.starts += 1
        log = open(os.path.join(self.ordner, f"spielserver_{self.starts}.log"), "wb")
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(self.quellen, "spielserver", "spielserver.py"),
             "--port", str(self.port), "--welt", os.path.join(self.quellen, "spielserver", "welten", "test.json"),
             "--steuerung"],
            stdout=subprocess.PIPE, stderr=log, preexec_fn=_elternlos_sterben)
        if not select.select([self.proc.stdout], [], [], WARTEN_S)[0]:
            raise Abbruch("Spielserver meldet sich nicht")
        zeile = self.proc.stdout.readline().decode("utf-8", "replace").rstrip("\n")
        erwartet = f"Spielserver läuft auf http://127.0.0.1:{self.port}"
        if zeile != erwartet:
            self.proc.wait(5)
            raise Abbruch(f"Spielserver startet nicht auf Port {self.port} (belegt?): {zeile!r}, "
                          f"siehe {log.name}")

    def stoppen(self):
        beenden(self.proc, "Spielserver")
        self.proc = None

    def steuern(self, befehl, **daten):
        anfrage = urllib.request.Request(
            f"http://127.0.0.1:{self.port}/steuerung/{befehl}",
            data=json.dumps(daten).encode("utf-8"), method="POST",
            headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(anfrage, timeout=10) as antwort:
                ergebnis = json.loads(antwort.read().decode("utf-8"))
        except urllib.error.HTTPError as fehler:
            ergebnis = json.loads(fehler.read().decode("utf-8"))
        if not ergebnis.get("ok"):
            raise Abbruch(f"Steuerung {befehl} {daten}: {ergebnis}")
        return ergebnis

    def karte(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/download/gateway-map.bmp", timeout=10) as a:
            return a.read()

    def protokoll(self):
        return self.steuern("protokoll")["anfragen"]


class Host:
    """farnek_testhost.exe unter Wine im gesteuerten Lauf."""

    def __init__(self, win_bau, umgebung, appdata_win, ordner, nummer):
        self.log = open(os.path.join(ordner, f"host_{nummer}.log"), "w", encoding="utf-8")
        befehl = ["wine", os.path.join(win_bau, "host", "farnek_testhost.exe"),
                  os.path.join(win_bau, "farnek_voice_win64.dll"), "--skript", "--appdata", appdata_win,
                  "--eigene", EIGENE]
        for k in KANAL:
            befehl += ["--kanal", k]
        for k in FREMD:
            befehl += ["--fremd", k]
        self.proc = subprocess.Popen(befehl, env=umgebung, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, preexec_fn=_elternlos_sterben)
        self.antworten = queue.Queue()
        self.leser = threading.Thread(target=self._lesen, daemon=True)
        self.leser.start()

    def _lesen(self):
        for roh in self.proc.stdout:
            zeile = roh.decode("utf-8", "replace").rstrip("\r\n")
            self.log.write(zeile + "\n")
            self.log.flush()
            if zeile.startswith("@@ "):
                self.antworten.put(json.loads(zeile[3:]))
        self.antworten.put(None)

    def rufen(self, befehl, darf_scheitern=False):
        self.log.write(f">> {befehl}\n")
        try:
            self.proc.stdin.write((befehl + "\n").encode("utf-8"))
            self.proc.stdin.flush()
        except OSError as fehler:
            raise Abbruch(f"Host nimmt keinen Befehl mehr an ({befehl}): {fehler}")
        try:
            antwort = self.antworten.get(timeout=ANTWORT_S)
        except queue.Empty:
            raise Abbruch(f"Host antwortet nicht auf {befehl!r}")
        if antwort is None:
            raise Abbruch(f"Host beendet, ohne auf {befehl!r} zu antworten (Rückgabe {self.proc.wait()})")
        if not antwort.get("ok") and not darf_scheitern:
            raise Abbruch(f"Host: {befehl!r} scheiterte: {antwort.get('fehler')}")
        return antwort

    # Werkzeuge für die Schritte mit Tasten und Fenstern.
    def taste(self, name, ms=150):
        return self.rufen(f"taste {name} {ms}")

    def fenster(self, klasse):
        return self.rufen(f"fenster {klasse}")

    def klick(self, x, y):
        """Linksklick über SendInput auf den Bildschirmpunkt (x, y)."""
        return self.rufen(f"klick {x} {y}")

    def vordergrund(self, klasse):
        """Vordergrundfenster, aktives Fenster des Haupt-Fadens und aktives und
        Fokusfenster des Fadens, dem die Fenster der Klasse gehören."""
        a = self.rufen(f"vordergrund {klasse}")
        return {k: a[k] for k in ("vordergrund", "aktiv", "faden_aktiv", "faden_fokus")}

    def auffrischen(self):
        """Bringt Gemaltes auf den X-Bildschirm, auch wenn der Arbeiter angehalten ist."""
        return self.rufen("auffrischen")

    def beenden(self):
        """'ende' senden; liefert die Schlussbilanz und den Rückgabewert."""
        bilanz = None
        try:
            self.proc.stdin.write(b"ende\n")
            self.proc.stdin.close()
            bilanz = self.antworten.get(timeout=ANTWORT_S)
        except (OSError, queue.Empty):
            pass
        try:
            rc = self.proc.wait(ANTWORT_S)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            rc = self.proc.wait()
        self.leser.join(5)
        return bilanz, rc

    def toeten(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# ---------------------------------------------------------------- der Lauf

class Lauf:
    def __init__(self, args, ordner):
        self.args = args
        self.ordner = ordner
        self.adresse = args.adresse
        self.port = int(args.adresse.rsplit(":", 1)[1])
        self.befunde = []
        self.pruefungen = 0
        self.appdata = os.path.join(ordner, "appdata")
        os.makedirs(self.appdata)
        self.appdata_win = "Z:" + self.appdata.replace("/", "\\")
        self.karten_datei = os.path.join(self.appdata, "FarnekVoice", "gateway-map.bmp")
        self.xvfb = None
        self.server = Spielserver(args.quellen, self.port, ordner)
        self.host = None
        self.hosts = 0
        self.karte_vom_server = None
        self.stopp_dauern = {}
        self.umgebung = dict(os.environ)
        self.umgebung.update({
            "WINEPREFIX": os.path.join(ordner, "prefix"),
            "WINEARCH": "win64",
            "WINEDEBUG": "-all",
            # Kein Mono-/Gecko-Dialog, keine Menüeinträge im Heimatordner.
            "WINEDLLOVERRIDES": "mscoree,mshtml,winemenubuilder.exe=d",
        })

    # -- Prüfen

    def pruefen(self, name, bedingung, detail=""):
        self.pruefungen += 1
        if bedingung:
            print(f"PRUEFUNG {name} ok", flush=True)
        else:
            print(f"PRUEFUNG {name} FEHLER {detail}", flush=True)
            self.befunde.append(name)
        return bool(bedingung)

    def gleich(self, name, ist, soll):
        return self.pruefen(name, ist == soll, f"ist {ist!r}, soll {soll!r}")

    # -- Aufbau

    def aufbauen(self):
        # Zuerst der Server: ist sein Port belegt, endet der Lauf gleich.
        self.server.starten()
        self.karte_vom_server = self.server.karte()
        self.server.steuern("protokoll/leeren")
        self.xvfb = Xvfb(self.ordner)
        self.umgebung["DISPLAY"] = self.xvfb.display
        print(f"Xvfb auf {self.xvfb.display}", flush=True)
        anfang = time.monotonic()
        with open(os.path.join(self.ordner, "wineboot.log"), "wb") as log:
            rc = subprocess.call(["wineboot", "-i"], env=self.umgebung, stdout=log, stderr=log,
                                 preexec_fn=_elternlos_sterben, timeout=120)
        if rc != 0:
            raise Abbruch(f"wineboot -i endet mit {rc} (siehe wineboot.log)")
        print(f"Wine-Präfix in {time.monotonic() - anfang:.1f} s angelegt", flush=True)

    def abbauen(self):
        """Jedes Stück für sich: scheitert eines, kommen die anderen trotzdem dran."""
        def wineserver_beenden():
            if os.path.isdir(self.umgebung["WINEPREFIX"]):
                subprocess.call(["wineserver", "-k"], env=self.umgebung, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=30)
        for stueck in (lambda: self.host and self.host.toeten(), self.server.stoppen, wineserver_beenden,
                       lambda: self.xvfb and self.xvfb.schliessen()):
            try:
                stueck()
            except Exception as fehler:  # aufräumen, so gut es geht
                print(f"Aufräumen: {fehler!r}", flush=True)

    def host_starten(self):
        self.hosts += 1
        self.host = Host(self.args.win_bau, self.umgebung, self.appdata_win, self.ordner, self.hosts)

    def bildschirmfoto(self, name):
        """Ganzer Bildschirm als PNG im Temp-Ordner; liefert den Pfad."""
        pfad = os.path.join(self.ordner, name + ".png")
        subprocess.check_call(["import", "-window", "root", pfad], env=self.umgebung, timeout=60)
        return pfad

    def foto(self, name):
        """Erst alles Gemalte auf den Bildschirm, dann das Foto, zum Nachsehen gelesen."""
        self.host.auffrischen()
        return Bild(self.bildschirmfoto(name))

    def letzte_anfrage(self):
        """Nummer der letzten Anfrage beim Server bisher (0: keine)."""
        return max([e["nr"] for e in self.server.protokoll()], default=0)

    def anfragen_nach(self, nr, pfad=None):
        neu = self.server.steuern("protokoll", ab=nr)["anfragen"]
        return [e for e in neu if pfad is None or e["pfad_klar"] == pfad]

    def runden_abwarten(self, name, nr, anzahl=2):
        """Wartet auf so viele Anfragen an /ts/umgebung nach nr. Kommt die zweite,
        ist die Antwort der ersten verarbeitet und das Fenster danach neu gemalt:
        der Arbeiter pumpt seine Nachrichten nach jeder Runde."""
        ende = time.monotonic() + WARTEN_S
        while True:
            neu = self.anfragen_nach(nr, "/ts/umgebung")
            if len(neu) >= anzahl:
                return neu
            if time.monotonic() > ende:
                self.pruefen(name, False, f"nur {len(neu)} Runden nach Anfrage {nr}")
                return neu
            time.sleep(0.05)

    def warten_auf_fenster(self, name, klasse, sichtbar):
        ende = time.monotonic() + WARTEN_S
        while True:
            f = self.host.fenster(klasse)
            if f.get("sichtbar") == sichtbar:
                return f
            if time.monotonic() > ende:
                self.pruefen(name, False, f"{klasse} nie {'sichtbar' if sichtbar else 'verborgen'}: {f}")
                return f
            time.sleep(0.05)

    def bild_behalten(self, quelle, name):
        """Ausschnitt für die Doku: liegt im Temp-Ordner, mit --bilder-nach auch dort."""
        ziel = os.path.join(self.ordner, name)
        shutil.copyfile(quelle, ziel)
        if self.args.bilder_nach:
            os.makedirs(self.args.bilder_nach, exist_ok=True)
            shutil.copyfile(ziel, os.path.join(self.args.bilder_nach, name))

    # -- Warten

    def lage(self):
        return self.host.rufen("lage")

    def warten_bis(self, name, bedingung, was):
        """Fragt die Lage ab, bis bedingung(lage) wahr ist; die letzte Lage zurück.
        Wird sie es nicht, ist das ein Befund (kein Abbruch)."""
        ende = time.monotonic() + WARTEN_S
        while True:
            lage = self.lage()
            if bedingung(lage):
                return lage
            if time.monotonic() > ende:
                self.pruefen(name, False, f"nie erreicht: {was}; zuletzt {json.dumps(lage, ensure_ascii=False)}")
                return lage
            time.sleep(0.1)

    def warten_auf_status(self, name, status):
        lage = self.warten_bis(name, lambda l: l["status"] == status, f"Statuszeile {status!r}")
        if lage["status"] == status:
            self.pruefen(name, True)
        return lage

    def warten_auf_anfrage(self, name, passt):
        ende = time.monotonic() + WARTEN_S
        while time.monotonic() < ende:
            for eintrag in self.server.protokoll():
                if passt(eintrag):
                    return eintrag
            time.sleep(0.05)
        self.pruefen(name, False, "keine passende Anfrage beim Server")
        return None

    # -- gemeinsame Stücke

    def laden_und_starten(self, anhalten=False):
        self.gleich("exporte_geladen", self.host.rufen("laden", darf_scheitern=True).get("exporte"), 17)
        if anhalten:
            self.host.rufen("anhalten")
        self.gleich("init_ergebnis", self.host.rufen("starten")["ergebnis"], 0)

    def stoppen_und_pruefen(self, name):
        """shutdown, dann: alle Stimmen zurück auf ortlos, keine Fenster, Stille."""
        dauer = self.host.rufen("stoppen")["dauer_ms"]
        gestoppt = time.monotonic()
        print(f"shutdown ({name}): {dauer:.0f} ms", flush=True)
        self.stopp_dauern[name] = dauer
        self.pruefen(f"{name}_stopp_schranke", dauer < STOPP_GRENZE_MS, f"{dauer:.0f} ms")
        lage = self.lage()
        h = lage["hoerer"]
        self.pruefen(f"{name}_hoerer_ortlos",
                     h is not None and h["pos"] == NULL and h["blick"] == [0.0, 0.0, 1.0]
                     and h["oben"] == [0.0, 1.0, 0.0] and h["imClientFaden"], f"{h}")
        # Jeder Client der Verbindung, auch der eigene und der nebenan.
        orte = {c["kennung"]: c["pos"] for c in lage["clients"]}
        self.gleich(f"{name}_clients_ortlos", orte, {k: NULL for k in orte})
        zeilen = self.host.rufen("zeilen")
        self.pruefen(f"{name}_log_beendet",
                     {"text": "Farnek-Voice beendet", "stufe": 4, "kanal": "Farnek-Voice", "logId": 0}
                     in zeilen["log"], f"{zeilen['log']}")
        for klasse in KLASSEN:
            self.gleich(f"{name}_kein_fenster_{klasse}", self.host.fenster(klasse)["anzahl"], 0)
            self.gleich(f"{name}_keine_klasse_{klasse}",
                        self.host.rufen(f"klasse {klasse}")["registriert"], False)
        time.sleep(max(0.0, gestoppt + FAEDEN_WEG_S - time.monotonic()))
        self.gleich(f"{name}_kein_faden_nach_1_s", self.host.rufen("faeden")["faeden"], 0)
        time.sleep(max(0.0, gestoppt + STILLE_S - time.monotonic()))
        bilanz = self.host.rufen("bilanz")
        self.gleich(f"{name}_keine_aufrufe_nach_stopp", bilanz["nachStopp"], [])
        self.gleich(f"{name}_keine_offenen_bloecke", bilanz["offen"], [])
        self.gleich(f"{name}_keine_speicherfehler", bilanz["speicherfehler"], [])
        self.host.rufen("entladen")

    def karte_pruefen(self, name, soll, was):
        try:
            with open(self.karten_datei, "rb") as f:
                ist = f.read()
        except OSError as fehler:
            self.pruefen(f"{name}_karte", False, f"{self.karten_datei}: {fehler}")
            ist = None
        if ist is not None:
            self.pruefen(f"{name}_karte", ist == soll,
                         f"{len(ist)} Bytes, nicht {was} ({len(soll)} Bytes)")
        self.pruefen(f"{name}_kein_neu", not os.path.exists(self.karten_datei + ".neu"),
                     f"{self.karten_datei}.neu liegt noch da")


# ---------------------------------------------------------------- Erwartungen

def hilfetext(adresse):
    return "\n".join([
        "[Farnek-Voice] /farnek code <deincode>  —  Zugangscode setzen",
        "[Farnek-Voice] /farnek status           —  Zustand anzeigen",
        "[Farnek-Voice] F1                       —  Sprachweite wechseln",
        "[Farnek-Voice] F2                       —  Gateway-Karte ein/aus",
        "[Farnek-Voice] F3                       —  Beuteplätze (nur Wassertiere): aus / Fische / alles",
        "[Farnek-Voice] F4                       —  Dino-Lager-Menü auf/zu (NumLock an!)",
        "[Farnek-Voice]   Numpad 1               —  Tier einlagern (5 s Countdown, nicht bewegen)",
        "[Farnek-Voice]   Numpad 2 / 3           —  Platz rausholen / löschen, danach Platznummer per Numpad 1-3",
        "[Farnek-Voice]   Numpad 0               —  zurück / schließen; während eines Countdowns: abbrechen (auch F4)",
        "[Farnek-Voice] Dino-Lager               —  gleiches Lager wie in Discord (Dino-Lager-Tafel) und im "
        "Spielchat (!einlagern / !ausparken)",
        "[Farnek-Voice] Punkte                   —  im F4-Menue oben rechts, im Spielchat mit !punkte, in "
        "Discord mit /punkte",
        "[Farnek-Voice] Code holen: " + adresse + "/voicechat/",
    ])


def ohne_code_start():
    return "kein Zugangscode — /farnek code <deincode>"


def laeuft(n, weite="Normal (15 m)"):
    return f"läuft — {n} in Hörweite | {weite}"


def bmp(breite, hoehe, farbe):
    """Ein kleines 24-Bit-Bitmap; als Fremdkörper im Cache erkennbar."""
    zeile = bytes(farbe) * breite
    zeile += b"\0" * ((4 - len(zeile) % 4) % 4)
    pixel = zeile * hoehe
    kopf = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixel), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, breite, hoehe, 1, 24, 0, len(pixel), 2835, 2835, 0, 0)
    return kopf + info + pixel


def positionen(lage):
    return {c["kennung"]: c["pos"] for c in lage["clients"]}


class Bild:
    """Ein Bildschirmfoto als rohe RGB-Bytes."""

    def __init__(self, pfad):
        self.pfad = pfad
        self.roh = subprocess.check_output(["convert", pfad, "-depth", "8", "rgb:-"], timeout=60)
        if len(self.roh) != BILDSCHIRM[0] * BILDSCHIRM[1] * 3:
            raise Abbruch(f"{pfad}: {len(self.roh)} Bytes, kein Bild von {BILDSCHIRM}")

    def punkt(self, x, y):
        i = (y * BILDSCHIRM[0] + x) * 3
        return tuple(self.roh[i:i + 3])

    def ausschnitt(self, x, y, breite, hoehe, ziel):
        subprocess.check_call(["convert", self.pfad, "-crop", f"{breite}x{hoehe}+{x}+{y}", "+repage", "-strip", ziel],
                              timeout=60)
        return ziel


def bmp_lesen(daten):
    """Bildpunkte eines unkomprimierten 24-Bit-Bitmaps, (x, y) von oben links."""
    versatz = struct.unpack_from("<I", daten, 10)[0]
    breite, hoehe = struct.unpack_from("<ii", daten, 18)
    zeile = (breite * 3 + 3) // 4 * 4

    def punkt(x, y):
        reihe = hoehe - 1 - y if hoehe > 0 else y
        i = versatz + reihe * zeile + x * 3
        return daten[i + 2], daten[i + 1], daten[i]
    return punkt


def f32(wert):
    return struct.unpack("<f", struct.pack("<f", wert))[0]


def karten_punkt(erste, zweite, flaeche=KARTEN_FLAECHE):
    """Die Umrechnung der Karte in 32-Bit-Gleitzahlen nachgerechnet: Punkt und die
    beiden Produkte vor dem Abschneiden."""
    links, oben, rechts, unten = flaeche
    senkrecht = min(max(f32(f32(f32(erste) + f32(614.4)) / 1232.0), 0.0), 1.0)
    waagrecht = min(max(f32(f32(f32(zweite) + f32(549.6)) / 1232.0), 0.0), 1.0)
    quer, runter = f32(waagrecht * (rechts - links)), f32(senkrecht * (unten - oben))
    return (links + int(quer), oben + int(runter)), (quer, runter)


# Die Nachrechnung an den Ecken und der Mitte, von Hand: (14, 58), (346, 390) und
# (14 + 148, 58 + 165), denn 549,6 / 1232 * 332 = 148,1 und 614,4 / 1232 * 332 = 165,6.
assert karten_punkt(-614.4, -549.6)[0] == (14, 58)
assert karten_punkt(617.6, 682.4)[0] == (346, 390)
assert karten_punkt(0.0, 0.0)[0] == (162, 223)


def beute_waehlen(plaetze, art, meiden):
    """Ein Platz dieser Art, dessen Punkt frei liegt: kein anderer Punkt näher als 8
    Pixel, nicht auf einer Gitterlinie, weit vom eigenen Punkt, und keines der
    Produkte so nah an einer ganzen Zahl, dass die Rundung der Gleitzahlen zählte."""
    punkte = [karten_punkt(x, y)[0] for _, x, y in plaetze]
    for i, (a, x, y) in enumerate(plaetze):
        if a != art:
            continue
        (px, py), produkte = karten_punkt(x, y)
        if any(abs(p - round(p)) < 0.02 for p in produkte):
            continue
        if any(abs(px - g) <= 3 for g in GITTER_X) or any(abs(py - g) <= 3 for g in GITTER_Y):
            continue
        if max(abs(px - meiden[0]), abs(py - meiden[1])) < 14:
            continue
        if any(j != i and max(abs(px - qx), abs(py - qy)) < 8 for j, (qx, qy) in enumerate(punkte)):
            continue
        return (a, x, y), (px, py)
    return None, None


def farben_an(bild, ursprung, punkte):
    return [bild.punkt(ursprung[0] + x, ursprung[1] + y) for x, y in punkte]


def kreuz(mitte, abstand):
    x, y = mitte
    return [(x - abstand, y), (x + abstand, y), (x, y - abstand), (x, y + abstand)]


# ---------------------------------------------------------------- Schritte

def schritt_exporte(l):
    l.host_starten()
    antwort = l.host.rufen("laden", darf_scheitern=True)
    if not l.gleich("exporte_geladen", antwort.get("exporte"), 17):
        raise Abbruch(f"Plugin lädt nicht: {antwort.get('fehler')}")
    k = l.host.rufen("kennung")
    l.gleich("name", k["name"], "Farnek-Voice")
    l.gleich("version", k["version"], "1.25-test")
    l.gleich("apiVersion", k["apiVersion"], 26)
    l.gleich("author", k["author"], "Quellmark")
    l.gleich("description", k["description"],
             "Abstandston für The Isle: Wer näher kommt, wird lauter — und du hörst, aus welcher Richtung. "
             "Braucht einen Zugangscode von " + l.adresse + "/voicechat/")
    l.gleich("commandKeyword", k["commandKeyword"], "farnek")
    l.gleich("infoTitle", k["infoTitle"], "Farnek-Voice")
    l.gleich("requestAutoload", k["requestAutoload"], 0)


def schritt_start_ohne_code(l):
    # Der Arbeiter wird angehalten, bis Infofeld und Chat den Startzustand gezeigt
    # haben; sonst überschriebe seine erste Runde die Statuszeile.
    l.host.rufen("anhalten")
    l.gleich("init_ergebnis", l.host.rufen("starten")["ergebnis"], 0)
    l.gleich("infofeld_start_ohne_code", l.host.rufen("info 2")["text"], ohne_code_start())
    l.gleich("infofeld_server_null", l.host.rufen("info 0")["text"], None)
    l.gleich("infofeld_kanal_null", l.host.rufen("info 1")["text"], None)
    b = l.host.rufen("befehl status")
    l.gleich("status_ohne_code", b["chat"],
             [f"[Farnek-Voice] {ohne_code_start()} | Code: FEHLT | Sprachweite: Normal (15 m)"])
    l.gleich("status_ergebnis", b["ergebnis"], 0)
    l.gleich("hilfe", l.host.rufen("befehl hilfe")["chat"], [hilfetext(l.adresse)])
    l.gleich("hilfe_code_ohne_leerzeichen", l.host.rufen("befehl code")["chat"], [hilfetext(l.adresse)])
    l.gleich("hilfe_leer", l.host.rufen("befehl ")["chat"], [hilfetext(l.adresse)])
    log = l.host.rufen("zeilen")["log"]
    l.pruefen("log_gestartet",
              {"text": "Farnek-Voice gestartet", "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log, f"{log}")
    l.host.rufen("freigeben")
    l.host.rufen("verbinden")
    # Ohne Code fragt die Runde nicht beim Server an.
    l.warten_auf_status("status_ohne_code_unerreichbar", "Server nicht erreichbar")
    umgebung = [e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"]
    l.gleich("ohne_code_keine_anfrage", umgebung, [])


def schritt_karte_erster_start(l):
    # Der Arbeiter lädt die Karte vor seiner ersten Runde; die lief schon.
    l.karte_pruefen("erster_start", l.karte_vom_server, "die Karte des Servers")
    abrufe = [e for e in l.server.protokoll() if e["pfad_klar"] == "/download/gateway-map.bmp"]
    l.gleich("karte_einmal_geholt", len(abrufe), 1)
    if abrufe:
        l.gleich("karte_user_agent", abrufe[0]["user_agent"], "Farnek-Voice/1.25-test")
        l.gleich("karte_ohne_abfrage", abrufe[0]["abfrage"], "")
    log = l.host.rufen("zeilen")["log"]
    texte = [z["text"] for z in log]
    l.pruefen("karte_ohne_warnung", "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht" not in texte,
              f"{texte}")


def welt_einrichten(l):
    """Nah: Test-Land_2 (5 m) im Kanal und TestVoll (10 m) nebenan; weit: die andern.
    Der Spieler steht nicht im Ursprung und schaut nicht nach (0, 0, 1), damit der
    Hörer des Stopps von dem einer Runde zu unterscheiden ist. Alle Zahlen sind in
    32 Bit genau darstellbar: der Host meldet, was der Client als float bekam."""
    l.server.steuern("bewegen", code="test-wasser", pos=[5, 1, -2], blick=[-1, 0, 0])
    l.server.steuern("bewegen", code="test-land", pos=[8, 1, 2])
    l.server.steuern("bewegen", code="test-voll", pos=[-1, 1, 6])


def schritt_code_und_runden(l):
    welt_einrichten(l)
    b = l.host.rufen("befehl code " + CODE)
    l.gleich("code_gesetzt", b["chat"], ["[Farnek-Voice] Zugangscode gespeichert (11 Zeichen). Er gilt sofort."])
    try:
        with open(os.path.join(l.appdata, "TS3Client", "farnek_voice.cfg"), "rb") as f:
            l.gleich("code_datei", f.read(), CODE.encode())
    except OSError as fehler:
        l.pruefen("code_datei", False, str(fehler))

    # Runde 1: so, wie welt_einrichten() die Spieler stellte.
    soll = {EIGENE: None, "Test-Land_2": [8.0, 1.0, 2.0], "Test.Aus~3": WEIT, "Bot+Test/1=": WEIT,
            "TestVoll": None}
    lage = l.warten_bis("runde_1", lambda x: x["status"] == laeuft(2) and positionen(x) == soll,
                        f"{laeuft(2)} mit {soll}")
    l.gleich("runde_1_status", lage["status"], laeuft(2))
    l.gleich("runde_1_positionen", positionen(lage), soll)
    h = lage["hoerer"] or {}
    l.gleich("runde_1_hoerer", [h.get("pos"), h.get("blick"), h.get("oben")],
             [[5.0, 1.0, -2.0], [-1.0, 0.0, 0.0], [0.0, 1.0, 0.0]])
    anfragen = [e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"]
    if l.pruefen("runde_anfrage_da", anfragen, "keine Anfrage an /ts/umgebung"):
        l.gleich("runde_abfrage", anfragen[-1]["abfrage"], "code=test-wasser&kennung=Test%2BWasser%2F1%3D&modus=normal")
        l.gleich("runde_pfad", anfragen[-1]["pfad"], "/ts/umgebung")
        l.gleich("runde_user_agent", anfragen[-1]["user_agent"], "FarnekVoice/1.25-test")
    l.gleich("status_laeuft", l.host.rufen("befehl status")["chat"],
             [f"[Farnek-Voice] {laeuft(2)} | Code: hinterlegt | Sprachweite: Normal (15 m)"])

    # Runde 2: der Spieler geht, schaut nach +x; Test.Aus~3 kommt ins Spiel, nah;
    # TestVoll nebenan bleibt außer Hörweite.
    l.server.steuern("bewegen", code="test-voll", pos=[-300, 0, 0])
    l.server.steuern("bewegen", code="test-wasser", pos=[10, 2, -4], blick=[1, 0, 0])
    l.server.steuern("bewegen", code="test-land", pos=[12.5, 2, -4])
    l.server.steuern("tier", code="test-aus", im_spiel=True)
    l.server.steuern("bewegen", code="test-aus", pos=[10, 2, -1.25])
    soll = {EIGENE: None, "Test-Land_2": [12.5, 2.0, -4.0], "Test.Aus~3": [10.0, 2.0, -1.25],
            "Bot+Test/1=": WEIT, "TestVoll": None}
    lage = l.warten_bis("runde_2", lambda x: x["status"] == laeuft(2) and positionen(x) == soll
                        and (x["hoerer"] or {}).get("pos") == [10.0, 2.0, -4.0], f"{soll}")
    l.gleich("runde_2_positionen", positionen(lage), soll)
    h = lage["hoerer"] or {}
    l.gleich("runde_2_hoerer", [h.get("pos"), h.get("blick"), h.get("oben")],
             [[10.0, 2.0, -4.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]])

    # Runde 3: Test-Land_2 geht weit weg; wer nicht in der Liste steht, ist weit.
    l.server.steuern("bewegen", code="test-land", pos=[200, 0, 0])
    soll = dict(soll, **{"Test-Land_2": WEIT})
    lage = l.warten_bis("runde_3", lambda x: x["status"] == laeuft(1) and positionen(x) == soll, f"{soll}")
    l.gleich("runde_3_status", lage["status"], laeuft(1))
    l.gleich("runde_3_positionen", positionen(lage), soll)

    # Ohne Position: jeder Client der Verbindung, der eigene und der nebenan mit, weit.
    l.server.steuern("tier", code="test-wasser", im_spiel=False)
    soll_aus = {k: WEIT for k in soll}
    lage = l.warten_bis("keine_position", lambda x: x["status"] == "keine Position — du bist nicht im Spiel"
                        and positionen(x) == soll_aus, f"alle weit, {soll_aus}")
    l.gleich("keine_position_status", lage["status"], "keine Position — du bist nicht im Spiel")
    l.gleich("keine_position_positionen", positionen(lage), soll_aus)
    l.server.steuern("tier", code="test-wasser", im_spiel=True)
    l.warten_auf_status("wieder_im_spiel", laeuft(1))


def schritt_griffe_bleiben(l):
    """Jede Anfrage schließt ihren Sockel, bevor sie zurückkehrt: über viele
    Runden wächst die Zahl der offenen Griffe des Prozesses nicht (ein Sockel ist
    unter Windows und Wine ein Griff des Prozesses)."""
    def umgebungsanfragen():
        return len([e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"])
    vorher = l.host.rufen("griffe")
    n0 = umgebungsanfragen()
    time.sleep(4.0)
    nachher = l.host.rufen("griffe")
    runden = umgebungsanfragen() - n0
    l.pruefen("griffe_runden_liefen", runden >= 8, f"nur {runden} Umgebungsanfragen in 4 s")
    if l.pruefen("griffe_gezaehlt", vorher.get("ok") and nachher.get("ok"), f"{vorher} / {nachher}"):
        # Spielraum für den Sockel einer laufenden Anfrage und einen Griff des Hosts.
        l.pruefen("griffe_wachsen_nicht", nachher["griffe"] - vorher["griffe"] <= 2,
                  f"{vorher['griffe']} → {nachher['griffe']} über {runden} Runden")


def schritt_fenster_angelegt(l):
    """Die vier Fenster gleich nach dem Start: verborgen bei (0, 0), mit Titel,
    Größe, Stilen und Deckkraft, wie das Plugin sie anlegt."""
    for klasse, (kurz, titel, breite, hoehe, exstil, deckart, alpha) in FENSTER.items():
        l.gleich(f"klasse_{kurz}_angemeldet", l.host.rufen(f"klasse {klasse}")["registriert"], True)
        f = l.host.fenster(klasse)
        if not l.gleich(f"fenster_{kurz}_eines", f["anzahl"], 1):
            continue
        l.gleich(f"fenster_{kurz}_titel", f["titel"], titel)
        l.gleich(f"fenster_{kurz}_verborgen_bei_null", [f["sichtbar"], f["x"], f["y"]], [False, 0, 0])
        l.gleich(f"fenster_{kurz}_groesse", [f["breite"], f["hoehe"]], [breite, hoehe])
        # WS_CLIPSIBLINGS setzt Windows bei jedem Fenster ohne Eltern selbst dazu.
        l.gleich(f"fenster_{kurz}_stil", hex(f["stil"] & ~WS_CLIPSIBLINGS), hex(WS_POPUP))
        l.gleich(f"fenster_{kurz}_exstil", hex(f["exstil"]), hex(exstil))
        l.gleich(f"fenster_{kurz}_deckkraft", [f.get("deckart"), f.get("alpha")], [deckart, alpha])
        if deckart & LWA_COLORKEY:
            l.gleich(f"fenster_{kurz}_farbschluessel", hex(f.get("farbschluessel", -1)), hex(FARBSCHLUESSEL))


def plakette_pruefen(l, name, bild, scheibe):
    ursprung = PLAKETTE[:2]
    l.gleich(f"{name}_scheibe", farben_an(bild, ursprung, PLAKETTE_SCHEIBE), [scheibe] * len(PLAKETTE_SCHEIBE))
    l.gleich(f"{name}_ring", farben_an(bild, ursprung, PLAKETTE_RING), [RING] * len(PLAKETTE_RING))
    # Außerhalb des Rings ist die Plakette durchsichtig: dort ist der Wurzelgrund
    # zu sehen, nicht RGB(1, 0, 1).
    l.gleich(f"{name}_farbschluessel_durchsichtig", farben_an(bild, ursprung, PLAKETTE_AUSSEN),
             [WURZEL] * len(PLAKETTE_AUSSEN))
    # Beide Texte weiß und waagrecht mittig in ihrem Rechteck; die Schrift ist unter
    # Wine ersetzt, darum nur die Mitte der weißen Punkte, mit 3 Pixel Spiel.
    for teil, (links, oben, rechts, unten) in (("name", PLAKETTE_NAME), ("abstand", PLAKETTE_ABSTAND)):
        xs = [x for y in range(oben, unten) for x in range(links, rechts)
              if bild.punkt(ursprung[0] + x, ursprung[1] + y) == WEISS]
        if l.pruefen(f"{name}_text_{teil}_weiss", len(xs) > 20, f"{len(xs)} weiße Punkte"):
            mitte = (min(xs) + max(xs)) / 2
            l.pruefen(f"{name}_text_{teil}_mittig", abs(mitte - (links + rechts) / 2) <= 3,
                      f"weiße Punkte von x = {min(xs)} bis {max(xs)}")


def schritt_plakette(l):
    """F1 dreimal: Rufen, Flüstern, Normal. Der Arbeiter bleibt jedes Mal an der
    Logzeile stehen, die er gleich nach dem Zeichnen schreibt; so kann er die
    Plakette nicht verbergen, ehe das Foto gemacht ist."""
    ausschnitte = []
    for n, (modus, weite, wort) in enumerate(
            [(2, "Rufen (100 m)", "rufen"), (0, "Flüstern (5 m)", "fluestern"), (1, "Normal (15 m)", "normal")], 1):
        name = f"f1_{n}"
        nr = l.letzte_anfrage()
        l.host.rufen("zeilen")  # nur die Zeilen dieses Drucks zählen
        l.host.rufen("anhalten logMessage")
        l.host.taste("F1")
        l.warten_bis(f"{name}_gedrueckt", lambda x: x["wartend"] == ["logMessage"], "Arbeiter an der Logzeile")
        f = l.host.fenster(KLASSEN[0])
        l.gleich(f"{name}_plakette_gezeigt", f.get("sichtbar"), True)
        l.gleich(f"{name}_plakette_lage", [f.get("x"), f.get("y"), f.get("breite"), f.get("hoehe")], list(PLAKETTE))
        bild = l.foto(f"plakette_{n}")
        plakette_pruefen(l, name, bild, SCHEIBE[modus])
        ausschnitte.append(bild.ausschnitt(*PLAKETTE, os.path.join(l.ordner, f"plakette_{n}_ausschnitt.png")))
        l.host.rufen("freigeben")
        z = l.host.rufen("zeilen")
        l.gleich(f"{name}_log", z["log"], [{"text": f"[Farnek-Voice] Sprachweite: {weite} | F1 zum Wechseln",
                                            "stufe": 4, "kanal": "Farnek-Voice", "logId": 0}])
        l.gleich(f"{name}_nicht_im_chat", z["chat"], [])
        l.warten_auf_anfrage(f"{name}_modus_beim_server",
                             lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/umgebung"
                             and f"&modus={wort}" in e["abfrage"])
    # Zwei Sekunden nach dem letzten Zeigen verbirgt der Arbeiter sie wieder.
    l.warten_auf_fenster("plakette_verborgen", KLASSEN[0], False)
    nebeneinander = os.path.join(l.ordner, "plakette_alle.png")
    subprocess.check_call(["convert", *ausschnitte, "+append", "-strip", nebeneinander], timeout=60)
    l.bild_behalten(nebeneinander, "plakette.png")


def eigener_punkt_pruefen(l, name, bild, mitte):
    # Ellipse (x - 8, y - 8, x + 9, y + 9), weißer Stift 3 breit um den Umriss
    # bei +-8: innen bis +-6 rosa, bei +-7 und +-9 weiß.
    punkte = [mitte] + kreuz(mitte, 6)
    l.gleich(f"{name}_eigener_punkt", farben_an(bild, KARTE[:2], punkte), [EIGENER_PUNKT] * len(punkte))
    punkte = kreuz(mitte, 7) + kreuz(mitte, 9)
    l.gleich(f"{name}_eigener_punkt_rand", farben_an(bild, KARTE[:2], punkte), [WEISS] * len(punkte))


def beute_punkt_pruefen(l, name, bild, mitte, farbe):
    # Ellipse (x - 3, y - 3, x + 4, y + 4), weißer Stift 1 breit: innen bis +-2.
    punkte = [mitte] + kreuz(mitte, 1) + kreuz(mitte, 2)
    l.gleich(f"{name}_farbe", farben_an(bild, KARTE[:2], punkte), [farbe] * len(punkte))
    l.gleich(f"{name}_rand", farben_an(bild, KARTE[:2], kreuz(mitte, 3)), [WEISS] * 4)


def kartenbild_pruefen(l, name, bild, punkte):
    """An diesen Punkten der Kartenfläche (Fensterkoordinaten) liegt nur das Bild
    des Servers, 1:1 gestreckt, nichts darüber."""
    vorlage = bmp_lesen(l.karte_vom_server)
    links, oben = KARTEN_FLAECHE[:2]
    soll = [vorlage(x - links, y - oben) for x, y in punkte]
    l.gleich(name, farben_an(bild, KARTE[:2], punkte), soll)


def schritt_karte(l):
    """F2 zeigt die Karte; der Punkt des Spielers folgt den Kartenzahlen des Servers."""
    (zahlen_b, punkt_b), (zahlen_a, punkt_a) = KARTE_B, KARTE_A
    l.server.steuern("spieler", code=CODE, karte=zahlen_b)
    l.runden_abwarten("karte_b_angekommen", l.letzte_anfrage())
    l.host.taste("F2")
    f = l.warten_auf_fenster("f2_karte_gezeigt", KLASSEN[1], True)
    l.gleich("f2_karte_lage", [f.get("x"), f.get("y"), f.get("breite"), f.get("hoehe")], list(KARTE))
    l.runden_abwarten("f2_gemalt", l.letzte_anfrage())
    bild = l.foto("karte_b")
    l.gleich("karte_rahmen", farben_an(bild, KARTE[:2], KARTE_RAHMEN), [RAHMEN] * len(KARTE_RAHMEN))
    l.gleich("karte_grund", farben_an(bild, KARTE[:2], KARTE_GRUNDPUNKTE), [KARTEN_GRUND] * len(KARTE_GRUNDPUNKTE))
    l.gleich("karte_gitter", farben_an(bild, KARTE[:2], KARTE_GITTER), [GITTER] * len(KARTE_GITTER))
    # Die ganze Kartenfläche außer Gitter und eigenem Punkt ist das Bild des Servers.
    links, oben, rechts, unten = KARTEN_FLAECHE
    flaeche = [(x, y) for y in range(oben, unten) for x in range(links, rechts)
               if x not in GITTER_X and y not in GITTER_Y
               and max(abs(x - punkt_b[0]), abs(y - punkt_b[1])) > 10]
    vorlage = bmp_lesen(l.karte_vom_server)
    abweichend = [(x, y) for x, y in flaeche
                  if bild.punkt(KARTE[0] + x, KARTE[1] + y) != vorlage(x - links, y - oben)]
    l.pruefen("karte_bild_auf_flaeche", not abweichend,
              f"{len(abweichend)} von {len(flaeche)} Punkten anders als das Bild, etwa {abweichend[:5]}")
    eigener_punkt_pruefen(l, "karte_b", bild, punkt_b)

    # Der Spieler geht: nach der nächsten Antwort steht sein Punkt woanders.
    l.server.steuern("spieler", code=CODE, karte=zahlen_a)
    l.runden_abwarten("karte_a_angekommen", l.letzte_anfrage())
    bild = l.foto("karte_a")
    eigener_punkt_pruefen(l, "karte_a", bild, punkt_a)
    kartenbild_pruefen(l, "karte_b_wieder_frei", bild, [punkt_b] + kreuz(punkt_b, 6))


def beute_holen(l):
    with urllib.request.urlopen(f"http://127.0.0.1:{l.port}/ts/beute?code={CODE}", timeout=10) as a:
        zeilen = a.read().decode("utf-8").split("\n")
    if zeilen[0] != "ok":
        raise Abbruch(f"/ts/beute antwortet {zeilen[0]!r}")
    return [(t[0], float(t[1]), float(t[2])) for t in (z.split() for z in zeilen[1:]) if len(t) == 3]


def schritt_beute(l):
    """F3 von aus über Fische und alles zurück auf aus, mit der gezeigten Karte."""
    punkt_a = KARTE_A[1]
    plaetze = beute_holen(l)
    gewaehlt = {}
    for art in BEUTE_FARBEN:
        platz, punkt = beute_waehlen(plaetze, art, punkt_a)
        if not l.pruefen(f"beute_{art}_frei_liegend", platz, f"kein freier Platz der Art {art} in {plaetze}"):
            return
        print(f"Beuteplatz {platz} -> Fensterpunkt {punkt}", flush=True)
        gewaehlt[art] = punkt

    def stufe(name, gezeichnet):
        bild = l.foto(f"beute_{name}")
        for art, punkt in gewaehlt.items():
            if art in gezeichnet:
                beute_punkt_pruefen(l, f"beute_{name}_{art}", bild, punkt, BEUTE_FARBEN[art])
            else:
                kartenbild_pruefen(l, f"beute_{name}_ohne_{art}", bild, [punkt] + kreuz(punkt, 2))
        # Der eigene Punkt liegt über den Beutepunkten.
        eigener_punkt_pruefen(l, f"beute_{name}", bild, punkt_a)
        l.gleich(f"beute_{name}_karte_bleibt", l.host.fenster(KLASSEN[1]).get("sichtbar"), True)
        return bild

    # Aus -> Fische: einmal holen, dann nur die Fische.
    nr = l.letzte_anfrage()
    l.host.taste("F3")
    abruf = l.warten_auf_anfrage("f3_beute_geholt", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/beute")
    if abruf:
        l.gleich("f3_beute_abfrage", abruf["abfrage"], f"code={CODE}")
        l.runden_abwarten("f3_fische_gemalt", abruf["nr"])
    stufe("fische", ["fisch"])

    # Fische -> alles: dieselben Plätze, kein neuer Abruf.
    nr_stufe = l.letzte_anfrage()
    l.host.taste("F3")
    l.runden_abwarten("f3_alles_gemalt", nr_stufe)
    bild = stufe("alles", list(BEUTE_FARBEN))
    l.bild_behalten(bild.ausschnitt(*KARTE, os.path.join(l.ordner, "karte_ausschnitt.png")), "karte.png")

    # Alles -> aus: keine Punkte mehr, die Karte bleibt offen.
    l.host.taste("F3")
    l.runden_abwarten("f3_aus_gemalt", l.letzte_anfrage())
    stufe("aus", [])
    if abruf:
        l.gleich("f3_nur_ein_abruf", [e["nr"] for e in l.anfragen_nach(nr, "/ts/beute")], [abruf["nr"]])

    # F2 schließt sie; der Spieler bekommt seine Kartenzahlen aus der Position zurück.
    l.host.taste("F2")
    l.warten_auf_fenster("f2_karte_verborgen", KLASSEN[1], False)
    l.server.steuern("spieler", code=CODE, karte=None)


def unveraendert_bei_ausfall(l, name, weitere_runden):
    """Während der Server ausfällt: Statuszeile, keine neuen 3D-Aufrufe."""
    lage = l.warten_auf_status(f"{name}_status", "Server nicht erreichbar")
    vorher = lage["vomArbeiter"]
    orte = positionen(lage)
    ende = time.monotonic() + WARTEN_S
    # Mindestens drei weitere Runden abwarten (an ihren ersten Host-Aufrufen erkannt).
    runden = vorher.get("getCurrentServerConnectionHandlerID", 0)
    while time.monotonic() < ende:
        lage = l.lage()
        if lage["vomArbeiter"].get("getCurrentServerConnectionHandlerID", 0) >= runden + weitere_runden:
            break
        time.sleep(0.1)
    for glied in ("channelset3DAttributes", "systemset3DListenerAttributes", "getClientList"):
        l.gleich(f"{name}_kein_{glied}", lage["vomArbeiter"].get(glied, 0), vorher.get(glied, 0))
    l.gleich(f"{name}_positionen_bleiben", positionen(lage), orte)
    l.gleich(f"{name}_status_bleibt", lage["status"], "Server nicht erreichbar")


def schritt_server_verweigert(l):
    # Der Server liest die Anfrage und setzt die Verbindung zurück (RST).
    l.server.steuern("stoerung", pfad="/ts/umgebung", modus="verweigern", anzahl=-1)
    unveraendert_bei_ausfall(l, "verweigert", 3)
    verweigert = [e for e in l.server.protokoll() if e["stoerung"] == "verweigern"]
    l.pruefen("verweigert_anfragen_kamen", len(verweigert) >= 3, f"{len(verweigert)} Anfragen")
    l.server.steuern("stoerungen/leeren")
    l.warten_auf_status("verweigert_erholt", laeuft(1))

    # Kein Server am Port: die Verbindung wird abgelehnt.
    l.server.stoppen()
    unveraendert_bei_ausfall(l, "abgelehnt", 3)
    l.server.starten()
    welt_einrichten(l)
    l.warten_auf_status("abgelehnt_erholt", laeuft(2))
    # Der neue Server zeichnet seine Karte neu; sie ist die Vorlage ab jetzt.
    l.karte_vom_server = l.server.karte()


def schritt_stopp_gewoehnlich(l):
    l.stoppen_und_pruefen("gewoehnlich")


def karte_stoerung(l, name, **stoerung):
    """Ein Start mit gestörtem Kartenabruf: der alte Cache bleibt, kein .neu."""
    frueher = bmp(3, 2, {"404": (0, 0, 255), "abgebrochen": (0, 255, 0)}.get(name, (255, 0, 0)))
    with open(l.karten_datei, "wb") as f:
        f.write(frueher)
    # Ein Rest eines früheren Versuchs verschwindet mit.
    with open(l.karten_datei + ".neu", "wb") as f:
        f.write(b"Rest eines alten Versuchs")
    l.server.steuern("protokoll/leeren")
    l.server.steuern("stoerung", pfad="/download/gateway-map.bmp", genau=True, anzahl=1, **stoerung)
    # Der Code kommt jetzt aus der Datei; der Arbeiter wartet, bis der Starttext gelesen ist.
    l.laden_und_starten(anhalten=True)
    l.gleich(f"{name}_infofeld_start_mit_code", l.host.rufen("info 2")["text"], "gestartet")
    l.gleich(f"{name}_status_start_mit_code", l.host.rufen("befehl status")["chat"],
             ["[Farnek-Voice] gestartet | Code: hinterlegt | Sprachweite: Normal (15 m)"])
    l.host.rufen("freigeben")
    l.host.rufen("verbinden")
    gestoert = l.warten_auf_anfrage(f"{name}_abruf", lambda e: e["pfad_klar"] == "/download/gateway-map.bmp")
    if gestoert:
        l.gleich(f"{name}_abruf_gestoert", gestoert["stoerung"], stoerung["modus"])
    # Die erste Runde kommt erst nach dem Abruf.
    l.warten_auf_status(f"{name}_runde_danach", laeuft(2))
    l.karte_pruefen(name, frueher, "die alte Datei")
    texte = [z["text"] for z in l.host.rufen("zeilen")["log"]]
    l.pruefen(f"{name}_alte_karte_ohne_warnung",
              "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht" not in texte, f"{texte}")
    l.server.steuern("stoerungen/leeren")
    l.stoppen_und_pruefen(name)


def schritt_karte_404(l):
    karte_stoerung(l, "404", modus="status", parameter={"code": 404})


def schritt_karte_abgebrochen(l):
    karte_stoerung(l, "abgebrochen", modus="teilkoerper", parameter={"bytes": 1000})


FEIN = 1000  # Kantenlänge des feinen Kartenbilds


def rauschen_bmp(breite, hoehe):
    """Ein 24-Bit-Bitmap voller Rauschen: jeder Bildpunkt für sich, keine glatte Fläche,
    so zeigt jede andere Art des Verkleinerns andere Bildpunkte."""
    fuellung = b"\0" * ((4 - breite * 3 % 4) % 4)
    pixel = b"".join(os.urandom(breite * 3) + fuellung for _ in range(hoehe))
    kopf = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixel), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, breite, hoehe, 1, 24, 0, len(pixel), 2835, 2835, 0, 0)
    return kopf + info + pixel


def flaeche_wie_vorlage(l, name, bild, vorlage, punkte):
    """Jeder Bildpunkt der Kartenfläche außer Gitter und eigenem Punkt ist der der Vorlage."""
    links, oben, rechts, unten = KARTEN_FLAECHE
    flaeche = [(x, y) for y in range(oben, unten) for x in range(links, rechts)
               if x not in GITTER_X and y not in GITTER_Y
               and all(max(abs(x - p[0]), abs(y - p[1])) > 10 for p in punkte)]
    abweichend = [(x, y) for x, y in flaeche
                  if bild.punkt(KARTE[0] + x, KARTE[1] + y) != vorlage(x - links, y - oben)]
    l.pruefen(name, flaeche and not abweichend,
              f"{len(abweichend)} von {len(flaeche)} Punkten anders als das gestreckte Bild, etwa {abweichend[:5]}")


def schritt_karte_feines_bild(l):
    """Ein Bild mit feinen Einzelheiten (1000 × 1000 Rauschen) im Zwischenspeicher, der
    Abruf scheitert: die Kartenfläche zeigt dieselben Bildpunkte wie das Strecken des
    Bilds mit HALFTONE bei jeder Zeichnung, wie es die Karte früher tat (die Vorlage
    streckt der Host unter Wine), beim Zeigen und nach einem Schritt des Spielers."""
    with open(l.karten_datei, "wb") as f:
        f.write(rauschen_bmp(FEIN, FEIN))
    vorlage_pfad = os.path.join(l.ordner, "fein_gestreckt.bmp")
    windows = lambda pfad: "Z:" + pfad.replace("/", "\\")
    l.host.rufen(f"strecken {windows(l.karten_datei)} 332 332 {windows(vorlage_pfad)}")
    with open(vorlage_pfad, "rb") as f:
        vorlage = bmp_lesen(f.read())
    (zahlen_b, punkt_b), (zahlen_a, punkt_a) = KARTE_B, KARTE_A
    l.server.steuern("spieler", code=CODE, karte=zahlen_b)
    l.server.steuern("protokoll/leeren")
    l.server.steuern("stoerung", pfad=KARTE_PFAD, genau=True, anzahl=-1, modus="status", parameter={"code": 404})
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.warten_bis("fein_laeuft", lambda x: x["status"].startswith("läuft"), "eine Runde mit Antwort")
    l.host.taste("F2")
    l.warten_auf_fenster("fein_karte_gezeigt", KLASSEN[1], True)
    l.runden_abwarten("fein_gemalt", l.letzte_anfrage())
    bild = l.foto("fein_b")
    eigener_punkt_pruefen(l, "fein_b", bild, punkt_b)
    flaeche_wie_vorlage(l, "fein_gezeigt_wie_gestreckt", bild, vorlage, [punkt_b])
    # Der Spieler geht: die neue Zeichnung kopiert, was einmal verkleinert wurde.
    l.server.steuern("spieler", code=CODE, karte=zahlen_a)
    l.runden_abwarten("fein_a_angekommen", l.letzte_anfrage())
    bild = l.foto("fein_a")
    eigener_punkt_pruefen(l, "fein_a", bild, punkt_a)
    flaeche_wie_vorlage(l, "fein_nach_schritt_wie_gestreckt", bild, vorlage, [punkt_a])
    l.host.taste("F2")
    l.warten_auf_fenster("fein_karte_verborgen", KLASSEN[1], False)
    l.server.steuern("spieler", code=CODE, karte=None)
    l.server.steuern("stoerungen/leeren")
    l.stoppen_und_pruefen("fein")


def stopp_unter_stillstand(l, modus):
    l.server.steuern("protokoll/leeren")
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.warten_auf_status(f"{modus}_laeuft", laeuft(2))
    # Auch ein gelungener Abruf ersetzt eine vorhandene Datei.
    l.karte_pruefen(f"{modus}_ersetzt", l.karte_vom_server, "die Karte des Servers")
    l.server.steuern("stoerung", pfad="/ts/umgebung", modus=modus, anzahl=-1)
    haengt = l.warten_auf_anfrage(f"{modus}_anfrage", lambda e: e["stoerung"] == modus)
    if haengt is None:
        raise Abbruch(f"keine Anfrage mit {modus}")
    # Die Anfrage hängt jetzt; ein wenig warten, damit das Plugin im Lesen steckt.
    time.sleep(0.3)
    l.stoppen_und_pruefen(modus)
    l.server.steuern("stoerungen/leeren")


def schritt_stopp_im_kartenabruf(l):
    """Der Stopp fällt in den Kartenabruf beim Start, und der Server schweigt."""
    l.server.steuern("protokoll/leeren")
    l.server.steuern("stoerung", pfad="/download/gateway-map.bmp", genau=True, anzahl=1, modus="schweigen")
    l.laden_und_starten()
    haengt = l.warten_auf_anfrage("abruf_schweigen_anfrage",
                                  lambda e: e["pfad_klar"] == "/download/gateway-map.bmp")
    if haengt is None:
        raise Abbruch("kein Kartenabruf beim Start")
    time.sleep(0.3)
    l.stoppen_und_pruefen("abruf_schweigen")
    l.server.steuern("stoerungen/leeren")


def schritt_stopp_schweigen(l):
    stopp_unter_stillstand(l, "schweigen")


def schritt_stopp_kopf_dann_stillstand(l):
    stopp_unter_stillstand(l, "kopf_dann_stillstand")


def schritt_ende(l):
    bilanz, rc = l.host.beenden()
    l.host = None
    l.pruefen("schlussbilanz", bilanz is not None and bilanz.get("sauber"), f"{bilanz}")
    l.gleich("host_rueckgabe", rc, 0)


# ---------------------------------------------------------------- Dino-Lager

# Menü und Streifen auf dem Bildschirm 1920 x 1080 bei (0, 0): Breite 1920 * 46 / 100
# = 883 (zwischen 720 und 1150), links am Rand; der Streifen oben bei
# 1080 * 30 / 100 = 324 und 96 hoch, das Menü 110 tiefer bei 434 und 332 hoch.
LAGER_STREIFEN = (0, 324, 883, 96)
LAGER_MENU = (0, 434, 883, 332)
LAGER_GRUND = (8, 10, 10)
LAGER_LINIE = (58, 66, 62)
LAGER_UNTERKANTE = (150, 160, 155)  # Schlusslinie des Menüs, Schiene des Streifens
LAGER_HELL = (228, 234, 228)
LAGER_KNOPF = (165, 220, 230)
LAGER_KNOPF_AUS = (105, 116, 112)
LAGER_PUNKTE = (240, 195, 106)
LAGER_ZWEITE_ZEILE = (165, 178, 170)
BALKEN_COUNTDOWN = (240, 150, 60)
BALKEN_ARBEITET = (210, 175, 60)
BALKEN_GELUNGEN = (140, 200, 120)

# Menü in Fensterkoordinaten, W = 883, H = 332. Grund links von x = 48, rechts ab
# W - 24 und in den Lücken zwischen den Zeilen; die drei Linien (48 bis W - 24, ein
# Pixel hoch) bei y = 92, 190 und 288; die Schlusslinie über die ganze Breite bei
# H - 9 = 323.
MENU_W = LAGER_MENU[2]
MENU_GRUNDPUNKTE = [(4, 4), (24, 150), (24, 250), (870, 20), (870, 200), (870, 310), (441, 95), (441, 193),
                    (441, 291), (47, 92), (MENU_W - 24, 190), (441, 91), (441, 322), (441, 324)]
MENU_LINIEN = [(x, y) for y in (92, 190, 288) for x in (48, 441, MENU_W - 25)]
MENU_UNTERKANTE = [(0, 323), (441, 323), (MENU_W - 1, 323)]
# Rechtecke (links, oben, rechts, unten) der Texte, die gesucht werden.
MENU_TITEL = (48, 10, MENU_W - 260, 40)
MENU_PUNKTE = (MENU_W - 340, 10, MENU_W - 24, 40)
MENU_EINLAGERN = (MENU_W - 260, 44, MENU_W - 24, 66)
MENU_HILFE = (48, 296, 258, 320)


def menu_zeile(i):
    """Platzzeile i (ab 0): Bezeichnung, Löschen [3] und Rausholen [2]."""
    y = 196 + 30 * i
    return (48, y, 158, y + 26), (MENU_W - 280, y, MENU_W - 170, y + 26), (MENU_W - 160, y, MENU_W - 24, y + 26)


# Streifen in Fensterkoordinaten, H = 96: der Balken füllt y = 86 bis 88 von x = 0
# bis W * Anteil, die Schiene y = 87 über die ganze Breite; links von x = 48 und
# außerhalb der Texte nur Grund. Der Haupttext steht in (48, 14, W - 24, H - 40),
# die zweite Zeile in (48, H - 38, W - 24, H - 16).
STREIFEN_HAUPTTEXT = (48, 14, 883 - 24, 96 - 40)
STREIFEN_ZWEITE_ZEILE = (48, 96 - 38, 883 - 24, 96 - 16)

# Die Test-Welt des Lagers: zwei Plätze, der erste passt zum Tier im Spiel.
LAGER_PLAETZE = [{"nr": 1, "art": "Sarcosuchus", "wachstum": 70, "zustand": "eingeparkt"},
                 {"nr": 2, "art": "Tyrannosaurus", "wachstum": 33, "zustand": "eingeparkt"}]
EINLAGERN_TEXT = "[Farnek-Voice] Einlagern in 5 s - NICHT bewegen! Abbrechen: F4 oder Numpad 0"
# Ein Tipp auf den Ziffernblock, so kurz wie von einem Spieler; die Chatzeile des
# Countdowns kommt im nächsten Takt, 0,3 s heißen "nicht aufgehalten" (ein
# aktiviertes Menü hielt das Verbergen 2 s auf).
TIPP_MS = 40
TIPP_GRENZE_S = 0.3
ABGEBROCHEN_TEXT = "[Farnek-Voice] Abgebrochen - es bleibt alles, wie es ist."


def loeschen_text(nr):
    return f"[Farnek-Voice] Platz {nr} wird in 5 s GELÖSCHT! Abbrechen: F4 oder Numpad 0"


def farbpunkte(bild, ursprung, rechteck, farbe):
    """Alle Punkte genau dieser Farbe im Rechteck (Fensterkoordinaten)."""
    links, oben, rechts, unten = rechteck
    return [(x, y) for y in range(oben, unten) for x in range(links, rechts)
            if bild.punkt(ursprung[0] + x, ursprung[1] + y) == farbe]


def text_da(l, name, bild, ursprung, rechteck, farbe, rechtsbuendig=False):
    """Ein Text dieser Farbe steht im Rechteck; rechtsbündig endet er nah an dessen
    rechtem Rand (unter Wine, mit ersetzter Schrift, 4 bis 6 Pixel davor: Rand der
    Glyphe und Rundung; linksbündig endete er weit davor). Gezählt werden nur
    Punkte genau in der Textfarbe."""
    punkte = farbpunkte(bild, ursprung, rechteck, farbe)
    if l.pruefen(name, len(punkte) >= 10, f"{len(punkte)} Punkte in {farbe} in {rechteck}") and rechtsbuendig:
        rechts = max(x for x, _ in punkte)
        l.pruefen(f"{name}_rechtsbuendig", rechteck[2] - 8 <= rechts < rechteck[2],
                  f"rechtester Punkt bei x = {rechts}, Rand {rechteck[2]}")


def zeilen_sammeln(l, name, soll):
    """Holt Chat- und Logzeilen, bis der Chattext soll darunter ist; gibt alle
    gesammelten Chat- und Logzeilen zurück."""
    chat, log = [], []
    ende = time.monotonic() + WARTEN_S
    while True:
        z = l.host.rufen("zeilen")
        chat += z["chat"]
        log += z["log"]
        if soll in chat:
            return chat, log
        if time.monotonic() > ende:
            l.pruefen(name, False, f"nie im Chat: {soll!r}; kam {chat}")
            return chat, log
        time.sleep(0.05)


def streifen_einblenden(l, name, angehalten=False):
    """Der Streifen erscheint an seinem Platz und blendet bis zur Deckkraft 180 ein.
    angehalten: der Arbeiter soll an der Chatzeile stehen, die er gleich nach dem
    Zeigen schreibt (vorher "anhalten printMessageToCurrentTab"); dann steht der
    Streifen da und ist noch unsichtbar (Deckkraft 0), erst "freigeben" lässt ihn
    einblenden. Sonst wird ohne Pause gefragt, bis er erscheint."""
    ende = time.monotonic() + WARTEN_S
    if angehalten:
        l.warten_bis(f"{name}_arbeiter_an_chatzeile", lambda x: x["wartend"] == ["printMessageToCurrentTab"],
                     "Arbeiter an der Chatzeile nach dem Zeigen")
        f = l.host.fenster(KLASSEN[2])
    else:
        f = l.host.fenster(KLASSEN[2])
        while not f.get("sichtbar") and time.monotonic() < ende:
            f = l.host.fenster(KLASSEN[2])
        # Wine setzt beim Zeigen erst den Sichtbar-Stil, dann den Platz; ein
        # anderer Faden kann dazwischen noch (0, 0) lesen. Der Platz zählt, wenn
        # er steht.
        time.sleep(0.1)
        f = l.host.fenster(KLASSEN[2])
    gezeigt = l.pruefen(f"{name}_streifen_gezeigt", f.get("sichtbar"), f"{f}")
    if gezeigt:
        l.gleich(f"{name}_streifen_lage", [f.get("x"), f.get("y"), f.get("breite"), f.get("hoehe")],
                 list(LAGER_STREIFEN))
    if angehalten:
        l.gleich(f"{name}_streifen_erst_unsichtbar", [f.get("deckart"), f.get("alpha")], [LWA_ALPHA, 0])
        l.host.rufen("freigeben")
    if not gezeigt:
        return f
    werte = [f.get("alpha")]
    while werte[-1] != 180 and f.get("sichtbar") and time.monotonic() < ende:
        f = l.host.fenster(KLASSEN[2])
        werte.append(f.get("alpha"))
    werte = [w for i, w in enumerate(werte) if i == 0 or w != werte[i - 1]]
    print(f"Deckkraft des Streifens ({name}): {werte}", flush=True)
    l.pruefen(f"{name}_streifen_blendet_ein", werte == sorted(werte), f"Deckkraft {werte}")
    l.gleich(f"{name}_streifen_eingeblendet", [f.get("sichtbar"), f.get("deckart"), f.get("alpha")],
             [True, LWA_ALPHA, 180])
    return f


def balken_pruefen(l, name, bild, farbe, bis_rechts=False):
    """Balken ganz links (und mit bis_rechts ganz rechts) in seiner Farbe, drei Pixel
    hoch, darüber und darunter Grund; ohne bis_rechts rechts nur die Schiene."""
    ursprung = LAGER_STREIFEN[:2]
    l.gleich(f"{name}_balken_links", farben_an(bild, ursprung, [(2, 86), (2, 87), (2, 88)]), [farbe] * 3)
    l.gleich(f"{name}_balken_rand", farben_an(bild, ursprung, [(2, 85), (2, 89), (880, 85), (880, 89), (20, 50)]),
             [LAGER_GRUND] * 5)
    rechts = farben_an(bild, ursprung, [(880, 86), (880, 87), (880, 88)])
    if bis_rechts:
        l.gleich(f"{name}_balken_voll", rechts, [farbe] * 3)
    else:
        l.gleich(f"{name}_schiene_rechts", rechts, [LAGER_GRUND, LAGER_UNTERKANTE, LAGER_GRUND])


def lager_menu_pruefen(l, name, bild):
    """Grund, Linien und Schlusslinie des offenen Menüs, Titel und Hilfe-Knopf."""
    ursprung = LAGER_MENU[:2]
    l.gleich(f"{name}_grund", farben_an(bild, ursprung, MENU_GRUNDPUNKTE), [LAGER_GRUND] * len(MENU_GRUNDPUNKTE))
    l.gleich(f"{name}_linien", farben_an(bild, ursprung, MENU_LINIEN), [LAGER_LINIE] * len(MENU_LINIEN))
    l.gleich(f"{name}_unterkante", farben_an(bild, ursprung, MENU_UNTERKANTE),
             [LAGER_UNTERKANTE] * len(MENU_UNTERKANTE))
    text_da(l, f"{name}_titel", bild, ursprung, MENU_TITEL, LAGER_HELL)
    text_da(l, f"{name}_hilfe_knopf", bild, ursprung, MENU_HILFE, LAGER_KNOPF)


LAGER_SPIELERFELDER = ("im_spiel", "art", "wassertier", "wachstum", "leben", "punkte", "rang", "respawn_schritte",
                       "plaetze")


def lager_spieler_setzen(l):
    """Der Spieler, wie die Lager-Schritte ihn brauchen: im Spiel als Sarcosuchus
    mit 50 %, zwei belegte Plätze, 10 Punkte. Gibt die Felder von vorher zurück."""
    vorher = next(s for s in l.server.steuern("zustand")["spieler"] if s["code"] == CODE)
    felder = {k: vorher[k] for k in LAGER_SPIELERFELDER}
    felder["rest_s"] = vorher["rest_ms"] / 1000
    l.server.steuern("spieler", code=CODE, im_spiel=True, art="Sarcosuchus", wassertier=True, wachstum=50,
                     leben=80, punkte=10, rest_s=30, rang="Standard", respawn_schritte=0, plaetze=LAGER_PLAETZE)
    return felder


def schritt_lager_start(l):
    """Ein neuer Host für das Lager: das Plugin startet mit dem gespeicherten Code."""
    l.server.steuern("stoerungen/leeren")
    l.lager = {"spieler_vorher": lager_spieler_setzen(l), "nr": l.letzte_anfrage()}
    l.host_starten()
    l.gleich("lager_exporte_geladen", l.host.rufen("laden", darf_scheitern=True).get("exporte"), 17)
    l.lager["start"] = time.time()
    l.gleich("lager_init_ergebnis", l.host.rufen("starten")["ergebnis"], 0)
    l.host.rufen("verbinden")
    # Erst wenn der Arbeiter Runden dreht (nach dem Kartenabruf), sieht er Tasten.
    l.runden_abwarten("lager_arbeiter_laeuft", l.lager["nr"], anzahl=1)


def schritt_lager_menu(l):
    """F4 öffnet das Menü nach der Regel für Lage und Größe, mit den Plätzen des Servers."""
    nr = l.letzte_anfrage()
    l.host.rufen("zeilen")
    l.host.taste("F4")
    f = l.warten_auf_fenster("lager_f4_menu_gezeigt", KLASSEN[3], True)
    l.gleich("lager_menu_lage", [f.get("x"), f.get("y"), f.get("breite"), f.get("hoehe")], list(LAGER_MENU))
    l.gleich("lager_menu_deckkraft", [f.get("deckart"), f.get("alpha")], [LWA_ALPHA, 190])
    l.gleich("lager_streifen_bleibt_verborgen", l.host.fenster(KLASSEN[2]).get("sichtbar"), False)
    # Vor dem Zeigen holt das Öffnen Punkte und Lager.
    abrufe = [(e["pfad_klar"], e["abfrage"]) for e in l.anfragen_nach(nr)
              if e["pfad_klar"] in ("/ts/punkte", "/ts/lager")]
    l.gleich("lager_menu_abrufe", abrufe[:2], [("/ts/punkte", f"code={CODE}"), ("/ts/lager", f"code={CODE}")])

    bild = l.foto("lager_menu_f4")
    ursprung = LAGER_MENU[:2]
    lager_menu_pruefen(l, "lager_menu", bild)
    text_da(l, "lager_menu_punkte", bild, ursprung, MENU_PUNKTE, LAGER_PUNKTE, rechtsbuendig=True)
    # Ein Platz ist frei und der Spieler im Spiel: Einlagern geht, der Knopf leuchtet.
    text_da(l, "lager_menu_einlagern_knopf", bild, ursprung, MENU_EINLAGERN, LAGER_KNOPF, rechtsbuendig=True)
    for i, platz in enumerate(LAGER_PLAETZE):
        bezeichnung, loeschen, rausholen = menu_zeile(i)
        text_da(l, f"lager_menu_platz_{i + 1}_bezeichnung", bild, ursprung, bezeichnung, LAGER_KNOPF)
        text_da(l, f"lager_menu_platz_{i + 1}_loeschen", bild, ursprung, loeschen, LAGER_KNOPF, rechtsbuendig=True)
        # Rausholen geht nur für die Art, die der Spieler gerade spielt.
        farbe = LAGER_KNOPF if platz["art"] == "Sarcosuchus" else LAGER_KNOPF_AUS
        text_da(l, f"lager_menu_platz_{i + 1}_rausholen", bild, ursprung, rausholen, farbe, rechtsbuendig=True)
    # Nur die Plätze des Servers: in der dritten Zeile steht nichts.
    oben = 196 + 30 * len(LAGER_PLAETZE)
    leer = [(x, y) for y in range(oben, oben + 26) for x in range(48, MENU_W - 24)]
    anders = [p for p, farbe in zip(leer, farben_an(bild, ursprung, leer)) if farbe != LAGER_GRUND]
    l.pruefen("lager_menu_dritte_zeile_leer", not anders, f"{len(anders)} Punkte nicht Grund, etwa {anders[:3]}")
    l.bild_behalten(bild.ausschnitt(*LAGER_MENU, os.path.join(l.ordner, "lager_menu_ausschnitt.png")),
                    "lager_menu.png")


def schritt_lager_ereignis(l):
    """Die erste Abfrage der Ereignisse kommt 4 s nach dem Start und lernt nur den
    Startpunkt; ein Ereignis danach (hier aus Discord) zeigt der Streifen 8 s lang."""
    erste = l.warten_auf_anfrage("lager_erste_ereignisabfrage",
                                 lambda e: e["nr"] > l.lager["nr"] and e["pfad_klar"] == "/ts/lager/ereignisse")
    if erste is None:
        return
    l.gleich("lager_erste_ereignisabfrage_seit_null", erste["abfrage"], f"code={CODE}&seit=0")
    l.pruefen("lager_erste_ereignisabfrage_nach_4_s", erste["zeit"] - l.lager["start"] >= 3.5,
              f"{erste['zeit'] - l.lager['start']:.2f} s nach dem Start")
    # Der Startpunkt der ersten Antwort: seither gab es kein Ereignis.
    startpunkt = l.server.steuern("zustand")["letzte_ereignis_id"]
    l.host.rufen("zeilen")
    e = l.server.steuern("ereignis", code=CODE, aktion="ausparken", nr=1, quelle="discord")["ereignis"]
    if not l.pruefen("lager_ereignis_angelegt", e, "der Server legte kein Ereignis an"):
        return
    l.lager["ereignis"] = e["id"]
    streifen_einblenden(l, "lager_ereignis")
    gezeigt = time.monotonic()
    l.pruefen("lager_ereignis_mit_startpunkt_geholt",
              any(a["abfrage"] == f"code={CODE}&seit={startpunkt}" for a in l.anfragen_nach(erste["nr"])),
              f"keine Abfrage mit seit={startpunkt}")
    # Das erste Bild malt den vollen Balken; eine der Wiederholungen alle 200 ms
    # soll ihn schon gekürzt haben.
    time.sleep(0.4)
    bild = l.foto("lager_ereignis")
    balken_pruefen(l, "lager_ereignis", bild, BALKEN_GELUNGEN)
    text_da(l, "lager_ereignis_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    l.gleich("lager_ereignis_nicht_im_chat", l.host.rufen("zeilen")["chat"], [])
    # Das Menü blieb offen; in der Anzeigezeit der Klick auf die Bitte ans Team.
    lager_hilfe_klicken(l)
    f = l.warten_auf_fenster("lager_ereignis_verborgen", KLASSEN[2], False)
    l.pruefen("lager_ereignis_8_s_gezeigt", time.monotonic() - gezeigt >= 7.5,
              f"nach {time.monotonic() - gezeigt:.1f} s verborgen")
    l.gleich("lager_ereignis_deckkraft_danach", f.get("alpha"), 0)


def lager_hilfe_klicken(l):
    """Ein Klick auf „Team um Hilfe bitten“: eine Anfrage mit nr=0, die Antwort im
    Chat und im Log, das Menü bleibt offen."""
    l.server.steuern("hilfe/erledigen")
    soll = (f"[Farnek-Voice] Deine Hilfe-Anfrage Nr. {len(l.server.steuern('zustand')['hilfe_anfragen']) + 1} "
            "ist beim Team angekommen - jemand meldet sich bald im TeamSpeak.")
    nr = l.letzte_anfrage()
    links, oben, rechts, unten = MENU_HILFE
    vorher = l.host.vordergrund(KLASSEN[3])
    l.host.klick(LAGER_MENU[0] + (links + rechts) // 2, LAGER_MENU[1] + (oben + unten) // 2)
    chat, log = zeilen_sammeln(l, "lager_hilfe_chat", soll)
    # Der Klick nimmt niemandem den Fokus: Vordergrund und aktive Fenster wie vorher.
    l.gleich("lager_klick_aktiviert_nichts", l.host.vordergrund(KLASSEN[3]), vorher)
    l.gleich("lager_hilfe_chat", chat, [soll])
    l.pruefen("lager_hilfe_log", {"text": soll, "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log, f"{log}")
    l.gleich("lager_hilfe_anfrage", [e["abfrage"] for e in l.anfragen_nach(nr, "/ts/lager/hilfe")],
             [f"code={CODE}&nr=0"])
    l.gleich("lager_hilfe_menu_bleibt", l.host.fenster(KLASSEN[3]).get("sichtbar"), True)


def schritt_lager_einlagern(l):
    """Ziffernblock 1 im offenen Menü: Countdown 5 s, erst dann die Anfrage; der
    Streifen zeigt Countdown, Anfrage und Ergebnis."""
    l.gleich("lager_menu_vor_num1_offen", l.host.fenster(KLASSEN[3]).get("sichtbar"), True)
    # Nach dem Klick (lager_hilfe_klicken) das Menü zu und wieder auf: jedes
    # Verbergen eines aktivierten Fensters hielte den Arbeiter unter Wine 2 s auf.
    l.host.taste("F4")
    l.warten_auf_fenster("lager_menu_nach_klick_zu", KLASSEN[3], False)
    # Erst wenn der Arbeiter F4 losgelassen sah, ist der zweite Druck ein neuer
    # (unter Wine fragt er den Tastenzustand nur alle 50 bis 76 ms ab).
    time.sleep(0.2)
    l.host.taste("F4")
    l.warten_auf_fenster("lager_menu_nach_klick_wieder_auf", KLASSEN[3], True)
    l.host.rufen("zeilen")
    nr = l.letzte_anfrage()
    l.host.rufen("anhalten printMessageToCurrentTab")
    vor_taste = time.time()
    anfang = time.monotonic()
    # Getippt wie von einem Spieler, nicht 150 ms gehalten.
    l.host.taste("NUM1", TIPP_MS)
    lage = l.lage()
    while lage["wartend"] != ["printMessageToCurrentTab"] and time.monotonic() - anfang < 3.0:
        lage = l.lage()
    dauer = time.monotonic() - anfang
    print(f"TASTE lager_tipp NUM1 ({TIPP_MS} ms) bis zur Chatzeile des Countdowns: {dauer * 1000:.0f} ms",
          flush=True)
    l.pruefen("lager_tipp_countdown_sofort", lage["wartend"] == ["printMessageToCurrentTab"] and dauer < TIPP_GRENZE_S,
              f"Arbeiter {'an' if lage['wartend'] else 'nicht an'} der Chatzeile nach {dauer * 1000:.0f} ms")
    streifen_einblenden(l, "lager_countdown", angehalten=True)
    # Das Menü schloss, bevor der Countdown begann.
    l.gleich("lager_num1_menu_verborgen", l.host.fenster(KLASSEN[3]).get("sichtbar"), False)
    chat, _ = zeilen_sammeln(l, "lager_countdown_chat", EINLAGERN_TEXT)
    l.gleich("lager_countdown_chat", chat, [EINLAGERN_TEXT])
    # Die nächste Chatzeile des Arbeiters ist die Antwort auf die Anfrage: an ihr
    # bleibt er stehen, während der Streifen "läuft" zeigt.
    l.host.rufen("anhalten printMessageToCurrentTab")

    # Anderthalb Sekunden nach der Taste: der Balken ist kürzer als der Streifen breit.
    time.sleep(max(0.0, vor_taste + 1.5 - time.time()))
    bild = l.foto("lager_countdown")
    balken_pruefen(l, "lager_countdown", bild, BALKEN_COUNTDOWN)
    text_da(l, "lager_countdown_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    text_da(l, "lager_countdown_zweite_zeile", bild, LAGER_STREIFEN[:2], STREIFEN_ZWEITE_ZEILE, LAGER_ZWEITE_ZEILE)
    countdown = bild.ausschnitt(*LAGER_STREIFEN, os.path.join(l.ordner, "lager_countdown_ausschnitt.png"))
    time.sleep(max(0.0, vor_taste + 4.0 - time.time()))
    l.gleich("lager_countdown_noch_keine_anfrage", l.anfragen_nach(nr, "/ts/lager/einlagern"), [])

    lage = l.warten_bis("lager_einlagern_beantwortet", lambda x: x["wartend"] == ["printMessageToCurrentTab"],
                        "Arbeiter an der Chatzeile der Antwort")
    anfragen = l.anfragen_nach(nr, "/ts/lager/einlagern")
    if l.gleich("lager_einlagern_eine_anfrage", len(anfragen), 1):
        l.gleich("lager_einlagern_abfrage", anfragen[0]["abfrage"], f"code={CODE}")
        l.pruefen("lager_einlagern_nach_countdown", anfragen[0]["zeit"] - vor_taste >= 4.5,
                  f"{anfragen[0]['zeit'] - vor_taste:.2f} s nach der Taste")
    if lage["wartend"] == ["printMessageToCurrentTab"]:
        bild = l.foto("lager_arbeitet")
        balken_pruefen(l, "lager_arbeitet", bild, BALKEN_ARBEITET, bis_rechts=True)
        text_da(l, "lager_arbeitet_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    l.lager["ergebnis"] = time.monotonic()
    l.host.rufen("freigeben")

    soll = ("[Farnek-Voice] Einlagern: ok Sarcosuchus mit 70 % in Platz 1 eingelagert - jetzt im Spawn-Menü "
            "ein neues Tier wählen.")
    chat, log = zeilen_sammeln(l, "lager_einlagern_chat", soll)
    l.gleich("lager_einlagern_chat", chat, [soll])
    l.pruefen("lager_einlagern_log", {"text": soll, "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log,
              f"{log}")
    # Zwei Runden später ist das Ergebnis gemalt.
    l.runden_abwarten("lager_ergebnis_gemalt", l.letzte_anfrage())
    f = l.host.fenster(KLASSEN[2])
    l.gleich("lager_ergebnis_streifen", [f.get("sichtbar"), f.get("x"), f.get("y"), f.get("alpha")],
             [True, LAGER_STREIFEN[0], LAGER_STREIFEN[1], 180])
    bild = l.foto("lager_ergebnis")
    balken_pruefen(l, "lager_ergebnis", bild, BALKEN_GELUNGEN)
    text_da(l, "lager_ergebnis_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    ergebnis = bild.ausschnitt(*LAGER_STREIFEN, os.path.join(l.ordner, "lager_ergebnis_ausschnitt.png"))
    uebereinander = os.path.join(l.ordner, "lager_streifen_beide.png")
    subprocess.check_call(["convert", countdown, ergebnis, "-append", "-strip", uebereinander], timeout=60)
    l.bild_behalten(uebereinander, "lager_streifen.png")


def schritt_lager_ausblenden_und_klick(l):
    """Während das Ergebnis steht, öffnet F4 das Menü mit dem neuen Stand; nach 8 s
    verschwindet der Streifen. Dann ein Mausklick auf „Löschen [3]“ von Platz 2 und
    F4 als Abbruch: keine Anfrage."""
    l.host.taste("F4")
    l.warten_auf_fenster("lager_menu_nach_einlagern_gezeigt", KLASSEN[3], True)
    bild = l.foto("lager_menu_danach")
    ursprung = LAGER_MENU[:2]
    lager_menu_pruefen(l, "lager_menu_danach", bild)
    # Die Figur ist tot: Einlagern und Rausholen grau, beide Plätze löschbar.
    text_da(l, "lager_menu_danach_einlagern_grau", bild, ursprung, MENU_EINLAGERN, LAGER_KNOPF_AUS)
    for i in range(2):
        _, loeschen, rausholen = menu_zeile(i)
        text_da(l, f"lager_menu_danach_platz_{i + 1}_loeschen", bild, ursprung, loeschen, LAGER_KNOPF)
        text_da(l, f"lager_menu_danach_platz_{i + 1}_rausholen_grau", bild, ursprung, rausholen, LAGER_KNOPF_AUS)

    f = l.host.fenster(KLASSEN[2])
    l.gleich("lager_ergebnis_steht_noch", [f.get("sichtbar"), f.get("alpha")], [True, 180])
    f = l.warten_auf_fenster("lager_ergebnis_verborgen", KLASSEN[2], False)
    l.pruefen("lager_ergebnis_8_s_gezeigt", time.monotonic() - l.lager["ergebnis"] >= 7.5,
              f"nach {time.monotonic() - l.lager['ergebnis']:.1f} s verborgen")
    l.gleich("lager_ergebnis_deckkraft_danach", f.get("alpha"), 0)
    l.gleich("lager_menu_bleibt_offen", l.host.fenster(KLASSEN[3]).get("sichtbar"), True)

    l.host.rufen("zeilen")
    l.lager["klick_nr"] = l.letzte_anfrage()
    l.lager["klick"] = time.monotonic()
    _, (links, oben, rechts, unten), _ = menu_zeile(1)
    l.host.rufen("anhalten printMessageToCurrentTab")
    vorher = l.host.vordergrund(KLASSEN[3])
    l.host.klick(LAGER_MENU[0] + (links + rechts) // 2, LAGER_MENU[1] + (oben + unten) // 2)
    streifen_einblenden(l, "lager_klick_countdown", angehalten=True)
    l.gleich("lager_klick_loeschen_aktiviert_nichts", l.host.vordergrund(KLASSEN[3]), vorher)
    l.gleich("lager_klick_menu_verborgen", l.host.fenster(KLASSEN[3]).get("sichtbar"), False)
    chat, _ = zeilen_sammeln(l, "lager_klick_chat", loeschen_text(2))
    l.gleich("lager_klick_chat", chat, [loeschen_text(2)])
    bild = l.foto("lager_klick_countdown")
    l.gleich("lager_klick_balken", farben_an(bild, LAGER_STREIFEN[:2], [(2, 86), (2, 87), (2, 88)]),
             [BALKEN_COUNTDOWN] * 3)

    l.host.taste("F4")
    f = l.warten_auf_fenster("lager_abbruch_verborgen", KLASSEN[2], False)
    chat, _ = zeilen_sammeln(l, "lager_abbruch_chat", ABGEBROCHEN_TEXT)
    l.gleich("lager_abbruch_chat", chat, [ABGEBROCHEN_TEXT])
    l.gleich("lager_abbruch_deckkraft", f.get("alpha"), 0)
    # F4 brach nur ab; das Menü bleibt zu.
    l.gleich("lager_abbruch_menu_zu", l.host.fenster(KLASSEN[3]).get("sichtbar"), False)


def schritt_lager_ereignis_verschwiegen(l):
    """Ein Ereignis binnen 45 s nach dem Start eines eigenen Countdowns wird abgeholt
    (die nächste Abfrage fragt ab seiner Nummer), aber nicht gezeigt; das Echo des
    eigenen Einlagerns ebenso. Der abgebrochene Countdown schickte nichts."""
    e = l.server.steuern("ereignis", code=CODE, aktion="loeschen", nr=1, quelle="spielchat")["ereignis"]
    if not l.pruefen("lager_ereignis_2_angelegt", e, "der Server legte kein Ereignis an"):
        return
    gezeigt = []
    ende = time.monotonic() + WARTEN_S
    abgeholt = None
    while abgeholt is None and time.monotonic() < ende:
        if l.host.fenster(KLASSEN[2]).get("sichtbar"):
            gezeigt.append(time.monotonic())
        abgeholt = next((a for a in l.anfragen_nach(l.lager["klick_nr"], "/ts/lager/ereignisse")
                         if a["abfrage"] == f"code={CODE}&seit={e['id']}"), None)
        time.sleep(0.05)
    l.pruefen("lager_ereignis_2_abgeholt", abgeholt, f"keine Abfrage mit seit={e['id']}")
    l.pruefen("lager_ereignis_2_in_45_s", time.monotonic() - l.lager["klick"] < 45.0,
              f"{time.monotonic() - l.lager['klick']:.0f} s nach dem Countdown: die Probe gilt nicht")
    l.gleich("lager_ereignis_2_nicht_gezeigt", gezeigt, [])
    # Das Echo des eigenen Einlagerns kam vor dem Klick und wurde ebenso abgeholt.
    eigene = [x for x in l.server.steuern("zustand")["ereignisse"]
              if x["code"] == CODE and x["typ"] == "stored" and x["quelle"] == "plugin"]
    if l.pruefen("lager_echo_da", eigene, "kein Ereignis des Einlagerns"):
        l.pruefen("lager_echo_abgeholt",
                  any(a["abfrage"] == f"code={CODE}&seit={eigene[-1]['id']}"
                      for a in l.anfragen_nach(l.lager["nr"], "/ts/lager/ereignisse")),
                  f"keine Abfrage mit seit={eigene[-1]['id']}")
    # Der Countdown des Klicks wäre 5 s danach abgelaufen.
    time.sleep(max(0.0, l.lager["klick"] + 5.5 - time.monotonic()))
    l.gleich("lager_abbruch_keine_anfrage", l.anfragen_nach(l.lager["klick_nr"], "/ts/lager/löschen"), [])


# Die Legende (Tastenliste) des Menüs, die Bezeichnungen der Plätze und der Fuß:
# was sich zwischen Hauptansicht und Platzwahl ändert.
MENU_LEGENDE = (48, 96, MENU_W - 24, 188)
MENU_PLATZ_BEZEICHNUNGEN = (48, 196, 158, 256)
MENU_FUSS = (278, 296, MENU_W - 24, 320)
MENU_WAHL_ORANGE = (240, 150, 60)
RAUSHOLEN_ABGELEHNT = "[Farnek-Voice] Rausholen geht gerade nicht: "


def flaeche(bild, ursprung, rechteck):
    """Die Bildpunkte eines Rechtecks (Fensterkoordinaten), Zeile für Zeile."""
    links, oben, rechts, unten = rechteck
    return [bild.punkt(ursprung[0] + x, ursprung[1] + y) for y in range(oben, unten) for x in range(links, rechts)]


def menu_ansicht(bild):
    return [flaeche(bild, LAGER_MENU[:2], r) for r in (MENU_LEGENDE, MENU_PLATZ_BEZEICHNUNGEN, MENU_FUSS)]


def chat_abwarten(l, name, anfang):
    """Holt Chatzeilen, bis eine mit anfang beginnt; alle gesammelten zurück."""
    chat = []
    ende = time.monotonic() + WARTEN_S
    while not any(z.startswith(anfang) for z in chat):
        if time.monotonic() > ende:
            l.pruefen(name, False, f"nie im Chat: {anfang!r}…; kam {chat}")
            break
        time.sleep(0.05)
        chat += l.host.rufen("zeilen")["chat"]
    return chat


def menu_daten_abwarten(l, nr):
    """Das Menü hat die Daten geholt, nach denen es fragte, und neu gezeichnet."""
    l.warten_auf_anfrage("lager_menu_daten_geholt", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
    l.runden_abwarten("lager_menu_daten_gezeichnet", l.letzte_anfrage())


def schritt_lager_wahl_abgelehnt(l):
    """Zwei Plätze, Platz 1 lässt sich nicht rausholen: Ziffernblock 2 fragt nach dem
    Platz, 1 wird abgelehnt; danach zeigt das Menü wieder die Hauptansicht (an den
    Bildpunkten), und wie sie sagt, startet die nächste 1 den Countdown zum Einlagern."""
    l.server.steuern("spieler", code=CODE, im_spiel=True, art="Tyrannosaurus", wassertier=False, wachstum=50,
                     leben=80, punkte=10, rest_s=30, rang="Standard", respawn_schritte=0, plaetze=LAGER_PLAETZE)
    nr = l.letzte_anfrage()
    l.host.taste("F4")
    l.warten_auf_fenster("lager_wahl_menu_offen", KLASSEN[3], True)
    menu_daten_abwarten(l, nr)
    ursprung = LAGER_MENU[:2]
    haupt = l.foto("lager_wahl_haupt")
    # Als Tyrannosaurus: Platz 1 (Sarcosuchus) grau, Platz 2 rausholbar.
    for i, farbe in enumerate((LAGER_KNOPF_AUS, LAGER_KNOPF)):
        text_da(l, f"lager_wahl_platz_{i + 1}_rausholen", haupt, ursprung, menu_zeile(i)[2], farbe,
                rechtsbuendig=True)
    l.host.rufen("zeilen")
    l.host.taste("NUM2")
    time.sleep(0.1)
    wahl = l.foto("lager_wahl_platz")
    text_da(l, "lager_wahl_legende_orange", wahl, ursprung, MENU_LEGENDE, MENU_WAHL_ORANGE)
    l.pruefen("lager_wahl_ansicht_anders", menu_ansicht(wahl) != menu_ansicht(haupt),
              "die Platzwahl sieht aus wie die Hauptansicht: der Vergleich unten bewiese nichts")
    l.host.taste("NUM1")
    chat = chat_abwarten(l, "lager_wahl_abgelehnt_chat", RAUSHOLEN_ABGELEHNT)
    l.pruefen("lager_wahl_abgelehnt_chat", len(chat) == 1 and chat[0].startswith(RAUSHOLEN_ABGELEHNT)
              and len(chat[0]) > len(RAUSHOLEN_ABGELEHNT), f"{chat}")
    time.sleep(0.1)
    danach = l.foto("lager_wahl_abgelehnt")
    gleich = [a == b for a, b in zip(menu_ansicht(danach), menu_ansicht(haupt))]
    l.gleich("lager_wahl_abgelehnt_hauptansicht", gleich, [True, True, True])
    danach.ausschnitt(*LAGER_MENU, os.path.join(l.ordner, "lager_wahl_abgelehnt_ausschnitt.png"))
    # Was die Hauptansicht sagt, tut die Taste: Numpad 1 lagert ein (Countdown).
    l.host.taste("NUM1")
    chat, _ = zeilen_sammeln(l, "lager_wahl_dann_einlagern", EINLAGERN_TEXT)
    l.gleich("lager_wahl_dann_einlagern", chat, [EINLAGERN_TEXT])
    l.host.taste("F4")
    chat, _ = zeilen_sammeln(l, "lager_wahl_einlagern_abgebrochen", ABGEBROCHEN_TEXT)
    l.gleich("lager_wahl_einlagern_abgebrochen", chat, [ABGEBROCHEN_TEXT])


# Die Hinweise der Karte stehen orange in der Mitte der Kartenfläche, einzeilig.
KARTE_HINWEIS = (255, 184, 79)
KARTE_HINWEIS_BAND = (14, 210, 346, 238)
UNBEKANNT_TEXT = "[Farnek-Voice] Server nicht erreichbar - dein Lager ist unbekannt."


def hinweis_punkte(bild):
    return farbpunkte(bild, KARTE[:2], KARTE_HINWEIS_BAND, KARTE_HINWEIS)


def schritt_lager_unerreichbar(l):
    """Antwortet der Server nicht, sagen Karte und Menü das, statt "keine Position"
    und ein leeres Lager zu zeigen; Ziffernblock 1 sagt, dass das Lager unbekannt ist."""
    l.server.steuern("tier", code=CODE, im_spiel=False)
    l.warten_auf_status("lager_unerreichbar_erst_nicht_im_spiel", "keine Position — du bist nicht im Spiel")
    l.host.taste("F2")
    l.warten_auf_fenster("lager_unerreichbar_karte_offen", KLASSEN[1], True)
    l.runden_abwarten("lager_unerreichbar_karte_gezeichnet", l.letzte_anfrage())
    keine_position = hinweis_punkte(l.foto("karte_keine_position"))
    l.server.steuern("stoerung", pfad="/ts", modus="verweigern", anzahl=-1)
    try:
        l.warten_auf_status("lager_unerreichbar_status", "Server nicht erreichbar")
        time.sleep(0.1)
        unerreichbar = hinweis_punkte(l.foto("karte_unerreichbar"))
        # Derselbe Ort, dieselbe Farbe, ein anderer (kürzerer) Text.
        breite = lambda punkte: max(x for x, _ in punkte) - min(x for x, _ in punkte) if punkte else 0
        print(f"Kartenhinweis: KEINE POSITION {breite(keine_position)} px breit, "
              f"SERVER NICHT ERREICHBAR {breite(unerreichbar)} px", flush=True)
        l.pruefen("lager_unerreichbar_karte_hinweis_da", len(keine_position) >= 10 and len(unerreichbar) >= 10,
                  f"{len(keine_position)} und {len(unerreichbar)} Hinweispunkte")
        l.pruefen("lager_unerreichbar_karte_anderer_text",
                  unerreichbar != keine_position and 0 < breite(unerreichbar) < 0.85 * breite(keine_position),
                  f"Hinweis {breite(unerreichbar)} px breit, KEINE POSITION {breite(keine_position)} px")
        l.host.taste("F2")
        l.warten_auf_fenster("lager_unerreichbar_karte_zu", KLASSEN[1], False)

        nr = l.letzte_anfrage()
        l.host.rufen("zeilen")
        l.host.taste("F4")
        l.warten_auf_fenster("lager_unerreichbar_menu_offen", KLASSEN[3], True)
        l.warten_auf_anfrage("lager_unerreichbar_menu_fragte",
                             lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
        l.runden_abwarten("lager_unerreichbar_menu_gezeichnet", l.letzte_anfrage())
        bild = l.foto("lager_menu_unerreichbar")
        ursprung = LAGER_MENU[:2]
        lager_menu_pruefen(l, "lager_unerreichbar_menu", bild)
        # Statt "Aktuell: nicht im Spiel" (hell) ein oranger Hinweis; statt "Noch
        # nichts eingelagert." (grau) und der Plätze nur Grund.
        text_da(l, "lager_unerreichbar_menu_hinweis", bild, ursprung, (48, 44, MENU_W - 24, 66), MENU_WAHL_ORANGE)
        hell = farbpunkte(bild, ursprung, (48, 44, MENU_W - 24, 66), LAGER_HELL)
        l.gleich("lager_unerreichbar_menu_keine_figur", len(hell), 0)
        plaetze = [p for p in flaeche(bild, ursprung, (48, 194, MENU_W - 24, 286)) if p != LAGER_GRUND]
        l.pruefen("lager_unerreichbar_menu_keine_plaetze", not plaetze,
                  f"{len(plaetze)} Punkte nicht Grund, etwa {plaetze[:3]}")
        l.host.taste("NUM1")
        chat, _ = zeilen_sammeln(l, "lager_unerreichbar_num1", UNBEKANNT_TEXT)
        l.gleich("lager_unerreichbar_num1", chat, [UNBEKANNT_TEXT])
        l.host.taste("F4")
        l.warten_auf_fenster("lager_unerreichbar_menu_zu", KLASSEN[3], False)
    finally:
        l.server.steuern("stoerungen/leeren")
    l.warten_auf_status("lager_unerreichbar_erholt", "keine Position — du bist nicht im Spiel")


def schritt_lager_ende(l):
    l.stoppen_und_pruefen("lager")
    bilanz, rc = l.host.beenden()
    l.host = None
    l.pruefen("lager_schlussbilanz", bilanz is not None and bilanz.get("sauber"), f"{bilanz}")
    l.gleich("lager_host_rueckgabe", rc, 0)
    # Der Spieler wieder, wie er vor den Lager-Schritten war: lebendig, mit seinen Plätzen.
    l.server.steuern("spieler", code=CODE, **l.lager["spieler_vorher"])


# ---------------------------------------------------------------- Bahnen des Lagers

# Die Anfragen des Lagers laufen auf zwei Bahnen neben dem Arbeiter. Ein eigener
# Host zeigt: hängt eine Bahn (Ereignisse, Menüdaten, Aktion), laufen die Runden
# des Abstandstons weiter und Tasten wirken sofort; jede Aktion endet in genau
# einem ihrer drei Ausgänge; Ereignisse kommen nach einem Neuzählen des Servers
# wieder; ein Stopp mitten in einer Anfrage der Bahnen lässt keinen Faden zurück.

EREIGNISSE_PFAD = "/ts/lager/ereignisse"
EINLAGERN_PFAD = "/ts/lager/einlagern"
# Ein Fenster von 9 s mit einer Runde alle 300 ms. Die Frist der Runde rückt von
# der Uhr des Takts aus, in dem sie lief, also bis zu einem Takt (25 ms und seine
# Arbeit) später als 300 ms: im Mittel etwa 313 ms, 28 bis 30 Runden in 9 s. Was
# eine aufgehaltene Runde zeigt, ist die Lücke: keine darf über eine Runde und
# einen Takt hinausgehen (vorher hielt eine schweigende Ereignisabfrage 1,2 s an).
RUNDEN_FENSTER_S = 9.0
RUNDEN_MINDESTENS = 28
RUNDEN_LUECKE_HOECHSTENS_S = 0.4
# Eine Taste wirkt im nächsten Takt (alle 25 ms); 200 ms zeigen "nicht aufgehalten",
# eine Bahn im Weg kostete Sekunden.
TASTE_GRENZE_S = 0.2
# Unter Wine verpasst der Arbeiter eine F-Taste von 50 ms oft, mit und ohne eine
# Bahn in select: GetAsyncKeyState antwortet je Faden 50 ms lang aus einem Speicher
# "nicht gedrückt", der wineserver wird also nur jeden zweiten oder dritten Takt
# gefragt (alle 50 bis 76 ms). 100 ms sieht er immer.
TASTE_HALTEN_MS = 100
BALKEN_FEHLER = (220, 100, 90)
STAU_AKTION_MS = 4000  # länger als die 2 s, die ein Verbindungsaufbau einer Aktion darf
# Die Bitte ans Team mit Steuerzeichen, innerem Zeilenumbruch und ungültigem UTF-8;
# erwartet: Steuerzeichen und Umbruch als Leerzeichen, je ungültiges Byte ein "?",
# gültiges UTF-8 bleibt, das Zeilenende am Schluss fällt weg.
HILFE_ROH = b"Hilfe\x1b[31m kommt\x07 gleich\nGr\xc3\xbc\xc3\x9fe \xff\xc3( \xed\xa0\x80 Ende\n"
HILFE_GESAEUBERT = "[Farnek-Voice] Hilfe [31m kommt  gleich Grüße ??( ??? Ende"
LAGER_UNGEWISS_TEXT = "Keine Antwort vom Server - ob es geklappt hat, zeigt dein Lager (F4)."


def einlagern_antwort(platz):
    """Die Antwort des Spielservers auf das Einlagern des Sarcosuchus mit 50 %
    (lager_spieler_setzen), wie sie in seiner Beschreibung steht."""
    return (f"ok Sarcosuchus mit 50 % in Platz {platz} eingelagert - jetzt im Spawn-Menü "
            "ein neues Tier wählen.")


def runden_zaehlen(l, name, anfang):
    """Wartet, bis das Fenster ab anfang (Uhr des Protokolls) um ist, und prüft die
    Zahl der Anfragen an /ts/umgebung darin."""
    time.sleep(max(0.0, anfang + RUNDEN_FENSTER_S + 0.3 - time.time()))
    zeiten = [e["zeit"] for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"
              and anfang <= e["zeit"] < anfang + RUNDEN_FENSTER_S]
    n = len(zeiten)
    luecke = max([b - a for a, b in zip(zeiten, zeiten[1:])], default=RUNDEN_FENSTER_S)
    print(f"RUNDEN {name} {n} in {RUNDEN_FENSTER_S:.0f} s, längste Lücke {luecke * 1000:.0f} ms", flush=True)
    l.bahn["runden"][name] = n
    l.pruefen(f"{name}_runden_laufen_weiter", n >= RUNDEN_MINDESTENS,
              f"{n} Anfragen an /ts/umgebung in {RUNDEN_FENSTER_S:.0f} s, erwartet 28 bis 30")
    l.pruefen(f"{name}_runden_ohne_luecke", luecke <= RUNDEN_LUECKE_HOECHSTENS_S,
              f"längste Lücke zwischen zwei Runden {luecke * 1000:.0f} ms")


def taste_wirkt_sofort(l, name, taste, klasse):
    """Die Taste zeigt ihr Fenster binnen TASTE_GRENZE_S nach dem Drücken."""
    l.gleich(f"{name}_vorher_verborgen", l.host.fenster(klasse).get("sichtbar"), False)
    anfang = time.monotonic()
    l.host.taste(taste, TASTE_HALTEN_MS)
    f = l.host.fenster(klasse)
    while not f.get("sichtbar") and time.monotonic() - anfang < 3.0:
        f = l.host.fenster(klasse)
    dauer = time.monotonic() - anfang
    print(f"TASTE {name} {taste}: Fenster nach {dauer * 1000:.0f} ms", flush=True)
    l.bahn["tasten"][name] = dauer * 1000
    l.pruefen(f"{name}_taste_wirkt_sofort", f.get("sichtbar") and dauer < TASTE_GRENZE_S,
              f"{klasse} {'sichtbar' if f.get('sichtbar') else 'nicht sichtbar'} nach {dauer * 1000:.0f} ms")


def ereignisabfrage_abwarten(l, name, seit, nach_nr):
    """Die erste Abfrage der Ereignisse nach nach_nr mit diesem seit."""
    return l.warten_auf_anfrage(name, lambda e: e["nr"] > nach_nr and e["pfad_klar"] == EREIGNISSE_PFAD
                                and e["abfrage"] == f"code={CODE}&seit={seit}")


def roh_ereignis(l):
    """Ein Ereignis aus Discord, das das Lager nicht ändert."""
    return l.server.steuern("ereignis/roh", code=CODE, typ="deleted", nr=3, wachstum=10, art="Triceratops")["ereignis"]


def schritt_bahn_start(l):
    """Ein eigener Host; der Spieler kann einlagern (zwei Plätze belegt)."""
    l.server.steuern("stoerungen/leeren")
    l.bahn = {"spieler_vorher": lager_spieler_setzen(l), "nr": l.letzte_anfrage(), "runden": {}, "tasten": {}}
    l.host_starten()
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.runden_abwarten("bahn_arbeiter_laeuft", l.bahn["nr"], anzahl=1)


def schritt_bahn_ereignisse(l):
    """Ein Ereignis wird gezeigt; dann zählt der Server neu (wie nach einem
    Neustart), und die Abfragen schweigen, tropfen und zögern: die Runden laufen
    weiter, F1 wirkt sofort, danach fragt das Plugin ab der neuen Zahl und zeigt
    das nächste Ereignis."""
    erste = ereignisabfrage_abwarten(l, "bahn_erste_ereignisabfrage", 0, l.bahn["nr"])
    if erste is None:
        return
    # Ihre Antwort (nur der Startpunkt) ist gelesen, bevor das Ereignis entsteht.
    time.sleep(0.3)
    alt = roh_ereignis(l)
    l.warten_auf_fenster("bahn_ereignis_alt_gezeigt", KLASSEN[2], True)
    nr = l.letzte_anfrage()
    neu = l.server.steuern("ereignisse/neu_zaehlen")["jetzt"]
    l.pruefen("bahn_neu_gezaehlt_kleiner", neu < alt["id"], f"jetzt {neu}, zuletzt {alt['id']}")
    # Die nächsten drei Abfragen: keine Antwort (die Bahn wartet die 4 s Stillstand
    # ab), Tropfen über die 5 s Gesamtgrenze hinaus, 2 s Verzug (unter den Grenzen).
    for modus, parameter in (("schweigen", {}), ("tropfen", {"bytes": 1, "ms": 300}), ("verzoegert", {"ms": 2000})):
        l.server.steuern("stoerung", pfad=EREIGNISSE_PFAD, genau=True, anzahl=1, modus=modus, parameter=parameter)
    schweigt = l.warten_auf_anfrage("bahn_ereignisse_schweigen",
                                    lambda e: e["nr"] > nr and e["stoerung"] == "schweigen")
    if schweigt is None:
        return
    anfang = schweigt["zeit"]
    time.sleep(0.5)
    taste_wirkt_sofort(l, "bahn_ereignisse_schweigen_f1", "F1", KLASSEN[0])
    runden_zaehlen(l, "bahn_ereignisse_gestoert", anfang)
    # Solange eine Abfrage hängt, entfällt die nächste: die dritte kommt erst nach
    # Stillstand und Gesamtgrenze der ersten beiden.
    l.warten_auf_anfrage("bahn_ereignisse_verzoegert",
                         lambda e: e["nr"] > nr and e["stoerung"] == "verzoegert")
    gestoert = [e["stoerung"] for e in l.anfragen_nach(nr, EREIGNISSE_PFAD)]
    l.gleich("bahn_ereignisse_gestoert_der_reihe_nach", gestoert[:3], ["schweigen", "tropfen", "verzoegert"])
    # Eine Antwort danach nennt "jetzt" unter dem letzten Ereignis: ab da gilt die neue Zahl.
    danach = ereignisabfrage_abwarten(l, "bahn_neu_gezaehlt_startpunkt", neu, nr)
    l.warten_auf_fenster("bahn_ereignis_alt_verborgen", KLASSEN[2], False)
    e = roh_ereignis(l)
    l.gleich("bahn_neu_gezaehlt_nummer", e["id"], neu + 1)
    l.warten_auf_fenster("bahn_neu_gezaehlt_ereignis_gezeigt", KLASSEN[2], True)
    if danach:
        ereignisabfrage_abwarten(l, "bahn_neu_gezaehlt_ereignis_abgeholt", e["id"], danach["nr"])


def menu_langsam_stellen(l):
    """Lager und Punkte antworten erst nach 1,5 s (unter der Stillstandsgrenze der
    Abfragen von 4 s, die Daten kommen also an): das Öffnen des Menüs belegt die
    Abfragebahn 3 s lang."""
    for pfad in ("/ts/lager", "/ts/punkte"):
        l.server.steuern("stoerung", pfad=pfad, genau=True, anzahl=-1, modus="verzoegert", parameter={"ms": 1500})


def schritt_bahn_menu_langsam(l):
    """Menü offen, Lager und Punkte langsam: F4 zeigt das Menü sofort, die Runden
    laufen weiter; Ereignisse an der Grenze von int32 und ein Neuzählen danach
    halten die Abfragen nicht an."""
    menu_langsam_stellen(l)
    nr = l.letzte_anfrage()
    anfang = time.time()
    l.host.rufen("zeilen")
    taste_wirkt_sofort(l, "bahn_menu_langsam_f4", "F4", KLASSEN[3])

    # Ein Ereignis an der Grenze von int32, dann zählt der Server wieder neu.
    l.server.steuern("ereignisse/neu_zaehlen", ab=2147483646)
    grenze = roh_ereignis(l)
    l.gleich("bahn_grenze_nummer", grenze["id"], 2147483647)
    abgeholt = ereignisabfrage_abwarten(l, "bahn_grenze_abgeholt", 2147483647, nr)
    neu = l.server.steuern("ereignisse/neu_zaehlen")["jetzt"]
    if abgeholt:
        ereignisabfrage_abwarten(l, "bahn_grenze_neu_gezaehlt_startpunkt", neu, abgeholt["nr"])
    runden_zaehlen(l, "bahn_menu_langsam", anfang)
    menu = [e["stoerung"] for e in l.anfragen_nach(nr) if e["pfad_klar"] in ("/ts/lager", "/ts/punkte")]
    l.pruefen("bahn_menu_langsam_geholt", menu and set(menu) == {"verzoegert"}, f"{menu}")
    l.server.steuern("stoerungen/leeren")


def einlagern_beginnen(l, name, menu_offen=False):
    """Menü auf (wenn nötig), dann Ziffernblock 1: der Countdown läuft. Gibt die
    Zeit vor der Taste zurück (Uhr des Protokolls)."""
    if not menu_offen:
        nr = l.letzte_anfrage()
        l.host.taste("F4")
        l.warten_auf_fenster(f"{name}_menu_offen", KLASSEN[3], True)
        # Die Menüdaten von jetzt: der Spieler kann einlagern.
        geholt = l.warten_auf_anfrage(f"{name}_menu_geholt", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
        if geholt:
            time.sleep(0.2)
    l.host.rufen("zeilen")
    vor_taste = time.time()
    l.host.taste("NUM1")
    return vor_taste


def einlagern_ausgang(l, name, vor_taste, soll, balken, malen_s=0.45):
    """Chat und Log nach einem Einlagern: erst der Countdown, dann genau diese eine
    Zeile; der Streifen zeigt das Ergebnis mit dieser Balkenfarbe. Gibt zurück,
    wann die Zeile da war (Uhr des Protokolls)."""
    chat, log = zeilen_sammeln(l, f"{name}_chat", soll)
    angekommen = time.time()
    print(f"Ausgang ({name}) {angekommen - vor_taste:.2f} s nach der Taste", flush=True)
    l.gleich(f"{name}_chat", chat, [EINLAGERN_TEXT, soll])
    l.pruefen(f"{name}_log", {"text": soll, "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log, f"{log}")
    # Die Zeile kommt, bevor der Streifen neu gemalt ist; zwei Neuzeichnungen abwarten.
    time.sleep(malen_s)
    bild = l.foto(name)
    balken_pruefen(l, name, bild, balken)
    text_da(l, f"{name}_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    return angekommen


def schritt_bahn_einlagern_stillstand(l):
    """Der Kopf kommt, dann nichts: nach 10 s Stillstand "Keine Antwort vom
    Server", weder Erfolg noch Absage, gelber Balken. Solange die Aktionsbahn
    hängt, laufen die Runden weiter und F1 wirkt sofort."""
    l.server.steuern("stoerung", pfad=EINLAGERN_PFAD, genau=True, anzahl=1, modus="kopf_dann_stillstand")
    nr = l.letzte_anfrage()
    vor_taste = einlagern_beginnen(l, "bahn_stillstand", menu_offen=True)
    haengt = l.warten_auf_anfrage("bahn_stillstand_anfrage",
                                  lambda e: e["nr"] > nr and e["pfad_klar"] == EINLAGERN_PFAD)
    if haengt is None:
        return
    l.gleich("bahn_stillstand_gestoert", haengt["stoerung"], "kopf_dann_stillstand")
    time.sleep(1.0)
    taste_wirkt_sofort(l, "bahn_stillstand_f1", "F1", KLASSEN[0])
    runden_zaehlen(l, "bahn_stillstand", haengt["zeit"])
    einlagern_ausgang(l, "bahn_stillstand", vor_taste, f"[Farnek-Voice] Einlagern: {LAGER_UNGEWISS_TEXT}", BALKEN_ARBEITET)
    l.gleich("bahn_stillstand_eine_anfrage", len(l.anfragen_nach(nr, EINLAGERN_PFAD)), 1)


def schritt_bahn_einlagern_verzoegert(l):
    """Die Antwort kommt ganz, nach 1,5 s: das Einlagern gelang."""
    lager_spieler_setzen(l)
    l.server.steuern("stoerung", pfad=EINLAGERN_PFAD, genau=True, anzahl=1, modus="verzoegert",
                     parameter={"ms": 1500})
    nr = l.letzte_anfrage()
    vor_taste = einlagern_beginnen(l, "bahn_verzoegert")
    einlagern_ausgang(l, "bahn_verzoegert", vor_taste, f"[Farnek-Voice] Einlagern: {einlagern_antwort(3)}", BALKEN_GELUNGEN)
    l.gleich("bahn_verzoegert_gestoert", [e["stoerung"] for e in l.anfragen_nach(nr, EINLAGERN_PFAD)],
             ["verzoegert"])


def stau_beim_einlagern(l, name, stoppen):
    """Kurz vor dem Ende des Countdowns nimmt der Server keine Verbindung mehr an,
    länger, als die Aktion warten darf. Gibt (Stau-Anfang, Stau-Ende) zurück, beide
    auf der Uhr des Protokolls."""
    lager_spieler_setzen(l)
    vor_taste = einlagern_beginnen(l, name)
    time.sleep(max(0.0, vor_taste + 4.3 - time.time()))
    anfang = time.time()
    l.server.steuern("stau", ms=STAU_AKTION_MS)
    print(f"Stau ({name}) {anfang - vor_taste:.2f} s nach der Taste, {STAU_AKTION_MS} ms", flush=True)
    ende = anfang + STAU_AKTION_MS / 1000.0
    # Bis zum Ende des Staus antwortet die Steuerung nicht: nur der Host.
    if stoppen:
        # Der Countdown ist um, die Aktion steckt im Verbindungsaufbau.
        time.sleep(max(0.0, vor_taste + 5.8 - time.time()))
        chat = l.host.rufen("zeilen")["chat"]
        l.gleich(f"{name}_vor_dem_stopp_kein_ausgang", chat, [EINLAGERN_TEXT])
        if time.time() > ende - 1.0:
            l.pruefen(f"{name}_rechtzeitig", False, "der Stau war zu Ende, bevor gestoppt wurde")
        l.stoppen_und_pruefen(name)
        dauer = l.stopp_dauern[name]
        l.pruefen(f"{name}_stopp_unter_300_ms", dauer < 300, f"{dauer:.0f} ms")
    else:
        # Im Stau hängt auch jede Runde bis zu 1 s im Verbindungsaufbau und mit ihr
        # das Malen: länger warten, bevor das Foto den Streifen zeigt.
        angekommen = einlagern_ausgang(l, name, vor_taste, "[Farnek-Voice] Einlagern: Server nicht erreichbar",
                                       BALKEN_FEHLER, malen_s=1.5)
        if angekommen > ende:
            l.pruefen(f"{name}_im_stau", False, "der Ausgang kam erst nach dem Stau")
    time.sleep(max(0.0, ende - time.time()) + 0.2)
    return anfang, ende


def schritt_bahn_stau(l):
    """Einmal läuft das Plugin weiter, einmal kommt der Stopp im Stau: die Aktion
    gibt nach 2 s auf und schließt ihren Sockel, bevor ein Byte hinaus ist; nach
    dem Stau kommt kein Einlagern mehr beim Server an (Linux wiederholte ein
    offenes SYN nach 1, 3 und 7 s)."""
    laeuft_anfang, _ = stau_beim_einlagern(l, "bahn_stau_weiter", stoppen=False)
    stopp_anfang, stopp_ende = stau_beim_einlagern(l, "bahn_stau_stopp", stoppen=True)
    time.sleep(max(0.0, stopp_ende + 4.0 - time.time()))
    spaeter = [e for e in l.server.protokoll() if e["pfad_klar"] == EINLAGERN_PFAD and e["zeit"] >= laeuft_anfang]
    for name, anfang, auswahl in (("bahn_stau_weiter", laeuft_anfang, [e for e in spaeter if e["zeit"] < stopp_anfang]),
                                  ("bahn_stau_stopp", stopp_anfang, [e for e in spaeter if e["zeit"] >= stopp_anfang])):
        l.gleich(f"{name}_kein_einlagern_danach", [f"{e['zeit'] - anfang:.2f} s nach dem Stau-Anfang" for e in auswahl],
                 [])


def schritt_bahn_stopp_riesig(l):
    """50 MB auf Menüdaten und Ereignisse, das Menü offen: der Stopp kehrt schnell
    zurück, und 1 s danach lebt kein Faden des Plugins mehr."""
    l.server.steuern("protokoll/leeren")
    for pfad in ("/ts/lager", EREIGNISSE_PFAD):
        l.server.steuern("stoerung", pfad=pfad, genau=True, anzahl=-1, modus="riesig", parameter={"bytes": RIESIG})
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.runden_abwarten("bahn_riesig_arbeiter_laeuft", 0, anzahl=1)
    l.host.taste("F4")
    l.warten_auf_fenster("bahn_riesig_menu_offen", KLASSEN[3], True)
    l.warten_auf_anfrage("bahn_riesig_anfrage", lambda e: e["pfad_klar"] == "/ts/lager" and e["stoerung"] == "riesig")
    l.stoppen_und_pruefen("bahn_riesig")
    dauer = l.stopp_dauern["bahn_riesig"]
    l.pruefen("bahn_riesig_stopp_unter_300_ms", dauer < 300, f"{dauer:.0f} ms")
    nicht_gelesen(l, "bahn_riesig", [e for e in l.anfragen_nach(0) if e["stoerung"] == "riesig"])
    l.server.steuern("stoerungen/leeren")


def schritt_bahn_hilfe(l):
    """Die Bitte ans Team, während die Abfragebahn 3 s an den Menüdaten hängt: die
    Antwort kommt auf der Aktionsbahn gleich durch, gesäubert in Chat und Log.
    Ein eigener Lauf: unter Wine ohne Fenstermanager wartet nach einem Klick ins
    Menü jedes Verbergen des Menüs 2 s auf einen Fenstermanager und hält den
    Arbeiter auf; so bleibt der Klick aus den Läufen mit gemessenen Zeiten."""
    l.server.steuern("protokoll/leeren")
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.runden_abwarten("bahn_hilfe_arbeiter_laeuft", 0, anzahl=1)
    menu_langsam_stellen(l)
    l.server.steuern("stoerung", pfad="/ts/lager/hilfe", genau=True, anzahl=1, modus="status",
                     parameter={"code": 200, "koerper_hex": HILFE_ROH.hex()})
    nr = l.letzte_anfrage()
    l.host.rufen("zeilen")
    l.host.taste("F4")
    l.warten_auf_fenster("bahn_hilfe_menu_offen", KLASSEN[3], True)
    # Die Menüdaten stecken jetzt 3 s in der Abfragebahn.
    links, oben, rechts, unten = MENU_HILFE
    geklickt = time.monotonic()
    l.host.klick(LAGER_MENU[0] + (links + rechts) // 2, LAGER_MENU[1] + (oben + unten) // 2)
    chat, log = zeilen_sammeln(l, "bahn_hilfe_chat", HILFE_GESAEUBERT)
    dauer = time.monotonic() - geklickt
    print(f"Bitte ans Team neben dem langsamen Menü: {dauer * 1000:.0f} ms", flush=True)
    l.gleich("bahn_hilfe_chat", chat, [HILFE_GESAEUBERT])
    l.pruefen("bahn_hilfe_log", {"text": HILFE_GESAEUBERT, "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log,
              f"{log}")
    l.pruefen("bahn_hilfe_nicht_hinter_dem_menu", dauer < 1.5, f"{dauer * 1000:.0f} ms nach dem Klick")
    l.gleich("bahn_hilfe_gestoert", [e["stoerung"] for e in l.anfragen_nach(nr, "/ts/lager/hilfe")], ["status"])
    l.stoppen_und_pruefen("bahn_hilfe")
    l.server.steuern("stoerungen/leeren")


def schritt_bahn_ende(l):
    bilanz, rc = l.host.beenden()
    l.host = None
    l.pruefen("bahn_schlussbilanz", bilanz is not None and bilanz.get("sauber"), f"{bilanz}")
    l.gleich("bahn_host_rueckgabe", rc, 0)
    l.server.steuern("spieler", code=CODE, **l.bahn["spieler_vorher"])
    print("BAHNEN Runden je Fall: " + ", ".join(f"{k} {v}" for k, v in l.bahn["runden"].items()), flush=True)
    print("BAHNEN Tasten: " + ", ".join(f"{k} {v:.0f} ms" for k, v in l.bahn["tasten"].items()), flush=True)


BAHN_SCHRITTE = [
    schritt_bahn_start,
    schritt_bahn_ereignisse,
    schritt_bahn_menu_langsam,
    schritt_bahn_einlagern_stillstand,
    schritt_bahn_einlagern_verzoegert,
    schritt_bahn_stau,
    schritt_bahn_stopp_riesig,
    schritt_bahn_hilfe,
    schritt_bahn_ende,
]


# ---------------------------------------------------------------- Anfragen und Kartenabruf

KARTE_PFAD = "/download/gateway-map.bmp"
KARTE_WARNUNG = "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht"
# Punkte der Kartenfläche (Fensterkoordinaten) fern von Gitter und eigenem Punkt.
KARTE_ECKEN = [(20, 64), (340, 64), (20, 384), (340, 384)]


RIESIG = 50_000_000


def nicht_gelesen(l, name, anfragen):
    """Keine dieser riesigen Antworten wurde zu Ende gelesen, auch nicht beim
    Schließen: der Server wurde weniger als die Hälfte los (er zählt, was das
    Betriebssystem ihm abnahm)."""
    gesendet = [e["gesendet"] for e in anfragen]
    l.pruefen(f"{name}_nicht_zu_ende_gelesen", gesendet and max(gesendet) < RIESIG // 2, f"gesendet: {gesendet}")


def gute_karte_anlegen(l, farbe):
    """Ein gutes Bild im Zwischenspeicher, kein Rest eines früheren Abrufs."""
    gut = bmp(3, 2, farbe)
    os.makedirs(os.path.dirname(l.karten_datei), exist_ok=True)
    with open(l.karten_datei, "wb") as f:
        f.write(gut)
    if os.path.exists(l.karten_datei + ".neu"):
        os.remove(l.karten_datei + ".neu")
    return gut


def netz_starten(l, name):
    """Laden, starten, verbinden; wartet, bis die Runde läuft."""
    l.server.steuern("protokoll/leeren")
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.warten_bis(f"{name}_runde_laeuft", lambda x: x["status"].startswith("läuft"), "eine Runde mit Antwort")
    # Der Arbeiter läuft und wird gezählt: so kann die Prüfung nach dem Stopp scheitern.
    faeden = l.host.rufen("faeden")["faeden"]
    l.pruefen(f"{name}_faeden_gezaehlt", faeden >= 1, f"{faeden} Fäden im Plugin")


def ohne_kartenwarnung(l, name):
    texte = [z["text"] for z in l.host.rufen("zeilen")["log"]]
    l.pruefen(f"{name}_ohne_kartenwarnung", KARTE_WARNUNG not in texte, f"{texte}")


def schritt_netz_start(l):
    """Ein neuer Host für die Schritte der Anfragen und des Kartenabrufs."""
    l.server.steuern("stoerungen/leeren")
    welt_einrichten(l)
    l.server.steuern("spieler", code=CODE, im_spiel=True, karte=None)
    l.host_starten()


def schritt_netz_riesige_umgebung(l):
    """50 MB auf /ts/umgebung nach einem gelungenen Kartenabruf: gelesen wird nur
    die Aufnahme der Runde; weder die Runden noch der Stopp warten darauf, dass der
    Rest ankommt, und nach dem Stopp kommt kein Aufruf mehr beim Client an. (Unter
    WinINet traf gerade dieser Fall das Kappen nicht, der Stopp dauerte 2,5 s.)"""
    if os.path.exists(l.karten_datei):
        os.remove(l.karten_datei)
    netz_starten(l, "riesig_umgebung")
    l.gleich("riesig_umgebung_karte_abgerufen", [e["stoerung"] for e in l.anfragen_nach(0, KARTE_PFAD)], [None])
    l.karte_pruefen("riesig_umgebung_nach_abruf", l.karte_vom_server, "die Karte des Servers")
    nr = l.letzte_anfrage()
    l.server.steuern("stoerung", pfad="/ts/umgebung", modus="riesig", anzahl=-1, parameter={"bytes": RIESIG})
    for i in range(3):
        naechste = l.letzte_anfrage()
        l.warten_auf_anfrage(f"riesig_umgebung_runde_{i + 1}",
                             lambda e: e["nr"] > max(nr, naechste) and e["stoerung"] == "riesig")
    l.stoppen_und_pruefen("riesig_umgebung")
    dauer = l.stopp_dauern["riesig_umgebung"]
    l.pruefen("riesig_umgebung_stopp_unter_300_ms", dauer < 300, f"{dauer:.0f} ms")
    nicht_gelesen(l, "riesig_umgebung", [e for e in l.anfragen_nach(nr, "/ts/umgebung") if e["stoerung"] == "riesig"])
    l.server.steuern("stoerungen/leeren")


STAU_MS = 4000


def schritt_netz_stau(l):
    """Der Server nimmt keine Verbindung an, seine Warteschlange ist voll: jeder
    Verbindungsaufbau hängt (SYN ohne Antwort). Die Runde meldet "Server nicht
    erreichbar", der Stopp mitten im Verbindungsaufbau kehrt schnell zurück, und
    wenn der Server wieder annimmt, kommt keine Anfrage von vor dem Stopp mehr an:
    ein aufgegebener Aufbau schließt seinen Sockel, bevor ein Byte gesendet ist."""
    netz_starten(l, "stau")
    time.sleep(0.3)
    l.server.steuern("stau", ms=STAU_MS)
    stau_ende = time.monotonic() + STAU_MS / 1000.0
    # Was bis jetzt angenommen war, darf noch ankommen; der Server liest es gleich.
    time.sleep(0.3)
    ab_wand = time.time()  # die Uhr des Protokolls
    # Während des Staus antwortet auch die Steuerung nicht: bis zu seinem Ende nur der Host.
    l.warten_auf_status("stau_status", "Server nicht erreichbar")
    # Eine neue Runde steckt jetzt im Verbindungsaufbau (1 s Grenze, alle 300 ms).
    time.sleep(0.5)
    if time.monotonic() > stau_ende - 1.0:
        l.pruefen("stau_rechtzeitig", False, "der Stau war zu Ende, bevor gestoppt wurde")
    l.stoppen_und_pruefen("stau")
    dauer = l.stopp_dauern["stau"]
    l.pruefen("stau_stopp_unter_300_ms", dauer < 300, f"{dauer:.0f} ms")
    # Nach dem Stau wiederholt Linux ein SYN nach 1, 3 und 7 s: so lange warten.
    time.sleep(max(0.0, stau_ende - time.monotonic()) + 4.0)
    nach = [e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung" and e["zeit"] > ab_wand]
    l.gleich("stau_keine_anfrage_nach_dem_stopp", [e["nr"] for e in nach], [])


def schritt_netz_kopf_dann_stillstand(l):
    """Kopf, dann nichts: die Stillstandsgrenze beendet die Runde ohne Antwort,
    "Server nicht erreichbar", und niemand wird weit weg gesetzt."""
    netz_starten(l, "stillstand_runde")
    l.server.steuern("stoerung", pfad="/ts/umgebung", modus="kopf_dann_stillstand", anzahl=-1)
    unveraendert_bei_ausfall(l, "stillstand_runde", 3)
    l.server.steuern("stoerungen/leeren")
    l.warten_bis("stillstand_runde_erholt", lambda x: x["status"].startswith("läuft"), "wieder eine Antwort")
    l.stoppen_und_pruefen("stillstand_runde")


def schritt_netz_riesige_karte(l):
    """Eine Karte über der Grenze des Laders (70 MB) wird nicht gelesen, das alte
    Bild bleibt; der Stopp mitten in einer 50-MB-Karte lässt nichts liegen."""
    gut = gute_karte_anlegen(l, (0, 128, 255))
    l.server.steuern("stoerung", pfad=KARTE_PFAD, genau=True, anzahl=1, modus="riesig",
                     parameter={"bytes": 70_000_000})
    netz_starten(l, "karte_zu_gross")
    l.gleich("karte_zu_gross_abruf", [e["stoerung"] for e in l.anfragen_nach(0, KARTE_PFAD)], ["riesig"])
    l.karte_pruefen("karte_zu_gross", gut, "das alte Bild")
    ohne_kartenwarnung(l, "karte_zu_gross")
    l.stoppen_und_pruefen("karte_zu_gross")

    l.server.steuern("protokoll/leeren")
    l.server.steuern("stoerung", pfad=KARTE_PFAD, genau=True, anzahl=1, modus="riesig",
                     parameter={"bytes": RIESIG})
    l.laden_und_starten()
    l.warten_auf_anfrage("karte_riesig_abruf", lambda e: e["pfad_klar"] == KARTE_PFAD)
    l.stoppen_und_pruefen("karte_riesig")
    l.pruefen("karte_riesig_kein_neu", not os.path.exists(l.karten_datei + ".neu"), "das .neu liegt noch da")
    nicht_gelesen(l, "karte_riesig", l.anfragen_nach(0, KARTE_PFAD))
    l.server.steuern("stoerungen/leeren")


def schritt_netz_kaputte_karte(l):
    """Ein 200 mit einer Wartungsseite statt eines Bilds: das gute Bild bleibt im
    Zwischenspeicher und wird gezeigt."""
    gut = gute_karte_anlegen(l, (40, 200, 90))
    l.server.steuern("stoerung", pfad=KARTE_PFAD, genau=True, anzahl=1, modus="status",
                     parameter={"code": 200, "koerper": "<html>Wartung</html>\n", "typ": "text/html"})
    netz_starten(l, "karte_kaputt")
    l.gleich("karte_kaputt_abruf", [e["stoerung"] for e in l.anfragen_nach(0, KARTE_PFAD)], ["status"])
    l.karte_pruefen("karte_kaputt", gut, "das gute Bild")
    ohne_kartenwarnung(l, "karte_kaputt")
    l.host.taste("F2")
    l.warten_auf_fenster("karte_kaputt_gezeigt", KLASSEN[1], True)
    l.runden_abwarten("karte_kaputt_gemalt", l.letzte_anfrage())
    bild = l.foto("karte_kaputt")
    farbe = bmp_lesen(gut)(0, 0)
    l.gleich("karte_kaputt_gutes_bild_gezeigt", farben_an(bild, KARTE[:2], KARTE_ECKEN), [farbe] * len(KARTE_ECKEN))
    l.host.taste("F2")
    l.warten_auf_fenster("karte_kaputt_verborgen", KLASSEN[1], False)
    l.stoppen_und_pruefen("karte_kaputt")
    l.server.steuern("stoerungen/leeren")


def schritt_netz_tropfende_karte(l):
    """Eine Karte in 10-Byte-Tropfen hält den Abstandston nicht auf: die erste
    Runde fragt binnen 5 s nach dem Start; bis dahin gilt das Bild aus dem
    Zwischenspeicher, und der Stopp mitten im Tropfen lässt nichts liegen."""
    gut = gute_karte_anlegen(l, (200, 60, 160))
    l.server.steuern("stoerung", pfad=KARTE_PFAD, genau=True, anzahl=1, modus="tropfen",
                     parameter={"bytes": 10, "ms": 100})
    l.server.steuern("protokoll/leeren")
    anfang = time.time()
    l.laden_und_starten()
    l.host.rufen("verbinden")
    runde = l.warten_auf_anfrage("karte_tropfen_runde", lambda e: e["pfad_klar"] == "/ts/umgebung")
    if runde:
        l.pruefen("karte_tropfen_runde_binnen_5_s", runde["zeit"] - anfang < 5.0,
                  f"{runde['zeit'] - anfang:.1f} s nach dem Start")
    abruf = [e for e in l.anfragen_nach(0, KARTE_PFAD)]
    l.gleich("karte_tropfen_abruf", [e["stoerung"] for e in abruf], ["tropfen"])
    with open(l.karten_datei, "rb") as f:
        l.pruefen("karte_tropfen_altes_bild_bleibt", f.read() == gut, "die Datei ist nicht mehr das alte Bild")
    ohne_kartenwarnung(l, "karte_tropfen")
    l.stoppen_und_pruefen("karte_tropfen")
    l.karte_pruefen("karte_tropfen_nach_dem_stopp", gut, "das alte Bild")
    l.server.steuern("stoerungen/leeren")


def schritt_netz_haengender_aufruf(l):
    """Der Client hält getConnectionStatus fest, während der Stopp läuft: der Stopp
    kehrt trotzdem zurück, und kommt der Aufruf danach frei, erreicht kein weiterer
    Aufruf des Arbeiters den Client (das Tor ist zu)."""
    netz_starten(l, "haengt")
    l.host.rufen("verhalten getConnectionStatus haengt")
    l.warten_bis("haengt_aufruf_haengt", lambda x: "getConnectionStatus" in x.get("haengend", []),
                 "ein Aufruf der Runde hängt im Client")
    antwort = l.host.rufen("stoppen")
    dauer = antwort["dauer_ms"]
    print(f"shutdown (haengt): {dauer:.0f} ms", flush=True)
    l.pruefen("haengt_stopp_schranke", dauer < STOPP_GRENZE_MS + 500, f"{dauer:.0f} ms")
    l.pruefen("haengt_beim_stopp_gehalten", "getConnectionStatus" in antwort.get("haengend", []), f"{antwort}")
    # Jetzt frei: der Arbeiter läuft weiter, darf aber nichts mehr beim Client ablegen.
    geloest = l.host.rufen("loesen getConnectionStatus")["geloest"]
    l.pruefen("haengt_freigegeben", int(geloest) >= 1, f"{geloest}")
    l.host.rufen("verhalten getConnectionStatus normal")
    time.sleep(STILLE_S)
    bilanz = l.host.rufen("bilanz")
    l.gleich("haengt_keine_aufrufe_nach_stopp", bilanz["nachStopp"], [])
    l.gleich("haengt_keine_speicherfehler", bilanz["speicherfehler"], [])
    l.pruefen("haengt_entladen", l.host.rufen("entladen", darf_scheitern=True).get("ok"), "Aufrufe nach dem Stopp")


def schritt_netz_ende(l):
    bilanz, rc = l.host.beenden()
    l.host = None
    l.pruefen("netz_schlussbilanz", bilanz is not None and bilanz.get("sauber"), f"{bilanz}")
    l.gleich("netz_host_rueckgabe", rc, 0)

# ---------------------------------------------------------------- Proxy des Systems

INTERNET_SETTINGS = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


class Proxy:
    """Ein kleiner HTTP-Proxy für den Test: notiert jede Anfragezeile, wie sie
    ankam, und reicht die Anfrage unverändert an den Spielserver weiter (der die
    Absolutform versteht); die Antwort geht Byte für Byte zurück."""

    def __init__(self, ziel_port):
        self.ziel_port = ziel_port
        self.zeilen = []
        self.schloss = threading.Lock()
        self.lauscher = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.lauscher.bind(("127.0.0.1", 0))
        self.lauscher.listen(16)
        self.port = self.lauscher.getsockname()[1]
        threading.Thread(target=self._annehmen, daemon=True).start()

    def _annehmen(self):
        while True:
            try:
                verbindung, _ = self.lauscher.accept()
            except OSError:
                return
            threading.Thread(target=self._bedienen, args=(verbindung,), daemon=True).start()

    def _bedienen(self, verbindung):
        with verbindung:
            try:
                verbindung.settimeout(10)
                kopf = b""
                while b"\r\n\r\n" not in kopf:
                    stueck = verbindung.recv(4096)
                    if not stueck:
                        return
                    kopf += stueck
                with self.schloss:
                    self.zeilen.append(kopf.split(b"\r\n", 1)[0].decode("latin-1"))
                with socket.create_connection(("127.0.0.1", self.ziel_port), timeout=10) as weiter:
                    weiter.sendall(kopf)
                    while True:
                        daten = weiter.recv(65536)
                        if not daten:
                            return
                        verbindung.sendall(daten)
            except OSError:
                return

    def gesehen(self):
        with self.schloss:
            return list(self.zeilen)

    def schliessen(self):
        self.lauscher.close()


def proxy_einstellen(l, an, server, ausnahmen):
    """Die Internetoptionen des Präfixes, wie sie der Benutzer setzen würde."""
    reg = os.path.join(l.ordner, "proxy.reg")
    with open(reg, "w", encoding="ascii") as f:
        f.write(f'REGEDIT4\n\n[{INTERNET_SETTINGS}]\n"ProxyEnable"=dword:{an:08x}\n'
                f'"ProxyServer"="{server}"\n"ProxyOverride"="{ausnahmen}"\n')
    rc = subprocess.call(["wine", "reg", "import", "Z:" + reg.replace("/", "\\")], env=l.umgebung,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if rc != 0:
        raise Abbruch(f"wine reg import endet mit {rc}")


def proxy_lauf(l, name):
    """Ein frischer Host (das Plugin liest die Einstellung beim ersten Bedarf),
    Runden bis zur zweiten Antwort, Stopp, Ende des Hosts."""
    l.host_starten()
    netz_starten(l, name)
    l.runden_abwarten(f"{name}_runden", l.letzte_anfrage())
    l.stoppen_und_pruefen(name)
    bilanz, rc = l.host.beenden()
    l.host = None
    l.pruefen(f"{name}_schlussbilanz", bilanz is not None and bilanz.get("sauber"), f"{bilanz}")


def schritt_proxy(l):
    """Der Proxy aus der Registrierung gilt für Runde und Kartenabruf: er sieht
    die Anfragen in Absolutform. Ohne "<-loopback>" in den Ausnahmen geht eine
    Anfrage an den eigenen Rechner direkt, wie unter Windows."""
    proxy = Proxy(l.port)
    try:
        proxy_einstellen(l, 1, f"http=127.0.0.1:{proxy.port};https=127.0.0.1:1", "<-loopback>")
        proxy_lauf(l, "proxy")
        zeilen = proxy.gesehen()
        umgebung = [z for z in zeilen if z.startswith(f"GET http://{l.adresse}/ts/umgebung?")]
        l.pruefen("proxy_umgebung_absolut", len(umgebung) >= 2, f"{zeilen}")
        l.pruefen("proxy_http_1_0", umgebung and all(z.endswith(" HTTP/1.0") for z in umgebung), f"{umgebung}")
        l.pruefen("proxy_karte_absolut", f"GET http://{l.adresse}{KARTE_PFAD} HTTP/1.0" in zeilen, f"{zeilen}")
        # Alles, was beim Server ankam, kam über den Proxy.
        beim_server = len([e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"])
        l.gleich("proxy_nichts_daran_vorbei", beim_server, len(umgebung))

        proxy_einstellen(l, 1, f"http=127.0.0.1:{proxy.port}", "<local>")
        vorher = len(proxy.gesehen())
        proxy_lauf(l, "proxy_eigener_rechner")
        l.gleich("proxy_eigener_rechner_direkt", proxy.gesehen()[vorher:], [])
    finally:
        proxy_einstellen(l, 0, "", "")
        proxy.schliessen()


SCHRITTE = [
    schritt_exporte,
    schritt_start_ohne_code,
    schritt_karte_erster_start,
    schritt_code_und_runden,
    schritt_griffe_bleiben,
    schritt_fenster_angelegt,
    schritt_plakette,
    schritt_karte,
    schritt_beute,
    schritt_server_verweigert,
    schritt_stopp_gewoehnlich,
    schritt_karte_404,
    schritt_karte_abgebrochen,
    schritt_karte_feines_bild,
    schritt_stopp_im_kartenabruf,
    schritt_stopp_schweigen,
    schritt_stopp_kopf_dann_stillstand,
    schritt_ende,
    schritt_lager_start,
    schritt_lager_menu,
    schritt_lager_ereignis,
    schritt_lager_einlagern,
    schritt_lager_ausblenden_und_klick,
    schritt_lager_ereignis_verschwiegen,
    schritt_lager_wahl_abgelehnt,
    schritt_lager_unerreichbar,
    schritt_lager_ende,
    *BAHN_SCHRITTE,
    schritt_netz_start,
    schritt_netz_stau,
    schritt_netz_riesige_umgebung,
    schritt_netz_kopf_dann_stillstand,
    schritt_netz_riesige_karte,
    schritt_netz_kaputte_karte,
    schritt_netz_tropfende_karte,
    schritt_netz_haengender_aufruf,
    schritt_netz_ende,
    schritt_proxy,
]


# ---------------------------------------------------------------- Hauptteil

def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--win-bau", required=True, help="Bauordner des Windows-Baus (mingw-w64)")
    p.add_argument("--adresse", required=True, help="FARNEK_SERVER_ADRESSE, mit der die DLL gebaut ist")
    p.add_argument("--quellen", required=True, help="Wurzel des Repositorys (für den Spielserver)")
    p.add_argument("--behalten", action="store_true", help="Temp-Ordner nicht löschen")
    p.add_argument("--bilder-nach", metavar="ORDNER",
                   help="die Ausschnitte plakette.png, karte.png, lager_menu.png und "
                        "lager_streifen.png auch hierhin schreiben (etwa docs)")
    args = p.parse_args()
    host_teil, _, port = args.adresse.rpartition(":")
    if host_teil not in ("127.0.0.1", "localhost") or not port.isdigit():
        print(f"Die DLL spricht {args.adresse}; dieser Test braucht 127.0.0.1:<port>", file=sys.stderr)
        return 2
    for werkzeug in ("wine", "wineboot", "wineserver", "Xvfb"):
        if not shutil.which(werkzeug):
            print(f"{werkzeug} fehlt (werkzeuge/pakete.sh installiert es)", file=sys.stderr)
            return 2

    # SIGTERM (etwa von ctest) bricht den Lauf ab wie ein Fehler: aufräumen, Bilanz.
    def abbrechen(*_):
        raise Abbruch("SIGTERM")
    signal.signal(signal.SIGTERM, abbrechen)
    ordner = tempfile.mkdtemp(prefix="farnek_wine_")
    print(f"Temp-Ordner: {ordner}", flush=True)
    l = Lauf(args, ordner)
    anfang = time.monotonic()
    abgebrochen = None
    try:
        l.aufbauen()
        for schritt in SCHRITTE:
            print(f"== {schritt.__name__}", flush=True)
            schritt(l)
    except Abbruch as fehler:
        abgebrochen = str(fehler)
        l.pruefen("lauf_vollstaendig", False, abgebrochen)
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # das Aufräumen nicht unterbrechen
        l.abbauen()
        for n in range(1, l.hosts + 1):
            pfad = os.path.join(ordner, f"host_{n}.log")
            if l.befunde and os.path.exists(pfad):
                print(f"---- {pfad}")
                with open(pfad, encoding="utf-8") as f:
                    sys.stdout.write(f.read())
        # Nach einem Abbruch bleibt er auch: die Meldung nennt ein Protokoll darin.
        if args.behalten or os.environ.get("FARNEK_WINE_BEHALTEN") or abgebrochen:
            print(f"Temp-Ordner bleibt: {ordner}")
        else:
            shutil.rmtree(ordner, ignore_errors=True)

    for name, dauer in l.stopp_dauern.items():
        print(f"STOPPDAUER {name} {dauer:.0f} ms")
    print(f"{l.pruefungen} Prüfungen, {len(l.befunde)} Befund(e), {time.monotonic() - anfang:.0f} s")
    if l.befunde:
        print("Befunde: " + ", ".join(l.befunde))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
