#!/usr/bin/env python3
"""Die echte DLL in einer echten Win32-Laufzeit: farnek_voice_win64.dll im
Testhost farnek_testhost.exe unter Wine, auf einem Xvfb-Bildschirm, gegen den
Referenz-Spielserver.

Der Testhost läuft gesteuert (--skript): eine Zeile je Befehl, eine Antwort
"@@ {json}" je Befehl. Zwischen zwei Befehlen stellt dieses Skript den
Spielserver um (Spieler bewegen, Störungen anlegen, Server beenden).

Die Schritte stehen in SCHRITTE, der Reihe nach; jeder prüft mit pruefen()
und hinterlässt das Plugin in einem bekannten Zustand. Weitere Schritte
(Tasten, Fenster, Bildschirmfotos mit `import -window root`) kommen einfach
dazu, Werkzeuge dafür: Lauf.host.taste(), .fenster(), Lauf.bildschirmfoto().

Aufruf (ctest macht das):
    ende_zu_ende.py --win-bau build/win --adresse 127.0.0.1:47811 --quellen .
Mit --behalten bleibt der Temp-Ordner (Präfix, Protokolle, Karte) stehen.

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
STOPP_GRENZE_MS = 4000.0
# So lange nach einem Stopp darf kein Aufruf der Tafel mehr kommen. Länger als die
# Stillstandsgrenze der Netzanfragen, damit ein verlassener Helfer zurück ist.
STILLE_S = 2.5

WEIT = [100000.0, 0.0, 0.0]
NULL = [0.0, 0.0, 0.0]

KLASSEN = ["FarnekVoiceOverlay_1_25_Test", "FarnekVoiceMap_1_25_Test",
           "FarnekVoiceStall_1_25_Test", "FarnekVoiceStallMenu_1_25_Test"]

# Die Welt des Testhosts: eigener Client, drei im eigenen Kanal, einer nebenan.
EIGENE = "Test+Wasser/1="
KANAL = ["Test-Land_2", "Test.Aus~3", "Bot+Test/1="]
FREMD = ["TestVoll"]
CODE = "test-wasser"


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
             "--port", str(self.port), "--welt", os.path.join(self.quellen, "spielserver", "welten", "test.json")],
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
        time.sleep(STILLE_S)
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


def schritt_stopp_schweigen(l):
    stopp_unter_stillstand(l, "schweigen")


def schritt_stopp_kopf_dann_stillstand(l):
    stopp_unter_stillstand(l, "kopf_dann_stillstand")


def schritt_ende(l):
    bilanz, rc = l.host.beenden()
    l.host = None
    l.pruefen("schlussbilanz", bilanz is not None and bilanz.get("sauber"), f"{bilanz}")
    l.gleich("host_rueckgabe", rc, 0)


SCHRITTE = [
    schritt_exporte,
    schritt_start_ohne_code,
    schritt_karte_erster_start,
    schritt_code_und_runden,
    schritt_server_verweigert,
    schritt_stopp_gewoehnlich,
    schritt_karte_404,
    schritt_karte_abgebrochen,
    schritt_stopp_schweigen,
    schritt_stopp_kopf_dann_stillstand,
    schritt_ende,
]


# ---------------------------------------------------------------- Hauptteil

def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--win-bau", required=True, help="Bauordner des Windows-Baus (mingw-w64)")
    p.add_argument("--adresse", required=True, help="FARNEK_SERVER_ADRESSE, mit der die DLL gebaut ist")
    p.add_argument("--quellen", required=True, help="Wurzel des Repositorys (für den Spielserver)")
    p.add_argument("--behalten", action="store_true", help="Temp-Ordner nicht löschen")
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
        if args.behalten or os.environ.get("FARNEK_WINE_BEHALTEN"):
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
