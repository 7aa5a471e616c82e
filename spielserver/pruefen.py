#!/usr/bin/env python3
"""Prüft einen Spielserver so, wie das Plugin Farnek-Voice ihn fragt.

    python3 spielserver/pruefen.py http://HOST:PORT --code CODE [--kennung KENNUNG]
            [--aktionen [--nr N]] [--ohne-karte]
    python3 spielserver/pruefen.py https://HOST[:PORT] [--ca DATEI] --code CODE …

Jeder Endpunkt wird mit derselben Anfragezeile, denselben Kopfzeilen, derselben
Kodierung und denselben Zeitgrenzen gefragt wie vom Plugin. Für jede Antwort
steht da, was das Plugin aus ihr liest und was der Spieler sieht, und jede
Zeile, die es überspringt, abschneidet oder anders liest, als der Server
vermutlich meint. Ohne --aktionen bleibt der Server unverändert (nur lesende
Endpunkte); --aktionen lagert wirklich ein, holt raus und löscht: nur mit einem
Test-Code.

Mit https:// prüft er wie das Plugin TLS ab 1.2 und das Zertifikat gegen den
Vertrauensspeicher dieser Maschine (mit --ca nur gegen diese Datei) und den
Namen; ein abgelehntes Zertifikat ist ein Befund mit seinem Grund, und nichts
geht im Klartext hinaus.

Rückgabewert: 0 ohne Befund, 1 mit Befunden (auch ein abgelehntes Zertifikat),
2 Server nicht erreichbar oder falscher Aufruf. Nur Standardbibliothek; die Grenzen unten sind die des
Plugins (ein Test vergleicht sie mit src/).
"""

import argparse
import ipaddress
import math
import re
import secrets
import select
import socket
import ssl
import struct
import sys
import time
from urllib.parse import urlsplit

VERSION = "1.25-test"
AGENT_TEXT = "FarnekVoice/" + VERSION
AGENT_KARTE = "Farnek-Voice/" + VERSION

# Grenzen je Anfrageart in ms: Verbindungsaufbau, Stillstand (kein Byte), gesamt
# (src/net/http.cpp).
GRENZEN = {
    "position": (1000, 1000, 2000),
    "abfrage": (1000, 4000, 5000),
    "aktion": (2000, 10000, 10000),
    "karte": (1000, 1000, 30000),
}
# Ab so vielen ms ist eine Antwort zu langsam, auch wenn sie in die Grenzen
# passt: Position und Beute halten den Arbeiter auf (Takt 300 ms), die Abfragen
# des Lagers kommen alle 3 s, eine Aktion lässt den Spieler auf sein Ergebnis warten.
LANGSAM_MS = {"position": 300, "abfrage": 3000, "aktion": 5000, "karte": 15000}
# Aufnahmegrößen (src/net/endpunkte.h): höchstens ein Byte weniger kommt an.
KAPAZITAET = {
    "umgebung": 16384, "beute": 32768, "lager": 4096, "punkte": 200,
    "ereignisse": 2048, "aktion": 300,
}
ZEILE_MAX = 255          # Umgebung, Lager, Ereignisse
BEUTE_ZEILE_MAX = 159
BEUTE_MAX = 512
NAH_MAX = 64
KENNUNG_MAX = 63
GRUND_MAX = 127          # Text hinter "aus" in der Statuszeile
BEUTE_MELDUNG_MAX = 63
STALL_ART_MAX = 63       # Art im "werte "-Anhang und in Ereignissen
EREIGNIS_ART_MAX = 15
EREIGNISSE_MAX = 128
FIGUR_ART_MAX = 31
FIGUR_GRUND_MAX = 111
ZUSTAND_MAX = 15
RANG_MAX = 47
AKTION_GRUND_MAX = 255
BMP_KANTE_MAX = 4096
BMP_DATEN_MAX = 64 * 1024 * 1024
BMP_DATEI_MAX = BMP_DATEN_MAX + 14 + 124 + 12 + 256 * 4
KARTE_SEITE = 332
# Das Kartenquadrat in Kartenzahlen / 1000 (src/map/karte.cpp, karten_punkt).
ERSTE = (-614.4, 617.6)   # senkrecht, oben nach unten
ZWEITE = (-549.6, 682.4)  # waagrecht, links nach rechts
FREI = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~")

# Was der Spieler sieht, als Formate der Quellen des Plugins (ein Test findet jedes
# genau so in src/): Streifen, Menü, Statuszeile, Chat.
OHNE_AKTION_TEXT = "Keine Antwort vom Server - ob es geklappt hat, zeigt dein Lager (F4)."
STREIFEN_EINGELAGERT = "%.*s mit %d %% eingelagert (Platz %d). Jetzt im Spawn-Menü ein neues Tier wählen."
STREIFEN_RAUSGEHOLT = "%.*s mit %d %% zurückgeholt - Leben voll, Platz %d ist wieder frei. Viel Spaß!"
STREIFEN_GELOESCHT = "Platz %d gelöscht: %.*s (%d %%) ist endgültig weg."
STREIFEN_GING_NICHT = "Ging nicht: %.*s"
PUNKTE_MIT_RANG = "%d Punkte · %.*s · nächste in %d:%02d"
PUNKTE_OHNE_RANG = "%d Punkte · nächste in %d:%02d"
STATUS_LAEUFT = "läuft — %d in Hörweite | %s"
STATUS_KEINE_POSITION = "keine Position%s"
SPRACHWEITE_NORMAL = "Normal (15 m)"
CHAT_AKTION = "[Farnek-Voice] %s: "
CHAT_HILFE = "[Farnek-Voice] "
CHAT_ZEILE_GROESSE = 340
STALL_ART_GROESSE = 64
STALL_GRUND_GROESSE = 256
PUNKTE_RANG_GROESSE = 48
# So weit reicht die größte Sprachweite (Rufen); wer weiter weg steht, hört nichts.
RUFWEITE = 100.0
# Eine TeamSpeak-Kennung ("Unique ID"): 20 Bytes in Base64, 28 Zeichen mit "=".
KENNUNG_FORM = re.compile(r"[A-Za-z0-9+/]{27}=")


def streifen_ereignis(art, spezies, wachstum, platz):
    """Der Streifen zu einem Ereignis (oder einer gelungenen Aktion mit werte):
    stored und redeemed, jede andere Art als Löschen."""
    if art == "stored":
        return STREIFEN_EINGELAGERT % (STALL_ART_GROESSE, spezies, wachstum, platz)
    if art == "redeemed":
        return STREIFEN_RAUSGEHOLT % (STALL_ART_GROESSE, spezies, wachstum, platz)
    return STREIFEN_GELOESCHT % (platz, STALL_ART_GROESSE, spezies, wachstum)


def punkte_zeile(stand, rest, rang):
    """Die Punkte oben rechts im Menü; Minuten und Sekunden wie in C (gegen null
    gerundet, der Rest mit dem Vorzeichen)."""
    minuten = int(rest / 60)
    sek = rest - 60 * minuten
    if rang and rang != "Standard":
        return PUNKTE_MIT_RANG % (stand, PUNKTE_RANG_GROESSE, rang, minuten, sek)
    return PUNKTE_OHNE_RANG % (stand, minuten, sek)


def _utf8_folge(d, i):
    """Länge der gültigen UTF-8-Folge bei d[i] (1 bis 4) und ihr Codepunkt, 0 sonst
    (wie folge() in kern/text.cpp)."""
    b = d[i]
    if b < 0x80:
        return 1, b
    if 0xC2 <= b <= 0xDF:
        n, z = 2, b & 0x1F
    elif 0xE0 <= b <= 0xEF:
        n, z = 3, b & 0x0F
    elif 0xF0 <= b <= 0xF4:
        n, z = 4, b & 0x07
    else:
        return 0, 0
    for k in range(1, n):
        if i + k >= len(d) or d[i + k] & 0xC0 != 0x80:
            return 0, 0
        z = (z << 6) | (d[i + k] & 0x3F)
    if (n == 3 and z < 0x800) or (n == 4 and not 0x10000 <= z <= 0x10FFFF) or 0xD800 <= z <= 0xDFFF:
        return 0, 0
    return n, z


def saeubern(daten, groesse):
    """text_saeubern: bis zur ersten 0, Steuerzeichen werden Leerzeichen,
    ungültiges UTF-8 "?", höchstens groesse - 1 Bytes, nur ganze Zeichen."""
    nul = daten.find(b"\0")
    d = daten if nul < 0 else daten[:nul]
    aus, i = bytearray(), 0
    while i < len(d):
        n, z = _utf8_folge(d, i)
        if n == 0 or z < 0x20 or 0x7F <= z <= 0x9F:
            if len(aus) + 1 >= groesse:
                break
            aus += b"?" if n == 0 else b" "
            i += n or 1
            continue
        if len(aus) + n >= groesse:
            break
        aus += d[i:i + n]
        i += n
    return aus.decode("utf-8")


def chat_zeile(vorne, daten):
    """Eine Chatzeile des Plugins: vorne, dann der gesäuberte Text in den Rest
    von 340 Bytes."""
    kopf = vorne.encode("utf-8")
    return vorne + saeubern(daten, CHAT_ZEILE_GROESSE - len(kopf))


def kodieren(text):
    """Prozent-Kodierung wie das Plugin: nur A-Z a-z 0-9 - . _ ~ bleiben; auch
    jedes Nicht-ASCII-Byte des Pfads wird %XY."""
    daten = text.encode("utf-8") if isinstance(text, str) else text
    return "".join(chr(b) if b in FREI else "%%%02X" % b for b in daten)


def zeigen(daten, hoechstens=60):
    """Bytes lesbar für den Bericht, gekürzt."""
    text = daten.decode("utf-8", "backslashreplace") if isinstance(daten, bytes) else daten
    # eine BOM und andere unsichtbare Zeichen sichtbar
    text = (text.replace("\r", "\\r").replace("\t", "\\t").replace("\ufeff", "<BOM>")
            .replace("\u200b", "<ZWSP>").replace("\0", "\\0"))
    return "„" + (text if len(text) <= hoechstens else text[:hoechstens] + "…") + "“"


def sekunden(ms):
    return f"{ms / 1000:g} s".replace(".", ",")


# ---------------------------------------------------------------- TLS wie das Plugin

# So viele Tage vor dem Ende eines Zertifikats ist das ein Befund.
ABLAUF_WARNUNG_TAGE = 14
TLS_NAMEN = {"TLSv1.2": "TLS 1.2", "TLSv1.3": "TLS 1.3"}


def tls_kontext(ca=None, hoechstens=None):
    """TLS ab 1.2, Zertifikat gegen den Vertrauensspeicher (mit ca nur gegen
    diese Datei) und gegen den Namen des Servers. Wirft OSError/ssl.SSLError,
    wenn ca nicht lesbar ist."""
    k = ssl.create_default_context(cafile=ca)
    k.minimum_version = ssl.TLSVersion.TLSv1_2
    if hoechstens is not None:
        k.maximum_version = hoechstens
    # Ein Ende ohne close_notify ist kein bewiesenes Ende; manche Fassungen von
    # Python (Debians 3.11.2) setzen OP_IGNORE_UNEXPECTED_EOF von sich aus.
    k.options &= ~getattr(ssl, "OP_IGNORE_UNEXPECTED_EOF", 0)
    return k


def ist_ip(wirt):
    try:
        ipaddress.ip_address(wirt)
        return True
    except ValueError:
        return False


def zertifikat_grund(fehler, wirt, ca):
    """Warum das Zertifikat nicht gilt, in Worten (nach dem Prüfcode von OpenSSL)."""
    code = fehler.verify_code
    if code == 10:
        return "abgelaufen: das Ende seiner Gültigkeit ist vorbei"
    if code == 9:
        return ("noch nicht gültig: sein Beginn liegt in der Zukunft (stimmt die Uhr des Servers "
                "oder dieser Maschine?)")
    if code == 62:
        return f"falscher Name: das Zertifikat nennt „{wirt}“ nicht"
    if code == 64:
        return (f"falscher Name: die IP-Adresse {wirt} steht nicht im Zertifikat (das Plugin "
                f"braucht ohnehin einen DNS-Namen)")
    if code == 18:
        return ("selbst unterschrieben: das Zertifikat bürgt nur für sich selbst, keine vertraute "
                "Stelle hat es ausgestellt")
    wem = f"der Datei {ca}" if ca else "dem Vertrauensspeicher dieser Maschine"
    if code == 19:
        return (f"unbekannter Aussteller: die Kette endet in einer selbst unterschriebenen Wurzel, "
                f"die nicht in {wem} steht")
    if code in (2, 20, 21):
        return (f"unbekannter Aussteller: keine Stelle aus {wem} hat es unterschrieben (fehlt in "
                f"der Kette des Servers ein Zwischenzertifikat?)")
    return f"{fehler.verify_message} (Prüfcode {code} von OpenSSL)"


