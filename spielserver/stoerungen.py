"""Störungsarten für Ausfall- und Zuverlässigkeitstests.

Eine Störung gilt für alle Pfade, die mit `pfad` beginnen (oder genau `pfad`
sind, wenn `genau` gesetzt ist), und für `anzahl` Anfragen (-1 = alle).
Die erste passende Störung mit Restanzahl wird angewendet. Die Steuerung
unter /steuerung/ ist nie betroffen.

Die Handschlag-Störungen (tls_*) wirken vor jeder Anfrage, also vor dem Pfad:
sie gelten für die nächsten `anzahl` TLS-Verbindungen, ihr Pfad ist immer "/".
"""

import threading

import leitung

schloss = threading.Lock()
liste = []
naechste_nr = 1

MODI = ("verweigern", "schweigen", "kopf_dann_stillstand", "teilkoerper",
        "verzoegert", "status", "riesig", "ungueltiges_utf8", "lange_zeilen", "tropfen",
        "abriss_ohne_laenge", "dringendes_byte", "tls_schweigen", "tls_teil")
HANDSCHLAG_MODI = ("tls_schweigen", "tls_teil")

UNGUELTIG = b"\xc3\x28\xff\xfe\xed\xa0\x80"


def setzen(daten):
    """Legt eine Störung an. Gibt (Störung, None) oder (None, Fehlertext) zurück."""
    global naechste_nr
    if not isinstance(daten, dict):
        return None, "Objekt erwartet"
    modus = daten.get("modus")
    pfad = daten.get("pfad", "/" if modus in HANDSCHLAG_MODI else "")
    anzahl = daten.get("anzahl", -1)
    parameter = daten.get("parameter", {}) or {}
    if not isinstance(pfad, str) or not pfad.startswith("/"):
        return None, "pfad muss mit / beginnen"
    if pfad.startswith("/steuerung"):
        return None, "die Steuerung kann nicht gestört werden"
    if modus not in MODI:
        return None, "modus muss einer von " + ", ".join(MODI) + " sein"
    if modus in HANDSCHLAG_MODI and (pfad != "/" or daten.get("genau")):
        return None, "eine Handschlag-Störung gilt für jede Verbindung: pfad ist /, nicht genau"
    if not isinstance(anzahl, int) or isinstance(anzahl, bool) or (anzahl < 1 and anzahl != -1):
        return None, "anzahl muss -1 oder eine ganze Zahl ab 1 sein"
    if not isinstance(parameter, dict):
        return None, "parameter muss ein Objekt sein"
    fehler = _parameter_pruefen(modus, parameter)
    if fehler:
        return None, fehler
    with schloss:
        s = {"nr": naechste_nr, "pfad": pfad, "genau": bool(daten.get("genau", False)),
             "modus": modus, "anzahl": anzahl, "parameter": parameter, "angewendet": 0}
        naechste_nr += 1
        liste.append(s)
        return dict(s), None


def _parameter_pruefen(modus, p):
    ganze = {"verzoegert": ("ms",), "schweigen": ("ms",), "kopf_dann_stillstand": ("ms",),
             "teilkoerper": ("bytes",), "abriss_ohne_laenge": ("bytes",), "dringendes_byte": ("ms",),
             "tls_schweigen": ("ms",), "tls_teil": ("bytes", "ms"),
             "status": ("code",),
             "riesig": ("bytes",),
             "lange_zeilen": ("laenge",), "tropfen": ("bytes", "ms")}
    for name in ganze.get(modus, ()):
        if name in p and (not isinstance(p[name], int) or isinstance(p[name], bool)
                          or p[name] < 0):
            return f"parameter.{name} muss eine ganze Zahl ab 0 sein"
    if modus == "status" and not 100 <= p.get("code", 500) <= 999:
        return "parameter.code muss ein HTTP-Status sein"
    if "koerper" in p and not isinstance(p["koerper"], str):
        return "parameter.koerper muss ein Text sein"
    for name in ("bytes_hex", "koerper_hex"):
        if name in p:
            try:
                bytes.fromhex(p[name])
            except (TypeError, ValueError):
                return f"parameter.{name} muss Hex-Ziffern enthalten"
    return None


def finden(pfad):
    """Die Störung, die für diese Anfrage gilt (als Kopie), oder None.
    Zählt die Anwendung gleich mit."""
    with schloss:
        for s in liste:
            if s["anzahl"] == 0 or s["modus"] in HANDSCHLAG_MODI:
                continue
            passt = pfad == s["pfad"] if s["genau"] else pfad.startswith(s["pfad"])
            if not passt:
                continue
            return _anwenden(s)
    return None


def _anwenden(s):
    """Zählt eine Anwendung der Störung s (unter dem Schloss) und gibt sie als Kopie."""
    if s["anzahl"] > 0:
        s["anzahl"] -= 1
    s["angewendet"] += 1
    return dict(s)


def handschlag_finden():
    """Die Handschlag-Störung für diese TLS-Verbindung (als Kopie), oder None."""
    with schloss:
        for s in liste:
            if s["anzahl"] == 0 or s["modus"] not in HANDSCHLAG_MODI:
                continue
            return _anwenden(s)
    return None


