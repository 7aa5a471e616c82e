"""Die DLL für https (WIN_BAU/tls): Runde, Kartenbild und Einlagern über TLS
mit einem Zertifikat der Test-CA, die im Wurzelspeicher des Präfixes liegt;
jedes Zertifikat, das nicht gilt, abgelehnt mit seinem Grund; ein Handschlag,
der stehen bleibt, hält weder die Runden noch den Stopp."""

import os
import socket
import ssl
import subprocess
import threading
import time

from .festwerte import CODE, KARTE_PFAD, KLASSEN
from .lager import chat_abwarten, lager_spieler_setzen
from .netz import (STUMMER_RESOLVER, Proxy, an_den_server, kopf_lesen, namensraum, namensraum_moeglich,
                   proxy_einstellen, proxy_lauf)
from .prozesse import windows_pfad


GRUENDE = {
    "falscher_name": "Zertifikat des Servers ungültig: es gilt nicht für seinen Namen",
    "abgelaufen": "Zertifikat des Servers ungültig: abgelaufen",
    "fremd": "Zertifikat des Servers ungültig: Aussteller unbekannt",
    "selbst": "Zertifikat des Servers ungültig: Aussteller unbekannt",
}


class TlsVorne:
    """Der Server über https: nimmt TLS 1.2 an (mit dem Zertifikat, das gerade
    gilt), reicht jede Anfrage unverändert an den Spielserver weiter und die
    Antwort zurück, dann close_notify. Im Stillstand nimmt er Verbindungen an und
    liest nie: der Handschlag des Plugins bleibt stehen."""

    def __init__(self, port, ziel_port):
        self.ziel_port = ziel_port
        self.schloss = threading.Lock()
        self.kontext = None
        self.stillstand = False
        self.gehalten = []
        self.handschlaege = 0
        self.lauscher = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.lauscher.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.lauscher.bind(("127.0.0.1", port))
        self.lauscher.listen(16)
        threading.Thread(target=self._annehmen, daemon=True).start()

    def zertifikat(self, pem, key):
        k = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        k.minimum_version = ssl.TLSVersion.TLSv1_2
        k.load_cert_chain(pem, key)
        with self.schloss:
            self.kontext = k
            self.stillstand = False

    def stehen_bleiben(self):
        with self.schloss:
            self.stillstand = True

    def _annehmen(self):
        while True:
            try:
                verbindung, _ = self.lauscher.accept()
            except OSError:
                return
            with self.schloss:
                if self.stillstand:
                    self.gehalten.append(verbindung)
                    continue
                kontext = self.kontext
            threading.Thread(target=self._bedienen, args=(verbindung, kontext), daemon=True).start()

    def _bedienen(self, roh, kontext):
        try:
            roh.settimeout(10)
            verbindung = kontext.wrap_socket(roh, server_side=True)
        except (OSError, ssl.SSLError):
            roh.close()
            return
        with self.schloss:
            self.handschlaege += 1
        try:
            kopf = kopf_lesen(verbindung)
            if kopf is None:
                return
            an_den_server(verbindung, kopf, self.ziel_port)
            verbindung.unwrap()
        except (OSError, ssl.SSLError):
            pass
        finally:
            verbindung.close()

    def gezaehlt(self):
        with self.schloss:
            return self.handschlaege

    def schliessen(self):
        self.lauscher.close()
        with self.schloss:
            for v in self.gehalten:
                v.close()
            self.gehalten = []


