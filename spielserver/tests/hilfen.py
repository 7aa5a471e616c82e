"""Gemeinsames für die Tests: den Server als Unterprozess starten und mit ihm
rohes HTTP sprechen (eigener kleiner Client, damit auch rohe UTF-8-Pfade und
gestörte Antworten genau so ankommen, wie der Server sie schickt), auf Wunsch
über TLS mit der Test-CA."""

import atexit
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile

ORDNER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMM = os.path.join(ORDNER, "spielserver.py")
TESTWELT = os.path.join(ORDNER, "welten", "test.json")
DEMOWELT = os.path.join(ORDNER, "welten", "demo.json")
TEST_CA = os.path.join(os.path.dirname(ORDNER), "werkzeuge", "test_ca.sh")

ERSTE_ZEILE = re.compile(r"^Spielserver läuft auf (https?)://[0-9.]+:(\d+)\n$")
# der Name im Zertifikat, mit dem die Tests den Server über TLS ansprechen
TLS_NAME = "farnek.test"

_zertifikate = None


def zertifikate():
    """Der Ordner mit der Test-CA dieses Laufs (werkzeuge/test_ca.sh), einmal
    erzeugt und am Ende gelöscht."""
    global _zertifikate
    if _zertifikate is None:
        ordner = tempfile.mkdtemp(prefix="farnek_tls_")
        atexit.register(shutil.rmtree, ordner, True)
        lauf = subprocess.run([TEST_CA, ordner], capture_output=True)
        if lauf.returncode != 0:
            raise RuntimeError("Test-CA nicht erzeugt (openssl fehlt? werkzeuge/pakete.sh): "
                               + lauf.stderr.decode("utf-8", "replace"))
        _zertifikate = ordner
    return _zertifikate


def zert(name):
    """(PEM-Zertifikat, Schlüssel) eines Zertifikats der Test-CA, etwa "server"."""
    ordner = zertifikate()
    return os.path.join(ordner, name + ".pem"), os.path.join(ordner, name + ".key")


def client_kontext(hoechstens=None):
    """Ein Client, der nur der Test-CA traut, wie das Plugin mit Namensprüfung."""
    k = ssl.create_default_context(cafile=os.path.join(zertifikate(), "ca.pem"))
    k.minimum_version = ssl.TLSVersion.TLSv1_2
    if hoechstens is not None:
        k.maximum_version = hoechstens
    # Ein Ende ohne close_notify soll als solches ankommen: manche Fassungen von
    # Python (Debians 3.11.2) setzen OP_IGNORE_UNEXPECTED_EOF von sich aus, und
    # dann sähe es aus wie ein sauberes Ende.
    k.options &= ~getattr(ssl, "OP_IGNORE_UNEXPECTED_EOF", 0)
    return k


def _eof_wie_eof(fehler):
    """Ein Ende ohne close_notify heißt in jeder Fassung von Python
    ssl.SSLEOFError (Debians 3.11.2 meldet es als bloßen SSLError mit dem Grund
    UNEXPECTED_EOF_WHILE_READING)."""
    if not isinstance(fehler, ssl.SSLEOFError) and getattr(fehler, "reason", "") == "UNEXPECTED_EOF_WHILE_READING":
        return ssl.SSLEOFError(*fehler.args)
    return fehler


class TlsVerbindung:
    """Ein TLS-Client über einem eigenen Socket (ssl.MemoryBIO), der zeigt, wie
    die Verbindung endet: ein RST als ConnectionResetError (ssl.SSLSocket macht
    daraus unter OpenSSL 3 ein EOF), ein Ende ohne close_notify als
    ssl.SSLEOFError, close_notify als b"". Sonst wie ein Socket: sendall, recv,
    settimeout, close; dazu version() und cipher()."""

    def __init__(self, sock, kontext, name):
        self.sock = sock
        self.eingang, self.ausgang = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.objekt = kontext.wrap_bio(self.eingang, self.ausgang, server_hostname=name)
        while True:
            try:
                self.objekt.do_handshake()
                break
            except ssl.SSLWantReadError:
                self._hinaus()
                self._herein()
            except ssl.SSLError as fehler:
                self._hinaus()  # der Alarm, mit dem ein Client ablehnt, geht noch hinaus
                raise _eof_wie_eof(fehler)
        self._hinaus()

    def _hinaus(self):
        daten = self.ausgang.read()
        if daten:
            self.sock.sendall(daten)

    def _herein(self):
        daten = self.sock.recv(65536)
        if daten:
            self.eingang.write(daten)
        else:
            self.eingang.write_eof()

    def recv(self, n):
        while True:
            try:
                return self.objekt.read(n)
            except ssl.SSLWantReadError:
                self._hinaus()
                self._herein()
            except ssl.SSLZeroReturnError:
                return b""
            except ssl.SSLError as fehler:
                raise _eof_wie_eof(fehler)

    def sendall(self, daten):
        self.objekt.write(daten)
        self._hinaus()

    def settimeout(self, sekunden):
        self.sock.settimeout(sekunden)

    def close(self):
        self.sock.close()

    def version(self):
        return self.objekt.version()

    def cipher(self):
        return self.objekt.cipher()