def tls_grund(fehler):
    """Warum ein Handschlag ohne Zertifikatsfehler scheiterte, in Worten."""
    grund = getattr(fehler, "reason", None) or ""
    if grund in ("WRONG_VERSION_NUMBER", "RECORD_LAYER_FAILURE", "PACKET_LENGTH_TOO_LONG",
                 "HTTP_REQUEST", "UNKNOWN_PROTOCOL"):
        return ("kein TLS: an diesem Port antwortet der Server nicht mit TLS (spricht er nur HTTP? "
                "Dann ist seine Adresse http://…)")
    if grund in ("UNSUPPORTED_PROTOCOL", "TLSV1_ALERT_PROTOCOL_VERSION", "NO_PROTOCOLS_AVAILABLE"):
        return "der Server bietet weder TLS 1.2 noch eine neuere Version an"
    if grund == "SSLV3_ALERT_HANDSHAKE_FAILURE":
        return "keine gemeinsame Verschlüsselung: der Server lehnt den Handschlag ab"
    if isinstance(fehler, (ssl.SSLEOFError, ConnectionError)) or grund == "UNEXPECTED_EOF_WHILE_READING":
        return "der Server brach die Verbindung mitten im TLS-Handschlag ab"
    return f"TLS-Handschlag gescheitert ({grund or fehler})"


def handschlag(sock, kontext, wirt, stillstand_ms, ca=None):
    """(TLS-Socket, "ok", "") oder (None, Ausgang, Grund) mit Ausgang
    "zertifikat", "tls" oder "still". Jedes Warten höchstens stillstand_ms."""
    sock.settimeout(stillstand_ms / 1000)
    try:
        return kontext.wrap_socket(sock, server_hostname=wirt), "ok", ""
    except ssl.SSLCertVerificationError as fehler:
        sock.close()
        return None, "zertifikat", "Zertifikat abgelehnt – " + zertifikat_grund(fehler, wirt, ca)
    except socket.timeout:
        sock.close()
        return None, "still", f"TLS-Handschlag: {sekunden(stillstand_ms)} lang kein Byte (Stillstand)"
    except (ssl.SSLError, OSError) as fehler:
        sock.close()
        return None, "tls", tls_grund(fehler)


def tls_pruefen(wirt, port, kontext, ca):
    """Der Bericht über TLS und Zertifikat, und ob es weitergeht: True, False
    (abgelehnt: ein Befund sagt warum) oder None (nicht erreichbar)."""
    b = Bericht("TLS (Zertifikat und Verschlüsselung)")
    wem = f"die Datei {ca}" if ca else "den Vertrauensspeicher dieser Maschine"
    b.anfrage = f"TLS-Handschlag mit {wirt}:{port}, Zertifikat geprüft gegen {wem} und den Namen „{wirt}“"
    aufbau, still, _ = GRENZEN["abfrage"]
    try:
        sock = socket.create_connection((wirt, port), timeout=aufbau / 1000)
    except OSError as fehler:
        b.befund(f"nicht erreichbar: {'kein Verbindungsaufbau' if isinstance(fehler, socket.timeout) else fehler.strerror or fehler}")
        return b, None
    t, ausgang, grund = handschlag(sock, kontext, wirt, still, ca)
    if ausgang == "still":
        b.befund(grund)
        return b, None
    if ausgang != "ok":
        folge = ("Das Plugin lehnt ein solches Zertifikat ebenso ab" if ausgang == "zertifikat" else
                 "Das Plugin spricht mit einem https-Server nur TLS ab 1.2 und weicht nie auf HTTP aus")
        b.befund(f"{grund}. {folge}: kein Endpunkt ist erreichbar, nichts weiter geprüft")
        return b, False
    version, chiffre, zert = t.version(), t.cipher(), t.getpeercert()
    t.close()
    b.liest(f"{TLS_NAMEN.get(version, version)} ({chiffre[0] if chiffre else '?'})")
    namen = [wert for _, wert in zert.get("subjectAltName", ())]
    aussteller = dict(teil[0] for teil in zert.get("issuer", ()))
    ende = ssl.cert_time_to_seconds(zert["notAfter"])
    b.liest(f"Zertifikat für {', '.join(namen) or '(keine Namen)'}, ausgestellt von "
            f"„{aussteller.get('commonName') or aussteller.get('organizationName') or '?'}“, gültig bis "
            f"{time.strftime('%d.%m.%Y', time.gmtime(ende))}")
    tage = (ende - time.time()) / 86400
    if tage < ABLAUF_WARNUNG_TAGE:
        b.befund(f"das Zertifikat läuft in {max(0, int(tage))} Tag(en) ab: danach lehnt das Plugin "
                 f"jede Verbindung ab")
    if version != "TLSv1.2":
        try:
            sock = socket.create_connection((wirt, port), timeout=aufbau / 1000)
            t, ausgang, grund = handschlag(sock, tls_kontext(ca, ssl.TLSVersion.TLSv1_2), wirt, still, ca)
        except OSError as fehler:
            t, ausgang, grund = None, "nicht_erreichbar", fehler.strerror or str(fehler)
        if t is not None:
            t.close()
            b.liest("TLS 1.2 geht auch")
        else:
            # abgelehnt heißt hier: nur TLS 1.3; anderes (etwa Stillstand) steht dabei
            warum = "" if ausgang == "tls" else f" ({grund})"
            b.befund(f"mit TLS 1.2 geht es nicht{warum}: Schannel unter Windows 10 und unter Wine "
                     f"kennt kein TLS 1.3, solche Spieler erreichen den Server nicht")
    if ist_ip(wirt):
        b.befund("die Adresse ist eine IP-Adresse: das Plugin prüft den Namen im Zertifikat, und eine "
                 "IP-Adresse darin passte unter Wine nicht; gebt dem Server einen DNS-Namen")
    return b, True


# ---------------------------------------------------------------- HTTP wie das Plugin

class Abruf:
    """Ergebnis einer Anfrage. ausgang: "antwort" (vollständig, 2xx),
    "fehlerstatus" (vollständig, anderer Status), "nicht_gesendet",
    "ohne_antwort". grund erklärt die letzten beiden."""

    def __init__(self):
        self.ausgang = "ohne_antwort"
        self.status = 0
        self.grund = ""
        self.kopf = {}
        self.koerper = b""
        self.laenge = None          # Content-Length, wenn angegeben
        self.abgeschnitten = False  # an der Aufnahmegröße gekürzt
        self.rest_ohne_lf = False   # ohne Länge geschlossen, die letzte Zeile ohne LF (übergangen)
        self.offen = False          # ohne Länge, und der Server schloss nicht (keep-alive)
        self.zwischen = []          # Status übergangener Zwischenantworten (1xx)
        self.ms = 0


# Der Leser der Antwort: Zustand für Zustand wie plattform/http_lesen.h, gefahren
# wie plattform_http_text bzw. plattform_http_datei (win32/win32_netz.cpp). Was
# er für vollständig hält, hält auch das Plugin dafür; die Tafel
# tests/daten/http_urteile.tsv prüft beide (tests/test_rahmung.py).

KOPF_MAX = 8192          # Kopf bis zu seiner Leerzeile
ZWISCHEN_GROESSE = 32768  # bis zu dieser Aufnahme empfängt das Plugin in einen Zwischenpuffer
DATEI_BLOCK = 16384      # so viel empfängt der Dateiabruf je recv
LESER_KOPF, LESER_KOERPER, LESER_FERTIG, LESER_KAPUTT = range(4)
KOERPER_LAENGE, KOERPER_BIS_ENDE, KOERPER_STUECKE = range(3)
(ST_GROESSE, ST_ERWEITERUNG, ST_GROESSE_LF, ST_DATEN, ST_DATEN_CR, ST_DATEN_LF, ST_ANHANG) = range(7)
ZIFFERN = b"0123456789"


def _statuszeile(z):
    """(Status oder 0, HTTP/1.0) wie statuszeile_lesen; z ohne das LF."""
    if not z.startswith(b"HTTP/"):
        return 0, False
    p = z[5:]
    eins_null = len(p) >= 3 and (p[:1] == b"0" or p[:3] == b"1.0")
    i = 0
    while i < len(p) and p[i] in ZIFFERN:
        i += 1
    if i == 0 or i >= len(p) or p[i:i + 1] != b".":
        return 0, eins_null
    i += 1
    j = i
    while i < len(p) and p[i] in ZIFFERN:
        i += 1
    if i == j or i >= len(p) or p[i:i + 1] != b" ":
        return 0, eins_null
    while i < len(p) and p[i] in b" \t":
        i += 1
    drei = p[i:i + 3]
    if len(drei) < 3 or any(c not in ZIFFERN for c in drei):
        return 0, eins_null
    if i + 3 < len(p) and p[i + 3] not in b" \r":
        return 0, eins_null
    status = int(drei)
    return (status if status >= 100 else 0), eins_null


class Leser:
    """http::Leser. grund sagt bei LESER_KAPUTT in Worten, warum."""

    def __init__(self):
        self.anfangen()
        self.zwischen = []   # Status der übergangenen Zwischenantworten (1xx)

    def anfangen(self):
        self.stand, self.status, self.art = LESER_KOPF, 0, KOERPER_BIS_ENDE
        self.hat_laenge, self.laenge, self.rest = False, 0, 0
        self.stueck, self.ziffern, self.zeile_leer = ST_GROESSE, 0, True
        self.kopf = bytearray()
        self.kopf_fertig = b""   # der ausgewertete Kopf der eigentlichen Antwort
        self.felder = []         # (Name klein, Wert) in Reihenfolge
        self.grund = ""

    def _kaputt(self, grund):
        self.stand, self.grund = LESER_KAPUTT, grund
        return False

    def _kopf_auswerten(self):
        kopf = bytes(self.kopf)
        ende = kopf.find(b"\n")
        self.status, eins_null = _statuszeile(kopf[:ende])
        if not self.status:
            zeile = kopf[:ende].rstrip(b"\r")
            return self._kaputt(f"keine lesbare Statuszeile ({zeigen(zeile, 40)}; "
                                f"erwartet etwa „HTTP/1.1 200 OK“)")
        stuecke = kodierung = rahmen = False
        self.felder = []
        for zeile in kopf[ende + 1:].split(b"\n"):
            if zeile[:1] in (b" ", b"\t"):
                if rahmen and zeile.strip(b" \t\r"):
                    return self._kaputt("ein rahmendes Feld (Content-Length oder Transfer-Encoding) ist in die "
                                        "nächste Zeile gefaltet: das Plugin liest das als kaputte Rahmung; "
                                        "schickt den Wert in derselben Zeile")
                continue
            rahmen = False
            name, doppelpunkt, wert = zeile.partition(b":")
            if not doppelpunkt:
                continue
            wert = wert.lstrip(b" \t").rstrip(b" \t\r")
            name = name.decode("latin-1").lower()
            self.felder.append((name, wert.decode("latin-1")))
            if name == "content-length":
                if not wert:
                    return self._kaputt("Content-Length ohne Wert (steht die Zahl in einer gefalteten "
                                        "Folgezeile?): das Plugin nimmt die Antwort nicht; schickt den Wert in "
                                        "derselben Zeile")
                if len(wert) > 18 or any(c not in ZIFFERN for c in wert):
                    return self._kaputt(f"Content-Length {zeigen(wert, 30)} ist keine Zahl aus Ziffern: das "
                                        f"Plugin nimmt die Antwort nicht")
                zahl = int(wert)
                if self.hat_laenge and self.laenge != zahl:
                    return self._kaputt(f"zwei verschiedene Content-Length ({self.laenge} und {zahl}): welche "
                                        f"gilt, weiß niemand, das Plugin nimmt die Antwort nicht; schickt genau "
                                        f"eine")
                self.hat_laenge, self.laenge, rahmen = True, zahl, True
            elif name == "transfer-encoding":
                kodierung = rahmen = True
                w = wert.lower()
                if w == b"chunked":
                    stuecke = True
                elif w != b"identity":
                    return self._kaputt(f"Transfer-Encoding {zeigen(wert, 30)}: das Plugin liest nur „chunked“ "
                                        f"(allein), jede andere Kodierung ist keine Antwort")
        if kodierung and eins_null:
            return self._kaputt("Transfer-Encoding in einer Antwort mit HTTP/1.0: das gibt es erst ab "
                                "HTTP/1.1, das Plugin nimmt die Antwort nicht; antwortet mit „HTTP/1.1“ oder "
                                "ohne Transfer-Encoding")
        if stuecke:
            self.art, self.stand = KOERPER_STUECKE, LESER_KOERPER
        elif self.status in (204, 304):
            self.art, self.rest, self.stand = KOERPER_LAENGE, 0, LESER_FERTIG
        elif self.hat_laenge:
            self.art, self.rest = KOERPER_LAENGE, self.laenge
            self.stand = LESER_KOERPER if self.rest else LESER_FERTIG
        else:
            self.art, self.stand = KOERPER_BIS_ENDE, LESER_KOERPER
        return True

    def _kopf_byte(self, c):
        if len(self.kopf) >= KOPF_MAX:
            self._kaputt(f"der Kopf ist länger als {KOPF_MAX} Bytes: das Plugin nimmt die Antwort nicht")
            return
        self.kopf.append(c)
        if c != 10:
            return
        k = self.kopf
        if not ((len(k) >= 2 and k[-2] == 10) or (len(k) >= 3 and k[-2] == 13 and k[-3] == 10)):
            return
        if not self._kopf_auswerten():
            return
        if self.status < 200:
            zwischen = self.zwischen + [self.status]
            self.anfangen()
            self.zwischen = zwischen
        else:
            self.kopf_fertig = bytes(k)

    def _stueck_byte(self, c):
        s = self.stueck
        if s == ST_GROESSE:
            h = HEX.get(c, -1)
            if h >= 0:
                self.ziffern += 1
                if self.ziffern > 15:
                    return self._kaputt("kaputte chunked-Kodierung: eine Stückgröße mit mehr als 15 Hex-Ziffern")
                self.rest = self.rest * 16 + h
                return
            if self.ziffern == 0:
                return self._kaputt(f"kaputte chunked-Kodierung: {zeigen(bytes([c]))} statt einer Stückgröße in "
                                    f"Hex-Ziffern")
            if c in b"; \t":
                self.stueck = ST_ERWEITERUNG
                return
            if c == 13:
                self.stueck = ST_GROESSE_LF
                return
            if c == 10:
                return self._zeile_zu_ende()
            return self._kaputt(f"kaputte chunked-Kodierung: {zeigen(bytes([c]))} hinter der Stückgröße")
        if s == ST_ERWEITERUNG:
            if c == 10:
                self._zeile_zu_ende()
            return
        if s == ST_GROESSE_LF:
            if c == 10:
                return self._zeile_zu_ende()
            return self._kaputt("kaputte chunked-Kodierung: CR ohne LF hinter der Stückgröße")
        if s == ST_DATEN_CR:
            if c == 13:
                self.stueck = ST_DATEN_LF
                return
            if c == 10:
                self.stueck = ST_GROESSE
                return
            return self._kaputt("kaputte chunked-Kodierung: ein Stück ist länger als seine Größe (kein CRLF "
                                "dahinter)")
        if s == ST_DATEN_LF:
            if c == 10:
                self.stueck = ST_GROESSE
                return
            return self._kaputt("kaputte chunked-Kodierung: CR ohne LF hinter einem Stück")
        if s == ST_ANHANG:
            if c == 10:
                if self.zeile_leer:
                    self.stand = LESER_FERTIG
                self.zeile_leer = True
            elif c != 13:
                self.zeile_leer = False

    def _zeile_zu_ende(self):
        self.ziffern = 0
        if self.rest == 0:
            self.stueck, self.zeile_leer = ST_ANHANG, True
        else:
            self.stueck = ST_DATEN

    def schritt(self, daten, i):
        """leser_schritt ab daten[i]: (verbraucht bis, Körperstück)."""
        n = len(daten)
        if self.stand == LESER_KOPF:
            while i < n and self.stand == LESER_KOPF:
                self._kopf_byte(daten[i])
                i += 1
            return i, b""
        if self.stand != LESER_KOERPER:
            return n, b""
        if self.art == KOERPER_BIS_ENDE:
            return n, daten[i:]
        if self.art == KOERPER_LAENGE or self.stueck == ST_DATEN:
            nimm = min(n - i, self.rest)
            self.rest -= nimm
            if self.rest == 0:
                if self.art == KOERPER_LAENGE:
                    self.stand = LESER_FERTIG
                else:
                    self.stueck = ST_DATEN_CR
            return i + nimm, daten[i:i + nimm]
        while i < n and self.stand == LESER_KOERPER and self.stueck != ST_DATEN:
            self._stueck_byte(daten[i])
            i += 1
        return i, b""

    def ende(self):
        """leser_ende: der Server schloss (FIN)."""
        if self.stand == LESER_KOERPER and self.art == KOERPER_BIS_ENDE:
            self.stand = LESER_FERTIG
        return self.stand == LESER_FERTIG