def test_ca(l):
    """Die Zertifikate der Test-CA, frisch erzeugt, und die Wurzel im Präfix."""
    ordner = os.path.join(l.ordner, "tls")
    subprocess.check_call([os.path.join(l.args.quellen, "werkzeuge", "test_ca.sh"), ordner, "farnek.test"],
                          stdout=subprocess.DEVNULL, timeout=120)
    rc = subprocess.call(["wine", os.path.join(l.args.win_bau, "host", "farnek_wurzel.exe"),
                          windows_pfad(os.path.join(ordner, "ca.der"))], env=l.umgebung,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    l.gleich("tls_wurzel_im_praefix", rc, 0)
    return ordner


def schritt_tls(l):
    if not l.args.tls_adresse:
        print("tls: übersprungen, ohne --tls-adresse", flush=True)
        return
    grund = namensraum_moeglich()
    if grund:
        print(f"tls: übersprungen, kein eigener Mount-Namensraum für den Host ({grund})", flush=True)
        return
    name, port = l.args.tls_adresse.rsplit(":", 1)
    ordner = test_ca(l)
    vorne = TlsVorne(int(port), l.port)
    try:
        vorne.zertifikat(os.path.join(ordner, "server.pem"), os.path.join(ordner, "server.key"))
        lager_spieler_setzen(l)
        if os.path.exists(l.karten_datei):
            os.remove(l.karten_datei)
        nr = l.letzte_anfrage()
        dll = os.path.join(l.args.win_bau, "tls", "farnek_voice_win64.dll")
        l.host_starten(namensraum(l, [name], STUMMER_RESOLVER), dll=dll)
        l.gleich("tls_exporte_geladen", l.host.rufen("laden", darf_scheitern=True).get("exporte"), 17)
        l.gleich("tls_init_ergebnis", l.host.rufen("starten")["ergebnis"], 0)
        l.host.rufen("befehl code " + CODE)
        l.host.rufen("verbinden")
        l.warten_bis("tls_runde_laeuft", lambda x: x["status"].startswith("läuft"), "eine Runde über https")
        l.runden_abwarten("tls_runden", nr)
        # Alles, was beim Server ankam, kam über TLS: Runde und Kartenbild.
        l.pruefen("tls_handschlaege", vorne.gezaehlt() >= 2, f"{vorne.gezaehlt()} Handschläge")
        l.gleich("tls_karte_geholt", [e["stoerung"] for e in l.anfragen_nach(nr, KARTE_PFAD)], [None])

        # Einlagern über https: F4, Ziffernblock 1, nach dem Countdown die Antwort im Chat.
        l.host.rufen("zeilen")
        l.host.taste("F4")
        l.warten_auf_fenster("tls_menu_auf", KLASSEN[3], True)
        l.warten_auf_anfrage("tls_menu_daten", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
        l.runden_abwarten("tls_menu_gezeichnet", l.letzte_anfrage())
        l.host.taste("NUM1")
        chat = chat_abwarten(l, "tls_einlagern_antwort", "[Farnek-Voice] Einlagern: ok")
        l.pruefen("tls_einlagern_beim_server", any(e["pfad_klar"] == "/ts/lager/einlagern"
                                                   for e in l.anfragen_nach(nr)), f"{chat}")

        # Jedes Zertifikat, das nicht gilt: kein Byte der Anfrage geht hinaus.
        for art, text in GRUENDE.items():
            vorne.zertifikat(os.path.join(ordner, f"{art}.pem"), os.path.join(ordner, f"{art}.key"))
            l.warten_auf_status(f"tls_{art}_abgelehnt", text)
            vorher = l.letzte_anfrage()
            time.sleep(1.0)
            l.gleich(f"tls_{art}_nichts_beim_server", l.anfragen_nach(vorher, "/ts/umgebung"), [])
        log = [z["text"] for z in l.host.rufen("zeilen")["log"]]
        l.pruefen("tls_abgelehnt_im_log", GRUENDE["abgelaufen"] in log, f"{log}")

        # Zurück zum guten Zertifikat: die Runden kommen wieder an (der Spieler ist
        # seit dem Einlagern nicht mehr im Spiel, das sagt jetzt die Statuszeile).
        vorher = l.letzte_anfrage()
        vorne.zertifikat(os.path.join(ordner, "server.pem"), os.path.join(ordner, "server.key"))
        l.runden_abwarten("tls_wieder_gut", vorher)
        l.warten_bis("tls_wieder_gut_status", lambda x: not x["status"].startswith("Zertifikat"),
                     "eine Statuszeile ohne Zertifikat")

        # Ein Handschlag, der stehen bleibt: die Runde endet an ihrer Grenze, der Stopp wartet nicht.
        vorne.stehen_bleiben()
        l.warten_auf_status("tls_stillstand_nicht_erreichbar", "Server nicht erreichbar")
        l.stoppen_und_pruefen("tls_stillstand", grenze_ms=300)
        l.host_beenden("tls_")

        # Mit einem Proxy des Systems für https: durch seinen Tunnel (CONNECT), die
        # Anfrage selbst sieht er nicht.
        vorne.zertifikat(os.path.join(ordner, "server.pem"), os.path.join(ordner, "server.key"))
        proxy = Proxy(l.port)
        try:
            # Seit dem Einlagern ist der Spieler nicht im Spiel: wieder hinein.
            l.server.steuern("spieler", code=CODE, im_spiel=True, karte=None)
            proxy_einstellen(l, 1, f"https=127.0.0.1:{proxy.port}", "")
            vorher = vorne.gezaehlt()
            proxy_lauf(l, "tls_tunnel", namensraum(l, [name], STUMMER_RESOLVER), dll)
            zeilen = proxy.gesehen()
            l.pruefen("tls_tunnel_connect", len(zeilen) >= 2 and
                      all(z == f"CONNECT {name}:{port} HTTP/1.1" for z in zeilen), f"{zeilen}")
            l.pruefen("tls_tunnel_handschlaege", vorne.gezaehlt() - vorher >= 2, f"{vorne.gezaehlt() - vorher}")
        finally:
            proxy_einstellen(l, 0, "", "")
            proxy.schliessen()
    finally:
        vorne.schliessen()
