"""HTTPS (--tls): TLS ab 1.2 mit Pythons ssl, nur die Seite des Servers.

Jede Verbindung entscheidet ihr erstes Byte: ein TLS-Handschlag (0x16) wird
TLS, alles andere bleibt Klartext. Im Klartext beantwortet der Server auf der
Rückschleife nur die Steuerung; so erreichen Tests sie auch dann, wenn eine
Handschlag-Störung jeden Handschlag anhält. Jede andere Anfrage im Klartext
bekommt 400, wie von einem echten HTTPS-Server, und steht im Protokoll ohne
TLS: ein Client, der auf HTTP ausweicht, fällt so auf.

Jede TLS-Verbindung wird vermerkt (Name aus SNI, Version, wie sie endete),
denn wer ein Zertifikat nach dem Handschlag ablehnt, schickt keine Anfrage und
stünde sonst nirgends.
"""

import socket
import ssl
import threading
import time

import leitung
import stoerungen

VERSIONEN = {"1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}
HANDSCHLAG_FRIST_S = 10.0
VERBINDUNGEN_MAX = 1000

# Gesetzt, solange der Server TLS spricht; die Steuerung kann ihn tauschen
# (neue Verbindungen nehmen den neuen, laufende behalten ihren).
kontext = None
hoechstens = "1.3"
# Die Steuerung auch ohne TLS (nur, wenn der Server auf der Rückschleife horcht).
klartext_steuerung = False

_schloss = threading.Lock()
_verbindungen = []
_letzte_nr = 0


def kontext_bauen(zert, schluessel, hoechstens="1.3"):
    """Ein Serverkontext; wirft OSError oder ssl.SSLError, wenn Zertifikat oder
    Schlüssel nicht taugen."""
    k = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    k.minimum_version = ssl.TLSVersion.TLSv1_2
    k.maximum_version = VERSIONEN[hoechstens]
    k.load_cert_chain(zert, schluessel)
    k.sni_callback = _name_merken
    return k


def tauschen(zert, schluessel):
    """Ein anderes Zertifikat für alle neuen Verbindungen; None oder ein Fehlertext."""
    global kontext
    try:
        neu = kontext_bauen(zert, schluessel, hoechstens)
    except (OSError, ssl.SSLError) as fehler:
        return f"Zertifikat oder Schlüssel nicht nutzbar: {fehler}"
    kontext = neu
    return None


def _name_merken(tls_sock, name, _kontext):
    # der Name, den der Client im Handschlag nennt (SNI), für das Protokoll
    tls_sock.farnek_name = name
    return None


def angaben(sock):
    """Was das Protokoll über die TLS-Schicht einer Verbindung sagt, oder None."""
    if not isinstance(sock, ssl.SSLSocket):
        return None
    chiffre = sock.cipher()
    return {"version": sock.version(), "name": getattr(sock, "farnek_name", None),
            "chiffre": chiffre[0] if chiffre else None}


# ---------------------------------------------------------------- Vermerke

def _vermerken(**felder):
    global _letzte_nr
    eintrag = {"zeit": time.time(), "name": None, "version": None, "ergebnis": None,
               "grund": None, "stoerung": None}
    eintrag.update(felder)
    with _schloss:
        _letzte_nr += 1
        eintrag["nr"] = _letzte_nr
        _verbindungen.append(eintrag)
        del _verbindungen[:-VERBINDUNGEN_MAX]
    return eintrag


def _aendern(eintrag, **felder):
    with _schloss:
        eintrag.update(felder)


def verbindungen(ab=0):
    with _schloss:
        return [dict(e) for e in _verbindungen if e["nr"] > ab]


def leeren():
    with _schloss:
        _verbindungen.clear()


def _grund(fehler):
    """Kurz, warum ein Handschlag scheiterte: der Grund von OpenSSL (etwa
    TLSV1_ALERT_UNKNOWN_CA, wenn der Client der Wurzel nicht traut)."""
    if isinstance(fehler, socket.timeout):
        return f"Frist: in {HANDSCHLAG_FRIST_S:g} s nicht fertig"
    if isinstance(fehler, ssl.SSLError) and fehler.reason:
        return fehler.reason
    if isinstance(fehler, ConnectionResetError):
        return "vom Client zurückgesetzt"
    return str(fehler) or type(fehler).__name__


# ---------------------------------------------------------------- Verbindung

def oeffnen(sock):
    """Vor dem Bearbeiter: (Socket für ihn, Vermerk oder None) oder (None, None),
    wenn die Verbindung schon hier endet. Der Socket ist ein ssl.SSLSocket nach
    dem Handschlag oder, im Klartext, `sock` selbst."""
    try:
        sock.settimeout(leitung.KOPF_WARTEZEIT_S)
        erstes = sock.recv(1, socket.MSG_PEEK)
    except OSError:
        leitung.hart_schliessen(sock)
        return None, None
    if not erstes:
        leitung.sauber_schliessen(sock)
        return None, None
    if erstes != b"\x16":
        return sock, None
    stoerung = stoerungen.handschlag_finden()
    if stoerung is not None:
        _vermerken(ergebnis="gestoert", stoerung=stoerung["modus"])
        _handschlag_stoeren(sock, stoerung)
        return None, None
    k = kontext
    try:
        tls_sock = k.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
    except (OSError, ssl.SSLError) as fehler:
        _vermerken(ergebnis="abgebrochen", grund=_grund(fehler))
        leitung.hart_schliessen(sock)
        return None, None
    try:
        tls_sock.settimeout(HANDSCHLAG_FRIST_S)
        tls_sock.do_handshake()
    except (OSError, ssl.SSLError) as fehler:
        _vermerken(ergebnis="abgebrochen", grund=_grund(fehler),
                   name=getattr(tls_sock, "farnek_name", None))
        leitung.hart_schliessen(tls_sock)
        return None, None
    a = angaben(tls_sock)
    return tls_sock, _vermerken(ergebnis="offen", name=a["name"], version=a["version"])


def beenden(eintrag, bearbeiter, fehler=None):
    """Nach dem Bearbeiter: wie die TLS-Verbindung endete. `anfrage`, wenn eine
    Anfragezeile kam, sonst `ohne_anfrage` (der Client schloss nach dem
    Handschlag, etwa weil er das Zertifikat ablehnt)."""
    if eintrag is None:
        return
    anfrage = bool(getattr(bearbeiter, "raw_requestline", b""))
    _aendern(eintrag, ergebnis="anfrage" if anfrage else "ohne_anfrage",
             grund=_grund(fehler) if fehler else None)


def _handschlag_stoeren(sock, s):
    """tls_schweigen: den ClientHello lesen und nie antworten. tls_teil: nur
    den Anfang der Antwort des Servers (Vorgabe: der erste Satz, das
    ServerHello), dann nichts mehr. Beide halten die Verbindung offen wie
    `schweigen`."""
    p = s["parameter"]
    if s["modus"] == "tls_teil":
        antwort = _erste_antwort(sock)
        if antwort is None:
            leitung.hart_schliessen(sock)
            return
        n = p.get("bytes")
        if n is None:
            n = 5 + int.from_bytes(antwort[3:5], "big")  # Kopf und Länge des ersten Satzes
        if not leitung.senden(sock, antwort[:n]):
            leitung.hart_schliessen(sock)
            return
    leitung.halten(sock, p.get("ms"))


def _erste_antwort(sock):
    """Die Bytes, mit denen der Server auf den ClientHello antworten würde
    (ServerHello und was in TLS 1.2/1.3 gleich darauf folgt), oder None."""
    eingang, ausgang = ssl.MemoryBIO(), ssl.MemoryBIO()
    objekt = kontext.wrap_bio(eingang, ausgang, server_side=True)
    sock.settimeout(HANDSCHLAG_FRIST_S)
    while True:
        try:
            objekt.do_handshake()
        except ssl.SSLWantReadError:
            if ausgang.pending:
                return ausgang.read()
            try:
                daten = sock.recv(65536)
            except OSError:
                return None
            if not daten:
                return None
            eingang.write(daten)
            continue
        except ssl.SSLError:
            return None
        return ausgang.read() or None
