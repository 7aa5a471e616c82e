"""Der HTTP/1.1-Server: Annahme der Verbindungen, Zerlegen der Anfrage,
Verteilung auf Spiel-Endpunkte, Kartendatei und Steuerung.

Jede Verbindung bekommt ihren eigenen Faden, damit eine hängende Anfrage
keine andere aufhält. Jede Antwort schließt die Verbindung.
"""

import socket
import sys
import threading
import time

import antworten
import leitung
import protokoll
import steuerung
import stoerungen
from anfrage import anfrage_zerlegen, parameter_zerlegen

kartenbild = b""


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


def bedienen(sock):
    """Eine Verbindung von Anfang bis Ende."""
    kopf, rest = leitung.kopf_lesen(sock)
    if kopf is None:
        leitung.sauber_schliessen(sock)
        return
    anfrage = anfrage_zerlegen(kopf)
    if anfrage is None:
        leitung.antwort_senden(sock, 400, antworten.TEXT, "Ungültige Anfrage.\n".encode("utf-8"))
        return
    if anfrage["pfad_bytes"].startswith(b"/steuerung/"):
        steuerung_bedienen(sock, anfrage, rest)
        return
    pfad_klar = anfrage["pfad_bytes"].decode("utf-8", "replace")
    stoerung = stoerungen.finden(pfad_klar)
    protokoll.eintragen(anfrage, stoerung)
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


def steuerung_bedienen(sock, anfrage, rest):
    laenge_text = anfrage["kopfzeilen"].get("content-length", "0")
    laenge = int(laenge_text) if laenge_text.isdigit() else -1
    koerper = leitung.koerper_lesen(sock, rest, laenge) if laenge >= 0 else None
    if koerper is None:
        leitung.antwort_senden(sock, 400, "application/json; charset=utf-8",
                               '{"ok": false, "fehler": "Körper fehlt oder zu groß"}'.encode("utf-8"))
        return
    pfad = anfrage["pfad_bytes"].decode("utf-8", "replace")
    status, text = steuerung.bearbeiten(pfad, anfrage["abfrage_bytes"], koerper)
    leitung.antwort_senden(sock, status, "application/json; charset=utf-8", text.encode("utf-8"))


def _bedienen_sicher(sock):
    try:
        bedienen(sock)
    except Exception as fehler:  # ein Fehler in einer Anfrage darf den Server nicht beenden
        print(f"Fehler bei einer Anfrage: {fehler!r}", file=sys.stderr, flush=True)
        leitung.hart_schliessen(sock)


def annehmen(horcher):
    """Nimmt Verbindungen an, bis `leitung.stopp` gesetzt ist."""
    horcher.settimeout(0.2)
    while not leitung.stopp.is_set():
        try:
            sock, _ = horcher.accept()
        except socket.timeout:
            continue
        except OSError:
            if leitung.stopp.is_set():
                break
            time.sleep(0.05)
            continue
        sock.settimeout(None)
        threading.Thread(target=_bedienen_sicher, args=(sock,), daemon=True).start()


def horcher_oeffnen(port):
    """Horchender Socket nur auf 127.0.0.1. Gibt (Socket, None) oder (None, Fehler)."""
    horcher = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    horcher.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        horcher.bind(("127.0.0.1", port))
        horcher.listen(128)
    except OSError as fehler:
        horcher.close()
        return None, str(fehler)
    return horcher, None
