"""Rohe Arbeit am Socket: Antworten senden, Verbindungen halten oder hart
abbrechen. Die Störungsarten brauchen diese Kontrolle, deshalb schreibt der
Server nicht über http.server, sondern hier."""

import os
import select
import socket
import ssl
import struct
import threading
import time
from http import HTTPStatus

stopp = threading.Event()
# Je Verbindung (jede hat ihren Faden): wem die gesendeten Bytes gemeldet werden.
_zaehler = threading.local()
STUECK = 65536
TLS_STUECK = 16384

KOPF_WARTEZEIT_S = 10.0


def kopf_bauen(status, typ, laenge):
    """Der ganze Antwortkopf, ohne Server: und Date:. Als ein Stück, damit er
    mit dem Körper in einem sendall geht oder bei kopf_dann_stillstand allein.
    laenge None: ohne Content-Length (der Körper endet mit dem Schließen)."""
    try:
        grund = HTTPStatus(status).phrase
    except ValueError:
        grund = "Status"
    return (f"HTTP/1.1 {status} {grund}\r\n"
            f"Content-Type: {typ}\r\n"
            + (f"Content-Length: {laenge}\r\n" if laenge is not None else "") +
            "Cache-Control: no-store\r\n"
            "Connection: close\r\n\r\n").encode("ascii")


def zaehler_setzen(melden):
    """Ab jetzt meldet senden() auf diesem Faden jede Zahl angenommener Bytes an
    melden(n, vor_ns): so sieht das Protokoll, wie viel einer Antwort hinausging,
    auch wenn der Client mittendrin geht. vor_ns ist die monotone Uhr gleich vor
    dem send, das die Bytes annahm."""
    _zaehler.melden = melden


def senden(sock, daten):
    """Schickt alles; False, wenn die Gegenseite weg ist."""
    melden = getattr(_zaehler, "melden", None)
    try:
        sock.settimeout(30.0)
        ansicht = memoryview(daten)
        # Über TLS kehrt send erst zurück, wenn alles geschrieben ist: ein Satz
        # (16 KiB) je Aufruf, damit die Zählung nicht hinter dem Client herhinkt.
        stueck = TLS_STUECK if isinstance(sock, ssl.SSLSocket) else STUECK
        while len(ansicht):
            vor = time.monotonic_ns()
            n = sock.send(ansicht[:stueck])
            if melden:
                melden(n, vor)
            ansicht = ansicht[n:]
        return True
    except OSError:
        return False


def antwort_senden(sock, status, typ, koerper):
    senden(sock, kopf_bauen(status, typ, len(koerper)) + koerper)
    sauber_schliessen(sock)


def sauber_schliessen(sock):
    """FIN senden und kurz warten, bis der Client zumacht: so geht keine
    gesendete Antwort durch ein RST verloren. Über TLS geht vorher
    close_notify, wie von einem echten HTTPS-Server."""
    if isinstance(sock, ssl.SSLSocket):
        _tls_abmelden(sock)
    try:
        sock.shutdown(socket.SHUT_WR)
        sock.settimeout(0.5)
        ende = time.monotonic() + 1.0
        while time.monotonic() < ende:
            if not sock.recv(4096):
                break
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass


def _tls_abmelden(sock):
    """close_notify senden, ohne auf das des Clients zu warten: unwrap()
    schickt es und versucht dann zu lesen; ohne Wartezeit endet das sofort.
    Danach ist der Socket wieder roh (shutdown legt die TLS-Schicht ab)."""
    try:
        if sock.fileno() < 0:
            return
        select.select([], [sock], [], 5.0)  # Platz für den Satz im Sendepuffer
        sock.settimeout(0)
        sock.unwrap()
    except (OSError, ValueError):
        pass


def dringend_senden(sock, byte):
    """Ein Byte als TCP-dringend (MSG_OOB). Über TLS geht es auf dem TCP
    darunter, nicht im TLS-Strom: ein SSLSocket nimmt keine Flags, also über
    eine Kopie des Deskriptors."""
    try:
        if isinstance(sock, ssl.SSLSocket):
            roh = socket.socket(fileno=os.dup(sock.fileno()))
            try:
                roh.send(byte, socket.MSG_OOB)
            finally:
                roh.close()
        else:
            sock.send(byte, socket.MSG_OOB)
    except OSError:
        pass


def hart_schliessen(sock):
    """Schließen mit SO_LINGER 0: der Kern schickt ein RST statt FIN. Was
    schon gesendet ist, geht vorher hinaus: TCP_NODELAY schiebt an, was Nagle
    zurückhielte (etwa hinter den Sitzungskarten von TLS 1.3), denn das RST
    verwirft jeden Rest im Sendepuffer."""
    try:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass


def halten(sock, ms=None):
    """Hält die Verbindung offen, ohne etwas zu senden, bis der Client
    schließt, der Server endet oder `ms` um sind; dann schließen."""
    ende = None if ms is None else time.monotonic() + ms / 1000.0
    while not stopp.is_set():
        if ende is not None and time.monotonic() >= ende:
            break
        try:
            lesbar, _, _ = select.select([sock], [], [], 0.2)
        except (OSError, ValueError):
            break
        if lesbar:
            try:
                if not sock.recv(4096):
                    break
            except OSError:
                break
    try:
        sock.close()
    except OSError:
        pass


def warten(ms):
    """Wartet `ms` Millisekunden; False, wenn der Server dabei endet."""
    return not stopp.wait(ms / 1000.0)
