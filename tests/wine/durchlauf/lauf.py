"""Der Lauf: baut Bildschirm, Server und Host auf, prüft und zählt die Befunde."""

import json
import os
import shutil
import subprocess
import time

from .festwerte import Abbruch, FAEDEN_WEG_S, KARTE_PFAD, KLASSEN, NULL, STILLE_S, STOPP_GRENZE_MS, WARTEN_S
from .prozesse import Host, Spielserver, Xvfb, elternlos_sterben, windows_pfad
from .bilder import Bild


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
        self.appdata_win = windows_pfad(self.appdata)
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
                                 preexec_fn=elternlos_sterben, timeout=120)
        if rc != 0 and not self.praefix_fertig(rc):
            raise Abbruch(f"wineboot -i endet mit {rc} (siehe wineboot.log)")
        print(f"Wine-Präfix in {time.monotonic() - anfang:.1f} s angelegt", flush=True)

    def praefix_fertig(self, rc):
        """Endete wineboot mit 127, weil ld.so beim Beenden des Prozesses an einer
        Assertion scheiterte (dl-fini.c, gesehen unter Wine 8 auf Debian 12), nachdem
        Wine das Präfix fertig gemeldet hatte, ist das Präfix trotzdem ganz: dann gilt
        es, und die Ausgabe sagt es. Jeder andere Fehlschlag bleibt einer."""
        with open(os.path.join(self.ordner, "wineboot.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        praefix = self.umgebung["WINEPREFIX"]
        ganz = (rc == 127 and "Inconsistency detected by ld.so: dl-fini.c" in log and "has been updated" in log
                and all(os.path.isfile(os.path.join(praefix, n)) for n in ("system.reg", "user.reg")))
        if ganz:
            print("wineboot -i endet mit 127 (ld.so-Assertion beim Beenden), das Präfix ist fertig", flush=True)
        return ganz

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

    def host_starten(self, vorsatz=(), dll=None):
        self.hosts += 1
        self.host = Host(self.args.win_bau, self.umgebung, self.appdata_win, self.ordner, self.hosts, vorsatz, dll)

    def bildschirmfoto(self, name):
        """Ganzer Bildschirm als PNG im Temp-Ordner; liefert den Pfad."""
        pfad = os.path.join(self.ordner, name + ".png")
        subprocess.check_call(["import", "-window", "root", pfad], env=self.umgebung, timeout=60)
        return pfad

    def foto(self, name):
        """Erst alles Gemalte auf den Bildschirm, dann das Foto, zum Nachsehen gelesen."""
        self.host.auffrischen()
        return Bild(self.bildschirmfoto(name))

    def offene_verbindungen(self):
        """Verbindungen zum Spielserver, deren Sockel beim Anfragenden noch offen
        ist, aus der Sicht von Linux (/proc/net/tcp und tcp6): Gegenstelle ist der
        Port des Servers, Zustand SYN_SENT, ESTABLISHED oder CLOSE_WAIT (der Server
        hat nach der Antwort geschlossen, der Sockel ist noch nicht zu). Der Host
        öffnet selbst keinen Sockel; dieses Skript fragt zwischen seinen Anfragen
        nicht; die eigenen Verbindungen des Servers (sein Stau) zählen nicht. So
        zählt, was das Plugin offen hält, ohne Wine zu fragen."""
        des_servers = set()
        if self.server.proc is not None:
            ordner = f"/proc/{self.server.proc.pid}/fd"
            try:
                for eintrag in os.listdir(ordner):
                    try:
                        ziel = os.readlink(os.path.join(ordner, eintrag))
                    except OSError:
                        continue
                    if ziel.startswith("socket:["):
                        des_servers.add(ziel[8:-1])
            except OSError:
                pass
        offen = 0
        gelesen = 0
        for datei in ("/proc/net/tcp", "/proc/net/tcp6"):
            try:
                with open(datei, encoding="ascii") as f:
                    zeilen = f.read().splitlines()[1:]
            except OSError:
                continue
            gelesen += 1
            for zeile in zeilen:
                felder = zeile.split()
                gegen_port = int(felder[2].rsplit(":", 1)[1], 16)
                if gegen_port == self.port and felder[3] in ("01", "02", "08") and felder[9] not in des_servers:
                    offen += 1
        if not gelesen:
            raise Abbruch("/proc/net/tcp nicht lesbar: offene Verbindungen lassen sich nicht zählen")
        return offen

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

    def taste_bis(self, taste, warten):
        """Drückt die Taste und hält sie, bis warten() zurückkehrt (das wartet mit
        Grenze auf die Wirkung und meldet selbst, wenn sie ausbleibt), dann los;
        gibt zurück, was warten() lieferte. Eine F-Taste zählt nur, wenn der
        Arbeiter sie unten sieht: hält die Last ihn länger an als ein Druck fester
        Dauer, ginge der Druck verloren, ohne dass das Plugin etwas falsch macht."""
        self.host.druecken(taste)
        try:
            return warten()
        finally:
            los = self.host.loslassen(taste)
            if not los.get("vorher_unten", True):
                print(f"TASTE {taste}: vor dem Loslassen schon oben (nicht vom Test losgelassen)", flush=True)

    def takte_abwarten(self, name, anzahl=2):
        """Wartet, bis der Arbeiter anzahl weitere Runden begonnen hat (an ihrem
        ersten Aufruf beim Host erkannt). Nach zweien hat er die Tasten wenigstens
        einmal ganz nach jetzt abgetastet: erst dann ist ein neuer Druck derselben
        F-Taste ein neuer und nicht dasselbe Halten."""
        zaehler = lambda x: x["vomArbeiter"].get("getCurrentServerConnectionHandlerID", 0)
        vorher = zaehler(self.lage())
        return self.warten_bis(name, lambda x: zaehler(x) >= vorher + anzahl, f"{anzahl} weitere Runden")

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

    def stoppen_und_pruefen(self, name, grenze_ms=None):
        """shutdown, dann: alle Stimmen zurück auf ortlos, keine Fenster, Stille.
        Mit grenze_ms muss der Stopp darunter bleiben (mitten in einer Störung)."""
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
        self.gleich(f"{name}_keine_verbindung_offen", self.offene_verbindungen(), 0)
        time.sleep(max(0.0, gestoppt + STILLE_S - time.monotonic()))
        bilanz = self.host.rufen("bilanz")
        self.gleich(f"{name}_keine_aufrufe_nach_stopp", bilanz["nachStopp"], [])
        self.gleich(f"{name}_keine_offenen_bloecke", bilanz["offen"], [])
        self.gleich(f"{name}_keine_speicherfehler", bilanz["speicherfehler"], [])
        self.host.rufen("entladen")
        if grenze_ms is not None:
            self.pruefen(f"{name}_stopp_unter_{grenze_ms}_ms", dauer < grenze_ms, f"{dauer:.0f} ms")

    def host_beenden(self, vorsilbe=""):
        """Beendet den Host: seine Schlussbilanz ist sauber, er endet mit 0."""
        bilanz, rc = self.host.beenden()
        self.host = None
        self.pruefen(f"{vorsilbe}schlussbilanz", bilanz is not None and bilanz.get("sauber"), f"{bilanz}")
        self.gleich(f"{vorsilbe}host_rueckgabe", rc, 0)

    def karte_abgeschlossen(self, name):
        """Der Kartenabruf läuft neben dem Arbeiter: wartet, bis der Server für
        den letzten Abruf nichts mehr loswird und kein .neu mehr liegt."""
        ende = time.monotonic() + WARTEN_S
        vorher = None
        while True:
            abrufe = self.anfragen_nach(0, KARTE_PFAD)
            jetzt = (abrufe[-1]["nr"], abrufe[-1]["gesendet"]) if abrufe else None
            if jetzt == vorher and not os.path.exists(self.karten_datei + ".neu"):
                return
            if time.monotonic() > ende:
                self.pruefen(f"{name}_abruf_zu_ende", False, f"der Kartenabruf endet nicht: {jetzt}")
                return
            vorher = jetzt
            time.sleep(0.5)

    def karte_pruefen(self, name, soll, was):
        self.karte_abgeschlossen(name)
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
