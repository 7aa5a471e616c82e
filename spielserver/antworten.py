"""Die Antworten der Spiel-Endpunkte, Zeile für Zeile im Leitungsformat.

Jede Funktion bekommt die dekodierten Abfrageparameter (dict Text -> Text)
und gibt den Antworttext zurück. Alle Antworten enden ihre Zeilen mit LF.
"""

import spielanbindung as spiel

TEXT = "text/plain; charset=utf-8"
UNBEKANNT = "Zugangscode unbekannt"


def zahl(wert):
    """Zahl mit zwei Nachkommastellen, ohne "-0.00"."""
    text = f"{wert:.2f}"
    return "0.00" if text == "-0.00" else text


def _spieler(parameter):
    """Der Spieler zum Code, oder None."""
    return spiel.spieler(parameter.get("code", ""))


# ---------------------------------------------------------------- /ts/umgebung

def umgebung(parameter):
    code = parameter.get("code", "")
    if code == "":
        return "aus — kein Zugangscode\n"
    with spiel.schloss:
        s = spiel.spieler(code)
        if s is None:
            return "aus — Zugangscode unbekannt\n"
        kennung = parameter.get("kennung", "")
        pruefen = spiel.kennung_pruefen()
        if pruefen and kennung == "":
            return "aus — keine TeamSpeak-Kennung gesendet\n"
        if pruefen and s["kennung"] and kennung != s["kennung"]:
            return "aus — Zugangscode gehört zu einer anderen TeamSpeak-Kennung\n"
        # ohne feste Kennung lernt der Server sie aus der Anfrage
        if kennung and (not s["kennung"] or not pruefen) and spiel.kennung_gueltig(kennung):
            s["kennung"] = kennung
        modus = parameter.get("modus")
        if modus is not None:
            # unbekannte Wörter zählen wie "normal", so wie das Plugin es sendet
            s["modus"] = modus if modus in spiel.REICHWEITE else "normal"
        if not s["im_spiel"]:
            return "aus — du bist nicht im Spiel\n"
        x, y, z = s["pos"]
        fx, fy, fz = s["blick"]
        kx, ky = spiel.kartenzahlen(s)
        zeilen = [
            f"selbst {zahl(x)} {zahl(y)} {zahl(z)} {zahl(fx)} {zahl(fy)} {zahl(fz)}",
            f"karte {zahl(kx)} {zahl(ky)}",
            "beute ja" if s["wassertier"] else "beute nein",
        ]
        for n in spiel.hoerbare(s):
            nx, ny, nz = n["pos"]
            zeilen.append(f"nah {n['kennung']} {zahl(nx)} {zahl(ny)} {zahl(nz)}")
    return "\n".join(zeilen) + "\n"


# ---------------------------------------------------------------- /ts/beute

def beute(parameter):
    with spiel.schloss:
        s = _spieler(parameter)
        if s is None:
            return "aus - " + UNBEKANNT + "\n"
        if not s["im_spiel"]:
            return "aus - du bist nicht im Spiel\n"
        if not s["wassertier"]:
            return "aus - nur für Wassertiere\n"
        zeilen = ["ok"]
        for p in spiel.beuteplaetze():
            zeilen.append(f"{p['art']} {p['x']:.1f} {p['y']:.1f}")
    return "\n".join(zeilen) + "\n"


# ---------------------------------------------------------------- Lager-Aktionen

def _aktion(parameter, was):
    with spiel.schloss:
        s = _spieler(parameter)
        if s is None:
            return "aus " + UNBEKANNT + ".\n"
        if was == "einlagern":
            text, _ = spiel.einlagern(s)
        elif was == "ausparken":
            text, _ = spiel.rausholen(s, parameter.get("nr", ""))
        else:
            text, _ = spiel.loeschen(s, parameter.get("nr", ""))
    return text + "\n"


def einlagern(parameter):
    return _aktion(parameter, "einlagern")


def ausparken(parameter):
    return _aktion(parameter, "ausparken")


def loeschen(parameter):
    return _aktion(parameter, "loeschen")


# ---------------------------------------------------------------- /ts/lager/ereignisse

def ereignisse(parameter):
    seit_text = parameter.get("seit", "0").strip()
    try:
        seit = int(seit_text)
    except ValueError:
        seit = 0
    with spiel.schloss:
        s = _spieler(parameter)
        if s is None:
            return "aus " + UNBEKANNT + "\n"
        zeilen = ["ok", f"jetzt {spiel.ereignis_jetzt()}"]
        for e in spiel.ereignisse_seit(s, seit):
            zeilen.append(f"ereignis {e['id']} {e['typ']} {e['nr']} {e['wachstum']} {e['art']}")
    return "\n".join(zeilen) + "\n"


# ---------------------------------------------------------------- /ts/lager, /ts/punkte

def lager(parameter):
    with spiel.schloss:
        s = _spieler(parameter)
        if s is None:
            return "aus " + UNBEKANNT + "\n"
        grund = spiel.einlagern_grund(s)
        if s["im_spiel"]:
            figur = (f"figur {s['art']}|{s['wachstum']}|{s['leben']}|"
                     f"{0 if grund else 1}|{grund}")
        else:
            figur = f"figur -|0|0|0|{grund}"
        zeilen = ["ok", figur]
        for p in s["plaetze"]:
            warum = spiel.rausholen_grund(s, p)
            zeilen.append(f"platz {p['nr']}|{p['art']}|{p['wachstum']}|{p['zustand']}|"
                          f"{0 if warum else 1}|{warum}")
    return "\n".join(zeilen) + "\n"


def punkte(parameter):
    with spiel.schloss:
        s = _spieler(parameter)
        if s is None:
            return "aus " + UNBEKANNT + "\n"
        rest = max(0, (s["rest_ms"] + 999) // 1000)
        rang = s["rang"].replace(" ", "_")
        if rang:
            return f"ok {s['punkte']} {rest} {rang}\n"
        return f"ok {s['punkte']} {rest}\n"


# ---------------------------------------------------------------- /ts/lager/hilfe

def hilfe(parameter):
    with spiel.schloss:
        s = _spieler(parameter)
        if s is None:
            return "Zugangscode unbekannt - Hilfe geht nur mit gültigem Code.\n"
        anfrage, neu = spiel.hilfe_bitten(s, parameter.get("nr", ""))
    if neu:
        return (f"Deine Hilfe-Anfrage Nr. {anfrage['nr']} ist beim Team angekommen - "
                "jemand meldet sich bald im TeamSpeak.\n")
    return (f"Deine Hilfe-Anfrage Nr. {anfrage['nr']} ist noch offen - "
            "das Team meldet sich bald.\n")


# ---------------------------------------------------------------- Verteilung

LOESCHEN_PFAD = "/ts/lager/löschen".encode("utf-8")

TEXT_ENDPUNKTE = {
    b"/ts/umgebung": umgebung,
    b"/ts/beute": beute,
    b"/ts/lager": lager,
    b"/ts/punkte": punkte,
    b"/ts/lager/ereignisse": ereignisse,
    b"/ts/lager/einlagern": einlagern,
    b"/ts/lager/ausparken": ausparken,
    LOESCHEN_PFAD: loeschen,
    b"/ts/lager/hilfe": hilfe,
}