HEX = {c: int(chr(c), 16) for c in b"0123456789abcdefABCDEF"}


def ganze_zeilen(koerper):
    """Wie das Plugin bei einem Körper ohne bewiesenes Ende: bis zum letzten LF."""
    return koerper[:koerper.rfind(b"\n") + 1]


class Lesung:
    """empfangen() aus win32_netz.cpp mit der Senke der Textanfrage (kapazitaet)
    oder des Dateiabrufs (hoechstens). nehmen() je recv, geschlossen() beim FIN;
    beide geben None (weiter), True (vollständig) oder False (keine Antwort)."""

    def __init__(self, kapazitaet=None, hoechstens=None):
        self.leser = Leser()
        self.kapazitaet, self.hoechstens = kapazitaet, hoechstens
        self.aufnahme = bytearray()
        self.abgeschnitten = False
        self.kopf_gemeldet = False
        self.grund = ""
        if kapazitaet is not None:
            self.groesse = kapazitaet if kapazitaet > ZWISCHEN_GROESSE else ZWISCHEN_GROESSE
        else:
            self.groesse = DATEI_BLOCK

    def frei(self):
        """So viel nimmt das nächste recv des Plugins höchstens."""
        return self.groesse - (len(self.aufnahme) if self.kapazitaet is not None else 0)

    def _senke(self, stueck, kopf=False):
        """1 weiter, 0 genug, -1 Fehlschlag (wie Senke::nehmen)."""
        l = self.leser
        if self.kapazitaet is not None:
            platz = self.kapazitaet - 1 - len(self.aufnahme)
            self.aufnahme += stueck[:platz]
            if len(stueck) > platz:
                self.abgeschnitten = True
                return 0
            return 1
        if kopf:
            if l.status != 200:
                self.grund = f"Status {l.status} (nur 200 zählt)"
                return -1
            if l.hat_laenge and l.laenge > self.hoechstens:
                self.grund = (f"Content-Length {l.laenge} ist mehr als die Grenze von {self.hoechstens} "
                              f"Bytes; der Abruf bricht sofort ab")
                return -1
            return 1
        if len(self.aufnahme) + len(stueck) > self.hoechstens:
            self.grund = f"mehr als {self.hoechstens} Bytes; der Abruf bricht ab"
            return -1
        self.aufnahme += stueck
        return 1

    def nehmen(self, daten):
        l = self.leser
        i = 0
        while l.stand in (LESER_KOPF, LESER_KOERPER):
            if l.stand != LESER_KOPF and not self.kopf_gemeldet:
                self.kopf_gemeldet = True
                weiter = self._senke(b"", kopf=True)
                if weiter <= 0:
                    return weiter == 0
            if i >= len(daten):
                break
            i, stueck = l.schritt(daten, i)
            if stueck:
                weiter = self._senke(stueck)
                if weiter <= 0:
                    return weiter == 0
        if l.stand == LESER_KAPUTT:
            self.grund = l.grund
            return False
        if l.stand == LESER_FERTIG:
            if not self.kopf_gemeldet:
                self.kopf_gemeldet = True
                return self._senke(b"", kopf=True) >= 0
            return True
        return None

    def geschlossen(self):
        if self.leser.ende():
            return True
        l = self.leser
        if l.stand == LESER_KOPF:
            self.grund = ("Verbindung geschlossen, bevor ein Antwortkopf kam" if not l.kopf and not l.zwischen
                          else "Verbindung geschlossen, bevor der Kopf zu Ende war (ohne Leerzeile)"
                          if l.kopf else f"nur eine Zwischenantwort ({l.zwischen[-1]}), dann geschlossen")
        elif l.art == KOERPER_LAENGE:
            self.grund = (f"Körper kürzer als angekündigt ({len(self.aufnahme)} von {l.laenge} Bytes), dann "
                          f"geschlossen")
        else:
            self.grund = "chunked ohne das letzte Stück („0“ und Leerzeile), dann geschlossen"
        return False

    def gilt(self):
        """aufnahme_gilt: der Körper, der zählt, oder None (keine ganze Zeile)."""
        l = self.leser
        if self.kapazitaet is None:
            return bytes(self.aufnahme) if l.stand == LESER_FERTIG else None
        if l.stand == LESER_FERTIG and l.art != KOERPER_BIS_ENDE and not self.abgeschnitten:
            return bytes(self.aufnahme)
        ganz = ganze_zeilen(bytes(self.aufnahme))
        return ganz or None


def urteilen(antwort, kapazitaet, schliesst, stueck=None):
    """Das Urteil des Plugins über die Bytes antwort: (status, Körper) oder None.
    stueck: höchstens so viele Bytes je recv (None: so viele, wie frei sind)."""
    lesung = Lesung(kapazitaet=kapazitaet)
    pos, ausgang = 0, None
    while ausgang is None:
        if pos >= len(antwort):
            ausgang = lesung.geschlossen() if schliesst else False
            break
        r = min(lesung.frei(), stueck or len(antwort))
        ausgang = lesung.nehmen(antwort[pos:pos + r])
        pos += r
    if not ausgang:
        return None
    koerper = lesung.gilt()
    return None if koerper is None else (lesung.leser.status, koerper)


def holen(wirt, port, ziel, art, kapazitaet=None, hoechstens=None, karte=False, tls=None, ca=None):
    """GET ziel (Bytes) wie das Plugin. kapazitaet: Textanfrage, ein längerer
    Körper wird auf kapazitaet - 1 Bytes gekürzt und gilt als vollständig.
    hoechstens: Dateiabruf, mehr gilt als Fehlschlag. tls: ein Kontext von
    tls_kontext; ohne Handschlag geht nichts hinaus (ausgang nicht_gesendet)."""
    aufbau, stillstand, gesamt = GRENZEN[art]
    a = Abruf()
    beginn = time.monotonic()
    frist = beginn + gesamt / 1000
    kopfzeilen = [b"GET " + ziel + b" HTTP/1.0", b"Host: " + wirt.encode("idna") +
                  (b":%d" % port if port != (443 if tls else 80) else b""),
                  b"User-Agent: " + (AGENT_KARTE if karte else AGENT_TEXT).encode()]
    if not karte:
        kopfzeilen.append(b"Pragma: no-cache")
    kopfzeilen.append(b"Connection: close")
    try:
        sock = socket.create_connection((wirt, port), timeout=aufbau / 1000)
    except socket.timeout:
        a.ausgang, a.grund = "nicht_gesendet", f"kein Verbindungsaufbau binnen {sekunden(aufbau)}"
        a.ms = int((time.monotonic() - beginn) * 1000)
        return a
    except OSError as fehler:
        a.ausgang, a.grund = "nicht_gesendet", f"Verbindung nicht möglich ({fehler.strerror or fehler})"
        a.ms = int((time.monotonic() - beginn) * 1000)
        return a
    if tls is not None:
        sock, ausgang, grund = handschlag(sock, tls, wirt, min(stillstand, gesamt), ca)
        if sock is None:
            a.ausgang, a.grund = "nicht_gesendet", grund
            a.ms = int((time.monotonic() - beginn) * 1000)
            return a
    lesung = Lesung(kapazitaet=kapazitaet, hoechstens=hoechstens if kapazitaet is None else None)
    ausgang = None
    try:
        sock.sendall(b"\r\n".join(kopfzeilen) + b"\r\n\r\n")
        while ausgang is None:
            rest = frist - time.monotonic()
            if rest <= 0:
                a.grund = f"nicht binnen {sekunden(gesamt)} vollständig (Gesamtgrenze)"
                break
            warte = min(rest, stillstand / 1000)
            # was TLS schon entschlüsselt hat, sieht select nicht
            vorrat = tls is not None and sock.pending()
            if not vorrat and not select.select([sock], [], [], warte)[0]:
                if warte < stillstand / 1000:
                    a.grund = f"nicht binnen {sekunden(gesamt)} vollständig (Gesamtgrenze)"
                else:
                    a.grund = f"{sekunden(stillstand)} lang kein Byte (Stillstand)"
                l = lesung.leser
                if l.stand == LESER_KOERPER and l.art == KOERPER_BIS_ENDE:
                    a.offen = True
                    a.grund += (": die Antwort hat weder Content-Length noch „Transfer-Encoding: chunked“, und "
                                "der Server hält die Verbindung offen (keep-alive), also wartet das Plugin auf "
                                "das Schließen. Schickt Content-Length oder schließt die Verbindung nach der "
                                "Antwort")
                break
            stueck = sock.recv(min(65536, lesung.frei()))
            ausgang = lesung.nehmen(stueck) if stueck else lesung.geschlossen()
        if ausgang is False:
            a.grund = lesung.grund
    except ConnectionResetError:
        a.grund = "Verbindung vom Server zurückgesetzt (RST)"
    except socket.timeout:
        a.grund = f"{sekunden(stillstand)} lang kein Byte (Stillstand)"
    except ssl.SSLError as fehler:
        a.grund = f"TLS-Fehler mitten in der Antwort ({fehler.reason or fehler})"
    except OSError as fehler:
        a.grund = f"Verbindung abgerissen ({fehler.strerror or fehler})"
    finally:
        sock.close()
    a.ms = int((time.monotonic() - beginn) * 1000)
    l = lesung.leser
    a.zwischen = l.zwischen
    if l.stand != LESER_KOPF:
        a.status = l.status
        for name, wert in l.felder:
            a.kopf[name] = wert
        a.laenge = l.laenge if l.hat_laenge and l.art == KOERPER_LAENGE else None
    if ausgang and karte and a.status != 200:
        ausgang = False
    if not ausgang:
        if karte and a.status and a.status != 200 and l.stand != LESER_KOPF:
            a.ausgang = "fehlerstatus"
        return a
    koerper = lesung.gilt()
    if koerper is None:
        a.grund = (f"länger als {kapazitaet - 1} Bytes und davor kein LF: keine ganze Zeile" if lesung.abgeschnitten
                   else "ohne Content-Length und ohne ein LF: keine ganze Zeile (das Plugin liest ohne Länge nur "
                        "ganze Zeilen; schickt Content-Length oder ein LF am Ende)")
        return a
    a.koerper = koerper
    a.abgeschnitten = lesung.abgeschnitten
    a.rest_ohne_lf = (kapazitaet is not None and not lesung.abgeschnitten and l.art == KOERPER_BIS_ENDE
                      and len(koerper) != len(lesung.aufnahme))
    a.ausgang = "antwort" if 200 <= a.status <= 299 else "fehlerstatus"
    return a


