"""Anfragen und Kartenabruf unter Störungen, und der Proxy des Systems."""

import os
import socket
import subprocess
import threading
import time
import urllib.parse
import urllib.request

from .festwerte import Abbruch, CODE, EIGENE, KARTE, KARTE_PFAD, KLASSEN, RIESIG, STILLE_S, STOPP_GRENZE_MS
from .prozesse import windows_pfad
from .bilder import bmp, bmp_lesen, farben_an
from .erwartungen import nicht_gelesen, positionen
from .schritte import unveraendert_bei_ausfall, welt_einrichten


KARTE_WARNUNG = "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht"
# Punkte der Kartenfläche (Fensterkoordinaten) fern von Gitter und eigenem Punkt.
KARTE_ECKEN = [(20, 64), (340, 64), (20, 384), (340, 384)]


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
    # Derselbe Code wie gespeichert: so läuft die Gruppe auch allein (--nur netz).
    l.host.rufen("befehl code " + CODE)
    l.host.rufen("verbinden")
    l.warten_bis(f"{name}_runde_laeuft", lambda x: x["status"].startswith("läuft"), "eine Runde mit Antwort")
    # Jeder Start holt die Karte, auf ihrer eigenen Bahn: unter Last kann die Runde
    # vor dem Abruf beim Server sein. Die Schritte zählen die Abrufe erst danach.
    l.warten_auf_anfrage(f"{name}_kartenabruf_kam", lambda e: e["pfad_klar"] == KARTE_PFAD)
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
                             lambda e: e["nr"] > naechste and e["stoerung"] == "riesig")
    l.stoppen_und_pruefen("riesig_umgebung", grenze_ms=300)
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
    l.stoppen_und_pruefen("stau", grenze_ms=300)
    # Nach dem Stau wiederholt Linux ein SYN nach 1, 3 und 7 s: so lange warten.
    time.sleep(max(0.0, stau_ende - time.monotonic()) + 4.0)
    nach = [e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung" and e["zeit"] > ab_wand]
    l.gleich("stau_keine_anfrage_nach_dem_stopp", [e["nr"] for e in nach], [])


def schritt_netz_kopf_dann_stillstand(l):
    """Kopf, dann nichts: die Stillstandsgrenze beendet die Runde ohne Antwort,
    "Server antwortet nicht", und niemand wird weit weg gesetzt."""
    netz_starten(l, "stillstand_runde")
    l.server.steuern("stoerung", pfad="/ts/umgebung", modus="kopf_dann_stillstand", anzahl=-1)
    unveraendert_bei_ausfall(l, "stillstand_runde", 3)
    l.server.steuern("stoerungen/leeren")
    l.warten_bis("stillstand_runde_erholt", lambda x: x["status"].startswith("läuft"), "wieder eine Antwort")
    l.stoppen_und_pruefen("stillstand_runde")


def schritt_netz_abriss_ohne_laenge(l):
    """Kopf ohne Content-Length, der Körper mitten in der Zeile eines Nachbarn im
    Kanal mit einem RST abgerissen: unter Wine kommt das wie ein ordentliches
    Schließen an. Die abgerissene Zeile zählt nicht: der Nachbar steht nicht an
    der halben Zahl (vorher (8, 1, 2) statt (8, 1, 2.75)), sondern fern."""
    netz_starten(l, "abriss")
    l.server.steuern("bewegen", code="test-land", pos=[8, 1, 2.75])
    ziel = (f"http://127.0.0.1:{l.server.port}/ts/umgebung?code={urllib.parse.quote(CODE, safe='-._~')}"
            f"&kennung={urllib.parse.quote(EIGENE, safe='-._~')}&modus=normal")
    with urllib.request.urlopen(ziel, timeout=10) as a:
        koerper = a.read()
    kennung = "Test-Land_2"
    anfang = koerper.find(f"nah {kennung} ".encode())
    ende = koerper.find(b"\n", anfang)
    zeile = koerper[anfang:ende].decode("utf-8") if anfang >= 0 and ende > anfang else ""
    if not zeile.endswith(".75"):
        l.pruefen("abriss_zeile_gefunden", False, f"keine Zeile für {kennung} mit z = 2.75 in {koerper!r}")
        return
    # Bis "… 2." : die zwei letzten Ziffern und alles danach fehlen.
    schnitt = ende - 2
    nr = l.letzte_anfrage()
    l.server.steuern("stoerung", pfad="/ts/umgebung", genau=True, anzahl=-1, modus="abriss_ohne_laenge",
                     parameter={"bytes": schnitt})
    l.runden_abwarten("abriss_runden", nr, anzahl=4)
    ort = positionen(l.lage()).get(kennung)
    print(f"Abriss: {zeile!r} bei {koerper[anfang:schnitt]!r} abgerissen; {kennung} steht bei {ort}", flush=True)
    l.pruefen("abriss_keine_halbe_zahl", ort != [8, 1, 2], f"{kennung} bei {ort}: die halbe Zahl 2. gelesen")
    l.gleich("abriss_halbe_zeile_fern", ort, [100000, 0, 0])
    l.server.steuern("stoerungen/leeren")
    l.server.steuern("bewegen", code="test-land", pos=[8, 1, 2])
    l.stoppen_und_pruefen("abriss")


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
    l.taste_bis("F2", lambda: l.warten_auf_fenster("karte_kaputt_gezeigt", KLASSEN[1], True))
    l.runden_abwarten("karte_kaputt_gemalt", l.letzte_anfrage())
    bild = l.foto("karte_kaputt")
    farbe = bmp_lesen(gut)(0, 0)
    l.gleich("karte_kaputt_gutes_bild_gezeigt", farben_an(bild, KARTE[:2], KARTE_ECKEN), [farbe] * len(KARTE_ECKEN))
    l.taste_bis("F2", lambda: l.warten_auf_fenster("karte_kaputt_verborgen", KLASSEN[1], False))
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
    # Kartenabruf und Runde laufen auf zwei Bahnen: wer zuerst beim Server ist,
    # entscheidet die Last. Erst auf den Abruf warten, dann zählen.
    l.warten_auf_anfrage("karte_tropfen_abruf_kam", lambda e: e["pfad_klar"] == KARTE_PFAD)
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
    l.host_beenden("netz_")


INTERNET_SETTINGS = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


def kopf_lesen(verbindung):
    """Liest bis zur Leerzeile der Anfrage (mit dem, was im selben Stück danach
    kam); None, wenn die Verbindung vorher endet."""
    kopf = b""
    while b"\r\n\r\n" not in kopf:
        stueck = verbindung.recv(4096)
        if not stueck:
            return None
        kopf += stueck
    return kopf


def weiterreichen(quelle, ziel):
    """Alles von quelle nach ziel, bis quelle schließt."""
    while True:
        daten = quelle.recv(65536)
        if not daten:
            return
        ziel.sendall(daten)


def an_den_server(verbindung, anfrage, port):
    """Die Anfrage an den Server auf port dieses Rechners, seine Antwort Byte für
    Byte zurück, bis er schließt."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as weiter:
        weiter.sendall(anfrage)
        weiterreichen(weiter, verbindung)


class Proxy:
    """Ein kleiner HTTP-Proxy für den Test: notiert jede Anfragezeile, wie sie
    ankam, und reicht die Anfrage unverändert an den Spielserver weiter (der die
    Absolutform versteht); die Antwort geht Byte für Byte zurück. CONNECT öffnet
    einen Tunnel zum genannten Port auf diesem Rechner."""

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
                kopf = kopf_lesen(verbindung)
                if kopf is None:
                    return
                zeile = kopf.split(b"\r\n", 1)[0].decode("latin-1")
                with self.schloss:
                    self.zeilen.append(zeile)
                if zeile.startswith("CONNECT "):
                    self._tunnel(verbindung, int(zeile.split()[1].rsplit(":", 1)[1]))
                    return
                an_den_server(verbindung, kopf, self.ziel_port)
            except OSError:
                return

    def _tunnel(self, verbindung, port):
        with socket.create_connection(("127.0.0.1", port), timeout=10) as weiter:
            verbindung.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")

            def hin():
                try:
                    weiterreichen(verbindung, weiter)
                except OSError:
                    pass
                try:
                    weiter.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
            threading.Thread(target=hin, daemon=True).start()
            try:
                weiterreichen(weiter, verbindung)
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
    rc = subprocess.call(["wine", "reg", "import", windows_pfad(reg)], env=l.umgebung,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if rc != 0:
        raise Abbruch(f"wine reg import endet mit {rc}")


def proxy_lauf(l, name, vorsatz=(), dll=None):
    """Ein frischer Host (das Plugin liest die Einstellung beim ersten Bedarf),
    Runden bis zur zweiten Antwort, Stopp, Ende des Hosts."""
    l.host_starten(vorsatz, dll)
    netz_starten(l, name)
    l.runden_abwarten(f"{name}_runden", l.letzte_anfrage())
    l.stoppen_und_pruefen(name)
    l.host_beenden(f"{name}_")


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


NAME_UNBEKANNT = "Server nicht erreichbar: sein Name lässt sich nicht auflösen (DNS)"
# Der Resolver, der nie antwortet: eine Adresse der Loopback, auf der nur dieser
# Test lauscht.
STUMMER_RESOLVER = "127.0.0.9"


class StummerResolver:
    """Nimmt DNS-Anfragen an (UDP und TCP auf Port 53) und antwortet nie; zählt
    die Datagramme, die ankommen."""

    def __init__(self):
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.udp.bind((STUMMER_RESOLVER, 53))
        self.tcp.bind((STUMMER_RESOLVER, 53))
        self.tcp.listen(16)
        self.anfragen = 0
        self.schloss = threading.Lock()
        threading.Thread(target=self._lesen, daemon=True).start()

    def _lesen(self):
        while True:
            try:
                self.udp.recvfrom(4096)
            except OSError:
                return
            with self.schloss:
                self.anfragen += 1

    def gezaehlt(self):
        with self.schloss:
            return self.anfragen

    def schliessen(self):
        self.udp.close()
        self.tcp.close()


def namensraum_moeglich():
    """Ob dieser Prozess einen eigenen Mount-Namensraum anlegen und darin binden
    darf (root, oder ein Container mit CAP_SYS_ADMIN); sonst None, oder der Grund."""
    try:
        r = subprocess.run(["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                            "mount --bind /etc/hosts /etc/hosts"], capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as fehler:
        return str(fehler)
    return None if r.returncode == 0 else (r.stderr.decode("utf-8", "replace").strip() or f"Rückgabe {r.returncode}")


def namensraum(l, hosts, resolver):
    """Ein Vorsatz, der den Host in einem eigenen Mount-Namensraum startet, mit
    eigenem /etc/hosts und /etc/resolv.conf: so sieht nur er diesen Resolver."""
    hosts_datei = os.path.join(l.ordner, "hosts")
    resolv_datei = os.path.join(l.ordner, "resolv.conf")
    with open(hosts_datei, "w", encoding="ascii") as f:
        f.write("127.0.0.1 localhost\n" + "".join(f"127.0.0.1 {n}\n" for n in hosts))
    with open(resolv_datei, "w", encoding="ascii") as f:
        f.write(f"nameserver {resolver}\n")
    return ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
            'mount --bind "$0" /etc/hosts && mount --bind "$1" /etc/resolv.conf && shift && exec "$@"',
            hosts_datei, resolv_datei]


def schritt_namen(l):
    """Ein Name wird aufgelöst, ohne dass ein Faden des Plugins im Resolver
    hängt: derselbe Weg für den Spielserver und den Proxy, hier am Namen des
    Proxys. Erst ein Name aus /etc/hosts (die Runden gehen über ihn), dann ein
    Resolver, der nie antwortet: die Statuszeile sagt es, der Stopp wartet nicht
    auf ihn, kein Faden des Plugins lebt danach, und der Name kostet eine
    Auflösung, nicht eine je Runde."""
    grund = namensraum_moeglich()
    if grund:
        print(f"namen: übersprungen, kein eigener Mount-Namensraum für den Host ({grund})", flush=True)
        return
    try:
        resolver = StummerResolver()
    except OSError as fehler:
        # Port 53 braucht root.
        print(f"namen: übersprungen, kein stummer Resolver auf {STUMMER_RESOLVER}:53 ({fehler})", flush=True)
        return
    proxy = Proxy(l.port)
    try:
        gut = "proxy-gut.farnek.test"
        proxy_einstellen(l, 1, f"http={gut}:{proxy.port}", "<-loopback>")
        proxy_lauf(l, "namen_gut", namensraum(l, [gut], STUMMER_RESOLVER))
        zeilen = [z for z in proxy.gesehen() if z.startswith(f"GET http://{l.adresse}/ts/umgebung?")]
        l.pruefen("namen_gut_ueber_den_namen", len(zeilen) >= 2, f"{proxy.gesehen()}")

        proxy_einstellen(l, 1, f"http=proxy-stumm.farnek.test:{proxy.port}", "<-loopback>")
        vorher_proxy = len(proxy.gesehen())
        l.host_starten(namensraum(l, [gut], STUMMER_RESOLVER))
        l.server.steuern("protokoll/leeren")
        l.laden_und_starten()
        l.host.rufen("befehl code " + CODE)
        l.host.rufen("verbinden")
        l.warten_auf_status("namen_stumm_statuszeile", NAME_UNBEKANNT)
        # Runden laufen weiter, die eine Auflösung auch: in 3 s höchstens deren
        # Datagramme (A und AAAA, je mit Wiederholung), nicht eine je Runde.
        anfang = resolver.gezaehlt()
        time.sleep(3.0)
        neu = resolver.gezaehlt() - anfang
        l.pruefen("namen_stumm_eine_aufloesung", neu <= 4, f"{neu} DNS-Anfragen in 3 s")
        l.gleich("namen_stumm_statuszeile_bleibt", l.lage()["status"], NAME_UNBEKANNT)
        l.gleich("namen_stumm_nichts_gesendet", len(proxy.gesehen()) - vorher_proxy, 0)
        l.stoppen_und_pruefen("namen_stumm", grenze_ms=300)
        l.host_beenden("namen_stumm_")
    finally:
        proxy_einstellen(l, 0, "", "")
        proxy.schliessen()
        resolver.schliessen()
