"""Der HTTP/1.1-Server auf Grundlage von http.server: Verteilung auf
Spiel-Endpunkte, Kartendatei und Steuerung.

http.server liest Anfragezeile und Kopfzeilen. Geschrieben wird roh über
`leitung`, weil die Störungsarten genau bestimmen, welche Bytes wann gehen
und wie die Verbindung endet. Jede Verbindung bekommt ihren eigenen Faden,
damit eine hängende Anfrage keine andere aufhält; jede Antwort schließt die
Verbindung.
"""

import hmac
import select
import socket
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import antworten
import leitung
import protokoll
import steuerung
import stoerungen
import tls
from anfrage import anfrage_bauen, parameter_zerlegen

kartenbild = b""
# Die Steuerung ist aus, bis der Start sie einschaltet: ein Server, der für
# Spieler erreichbar ist, soll niemandem die Welt zum Umbauen anbieten. Mit
# Token verlangt sie die Kopfzeile "Steuerung-Token".
steuerung_an = False
steuerung_token = None

KOERPER_GRENZE = 1 << 20
KOERPER_WARTEZEIT_S = 5.0

# http.server trennt die Anfragezeile als Latin-1-Text, und dort sind auch
# 0x1C-0x1F, 0x85 und 0xA0 Leerraum: ein roher UTF-8-Pfad mit „à“ (C3 A0)
# zerfiele. Zum Zerlegen werden diese Bytes vertreten, das Ziel selbst kommt
# roh aus der Zeile.
_VERTRETER = bytes.maketrans(b"\x1c\x1d\x1e\x1f\x85\xa0", b"\x80" * 6)


def spiel_antwort(anfrage):
    """(Status, Inhaltstyp, Körper) für einen Spiel-Endpunkt oder die Karte."""
    if anfrage["methode"] != "GET":
        return 405, antworten.TEXT, "Nur GET wird unterstützt.\n".encode("utf-8")
    pfad = anfrage["pfad_bytes"]
    if pfad == b"/download/gateway-map.bmp":
        return 200, "image/bmp", kartenbild
    funktion = antworten.TEXT_ENDPUNKTE.get(pfad)
    if funktion is None:
        return 404, antworten.TEXT, "Nicht gefunden.\n".encode("utf-8")
    parameter = {}
    for schluessel, wert in parameter_zerlegen(anfrage["abfrage_bytes"]):
        parameter.setdefault(schluessel, wert)  # das erste Vorkommen zählt
    return 200, antworten.TEXT, funktion(parameter).encode("utf-8")