# ---------------------------------------------------------------- Zahlen wie das Plugin

def _zahl_laenge(s, i):
    """Länge der Zahl ab s[i] so, wie sscanf "%f" sie sammelt; 0 = keine."""
    n = len(s)
    j = i
    if j < n and s[j] in "+-":
        j += 1
    unten = s[j:j + 8].lower()
    if unten.startswith("infinity"):
        return j + 8 - i
    if unten.startswith("inf"):
        return j + 3 - i
    if unten.startswith("nan"):
        return j + 3 - i
    hex_ = s[j:j + 2].lower() == "0x"
    ziffern = "0123456789abcdefABCDEF" if hex_ else "0123456789"
    if hex_:
        j += 2
    anfang, anzahl = j, 0
    while j < n and s[j] in ziffern:
        j += 1
        anzahl += 1
    if j < n and s[j] == ".":
        j += 1
        while j < n and s[j] in ziffern:
            j += 1
            anzahl += 1
    if (hex_ and j == anfang) or (not hex_ and anzahl == 0):
        return 0
    if anzahl and j < n and s[j].lower() == ("p" if hex_ else "e"):
        j += 1
        if j < n and s[j] in "+-":
            j += 1
        while j < n and s[j].isdigit():
            j += 1
    return j - i


def _als_float32(text):
    """Der Wert, den strtof aus genau diesen Zeichen macht, als float."""
    t = text.lower()
    hex_ = "0x" in t
    zeichen = "p" if hex_ else "e"
    # ein Exponent ohne Ziffern ("1e+") zählt als 0
    if t.rstrip("+-").endswith(zeichen):
        t = t.rstrip("+-")[:-1]
    try:
        if hex_:
            wert = float.fromhex(t if "p" in t else t + "p0")
        else:
            wert = float(t)
    except (ValueError, OverflowError):
        return math.inf
    try:
        return struct.unpack("f", struct.pack("f", wert))[0]
    except OverflowError:
        return math.copysign(math.inf, wert)


LEER = " \t\n\v\f\r"


def float_lesen(s, i):
    """(Wert, neue Stelle) oder (None, i)."""
    while i < len(s) and s[i] in LEER:
        i += 1
    n = _zahl_laenge(s, i)
    if n == 0:
        return None, i
    return _als_float32(s[i:i + n]), i + n


def wort_lesen(s, i, groesse):
    """Wie lesen_wort: höchstens groesse - 1 Zeichen ohne Leerraum."""
    while i < len(s) and s[i] in LEER:
        i += 1
    if i >= len(s):
        return None, i
    j = i
    while j < len(s) and s[j] not in LEER and j - i < groesse - 1:
        j += 1
    return s[i:j], j


def ganzzahl_lesen(s, i):
    """Wie lesen_ganzzahl: Leerraum, Vorzeichen, Ziffern; (Wert, Stelle) oder (None, i)."""
    while i < len(s) and s[i] in LEER:
        i += 1
    j = i
    if j < len(s) and s[j] in "+-":
        j += 1
    k = j
    while k < len(s) and s[k].isdigit():
        k += 1
    if k == j:
        return None, i
    return int(s[i:k]), k


def int32(w):
    return max(-2**31, min(2**31 - 1, w))


def ist_int32(w):
    return -2**31 <= w <= 2**31 - 1


# ---------------------------------------------------------------- Bericht

class Bericht:
    def __init__(self, titel):
        self.titel = titel
        self.anfrage = ""
        self.gelesen = []    # was das Plugin liest und zeigt
        self.befunde = []    # was übersprungen, gekürzt, falsch gelesen wird
        self.warnungen = []  # vermutlich falsch; der Grund steht dabei (kein Befund)

    def liest(self, text):
        self.gelesen.append(text)

    def befund(self, text):
        self.befunde.append(text)

    def warnung(self, text):
        self.warnungen.append(text)

    def harmlos(self, text):
        self.gelesen.append("harmlos: " + text)

    def ausgeben(self, aus):
        aus.write(f"\n== {self.titel}\n")
        if self.anfrage:
            aus.write(f"   {self.anfrage}\n")
        for z in self.gelesen:
            aus.write(f"   liest: {z}\n")
        for z in self.warnungen:
            aus.write(f"   WARNUNG: {z}\n")
        for z in self.befunde:
            aus.write(f"   BEFUND: {z}\n")
        if not self.befunde:
            aus.write("   in Ordnung\n")


def _text_zeilen(koerper):
    """Der Text, wie ihn die Leser sehen: bis zur ersten 0, als Latin-1 (Byte =
    Zeichen, damit Bytegrenzen stimmen)."""
    nul = koerper.find(b"\0")
    return (koerper if nul < 0 else koerper[:nul]).decode("latin-1"), nul


def _gemeinsam(b, abruf, kapazitaet, cr_harmlos=False):
    """Befunde, die jede Textantwort betreffen. cr_harmlos: der Leser dieses
    Endpunkts entfernt das CR vor dem LF."""
    koerper = abruf.koerper
    for status in abruf.zwischen:
        b.harmlos(f"vor der Antwort kam eine Zwischenantwort {status}; das Plugin übergeht sie")
    kodierung = abruf.kopf.get("content-encoding", "").strip()
    if (kodierung and kodierung.lower() != "identity") or koerper[:2] == b"\x1f\x8b":
        welche = kodierung or "gzip (die ersten Bytes sind 1F 8B)"
        b.befund(f"der Körper ist gepackt (Content-Encoding: {welche}): das Plugin entpackt nichts und liest "
                 f"die gepackten Bytes als Text, also nichts Brauchbares. Schickt ihn ungepackt (schaltet "
                 f"Content-Encoding: gzip für diese Pfade ab, etwa „gzip off;“ in nginx)")
        return
    if koerper.startswith(b"\xef\xbb\xbf"):
        b.befund("der Körper beginnt mit einer BOM (EF BB BF, unsichtbar): das Plugin liest sie als Teil der "
                 "ersten Zeile, „<BOM>ok“ ist kein „ok“. Schickt UTF-8 ohne BOM")
    if abruf.abgeschnitten:
        b.befund(f"die Antwort ist länger als {kapazitaet - 1} Bytes: das Plugin liest nur die ganzen "
                 f"Zeilen darin und übergeht den Rest"
                 + (f" (angekündigt {abruf.laenge} Bytes)" if abruf.laenge else ""))
    if abruf.rest_ohne_lf:
        b.befund("ohne Content-Length endet die letzte Zeile nicht mit LF: das Plugin liest sie nicht "
                 "(ein Abriss sähe genauso aus); schickt Content-Length oder ein LF am Ende")
    nul = koerper.find(b"\0")
    if nul >= 0:
        b.befund(f"Nullbyte an Stelle {nul}: alles danach liest das Plugin nicht")
    try:
        koerper.decode("utf-8")
    except UnicodeDecodeError as fehler:
        zeile = koerper[:fehler.start].count(b"\n") + 1
        if not (abruf.abgeschnitten and fehler.start >= len(koerper) - 3):
            b.befund(f"kein gültiges UTF-8 (zuerst in Zeile {zeile}, Byte {fehler.start}): "
                     f"das Plugin zeigt solche Bytes als „?“ oder vergleicht sie roh")
    if b"\r" in koerper and cr_harmlos:
        b.harmlos("Zeilen enden mit CR LF; in der Umgebung entfernt das Plugin das CR")
    elif b"\r" in koerper:
        b.befund("Zeilen enden mit CR LF: das Plugin erwartet nur LF (CR bleibt in manchen Feldern stehen)")


def _lang(b, nr, zeile, grenze):
    if len(zeile) > grenze:
        b.befund(f"Zeile {nr} ist {len(zeile)} Bytes lang: das Plugin liest nur die ersten {grenze} "
                 f"({zeigen(zeile.encode('latin-1')[grenze - 20:grenze])} ist das Ende)")
        return zeile[:grenze]
    return zeile


def _ungesagt(b, abruf, leser):
    """Gemeinsame Ausgänge ohne lesbare Antwort; True, wenn es nichts zu lesen gibt."""
    if abruf.ausgang == "antwort":
        return False
    if abruf.ausgang == "fehlerstatus":
        b.befund(f"Status {abruf.status}: das Plugin nimmt die Antwort nicht (nur 200–299 zählt, oder ein "
                 f"Körper, der mit dem Statuswort des Endpunkts beginnt, etwa „nein …“ oder „aus …“). {leser}")
    else:
        b.befund(f"keine vollständige Antwort: {abruf.grund}. {leser}")
    return True


# Die Statuswörter je Endpunkt: ein Körper, der mit einem davon (als ganzes Wort)
# beginnt, gilt im Plugin nach seinem Inhalt, welcher Status auch kam.
STATUSWOERTER = {
    "/ts/umgebung": ("aus",),
    "/ts/beute": ("ok", "aus"),
    "/ts/punkte": ("ok", "aus"),
    "/ts/lager/ereignisse": ("ok", "aus"),
    "/ts/lager": ("ok", "nein", "aus"),
    "/ts/lager/einlagern": ("ok", "nein", "aus"),
    "/ts/lager/ausparken": ("ok", "nein", "aus"),
    "/ts/lager/löschen": ("ok", "nein", "aus"),
}


def beginnt_mit_statuswort(koerper, woerter):
    for wort in woerter:
        w = wort.encode("ascii")
        if koerper.startswith(w) and koerper[len(w):len(w) + 1] in (b"", b" ", b"\t", b"\n", b"\r"):
            return True
    return False


def _nach_statuswort(b, abruf, woerter):
    """Ein Fehlerstatus mit dem Statuswort des Endpunkts vorn ist eine Antwort."""
    if abruf.ausgang != "fehlerstatus" or not beginnt_mit_statuswort(abruf.koerper, woerter):
        return
    abruf.ausgang = "antwort"
    b.liest(f"Status {abruf.status}, aber der Körper beginnt mit seinem Statuswort: das Plugin liest ihn "
            f"nach seinem Inhalt")


def _anfrage_zeile(b, ziel, abruf, art):
    aufbau, still, gesamt = GRENZEN[art]
    ende = (f"{abruf.status}, {len(abruf.koerper)} Bytes in {abruf.ms} ms"
            if abruf.ausgang in ("antwort", "fehlerstatus") else f"keine Antwort nach {abruf.ms} ms")
    b.anfrage = (f"GET {ziel.decode('latin-1')}  →  {ende} (Grenzen: Aufbau {sekunden(aufbau)}, "
                 f"Stillstand {sekunden(still)}, gesamt {sekunden(gesamt)})")
    if abruf.ausgang == "antwort" and abruf.ms > LANGSAM_MS[art]:
        folge = {"position": "so lange fehlt dem Abstandston die neue Position (alle 300 ms)",
                 "abfrage": "die nächste Abfrage ist schon fällig (alle 3 s)",
                 "aktion": "der Spieler wartet so lange auf sein Ergebnis",
                 "karte": "nahe an der Grenze von 30 s"}[art]
        b.befund(f"langsam: die Antwort brauchte {abruf.ms} ms (mehr als {LANGSAM_MS[art]} ms); {folge}")


def im_quadrat(erste, zweite):
    return ERSTE[0] <= erste <= ERSTE[1] and ZWEITE[0] <= zweite <= ZWEITE[1]


# ---------------------------------------------------------------- Umgebung