class Server:
    """Ein laufender Spielserver auf einem freien Port. tls: der Name eines
    Zertifikats der Test-CA ("server"); dann spricht der Server HTTPS, und
    alle Anfragen dieses Objekts gehen über TLS mit dem Namen TLS_NAME."""

    def __init__(self, welt=TESTWELT, zusatz=("--steuerung",), tls=None):
        self.tls = tls
        if tls is not None:
            zusatz = (*zusatz, "--tls", *zert(tls))
        self.prozess = subprocess.Popen(
            [sys.executable, PROGRAMM, "--port", "0", "--welt", welt, *zusatz],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.erste_zeile = self.prozess.stdout.readline().decode("utf-8")
        treffer = ERSTE_ZEILE.match(self.erste_zeile)
        if not treffer:
            self.prozess.kill()
            fehler = self.prozess.stderr.read().decode("utf-8", "replace")
            raise RuntimeError(f"Server startet nicht: {self.erste_zeile!r} {fehler}")
        self.schema = treffer.group(1)
        self.port = int(treffer.group(2))

    def beenden(self):
        if self.prozess.poll() is None:
            self.prozess.terminate()
            self.prozess.wait(10)
        self.prozess.stdout.close()
        self.prozess.stderr.close()

    # ------------------------------------------------------------ Anfragen

    def verbinden(self, zeitlimit=5.0, kontext=None):
        """Eine Verbindung; zum TLS-Server nach dem Handschlag (kontext: ein
        anderer Client als client_kontext())."""
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=zeitlimit)
        if self.tls is None:
            return sock
        try:
            return TlsVerbindung(sock, kontext or client_kontext(), TLS_NAME)
        except BaseException:
            sock.close()
            raise

    def klartext_verbinden(self, zeitlimit=5.0):
        return socket.create_connection(("127.0.0.1", self.port), timeout=zeitlimit)

    def anfrage_senden(self, ziel, methode="GET", koerper=b"", zeitlimit=5.0):
        """Öffnet eine Verbindung und schickt die Anfrage; gibt den Socket zurück."""
        return self._senden(self.verbinden(zeitlimit), ziel, methode, koerper)

    def klartext_senden(self, ziel, methode="GET", koerper=b"", zeitlimit=5.0):
        """Wie anfrage_senden, auch beim TLS-Server ohne TLS."""
        return self._senden(self.klartext_verbinden(zeitlimit), ziel, methode, koerper)

    def _senden(self, sock, ziel, methode, koerper):
        if isinstance(ziel, str):
            ziel = ziel.encode("utf-8")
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
        return self._steuern(self.anfrage_senden, befehl, daten)

    def steuern_klartext(self, befehl, **daten):
        """Wie steuern, auch beim TLS-Server ohne TLS (geht auf der Rückschleife)."""
        return self._steuern(self.klartext_senden, befehl, daten)

    def _steuern(self, senden, befehl, daten):
        sock = senden("/steuerung/" + befehl, "POST", json.dumps(daten).encode("utf-8"))
        status, _, koerper = antwort_zerlegen(alles_lesen(sock))
        sock.close()
        antwort = json.loads(koerper.decode("utf-8"))
        antwort["_status"] = status
        return antwort


def alles_lesen(sock):
    daten = b""
    while True:
        try:
            stueck = sock.recv(65536)
        except ssl.SSLEOFError:
            return daten  # TLS ohne close_notify: hier gleich, tls_lesen unterscheidet es
        if not stueck:
            return daten
        daten += stueck


def tls_lesen(sock):
    """(Bytes, Ende) von einer TlsVerbindung bis zum Ende:
    "close_notify" (sauber), "ohne_close_notify" (nur FIN), "rst", "zeitlimit"."""
    daten = b""
    while True:
        try:
            stueck = sock.recv(65536)
        except ssl.SSLEOFError:
            return daten, "ohne_close_notify"
        except ConnectionResetError:
            return daten, "rst"
        except socket.timeout:
            return daten, "zeitlimit"
        if not stueck:
            return daten, "close_notify"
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