class Bearbeiter(BaseHTTPRequestHandler):
    """Eine Verbindung, genau eine Anfrage."""

    protocol_version = "HTTP/1.1"
    # gilt für jedes recv beim Lesen des Kopfs; wer so lange nichts schickt,
    # wird ohne Antwort geschlossen
    timeout = leitung.KOPF_WARTEZEIT_S

    def handle(self):
        try:
            super().handle()
        except ConnectionError:
            pass  # Gegenseite weg, bevor der Kopf ganz da war: still schließen
        except ssl.SSLError as fehler:
            self.tls_fehler = fehler  # ein Alarm des Clients statt einer Anfrage

    def parse_request(self):
        roh = self.raw_requestline
        if not roh.strip():
            # http.server schlösse still; eine leere Anfragezeile ist eine kaputte Anfrage
            self.send_error(400)
            return False
        self.raw_requestline = roh.translate(_VERTRETER)
        gelungen = super().parse_request()
        self.raw_requestline = roh
        if not gelungen:
            return False
        if self.request_version == "HTTP/0.9":
            # ohne Version gäbe es keinen Antwortkopf, also auch keine Content-Length
            self.send_error(400)
            return False
        teile = roh.split()
        self.methode = teile[0].decode("latin-1")
        self.ziel = teile[1]  # self.path ist schon gekürzt ("//" wird "/")
        return True

    def handle_expect_100(self):
        # keine Zwischenantwort „100 Continue“: auf jede Anfrage geht genau eine
        # Antwort; ein Client, der darauf wartet, schickt den Körper nach kurzer Frist
        return True

    def send_error(self, code, message=None, explain=None):
        self.close_connection = True
        leitung.antwort_senden(self._roh(), code, antworten.TEXT,
                               "Ungültige Anfrage.\n".encode("utf-8"))

    def log_message(self, format, *args):
        pass  # protokolliert wird in `protokoll`, nur auf Wunsch nach stderr

    def __getattr__(self, name):
        # jede Methode kommt hierher: die Spiel-Endpunkte beantworten alles außer
        # GET mit 405, die Steuerung nimmt jede
        if name.startswith("do_"):
            return self.bedienen
        raise AttributeError(name)

    def _roh(self):
        """Der Socket für die rohe Arbeit. rfile wird vorher geschlossen, sonst
        hielte es den Socket offen, und close() (auch das harte) wirkte erst
        nach dem Ende des Bearbeiters."""
        self.rfile.close()
        return self.connection

    def bedienen(self):
        self.close_connection = True
        anfrage = anfrage_bauen(self.methode, self.ziel, self.headers)
        steuerung_pfad = anfrage["pfad_bytes"].startswith(b"/steuerung/")
        klartext_auf_tls = tls.kontext is not None and not isinstance(self.connection, ssl.SSLSocket)
        if steuerung_an and steuerung_pfad and (not klartext_auf_tls or tls.klartext_steuerung):
            self.steuerung_bedienen(anfrage)
            return
        if klartext_auf_tls:
            # wie ein echter HTTPS-Server; im Protokoll ohne TLS, damit ein
            # Client auffällt, der auf HTTP ausweicht
            if not steuerung_pfad:
                protokoll.eintragen(anfrage, None)
            leitung.antwort_senden(self._roh(), 400, antworten.TEXT,
                                   "Dieser Server spricht nur HTTPS.\n".encode("utf-8"))
            return
        angaben = tls.angaben(self.connection)
        sock = self._roh()
        pfad_klar = anfrage["pfad_bytes"].decode("utf-8", "replace")
        stoerung = stoerungen.finden(pfad_klar)
        protokoll.eintragen(anfrage, stoerung, angaben)
        modus = stoerung["modus"] if stoerung else None
        if modus == "verweigern":
            leitung.hart_schliessen(sock)
            return
        if modus == "schweigen":
            leitung.halten(sock, stoerung["parameter"].get("ms"))
            return
        if modus == "verzoegert" and not leitung.warten(stoerung["parameter"].get("ms", 2000)):
            leitung.hart_schliessen(sock)
            return
        status, typ, koerper = spiel_antwort(anfrage)
        if modus is not None and modus != "verzoegert":
            stoerungen.ausfuehren(sock, stoerung, status, typ, koerper)
            return
        leitung.antwort_senden(sock, status, typ, koerper)

    def steuerung_bedienen(self, anfrage):
        if steuerung_token is not None and not hmac.compare_digest(
                anfrage["kopfzeilen"].get("steuerung-token", "").encode("utf-8"),
                steuerung_token.encode("utf-8")):
            leitung.antwort_senden(self._roh(), 403, "application/json; charset=utf-8",
                                   '{"ok": false, "fehler": "Steuerung-Token fehlt oder falsch"}\n'
                                   .encode("utf-8"))
            return
        laenge_text = anfrage["kopfzeilen"].get("content-length", "0")
        laenge = int(laenge_text) if laenge_text.isdigit() else -1
        koerper = self._koerper_lesen(laenge)
        sock = self._roh()
        if koerper is None:
            leitung.antwort_senden(sock, 400, "application/json; charset=utf-8",
                                   '{"ok": false, "fehler": "Körper fehlt oder zu groß"}'
                                   .encode("utf-8"))
            return
        pfad = anfrage["pfad_bytes"].decode("utf-8", "replace")
        status, text = steuerung.bearbeiten(pfad, anfrage["abfrage_bytes"], koerper)
        leitung.antwort_senden(sock, status, "application/json; charset=utf-8",
                               text.encode("utf-8"))

    def _koerper_lesen(self, laenge):
        """Der Anfragekörper mit genau `laenge` Bytes, oder None."""
        if not 0 <= laenge <= KOERPER_GRENZE:
            return None
        try:
            self.connection.settimeout(KOERPER_WARTEZEIT_S)
            koerper = self.rfile.read(laenge)
        except OSError:
            return None
        return koerper if len(koerper) == laenge else None