def umgebung_pruefen(abruf, b, eigene=""):
    """eigene: die TeamSpeak-Kennung des Spielers (--kennung), leer unbekannt."""
    statuszeile = {"fehlerstatus": f"Server meldet Fehler {abruf.status}",
                   "ohne_antwort": "Server antwortet nicht — es geht weiter, sobald er antwortet"}.get(
                       abruf.ausgang, "Server nicht erreichbar")
    if _ungesagt(b, abruf, f"Statuszeile „{statuszeile}“, alle Positionen bleiben, wie sie waren."):
        return
    _gemeinsam(b, abruf, KAPAZITAET["umgebung"], cr_harmlos=True)
    text, _ = _text_zeilen(abruf.koerper)
    selbst = karte = None
    leer = 0
    beute = None
    nah, kennungen, grund = [], set(), None
    fremd = []
    zeilen = text.split("\n")
    if zeilen and zeilen[-1] == "":
        zeilen.pop()
    for nr, roh in enumerate(zeilen, 1):
        if not roh.strip(" \r"):
            leer += 1
            continue
        if roh[0] not in "skbna":
            fremd.append((nr, roh))
            continue
        zeile = _lang(b, nr, roh, ZEILE_MAX).rstrip("\r ")
        if zeile.startswith("selbst "):
            w, i = _zahlen(zeile, 7, 6)
            if w is None:
                b.befund(f"Zeile {nr} {zeigen(zeile.encode('latin-1'))} übersprungen: „selbst“ braucht "
                         f"sechs endliche Zahlen (x y z fx fy fz)")
                continue
            _rest(b, nr, zeile, i)
            if selbst is not None:
                b.befund(f"Zeile {nr}: noch eine „selbst“-Zeile; die letzte gültige zählt")
            selbst = w
        elif zeile.startswith("karte "):
            w, i = _zahlen(zeile, 6, 2)
            if w is None:
                b.befund(f"Zeile {nr} {zeigen(zeile.encode('latin-1'))} übersprungen: „karte“ braucht "
                         f"zwei endliche Zahlen")
                continue
            _rest(b, nr, zeile, i)
            if not im_quadrat(w[0] / 1000, w[1] / 1000):
                b.befund(f"Zeile {nr}: Kartenzahlen {w[0]:g} {w[1]:g} liegen außerhalb des Kartenquadrats "
                         f"(erste −614400 … 617600, zweite −549600 … 682400): der Punkt klebt am Rand")
            karte = w
        elif zeile.startswith("beute "):
            wort = zeile[6:]
            beute = wort[:2] == "ja"
            if wort not in ("ja", "nein"):
                b.befund(f"Zeile {nr}: {zeigen(zeile.encode('latin-1'), 30)} liest das Plugin als "
                         f"„beute {'ja' if beute else 'nein'}“ (erwartet genau „beute ja“ oder „beute nein“)")
        elif zeile.startswith("nah "):
            if len(nah) >= NAH_MAX:
                b.befund(f"Zeile {nr} übersprungen: mehr als {NAH_MAX} „nah“-Zeilen")
                continue
            roh_kennung, _ = wort_lesen(zeile, 4, 10**6)
            kennung, i = wort_lesen(zeile, 4, KENNUNG_MAX + 1)
            w, j = _zahlen(zeile, i, 3) if kennung else (None, i)
            if roh_kennung and len(roh_kennung) > KENNUNG_MAX:
                b.befund(f"Zeile {nr}: Kennung ist {len(roh_kennung)} Bytes lang, das Plugin liest "
                         f"höchstens {KENNUNG_MAX}" + (" und übergeht die Zeile" if w is None else
                                                     f" und liest {zeigen(kennung.encode('latin-1'))}"))
                if w is None:
                    continue
            if w is None:
                b.befund(f"Zeile {nr} {zeigen(zeile.encode('latin-1'))} übersprungen: „nah“ braucht "
                         f"eine Kennung und drei endliche Zahlen")
                continue
            _rest(b, nr, zeile, j)
            if "%" in kennung and any(c in kennung for c in "0123456789ABCDEF"):
                b.befund(f"Zeile {nr}: Kennung {zeigen(kennung.encode('latin-1'))} sieht prozent-kodiert "
                         f"aus; das Plugin vergleicht sie roh mit der TeamSpeak-Kennung")
            if kennung in kennungen:
                b.befund(f"Zeile {nr}: Kennung {zeigen(kennung.encode('latin-1'))} doppelt; die erste zählt")
            kennungen.add(kennung)
            nah.append((kennung, w))
        elif zeile.startswith("aus"):
            grund = zeile[3:]
            if len(grund) > GRUND_MAX:
                b.befund(f"Zeile {nr}: der Grund ist {len(grund)} Bytes lang; die Statuszeile zeigt "
                         f"nur {GRUND_MAX}")
                grund = grund[:GRUND_MAX]
            if grund and not grund.startswith(" "):
                b.befund(f"Zeile {nr}: hinter „aus“ fehlt das Leerzeichen: die Statuszeile zeigt "
                         f"„keine Position{grund.encode('latin-1').decode('utf-8', 'replace')}“")
        else:
            fremd.append((nr, roh))
    if leer:
        b.harmlos(f"{leer} leere Zeile(n); das Plugin übergeht sie")
    if fremd:
        # Das Plugin übergeht sie ohne Folgen; nur ein vertipptes Schlüsselwort
        # (etwa ein Tabulator statt des Leerzeichens) kostet, was die Zeile sagen sollte.
        vertippt = [z for z in fremd if z[1].lstrip().lower().startswith(("selbst", "nah", "karte", "aus"))]
        erste = (vertippt or fremd)[0]
        text = (f"{len(fremd)} Zeile(n) ohne bekanntes Schlüsselwort (zuerst Zeile {erste[0]}: "
                f"{zeigen(erste[1].encode('latin-1'))})")
        if vertippt:
            b.warnung(text + ": sie sieht aus wie „selbst“, „nah“, „karte“ oder „aus“, gilt aber nicht – das "
                             "Plugin übergeht sie, und was sie sagen sollte, fehlt dem Spieler. Schreibt das "
                             "Schlüsselwort klein und genau, gefolgt von einem Leerzeichen")
        else:
            b.harmlos(text + "; das Plugin übergeht sie ohne Folgen")
    if selbst is None:
        text_grund = (grund.encode("latin-1").decode("utf-8", "replace") if grund
                      else " — bist du im Spiel?")
        b.liest(f"keine „selbst“-Zeile: Statuszeile „keine Position{text_grund}“, alle im Kanal "
                f"verstummen")
        if grund is None and not fremd and not b.befunde:
            b.befund("weder „selbst“ noch „aus“: das Plugin zeigt nur „keine Position — bist du im Spiel?“")
        elif grund is None:
            b.befund("keine gültige „selbst“-Zeile und keine „aus“-Zeile mit Grund")
        return
    b.liest(f"Hörer bei ({selbst[0]:.2f}, {selbst[1]:.2f}, {selbst[2]:.2f}) m, Blick "
            f"({selbst[3]:.2f}, {selbst[4]:.2f}, {selbst[5]:.2f}), y oben")
    _blick_pruefen(b, selbst[3:6])
    if karte is None:
        b.befund("keine gültige „karte“-Zeile: die Karte (F2) zeigt keinen eigenen Punkt")
    else:
        b.liest(f"Karte: erste {karte[0] / 1000:.1f} (senkrecht), zweite {karte[1] / 1000:.1f} (waagrecht)")
        if max(abs(karte[0]), abs(karte[1])) <= 1232 and (karte[0], karte[1]) != (0, 0):
            b.befund(f"Kartenzahlen {karte[0]:g} {karte[1]:g} sehen nicht tausendfach aus: geteilt durch 1000 "
                     f"liegen sie kaum 1,2 Einheiten von der Mitte einer Karte von 1232 Einheiten, der Punkt "
                     f"klebt an der Mitte. Schickt die Kartenkoordinaten mal 1000 (der Referenzserver: erste = "
                     f"x · 1000, zweite = z · 1000); steht der Spieler wirklich in der Mitte, ist es keiner")
    if beute is None:
        b.befund("keine „beute“-Zeile: das Plugin lässt die Beuteanzeige (F3), wie sie ist")
    else:
        b.liest("Beute (F3) erlaubt" if beute else "Beute (F3) verboten, eine offene Anzeige geht aus")
    for nr_k, (k, w) in enumerate(nah):
        abstand = math.dist(w, selbst[:3])
        b.liest(f"nah {k.encode('latin-1').decode('utf-8', 'replace')} bei ({w[0]:.2f}, {w[1]:.2f}, "
                f"{w[2]:.2f}), {abstand:.1f} m entfernt")
        if abstand > RUFWEITE:
            b.befund(f"„nah {k.encode('latin-1').decode('utf-8', 'replace')}“ steht {abstand:.0f} m entfernt, "
                     f"weiter als die größte Sprachweite (Rufen, {RUFWEITE:.0f} m): so weit weg hört ihn der "
                     f"Spieler kaum, die Statuszeile zählt ihn trotzdem. Sind die Positionen Zentimeter oder "
                     f"andere Einheiten? Das Plugin rechnet in Metern; schickt Meter und nur, wen er hört")
    _kennungen_pruefen(b, [k for k, _ in nah], eigene)
    b.liest("Statuszeile „" + STATUS_LAEUFT % (len(nah), SPRACHWEITE_NORMAL) + "“ (mit der Sprachweite Normal)")


def _blick_pruefen(b, f):
    laenge = math.sqrt(sum(v * v for v in f))
    if laenge == 0:
        b.befund("die Blickrichtung ist (0, 0, 0): sie zeigt nirgendwohin, der 3D-Klang hat kein Vorn und "
                 "Hinten. Schickt den Vektor, in den der Spieler schaut (Länge egal, nur nicht null)")
    elif math.hypot(f[0], f[2]) <= 1e-3 * laenge:
        b.befund(f"die Blickrichtung ({f[0]:g}, {f[1]:g}, {f[2]:g}) zeigt genau nach oben oder unten (parallel "
                 f"zu y, der Achse nach oben): links und rechts sind so nicht bestimmt. Hat euer Spiel z oben? "
                 f"Dann tauscht y und z in Position und Blickrichtung (das Plugin: y oben)")


def _kennungen_pruefen(b, nah, eigene):
    """nah: die gelesenen Kennungen; eigene: --kennung oder leer."""
    echt = bool(KENNUNG_FORM.fullmatch(eigene))
    for k in nah:
        sichtbar = zeigen(k.encode("latin-1"))
        if eigene and k == eigene:
            b.befund(f"die eigene Kennung {sichtbar} steht in „nah“: das Plugin stellt den Spieler nicht zu sich "
                     f"selbst, zählt die Zeile aber mit (die Statuszeile sagt „{len(nah)} in Hörweite“). Lasst "
                     f"den Spieler selbst aus „nah“ weg")
            continue
        try:
            k.encode("ascii")
            unmoeglich = any(c.isspace() or not c.isprintable() for c in k)
        except UnicodeEncodeError:
            unmoeglich = True
        folge = ("das Plugin vergleicht sie Byte für Byte mit der TeamSpeak-Kennung (Unique ID) jedes Clients "
                 "im Kanal, also hört der Spieler ihn nie, und die Statuszeile zählt ihn trotzdem. Schickt die "
                 "Kennung, wie TeamSpeak sie nennt (28 Zeichen Base64 mit „=“ am Ende), nicht den Namen")
        if unmoeglich:
            b.befund(f"„nah {sichtbar[1:-1]}“: das kann keine TeamSpeak-Kennung sein (Bytes außerhalb "
                     f"von druckbarem ASCII, eine Kennung ist Base64); {folge}")
        elif not KENNUNG_FORM.fullmatch(k):
            if echt:
                b.befund(f"„nah {sichtbar[1:-1]}“ hat nicht die Form einer TeamSpeak-Kennung wie die des "
                         f"Spielers ({len(eigene)} Zeichen Base64 mit „=“): ist es ein Spielername? {folge}")
            else:
                b.warnung(f"„nah {sichtbar[1:-1]}“ hat nicht die Form einer TeamSpeak-Kennung (28 Zeichen Base64 "
                          f"mit „=“ am Ende): ist es ein Spielername, {folge}. Vermutung: ein Testserver kann "
                          f"andere Kennungen haben; mit --kennung einer echten Kennung entscheidet der Prüfer")


def _zahlen(zeile, i, n):
    werte = []
    for _ in range(n):
        w, i = float_lesen(zeile, i)
        if w is None or not math.isfinite(w):
            return None, i
        werte.append(w)
    return werte, i


def _rest(b, nr, zeile, i):
    rest = zeile[i:].strip(LEER)
    if rest:
        b.befund(f"Zeile {nr}: hinter den Zahlen steht noch {zeigen(rest.encode('latin-1'), 30)}; "
                 f"das Plugin übergeht es")


# ---------------------------------------------------------------- Beute