def alle():
    with schloss:
        return [dict(s) for s in liste]


def leeren():
    with schloss:
        liste.clear()


# ---------------------------------------------------------------- Ausführung

def _riesig(koerper, p):
    groesse = p.get("bytes", 102400)
    zeile = ("fuell " + "x" * 93 + "\n").encode("ascii")
    daten = bytearray(koerper)
    while len(daten) < groesse:
        daten += zeile
    return bytes(daten[:max(groesse, len(koerper))])


def _zeilenweise(koerper, anhaengen):
    """Wendet `anhaengen` auf jede Zeile (ohne LF) an; ein leerer Körper
    wird zu einer Zeile."""
    if koerper == b"":
        return anhaengen(b"") + b"\n"
    zeilen = koerper.split(b"\n")
    letzte_leer = zeilen[-1] == b""
    if letzte_leer:
        zeilen = zeilen[:-1]
    ergebnis = b"\n".join(anhaengen(z) for z in zeilen)
    return ergebnis + (b"\n" if letzte_leer else b"")


def _ungueltig(koerper, p):
    schlecht = bytes.fromhex(p["bytes_hex"]) if "bytes_hex" in p else UNGUELTIG
    return _zeilenweise(koerper, lambda z: z + b" " + schlecht)


def _lange_zeilen(koerper, p):
    laenge = p.get("laenge", 300)
    zeichen = str(p.get("zeichen", "x")).encode("utf-8")[:1] or b"x"

    def strecken(zeile):
        if len(zeile) >= laenge:
            return zeile
        if len(zeile) == 0:
            return zeichen * laenge
        return zeile + b" " + zeichen * (laenge - len(zeile) - 1)
    return _zeilenweise(koerper, strecken)


def ausfuehren(sock, s, status, typ, koerper):
    """Schickt die gestörte Antwort. `koerper` ist die ungestörte Antwort."""
    modus, p = s["modus"], s["parameter"]
    if modus == "kopf_dann_stillstand":
        if leitung.senden(sock, leitung.kopf_bauen(status, typ, len(koerper))):
            leitung.halten(sock, p.get("ms"))
        else:
            leitung.hart_schliessen(sock)
        return
    if modus == "tropfen":
        # Der Kopf mit der vollen Content-Length, dann der Körper in kleinen
        # Stücken mit Pausen: hält jede Stillstandsgrenze ein und dauert doch ewig.
        schritt = max(1, p.get("bytes", 10))
        pause = p.get("ms", 100)
        if not leitung.senden(sock, leitung.kopf_bauen(status, typ, len(koerper))):
            leitung.hart_schliessen(sock)
            return
        for anfang in range(0, len(koerper), schritt):
            if not leitung.warten(pause) or not leitung.senden(sock, koerper[anfang:anfang + schritt]):
                leitung.hart_schliessen(sock)
                return
        leitung.sauber_schliessen(sock)
        return
    if modus == "teilkoerper":
        teil = p.get("bytes", len(koerper) // 2)
        teil = min(teil, max(0, len(koerper) - 1))
        leitung.senden(sock, leitung.kopf_bauen(status, typ, len(koerper)) + koerper[:teil])
        leitung.sauber_schliessen(sock)
        return
    if modus == "dringendes_byte":
        # Die ganze Antwort, vorher ein Byte als dringend (TCP-Urgent, OOB) und
        # eine Pause: es gehört nicht zum Körper, und ein Client, der darauf
        # wartet, darf die Antwort deshalb nicht verwerfen.
        kopf = leitung.kopf_bauen(status, typ, len(koerper))
        if leitung.senden(sock, kopf):
            leitung.dringend_senden(sock, b"!")
            if leitung.warten(p.get("ms", 300)):
                leitung.senden(sock, koerper)
        leitung.sauber_schliessen(sock)
        return
    if modus == "abriss_ohne_laenge":
        # Kopf ohne Content-Length, ein Teil des Körpers, dann ein RST: ein
        # Client, der das Zurücksetzen nicht vom Schließen unterscheidet (Wine),
        # hielte den Teil für den ganzen Körper.
        teil = p.get("bytes", len(koerper) // 2)
        teil = min(teil, max(0, len(koerper) - 1))
        leitung.senden(sock, leitung.kopf_bauen(status, typ, None) + koerper[:teil])
        leitung.hart_schliessen(sock)
        return
    if modus == "status":
        code = p.get("code", 500)
        standard = "Nicht gefunden\n" if code == 404 else "Interner Serverfehler\n"
        # koerper_hex: rohe Bytes, auch solche, die kein UTF-8 sind.
        if "koerper_hex" in p:
            text = bytes.fromhex(p["koerper_hex"])
        else:
            text = p.get("koerper", standard).encode("utf-8")
        leitung.antwort_senden(sock, code, p.get("typ", "text/plain; charset=utf-8"), text)
        return
    if modus == "riesig":
        koerper = _riesig(koerper, p)
    elif modus == "ungueltiges_utf8":
        koerper = _ungueltig(koerper, p)
    elif modus == "lange_zeilen":
        koerper = _lange_zeilen(koerper, p)
    leitung.antwort_senden(sock, status, typ, koerper)