class Spielserver(ThreadingHTTPServer):
    """Horcht auf einer Adresse (Vorgabe 127.0.0.1), ein Faden je Verbindung."""

    # Daemon-Fäden und kein Warten beim Schließen: hängende Verbindungen
    # halten das Ende des Servers nicht auf
    daemon_threads = True
    block_on_close = False
    request_queue_size = 128

    def __init__(self, port, adresse="127.0.0.1"):
        if ":" in adresse:
            self.address_family = socket.AF_INET6
        self.frei = threading.Event()  # nicht gesetzt: Stau, keine Verbindung wird angenommen
        self.frei.set()
        self.stau_schloss = threading.Lock()
        super().__init__((adresse, port), Bearbeiter)
        # Die Steuerung kennt den Server nur über diesen Haken, nicht über netz.
        steuerung.stau_ausloesen = self.stau

    def finish_request(self, request, client_address):
        # Mit TLS entscheidet erst das erste Byte, was die Verbindung ist; der
        # Handschlag läuft im Faden der Verbindung, nie in der Annahme.
        if tls.kontext is None:
            super().finish_request(request, client_address)
            return
        sock, vermerk = tls.oeffnen(request)
        if sock is None:
            return
        bearbeiter = None
        try:
            bearbeiter = self.RequestHandlerClass(sock, client_address, self)
        finally:
            tls.beenden(vermerk, bearbeiter, getattr(bearbeiter, "tls_fehler", None))
            if sock is not request:
                # der rohe Socket gehört jetzt dem SSLSocket; ist er schon zu, tut das nichts
                leitung.sauber_schliessen(sock)

    def get_request(self):
        # Im Stau wartet die Annahme, und die Warteschlange bleibt voll.
        self.frei.wait()
        return super().get_request()

    def stau(self, ms):
        """ms Millisekunden lang nimmt der Server keine Verbindung an, und seine
        Warteschlange ist voll: Linux verwirft dann jedes SYN, der Aufbau einer
        Verbindung hängt beim Client (kein RST, kein SYN-ACK). Dazu horcht der
        Socket mit Warteschlange 0, und eine eigene Verbindung füllt sie. Der Stau
        endet von selbst: die Steuerung teilt sich den Port. Danach kommen die
        Verbindungen, deren SYN der Client wiederholt, wie gewöhnlich an.
        False, wenn schon ein Stau läuft."""
        if not self.stau_schloss.acquire(blocking=False):
            return False
        self.frei.clear()
        self.socket.listen(0)
        fueller = []
        for _ in range(2):
            f = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            f.setblocking(False)
            f.connect_ex(self.server_address)
            fueller.append(f)
        # Ist der erste verbunden, liegt er in der Warteschlange, und sie ist voll.
        select.select([], fueller[:1], [], 1.0)

        def ende():
            time.sleep(ms / 1000.0)
            for f in fueller:
                f.close()
            self.socket.listen(self.request_queue_size)
            self.frei.set()
            self.stau_schloss.release()
        threading.Thread(target=ende, daemon=True).start()
        return True

    def server_bind(self):
        # ohne getfqdn aus HTTPServer: keine Namensauflösung vor der ersten Zeile
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def shutdown_request(self, request):
        # auch wenn http.server ohne Antwort aufgibt (Frist, leere Verbindung):
        # FIN und kurz leerlesen, damit kein RST entsteht
        leitung.sauber_schliessen(request)

    def handle_error(self, request, client_address):
        # ein Fehler in einer Anfrage darf den Server nicht beenden
        print(f"Fehler bei einer Anfrage: {sys.exc_info()[1]!r}", file=sys.stderr, flush=True)
        leitung.hart_schliessen(request)