def _lese_zeilen(text):
    """Zeilen wie lesen_zeile: bis zum LF; nach dem letzten LF keine weitere."""
    zeilen = text.split("\n")
    if zeilen and zeilen[-1] == "" and len(zeilen) > 1:
        zeilen.pop()
    return zeilen


def beute_pruefen(abruf, b):
    meldung = {"fehlerstatus": f"Server meldet Fehler {abruf.status}",
               "ohne_antwort": "Server antwortet nicht"}.get(abruf.ausgang, "Server nicht erreichbar")
    if _ungesagt(b, abruf, f"F3 bleibt aus, die Karte nennt „{meldung}“."):
        return
    _gemeinsam(b, abruf, KAPAZITAET["beute"])
    text, _ = _text_zeilen(abruf.koerper)
    if text.startswith("aus"):
        rest = text[3:].lstrip(" -").split("\n")[0]
        meldung = rest.strip("\r") or "verweigert"
        if len(meldung) > BEUTE_MELDUNG_MAX:
            b.befund(f"die Meldung ist {len(meldung)} Bytes lang; die Karte zeigt nur {BEUTE_MELDUNG_MAX}")
            meldung = meldung[:BEUTE_MELDUNG_MAX]
        b.liest(f"keine Plätze; F3 bleibt aus, die Karte nennt „{meldung.encode('latin-1').decode('utf-8', 'replace')}“")
        return
    if not text.startswith("ok"):
        erste = text.split("\n")[0]
        b.befund(f"die Antwort beginnt weder mit „ok“ noch mit „aus“ ({zeigen(erste.encode('latin-1'))}): "
                 f"das Plugin zeigt sie als Meldung und keine Plätze")
        return
    arten = {"fisch": 0, "krabbe": 0, "schildkroete": 0}
    uebersprungen = []
    aussen = 0
    zeilen = _lese_zeilen(text)
    for nr, roh in enumerate(zeilen, 1):
        if sum(arten.values()) >= BEUTE_MAX:
            b.befund(f"ab Zeile {nr} übersprungen: höchstens {BEUTE_MAX} Plätze")
            break
        zeile = _lang(b, nr, roh, BEUTE_ZEILE_MAX)
        wort, i = wort_lesen(zeile, 0, 32)
        x, i = float_lesen(zeile, i) if wort else (None, i)
        y, i = float_lesen(zeile, i) if x is not None else (None, i)
        if nr == 1 and wort == "ok" and x is None:
            continue
        if not roh.strip("\r "):
            b.harmlos(f"Zeile {nr} ist eine leere Zeile; das Plugin übergeht sie")
            continue
        if wort is None or x is None or y is None or not (math.isfinite(x) and math.isfinite(y)) \
                or wort not in arten:
            uebersprungen.append((nr, roh))
            continue
        _rest(b, nr, zeile, i)
        if not im_quadrat(x, y):
            aussen += 1
        arten[wort] += 1
    if uebersprungen:
        nr, roh = uebersprungen[0]
        b.befund(f"{len(uebersprungen)} Zeile(n) übersprungen (erwartet „fisch|krabbe|schildkroete ERSTE "
                 f"ZWEITE“; zuerst Zeile {nr}: {zeigen(roh.encode('latin-1'))})")
    if aussen:
        b.befund(f"{aussen} Platz/Plätze außerhalb des Kartenquadrats (erste −614,4 … 617,6, zweite "
                 f"−549,6 … 682,4, nicht tausendfach): sie kleben am Rand")
    summe = sum(arten.values())
    if summe == 0:
        b.befund("„ok“ ohne einen lesbaren Platz: F3 bleibt aus")
    b.liest(f"{summe} Beuteplätze: {arten['fisch']} Fische, {arten['krabbe']} Krabben, "
            f"{arten['schildkroete']} Schildkröten")


# ---------------------------------------------------------------- Lager

def _pipe_text(b, nr, name, wert, grenze):
    if len(wert) > grenze:
        b.befund(f"Zeile {nr}: {name} ist {len(wert)} Bytes lang; das Menü zeigt nur {grenze}")
        return wert[:grenze]
    return wert


def _feld_zahl(b, nr, name, feld):
    s = feld.lstrip(" ")
    w, i = ganzzahl_lesen(s, 0) if s[:1] and (s[0].isdigit() or s[0] in "+-") else (None, 0)
    if w is None or s[i:].strip():
        b.befund(f"Zeile {nr}: {name} {zeigen(feld.encode('latin-1'), 20)} ist keine ganze Zahl; das "
                 f"Plugin liest {int32(w) if w is not None else 0}")
    return int32(w) if w is not None else 0


def lager_pruefen(abruf, b):
    if _ungesagt(b, abruf, "Das Menü (F4) zeigt, dass der Server nicht antwortet, und weder Figur noch Plätze."):
        return
    _gemeinsam(b, abruf, KAPAZITAET["lager"])
    text, _ = _text_zeilen(abruf.koerper)
    if not text.startswith("ok"):
        b.befund(f"die Antwort beginnt nicht mit „ok“ ({zeigen(text.split(chr(10))[0].encode('latin-1'))}): "
                 f"das Plugin übergeht sie, das Menü behält seine alten Daten")
        return
    figur, plaetze, nummern = None, [], set()
    for nr, roh in enumerate(_lese_zeilen(text), 1):
        zeile = _lang(b, nr, roh, ZEILE_MAX)
        if nr == 1 and zeile.rstrip("\r") == "ok":
            continue
        if zeile.startswith("figur "):
            teile = zeile[6:].split("|", 4)
            if len(teile) < 5:
                b.befund(f"Zeile {nr} übersprungen: „figur“ braucht vier „|“ (ART|WACHSTUM|LEBEN|MOEGLICH|GRUND)")
                continue
            art = _pipe_text(b, nr, "die Art", teile[0], FIGUR_ART_MAX)
            zahlen = [_feld_zahl(b, nr, n, t) for n, t in zip(("Wachstum", "Leben", "Einlagern möglich"),
                                                                teile[1:4])]
            grund = _pipe_text(b, nr, "der Grund", teile[4], FIGUR_GRUND_MAX)
            figur = (art, *zahlen, grund)
        elif zeile.startswith("platz "):
            if len(plaetze) >= 3:
                b.befund(f"Zeile {nr} übersprungen: höchstens drei „platz“-Zeilen")
                continue
            teile = zeile[6:].split("|", 5)
            if len(teile) < 6:
                b.befund(f"Zeile {nr} übersprungen: „platz“ braucht fünf „|“ "
                         f"(NR|ART|WACHSTUM|ZUSTAND|RAUSHOLBAR|GRUND)")
                continue
            platz_nr = _feld_zahl(b, nr, "die Nummer", teile[0])
            if not 1 <= platz_nr <= 3 or platz_nr in nummern:
                b.befund(f"Zeile {nr}: Platznummer {platz_nr} ist nicht 1 bis 3 oder doppelt; die "
                         f"Tasten des Menüs wählen 1 bis 3")
            nummern.add(platz_nr)
            art = _pipe_text(b, nr, "die Art", teile[1], FIGUR_ART_MAX)
            wachstum = _feld_zahl(b, nr, "Wachstum", teile[2])
            zustand = _pipe_text(b, nr, "der Zustand", teile[3], ZUSTAND_MAX)
            rausholbar = _feld_zahl(b, nr, "Rausholbar", teile[4])
            grund = _pipe_text(b, nr, "der Grund", teile[5], FIGUR_GRUND_MAX)
            plaetze.append((platz_nr, art, wachstum, zustand, rausholbar, grund))
        elif not roh.strip("\r "):
            b.harmlos(f"Zeile {nr} ist eine leere Zeile; das Plugin übergeht sie")
        else:
            b.befund(f"Zeile {nr} {zeigen(roh.encode('latin-1'))} übersprungen (weder „figur“ noch „platz“)")
    if figur is None:
        b.befund("keine gültige „figur“-Zeile: das Menü behält die zuletzt bekannte Figur")
    else:
        art = figur[0].encode("latin-1").decode("utf-8", "replace")
        b.liest(f"Figur {art}, {figur[1]} % Wachstum, {figur[2]} % Leben, Einlagern "
                f"{'möglich' if figur[3] else 'nicht möglich'}"
                + (f" ({figur[4].encode('latin-1').decode('utf-8', 'replace')})" if figur[4] else ""))
    for p in plaetze:
        art = p[1].encode("latin-1").decode("utf-8", "replace")
        b.liest(f"Platz {p[0]}: {art} {p[2]} %, {p[3]}, "
                + ("rausholbar" if p[4] else "nicht rausholbar")
                + (f" ({p[5].encode('latin-1').decode('utf-8', 'replace')})" if p[5] else ""))


def punkte_pruefen(abruf, b):
    if _ungesagt(b, abruf, "Das Menü behält die zuletzt bekannten Punkte."):
        return
    _gemeinsam(b, abruf, KAPAZITAET["punkte"])
    text, _ = _text_zeilen(abruf.koerper)
    if not text.startswith("ok "):
        b.befund(f"die Antwort beginnt nicht mit „ok “ ({zeigen(text.split(chr(10))[0].encode('latin-1'))}): "
                 f"das Menü behält die zuletzt bekannten Punkte")
        return
    stand, i = ganzzahl_lesen(text, 3)
    rest, i = ganzzahl_lesen(text, i) if stand is not None else (None, i)
    if rest is None:
        b.befund("„ok“ braucht zwei ganze Zahlen (PUNKTE SEKUNDEN [RANG]): das Menü behält die alten Punkte")
        return
    for name, w in (("Punkte", stand), ("Sekunden", rest)):
        if not ist_int32(w):
            b.befund(f"{name} {w} liegt außerhalb von int32; das Plugin liest {int32(w)}")
    voll, _ = wort_lesen(text, i, 10**6)
    rang, j = wort_lesen(text, i, RANG_MAX + 1)
    if voll and len(voll) > RANG_MAX:
        b.befund(f"der Rang ist {len(voll)} Bytes lang; das Plugin liest nur {RANG_MAX}")
    hinten = text[j:].split("\n")[0].strip(LEER) if rang else ""
    if hinten:
        b.befund(f"hinter dem Rang steht noch {zeigen(hinten.encode('latin-1'), 30)}: der Rang ist ein "
                 f"Wort, Leerzeichen als „_“")
    rang_text = (rang or "").replace("_", " ").encode("latin-1").decode("utf-8", "replace")
    b.liest(f"{int32(stand)} Punkte, nächster in {int32(rest)} s" + (f", Rang „{rang_text}“" if rang else ""))
    zeile = punkte_zeile(int32(stand), int32(rest), rang_text)
    b.liest(f"das Menü zeigt „{zeile}“")
    if int32(rest) < 0:
        b.befund(f"die Sekunden bis zum nächsten Punkt sind negativ ({int32(rest)}): das Menü zeigt „{zeile}“. "
                 f"Schickt die verbleibenden Sekunden, 0 oder mehr")
    elif int32(rest) > 86400:
        b.warnung(f"{int32(rest)} Sekunden bis zum nächsten Punkt sind mehr als ein Tag (das Menü zeigt "
                  f"„{zeile}“): Millisekunden statt Sekunden? Gibt es Punkte so selten, stimmt es")
    if int32(stand) < 0:
        b.befund(f"negative Punkte ({int32(stand)}): das Menü zeigt „{zeile}“; schickt 0 oder mehr")


