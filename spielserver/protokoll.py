"""Das Anfrageprotokoll: jede Anfrage an Spiel-Endpunkte und Karte, in
Reihenfolge, mit Zeit und den Bytes der Antwort, die der Server losgeworden
ist. Die Steuerung selbst wird nicht protokolliert.

Zeitstempel auf der monotonen Uhr des Systems (time.monotonic_ns, unter Linux
CLOCK_MONOTONIC, dieselbe für jeden Prozess der Maschine): wann die Anfrage
gelesen war und wann das Betriebssystem das letzte Byte der Antwort annahm,
dazu die Uhr gleich vor diesem send. Dazwischen liegt der Systemaufruf und das
Warten auf die globale Sperre von Python danach; die wahre Zeit des letzten
Bytes liegt in dieser Spanne. Ein Client auf derselben Maschine misst damit ab
der Leitung."""

import sys
import threading
import time

import leitung
from anfrage import parameter_zerlegen

schloss = threading.Lock()
eintraege = []
letzte_nr = 0
ausgeben = False


def eintragen(anfrage, stoerung, tls=None):
    """tls: was tls.angaben über die Verbindung sagt, None im Klartext."""
    global letzte_nr
    pfad = anfrage["pfad_roh"].decode("utf-8", "backslashreplace")
    angekommen = time.monotonic_ns()
    eintrag = {
        "zeit": time.time(),
        "angekommen_ns": angekommen,
        "zuletzt_ns": None,
        "zuletzt_vor_ns": None,
        "methode": anfrage["methode"],
        "pfad": pfad,
        "pfad_klar": anfrage["pfad_bytes"].decode("utf-8", "backslashreplace"),
        "abfrage": anfrage["abfrage"],
        "parameter": [list(p) for p in parameter_zerlegen(anfrage["abfrage_bytes"])],
        "user_agent": anfrage["kopfzeilen"].get("user-agent", ""),
        "stoerung": stoerung["modus"] if stoerung else None,
        "tls": tls,
        "gesendet": 0,
    }
    with schloss:
        letzte_nr += 1
        eintrag["nr"] = letzte_nr
        eintraege.append(eintrag)
    # Die Uhr gleich nach der Rückkehr von send, vor der Sperre.
    leitung.zaehler_setzen(lambda n, vor: _gesendet(eintrag, n, vor, time.monotonic_ns()))
    if ausgeben:
        ziel = pfad + ("?" + anfrage["abfrage"] if anfrage["abfrage"] else "")
        print(f"{anfrage['methode']} {ziel}" + (f" [{stoerung['modus']}]" if stoerung else ""),
              file=sys.stderr, flush=True)


def _gesendet(eintrag, n, vor, nach):
    with schloss:
        eintrag["gesendet"] += n
        if n > 0:
            eintrag["zuletzt_vor_ns"] = vor
            eintrag["zuletzt_ns"] = nach


def lesen(ab):
    with schloss:
        return [dict(e) for e in eintraege if e["nr"] > ab]


def leeren():
    with schloss:
        eintraege.clear()
