"""Das Anfrageprotokoll: jede Anfrage an Spiel-Endpunkte und Karte, in
Reihenfolge, mit Zeit und den Bytes der Antwort, die der Server losgeworden
ist. Die Steuerung selbst wird nicht protokolliert."""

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
    eintrag = {
        "zeit": time.time(),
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
    leitung.zaehler_setzen(lambda n: _gesendet(eintrag, n))
    if ausgeben:
        ziel = pfad + ("?" + anfrage["abfrage"] if anfrage["abfrage"] else "")
        print(f"{anfrage['methode']} {ziel}" + (f" [{stoerung['modus']}]" if stoerung else ""),
              file=sys.stderr, flush=True)


def _gesendet(eintrag, n):
    with schloss:
        eintrag["gesendet"] += n


def lesen(ab):
    with schloss:
        return [dict(e) for e in eintraege if e["nr"] > ab]


def leeren():
    with schloss:
        eintraege.clear()