def ereignisse_pruefen(abruf, b, seit):
    """seit: die Zahl dieser Abfrage. Gibt den gelernten Startpunkt zurück (oder None)."""
    if _ungesagt(b, abruf, "Das Plugin fragt beim nächsten Mal wieder (alle 3 s)."):
        return None
    _gemeinsam(b, abruf, KAPAZITAET["ereignisse"])
    text, _ = _text_zeilen(abruf.koerper)
    if not text.startswith("ok"):
        b.befund(f"die Antwort beginnt nicht mit „ok“ ({zeigen(text.split(chr(10))[0].encode('latin-1'))}): "
                 f"das Plugin übergeht sie und zeigt keine Ereignisse")
        return None
    jetzt, liste, letzte = None, [], seit
    b.ereignisse = liste
    for nr, roh in enumerate(_lese_zeilen(text), 1):
        zeile = _lang(b, nr, roh, ZEILE_MAX)
        if nr == 1 and zeile.rstrip("\r") == "ok":
            continue
        if zeile.startswith("jetzt "):
            w, _ = ganzzahl_lesen(zeile, 6)
            if w is None or not ist_int32(w):
                b.befund(f"Zeile {nr} {zeigen(roh.encode('latin-1'))}: „jetzt“ braucht eine ganze Zahl in int32")
                continue
            jetzt = w
        elif zeile.startswith("ereignis "):
            if len(liste) >= EREIGNISSE_MAX:
                b.befund(f"Zeile {nr} übersprungen: höchstens {EREIGNISSE_MAX} Ereignisse je Antwort")
                continue
            e = _ereignis_lesen(zeile[9:])
            if e is None:
                b.befund(f"Zeile {nr} {zeigen(roh.encode('latin-1'))} übersprungen: erwartet „ereignis "
                         f"NUMMER ART PLATZ WACHSTUM TIERART“, Nummer in int32, ART ≤ {EREIGNIS_ART_MAX} "
                         f"und TIERART ≤ {STALL_ART_MAX} Bytes")
                continue
            liste.append((nr, e))
        elif not roh.strip("\r "):
            b.harmlos(f"Zeile {nr} ist eine leere Zeile; das Plugin übergeht sie")
        else:
            b.befund(f"Zeile {nr} {zeigen(roh.encode('latin-1'))} übersprungen (weder „jetzt“ noch „ereignis“)")
    if jetzt is None:
        b.befund("keine gültige „jetzt“-Zeile: ohne sie lernt das Plugin keinen Startpunkt und zeigt "
                 "nach seinem Start nie ein Ereignis")
    elif seit == 0 and jetzt <= 0:
        b.befund(f"„jetzt {jetzt}“ auf die erste Abfrage: erst eine Zahl über 0 ist ein Startpunkt")
    if seit == 0 and liste:
        b.befund(f"auf seit=0 kommen {len(liste)} Ereignis(se): das Plugin lernt dabei nur den "
                 f"Startpunkt und zeigt sie nicht")
    for nr, (eid, art, platz, wachstum, spezies) in liste:
        if eid <= letzte:
            b.befund(f"Zeile {nr}: Ereignis {eid} ist nicht größer als {letzte}: das Plugin übergeht es "
                     f"(Nummern müssen wachsen)")
            continue
        letzte = eid
        if jetzt is not None and eid > jetzt:
            b.befund(f"Zeile {nr}: Ereignis {eid} liegt über „jetzt {jetzt}“: „jetzt“ ist die Nummer des "
                     f"neuesten Ereignisses, mindestens {eid}. Sonst nimmt das Plugin die nächste Antwort ohne "
                     f"Ereignis als Neuzählung, fragt wieder ab {jetzt} und bekommt dieselben Ereignisse immer "
                     f"wieder")
        art_t = spezies.encode("latin-1").decode("utf-8", "replace")
        zeigt = "„" + streifen_ereignis(art, art_t, wachstum, platz) + "“"
        if art not in ("stored", "redeemed", "deleted"):
            b.befund(f"Zeile {nr}: Ereignisart „{art}“ kennt das Plugin nicht; es zeigt sie als Löschen "
                     f"({zeigt}). Schickt nur „stored“, „redeemed“ oder „deleted“")
        if seit:
            b.liest(f"Ereignis {eid} ({art}): der Streifen zeigt {zeigt}")
    if jetzt is not None and seit and jetzt < seit:
        b.liest(f"„jetzt {jetzt}“ liegt unter {seit}: das Plugin nimmt es als Neuzählung (Neustart des "
                f"Servers) und beginnt bei {max(jetzt, 0)}")
    elif jetzt is not None:
        b.liest(f"jetzt {jetzt}" + (" (Startpunkt für die nächsten Abfragen)" if seit == 0 else ""))
    return jetzt


AKTION_WORT = {"stored": "Einlagern", "redeemed": "Rausholen", "deleted": "Löschen"}


def ereignisse_nach_aktionen(abruf, b, seit, gelungen):
    """Nach den Aktionen: je gelungener Aktion ein Ereignis ihrer Art, in ihrer
    Reihenfolge, älteste zuerst, Nummern über seit, jetzt mindestens die größte."""
    jetzt = ereignisse_pruefen(abruf, b, seit)
    liste = getattr(b, "ereignisse", None)
    if liste is None:
        return jetzt
    ids = [e[0] for _, e in liste]
    arten = [e[1] for _, e in liste]
    # Aktionen ohne Antwort (None) können geschehen sein oder nicht
    offen = None in gelungen
    gelungen = [g for g in gelungen if g]
    if len(ids) > 1 and all(x > y for x, y in zip(ids, ids[1:])):
        b.befund(f"die Ereignisse kommen neueste zuerst ({', '.join(map(str, ids))}): das Plugin zeigt das erste "
                 f"und übergeht jedes mit kleinerer Nummer danach, die älteren sieht der Spieler nie. Schickt "
                 f"älteste zuerst")
        arten = arten[::-1]
    erwartet = ", ".join(gelungen) or "keine"
    gekommen = ", ".join(arten) or "keine"
    if gelungen and not arten:
        b.befund(f"nach den gelungenen Aktionen ({', '.join(AKTION_WORT[a] for a in gelungen)}) kommt kein "
                 f"Ereignis: geschieht dasselbe über Discord oder den Spielchat, kündigt der Streifen nichts an. "
                 f"Jede Änderung des Lagers gehört als Ereignis in diese Liste")
    elif arten != gelungen and not (offen and _teilfolge(gelungen, arten)):
        b.befund(f"die Ereignisse passen nicht zu den Aktionen: erwartet (in dieser Reihenfolge) „{erwartet}“, "
                 f"gekommen „{gekommen}“. Arten heißen „stored“, „redeemed“, „deleted“; jede andere zeigt das "
                 f"Plugin als Löschen")
    if arten == gelungen and arten:
        b.liest(f"Ereignisse passen zu den Aktionen: {gekommen}")
    return jetzt


def _teilfolge(kurz, lang):
    rest = iter(lang)
    return all(any(x == y for y in rest) for x in kurz)


def _ereignis_lesen(s):
    eid, i = ganzzahl_lesen(s, 0)
    if eid is None or not ist_int32(eid):
        return None
    art, i = wort_lesen(s, i, EREIGNIS_ART_MAX + 1)
    platz, i = ganzzahl_lesen(s, i) if art else (None, i)
    wachstum, i = ganzzahl_lesen(s, i) if platz is not None else (None, i)
    spezies, i = wort_lesen(s, i, STALL_ART_MAX + 1) if wachstum is not None else (None, i)
    if spezies is None:
        return None
    return eid, art, int32(platz), int32(wachstum), spezies


def aktion_pruefen(abruf, b, wort):
    if abruf.ausgang == "nicht_gesendet":
        b.befund(f"nicht gesendet: {abruf.grund}. Chat: „[Farnek-Voice] {wort}: Server nicht erreichbar“")
        return
    if abruf.ausgang == "fehlerstatus":
        b.befund(f"Status {abruf.status}: Chat und Streifen „{wort}: Server meldet Fehler {abruf.status} - "
                 f"ob es geklappt hat, zeigt dein Lager (F4).“ Eine Absage mit „nein …“ vorn im Körper "
                 f"läse das Plugin auch mit diesem Status")
        return None
    if abruf.ausgang == "ohne_antwort":
        b.befund(f"gesendet ohne vollständige Antwort ({abruf.grund}): Chat und Streifen "
                 f"„{wort}: {OHNE_AKTION_TEXT}“")
        return None
    _gemeinsam(b, abruf, KAPAZITAET["aktion"])
    text, _ = _text_zeilen(abruf.koerper)
    anhang = text.find("\nwerte ")
    nachricht = text if anhang < 0 else text[:anhang]
    erfolg = False
    for status in ("ok", "nein", "aus"):
        if text.startswith(status):
            erfolg = status == "ok"
            folgt = text[len(status):len(status) + 1]
            if folgt not in (" ", "\n", ""):
                b.befund(f"hinter dem Statuswort „{status}“ fehlt das Leerzeichen ({zeigen(text[:20].encode('latin-1'))}): "
                         f"das Plugin liest es trotzdem als „{status}“")
            nachricht = nachricht[len(status):]
            break
    else:
        b.befund(f"die Antwort beginnt weder mit „ok“, „nein“ noch „aus“ ({zeigen(text[:40].encode('latin-1'))}): "
                 f"sie gilt als nicht gelungen")
    nachricht = nachricht.lstrip(" ").rstrip("\n")
    if "\n" in nachricht:
        b.befund("die Nachricht hat mehrere Zeilen: der Chat zeigt nur die erste")
    if len(nachricht) > AKTION_GRUND_MAX:
        b.befund(f"die Nachricht ist {len(nachricht)} Bytes lang; der Streifen zeigt nur {AKTION_GRUND_MAX}")
    werte = None
    if anhang >= 0:
        s = text[anhang + 7:]
        art, _, rest = s.partition("|")
        wachstum, i = ganzzahl_lesen(rest, 0)
        if not art or len(art) > STALL_ART_MAX or "|" not in s or wachstum is None or rest[:1] in LEER:
            b.befund(f"„werte“-Zeile {zeigen(s.split(chr(10))[0].encode('latin-1'))} nicht lesbar "
                     f"(ART|WACHSTUM|PLATZ, ART ≤ {STALL_ART_MAX} Bytes)")
        else:
            platz = 0
            if rest[i:i + 1] == "|":
                p, _ = ganzzahl_lesen(rest, i + 1)
                platz = int32(p) if p is not None else 0
            werte = (art, int32(wachstum), platz)
    if erfolg and werte is None:
        b.befund("„ok“ ohne lesbare „werte“-Zeile: der Streifen kennt weder Art noch Platz")
    if not erfolg and not nachricht:
        nachricht = "Keine Antwort vom Server."
    # Der Chat zeigt die erste Zeile der Antwort samt Statuswort.
    erste = abruf.koerper.split(b"\0")[0].rstrip(b"\r\n").split(b"\n")[0]
    chat = chat_zeile(CHAT_AKTION % wort, erste)
    b.liest(("gelungen" if erfolg else "nicht gelungen") + f": Chat „{chat}“"
            + (f", Werte {werte[0].encode('latin-1').decode('utf-8', 'replace')} {werte[1]} % Platz {werte[2]}"
               if werte else ""))
    # der Grund des Streifens wie lager_ergebnis_lesen: roh bis vor „werte“, 255 Bytes
    roh = abruf.koerper.split(b"\0")[0].rstrip(b"\r\n")
    ende = roh.find(b"\nwerte ")
    roh = roh[:ende] if ende >= 0 else roh
    for status in (b"ok", b"nein", b"aus"):
        if roh.startswith(status):
            roh = roh[len(status):]
            break
    grund = roh.lstrip(b" ")[:STALL_GRUND_GROESSE - 1].decode("utf-8", "replace")
    if not erfolg and not grund:
        grund = "Keine Antwort vom Server."
    if erfolg and werte:
        streifen = streifen_ereignis({"Einlagern": "stored", "Rausholen": "redeemed"}.get(wort, "deleted"),
                                     werte[0].encode("latin-1").decode("utf-8", "replace"), werte[1], werte[2])
    elif erfolg:
        streifen = grund or "Erledigt."
    else:
        streifen = STREIFEN_GING_NICHT % (STALL_GRUND_GROESSE, grund)
    b.liest(f"der Streifen zeigt „{streifen}“")
    return erfolg


def hilfe_pruefen(abruf, b):
    if abruf.ausgang == "nicht_gesendet":
        b.befund(f"nicht gesendet: {abruf.grund}. Chat: „[Farnek-Voice] Hilfe: Server nicht erreichbar“")
        return
    if abruf.ausgang != "antwort":
        teil = (f"Server meldet Fehler {abruf.status}" if abruf.ausgang == "fehlerstatus"
                else f"Keine Antwort vom Server ({abruf.grund})")
        b.befund(f"Chat „[Farnek-Voice] Hilfe: {teil} - ob das Team deine Bitte bekam, ist offen.“")
        return
    _gemeinsam(b, abruf, KAPAZITAET["aktion"])
    text = abruf.koerper.split(b"\0")[0].rstrip(b"\r\n").decode("utf-8", "replace")
    if "\n" in text:
        b.befund("die Antwort hat mehrere Zeilen: der Chat zeigt sie als eine, Umbrüche werden Leerzeichen")
    if not text.strip():
        b.befund("leere Antwort: der Chat zeigt nur „[Farnek-Voice] “")
    chat = chat_zeile(CHAT_HILFE, abruf.koerper.split(b"\0")[0].rstrip(b"\r\n"))
    b.liest(f"Chat „{chat}“")


# ---------------------------------------------------------------- Karte

