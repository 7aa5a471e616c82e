"""Die Prozesse des Laufs: Xvfb, der Referenz-Spielserver und der Testhost unter Wine."""

import ctypes
import json
import os
import queue
import select
import signal
import subprocess
import sys
import threading
import time
import urllib.request

from .festwerte import ANTWORT_S, Abbruch, EIGENE, FREMD, KANAL, WARTEN_S


def windows_pfad(pfad):
    """Ein Linux-Pfad, wie Wine ihn über das Laufwerk Z: sieht."""
    return "Z:" + pfad.replace("/", "\\")


def elternlos_sterben():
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
            stderr=open(os.path.join(ordner, "xvfb.log"), "wb"), preexec_fn=elternlos_sterben)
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
            stdout=subprocess.PIPE, stderr=log, preexec_fn=elternlos_sterben)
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

    def __init__(self, win_bau, umgebung, appdata_win, ordner, nummer, vorsatz=(), dll=None):
        self.log = open(os.path.join(ordner, f"host_{nummer}.log"), "w", encoding="utf-8")
        self.umgebung = umgebung
        self.haenger = os.path.join(ordner, f"host_{nummer}_haenger.txt")
        # vorsatz: ein Befehl, der den Host startet (etwa in einem eigenen Namensraum).
        befehl = list(vorsatz) + ["wine", os.path.join(win_bau, "host", "farnek_testhost.exe"),
                  dll or os.path.join(win_bau, "farnek_voice_win64.dll"), "--skript", "--appdata", appdata_win,
                  "--eigene", EIGENE]
        for k in KANAL:
            befehl += ["--kanal", k]
        for k in FREMD:
            befehl += ["--fremd", k]
        self.proc = subprocess.Popen(befehl, env=umgebung, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, preexec_fn=elternlos_sterben)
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

    def linux_faeden(self):
        """Die Fäden des Hosts und des wineserver dieses Präfixes, wie Linux sie
        sieht (Zustand, Wartestelle im Kern, laufender Systemaufruf): das geht auch,
        wenn winedbg nicht mehr weiterkommt, weil der wineserver selbst hängt."""
        pids = [self.proc.pid]
        praefix = ("WINEPREFIX=" + self.umgebung.get("WINEPREFIX", "")).encode()
        for eintrag in os.listdir("/proc"):
            if not eintrag.isdigit() or int(eintrag) == self.proc.pid:
                continue
            try:
                with open(f"/proc/{eintrag}/comm", "rb") as f:
                    name = f.read().strip()
                with open(f"/proc/{eintrag}/environ", "rb") as f:
                    umgebung = f.read().split(b"\0")
            except OSError:
                continue
            if (name.startswith(b"wineserver") or name.endswith(b".exe")) and praefix in umgebung:
                pids.append(int(eintrag))
        zeilen = []
        for pid in pids:
            for tid in sorted(os.listdir(f"/proc/{pid}/task") if os.path.isdir(f"/proc/{pid}/task") else [], key=int):
                teile = []
                for datei in ("comm", "stat", "wchan", "syscall"):
                    try:
                        with open(f"/proc/{pid}/task/{tid}/{datei}", encoding="utf-8", errors="replace") as f:
                            teile.append(f.read().strip())
                    except OSError as fehler:
                        teile.append(f"({fehler.strerror})")
                zustand = teile[1].rsplit(")", 1)[-1].split()[0] if ")" in teile[1] else "?"
                zeilen.append(f"{pid}/{tid} {teile[0]} Zustand {zustand} wartet in {teile[2]} Aufruf {teile[3]}")
        return "\n".join(zeilen) + "\n"

    def stapel_sichern(self):
        """Hängt der Host, die Stapel aller Fäden aller Prozesse im Präfix (winedbg
        "bt all"), bevor er beendet wird: woran er hing, steht sonst nirgends.
        Davor die Fäden aus Sicht von Linux, falls winedbg selbst hängen bleibt."""
        try:
            with open(self.haenger, "w", encoding="utf-8", errors="replace") as aus:
                aus.write("Fäden aus Sicht von Linux:\n" + self.linux_faeden() + "\n")
                aus.flush()
                liste = subprocess.run(["winedbg", "--command", "info proc"], env=self.umgebung, timeout=60,
                                       capture_output=True, text=True, errors="replace").stdout
                aus.write(liste + "\n")
                pid = next((z.split()[0].lstrip("=") for z in liste.splitlines() if "farnek_testhost.exe" in z), None)
                if pid is None:
                    return f"{self.haenger} (kein Testhost in der Prozessliste)"
                stapel = subprocess.run(["winedbg", "--command", "bt all", "0x" + pid], env=self.umgebung,
                                        timeout=120, capture_output=True, text=True, errors="replace")
                aus.write(stapel.stdout + stapel.stderr)
        except (OSError, subprocess.TimeoutExpired) as fehler:
            return f"{self.haenger} (unvollständig: {fehler})"
        return self.haenger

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
            raise Abbruch(f"Host antwortet nicht auf {befehl!r}; die Stapel aller Fäden: {self.stapel_sichern()}")
        if antwort is None:
            raise Abbruch(f"Host beendet, ohne auf {befehl!r} zu antworten (Rückgabe {self.proc.wait()})")
        if not antwort.get("ok") and not darf_scheitern:
            raise Abbruch(f"Host: {befehl!r} scheiterte: {antwort.get('fehler')}")
        return antwort

    # Werkzeuge für die Schritte mit Tasten und Fenstern.
    def taste(self, name, ms=150):
        return self.rufen(f"taste {name} {ms}")

    def druecken(self, name):
        """Die Taste nur drücken; sie bleibt unten bis loslassen()."""
        return self.rufen(f"taste {name} runter")

    def loslassen(self, name):
        return self.rufen(f"taste {name} hoch")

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