def bmp_pruefen(daten):
    """(Breite, Höhe, Bits) oder Fehlertext – wie src/plattform/bmp_pruefen.h."""
    if len(daten) < 26 or daten[:2] != b"BM":
        return "keine BMP-Datei (beginnt nicht mit „BM“)"
    u16 = lambda o: struct.unpack_from("<H", daten, o)[0]
    u32 = lambda o: struct.unpack_from("<I", daten, o)[0]
    i32 = lambda o: struct.unpack_from("<i", daten, o)[0]
    pixel_ab, info = u32(10), u32(14)
    verfahren = farben = 0
    eintrag = 4
    if info == 12:
        b, h, ebenen, bits, eintrag = u16(18), u16(20), u16(22), u16(24), 3
    elif info in (40, 52, 56, 108, 124):
        if len(daten) < 54:
            return "BMP-Kopf unvollständig"
        b, h, ebenen, bits = i32(18), i32(22), u16(26), u16(28)
        verfahren, farben = u32(30), u32(46)
    else:
        return f"unbekannter BMP-Kopf ({info} Bytes; erlaubt 12, 40, 52, 56, 108, 124)"
    h = abs(h)
    if b <= 0 or h <= 0 or b > BMP_KANTE_MAX or h > BMP_KANTE_MAX or ebenen != 1:
        return f"Größe {b} × {h} nicht erlaubt (1 bis {BMP_KANTE_MAX} je Kante)"
    if bits not in (1, 4, 8, 16, 24, 32):
        return f"{bits} Bit je Bildpunkt nicht erlaubt (1, 4, 8, 16, 24, 32)"
    masken = verfahren == 3 and bits in (16, 32)
    if verfahren != 0 and not masken:
        return f"komprimiert (Verfahren {verfahren}); erlaubt nur unkomprimiert oder Bitmasken bei 16/32 Bit"
    farben_max = (1 << bits) if bits <= 8 else 256
    if farben > farben_max:
        return f"Farbtafel mit {farben} Einträgen, höchstens {farben_max}"
    tafel = farben if farben else (farben_max if bits <= 8 else 0)
    tafel_ende = 14 + info + (12 if masken and info == 40 else 0) + tafel * eintrag
    if pixel_ab < tafel_ende:
        return "Pixel beginnen vor dem Ende der Farbtafel"
    zeile = ((b * bits + 31) // 32) * 4
    if zeile * h > BMP_DATEN_MAX:
        return "mehr als 64 MiB Pixel"
    if pixel_ab + zeile * h > len(daten):
        return f"Datei zu kurz: die Pixel brauchen {pixel_ab + zeile * h} Bytes, da sind {len(daten)}"
    return b, h, bits


def karte_pruefen(abruf, b):
    if abruf.ausgang != "antwort":
        grund = (f"Status {abruf.status} (nur 200 zählt)" if abruf.ausgang == "fehlerstatus"
                 else abruf.grund)
        b.befund(f"kein Kartenbild: {grund}. Das Plugin legt nichts ab und zeigt die Karte ohne Bild "
                 f"(nur Gitter und Punkte)")
        return
    ergebnis = bmp_pruefen(abruf.koerper)
    if isinstance(ergebnis, str):
        b.befund(f"Bild nicht brauchbar: {ergebnis}. Das Plugin zeigt die Karte ohne Bild")
        return
    breite, hoehe, bits = ergebnis
    b.liest(f"BMP {breite} × {hoehe}, {bits} Bit, {len(abruf.koerper)} Bytes"
            + ("" if (breite, hoehe) == (KARTE_SEITE, KARTE_SEITE)
               else f"; gestreckt auf {KARTE_SEITE} × {KARTE_SEITE}"))
    if len(abruf.koerper) > 4 * 1024 * 1024:
        b.liest("groß: das Plugin holt die Karte bei jedem Start, höchstens 30 s lang")


# ---------------------------------------------------------------- Ablauf

def fremder_code(wirt, port, tls, ca, code, zusatz, echt):
    """Eine Umgebungsabfrage mit einem erfundenen Code: sie muss abgelehnt werden."""
    erfunden = "pruefer-" + secrets.token_hex(6)
    while erfunden == code:
        erfunden = "pruefer-" + secrets.token_hex(6)
    b = Bericht("Erfundener Code (Umgebung, wie ein Fremder fragt)")
    ziel = ("/ts/umgebung?code=" + kodieren(erfunden) + zusatz).encode("ascii")
    a = holen(wirt, port, ziel, "position", kapazitaet=KAPAZITAET["umgebung"], tls=tls, ca=ca)
    _anfrage_zeile(b, ziel, a, "position")
    _nach_statuswort(b, a, STATUSWOERTER["/ts/umgebung"])
    if a.ausgang == "fehlerstatus":
        b.warnung(f"Status {a.status} ohne „aus …“ vorn: abgelehnt, aber der Spieler sieht nur „Server meldet "
                  f"Fehler {a.status}“ statt des Grunds. Schickt 200 mit „aus — Zugangscode unbekannt“")
        return b
    if a.ausgang != "antwort":
        b.warnung(f"keine Antwort auf einen erfundenen Code ({a.grund}): ob der Server ihn ablehnt, bleibt offen")
        return b
    text, _ = _text_zeilen(a.koerper)
    zeilen = [z.rstrip("\r ") for z in text.split("\n")]
    if any(z.startswith("selbst ") for z in zeilen):
        gleich = (" – Byte für Byte dieselbe Antwort wie auf den echten Code"
                  if echt.ausgang == "antwort" and echt.koerper == a.koerper else "")
        b.befund(f"der Server antwortet auf den erfundenen Code {erfunden!r} mit einer Position wie auf einen "
                 f"echten{gleich}: er prüft den Code nicht. Jeder, der irgendeinen Code eintippt, spielt als "
                 f"dieser Spieler, und mit demselben Code kann er dessen Lager einlagern, rausholen und "
                 f"löschen. Lehnt unbekannte Codes ab: eine Zeile „aus — Zugangscode unbekannt“ (und auf den "
                 f"übrigen Endpunkten „aus …“)")
    elif any(z.startswith("aus") for z in zeilen):
        grund = next(z for z in zeilen if z.startswith("aus"))[3:][:GRUND_MAX]
        b.liest("abgelehnt: Statuszeile „" + STATUS_KEINE_POSITION %
                (grund.encode("latin-1").decode("utf-8", "replace") or " — bist du im Spiel?") + "“")
    else:
        b.befund(f"auf den erfundenen Code kommt weder „selbst“ noch „aus“ ({zeigen(a.koerper[:40])}): der "
                 f"Spieler sieht „keine Position — bist du im Spiel?“ statt eines Grunds. Antwortet mit "
                 f"„aus — Zugangscode unbekannt“")
    return b


def pruefen(basis, code, kennung="", aktionen=False, nr=1, karte=True, ca=None):
    """Alle Berichte in Reihenfolge; wirft ValueError bei falscher Adresse."""
    teile = urlsplit(basis)
    if teile.scheme not in ("http", "https") or not teile.hostname:
        raise ValueError("Adresse muss http://HOST[:PORT] oder https://HOST[:PORT] sein")
    if teile.path not in ("", "/") or teile.query:
        raise ValueError(f"Adresse ohne Pfad und Abfrage: {teile.scheme}://HOST[:PORT]")
    try:
        port = teile.port
    except ValueError:
        raise ValueError("der Port muss eine Zahl von 0 bis 65535 sein") from None
    if ca is not None and teile.scheme != "https":
        raise ValueError("--ca gilt nur mit https://")
    tls = None
    if teile.scheme == "https":
        try:
            tls = tls_kontext(ca)
        except (OSError, ssl.SSLError) as fehler:
            raise ValueError(f"--ca {ca}: keine lesbare PEM-Datei ({fehler})") from None
    wirt, port = teile.hostname, port or (443 if tls else 80)
    c = kodieren(code)
    berichte = []
    if tls is not None:
        b, weiter = tls_pruefen(wirt, port, tls, ca)
        berichte.append(b)
        if not weiter:
            return berichte, weiter is not None

    def text(titel, pfad, zusatz, art, kapazitaet, pruefer, *extra, code=None):
        ziel = (kodieren(pfad.encode("utf-8")).replace("%2F", "/") + "?code=" + (code or c) + zusatz).encode("ascii")
        b = Bericht(titel)
        a = holen(wirt, port, ziel, art, kapazitaet=kapazitaet, tls=tls, ca=ca)
        _anfrage_zeile(b, ziel, a, art)
        _nach_statuswort(b, a, STATUSWOERTER.get(pfad, ()))
        ergebnis = pruefer(a, b, *extra)
        berichte.append(b)
        return a, ergebnis

    umgebung_zusatz = f"&kennung={kodieren(kennung)}&modus=normal"
    a, _ = text("Umgebung (Abstandston, alle 300 ms)", "/ts/umgebung", umgebung_zusatz, "position",
                KAPAZITAET["umgebung"], umgebung_pruefen, kennung)
    if a.ausgang == "nicht_gesendet":
        return berichte, False
    berichte.append(fremder_code(wirt, port, tls, ca, code, umgebung_zusatz, a))
    text("Beuteplätze (F3)", "/ts/beute", "", "abfrage", KAPAZITAET["beute"], beute_pruefen)
    text("Lager-Menü (F4, alle 3 s)", "/ts/lager", "", "abfrage", KAPAZITAET["lager"], lager_pruefen)
    text("Punkte (jede fünfte Auffrischung des Menüs)", "/ts/punkte", "", "abfrage",
         KAPAZITAET["punkte"], punkte_pruefen)
    _, jetzt = text("Ereignisse, erste Abfrage (seit=0)", "/ts/lager/ereignisse", "&seit=0", "abfrage",
                    KAPAZITAET["ereignisse"], ereignisse_pruefen, 0)
    if jetzt and jetzt > 0:
        text(f"Ereignisse, danach (seit={jetzt})", "/ts/lager/ereignisse", f"&seit={jetzt}", "abfrage",
             KAPAZITAET["ereignisse"], ereignisse_pruefen, jetzt)
    if karte:
        b = Bericht("Kartenbild (bei jedem Start)")
        ziel = b"/download/gateway-map.bmp"
        a = holen(wirt, port, ziel, "karte", hoechstens=BMP_DATEI_MAX, karte=True, tls=tls, ca=ca)
        _anfrage_zeile(b, ziel, a, "karte")
        karte_pruefen(a, b)
        berichte.append(b)
    if aktionen:
        gelungen = []
        for titel, pfad, zusatz, wort, art in (
                ("Einlagern (nach 5 s Countdown)", "/ts/lager/einlagern", "", "Einlagern", "stored"),
                ("Rausholen (nach 3 s Countdown)", "/ts/lager/ausparken", f"&nr={nr}", "Rausholen", "redeemed"),
                ("Löschen (nach 5 s Countdown)", "/ts/lager/löschen", f"&nr={nr}", "Löschen", "deleted")):
            _, erfolg = text(titel, pfad, zusatz, "aktion", KAPAZITAET["aktion"], aktion_pruefen, wort)
            if erfolg or erfolg is None:
                gelungen.append(art if erfolg else None)
        text("Bitte ans Team", "/ts/lager/hilfe", "&nr=0", "aktion", KAPAZITAET["aktion"], hilfe_pruefen)
        # Was Discord und der Spielchat ankündigen ließen: dieselben Aktionen als Ereignisse.
        if jetzt is not None and jetzt > 0:
            text(f"Ereignisse nach den Aktionen (seit={jetzt})", "/ts/lager/ereignisse", f"&seit={jetzt}",
                 "abfrage", KAPAZITAET["ereignisse"], ereignisse_nach_aktionen, jetzt, gelungen)
    return berichte, True


def main(argv=None):
    leser = argparse.ArgumentParser(
        description="Prüft einen Spielserver so, wie das Plugin Farnek-Voice ihn fragt.")
    leser.add_argument("adresse", help="http://HOST:PORT oder https://HOST[:PORT] des Spielservers")
    leser.add_argument("--code", required=True, help="ein Zugangscode (von /voicechat/)")
    leser.add_argument("--kennung", default="", help="die TeamSpeak-Kennung zum Code (Vorgabe leer)")
    leser.add_argument("--aktionen", action="store_true",
                       help="auch einlagern, rausholen, löschen und Hilfe – verändert das Lager, nur mit Test-Code")
    leser.add_argument("--nr", type=int, default=1, choices=(1, 2, 3), help="Platz für rausholen und löschen")
    leser.add_argument("--ohne-karte", action="store_true", help="das Kartenbild nicht holen")
    leser.add_argument("--ca", metavar="DATEI",
                       help="mit https: nur den Wurzeln in dieser PEM-Datei vertrauen (etwa einer Test-CA) "
                            "statt dem Vertrauensspeicher dieser Maschine")
    try:
        arg = leser.parse_args(argv)
    except SystemExit as ende:
        return 2 if ende.code else 0
    aus = sys.stdout
    try:
        berichte, erreicht = pruefen(arg.adresse, arg.code, arg.kennung, arg.aktionen, arg.nr,
                                     not arg.ohne_karte, arg.ca)
    except ValueError as fehler:
        print(f"Falscher Aufruf: {fehler}", file=sys.stderr)
        return 2
    aus.write(f"Prüfe {arg.adresse} mit Code {arg.code!r}, so wie Farnek-Voice {VERSION} fragt"
              + ("" if arg.aktionen else " (nur lesend)") + "\n")
    for b in berichte:
        b.ausgeben(aus)
    if not erreicht:
        aus.write("\nServer nicht erreichbar: nichts weiter geprüft.\n")
        return 2
    anzahl = sum(len(b.befunde) for b in berichte)
    aus.write(f"\nErgebnis: {anzahl} Befund(e).\n" if anzahl else "\nErgebnis: ohne Befund.\n")
    return 1 if anzahl else 0


if __name__ == "__main__":
    sys.exit(main())
