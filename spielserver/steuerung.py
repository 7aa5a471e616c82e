"""Die Steuerung unter /steuerung/ für Tests und Vorführung.

Eingabe: ein JSON-Objekt im Körper (POST) oder die Abfrageparameter (GET);
jeder Parameterwert wird als JSON gelesen, wenn das geht (x=1 ist eine Zahl,
pos=[1,2,3] eine Liste), sonst als Text. Ausgabe: immer JSON mit "ok".
"""

import json
import time

import protokoll
import stoerungen
import tls
import welt
from anfrage import parameter_zerlegen

STAU_GRENZE_MS = 60000
# Vom laufenden Server gesetzt (netz.Spielserver.stau): ms -> False, wenn schon
# ein Stau läuft. Ein Haken statt eines Imports, sonst hingen netz und
# steuerung im Kreis aneinander.
stau_ausloesen = None


def _daten(abfrage, koerper):
    daten = {}
    for schluessel, wert in parameter_zerlegen(abfrage):
        try:
            daten[schluessel] = json.loads(wert)
        except ValueError:
            daten[schluessel] = wert
    if koerper.strip():
        try:
            inhalt = json.loads(koerper.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return None, "Körper ist kein gültiges JSON"
        if not isinstance(inhalt, dict):
            return None, "Körper muss ein JSON-Objekt sein"
        daten.update(inhalt)
    return daten, None


def _fehler(text, status=400):
    return status, {"ok": False, "fehler": text}


def _spieler_fuer(daten):
    code = daten.get("code")
    if not isinstance(code, str):
        return None, "code fehlt"
    s = welt.spieler_zum_code(code)
    if s is None:
        return None, f"unbekannter code {code}"
    return s, None


# ---------------------------------------------------------------- Befehle

def zustand(daten):
    return 200, {"ok": True, **welt.zustand()}


def zuruecksetzen(daten):
    fehler = welt.neu_laden()
    if fehler:
        return _fehler(fehler, 500)
    if daten.get("protokoll", True):
        protokoll.leeren()
        tls.leeren()
    if daten.get("stoerungen", True):
        stoerungen.leeren()
    return 200, {"ok": True}


def spieler(daten):
    s, fehler = welt.spieler_setzen(daten)
    if fehler:
        return _fehler(fehler)
    return 200, {"ok": True, "spieler": json.loads(json.dumps(s))}


def spieler_entfernen(daten):
    with welt.schloss:
        if welt.spieler.pop(daten.get("code"), None) is None:
            return _fehler("unbekannter code")
    return 200, {"ok": True}


def bewegen(daten):
    """Setzt Position (pos oder x/y/z), auf Wunsch Blickrichtung."""
    with welt.schloss:
        s, fehler = _spieler_fuer(daten)
        if fehler:
            return _fehler(fehler)
        aenderung = {"code": s["code"]}
        if "pos" in daten:
            aenderung["pos"] = daten["pos"]
        else:
            aenderung["pos"] = [daten.get("x", s["pos"][0]), daten.get("y", s["pos"][1]),
                                daten.get("z", s["pos"][2])]
        if "blick" in daten:
            aenderung["blick"] = daten["blick"]
        return spieler(aenderung)


def tier(daten):
    """Art, Wassertier, im Spiel, Wachstum, Leben eines vorhandenen Spielers."""
    erlaubt = {"code", "art", "wassertier", "im_spiel", "wachstum", "leben"}
    with welt.schloss:
        _, fehler = _spieler_fuer(daten)
        if fehler:
            return _fehler(fehler)
        fremd = set(daten) - erlaubt
        if fremd:
            return _fehler("unbekannte Felder: " + ", ".join(sorted(fremd)))
        return spieler(daten)


def ereignis(daten):
    """Eine Lager-Aktion, als käme sie vom Discord-Brett oder aus dem Spielchat:
    dieselben Regeln wie über das Plugin, mit Ereignis."""
    aktion = daten.get("aktion")
    quelle = daten.get("quelle", "discord")
    if quelle not in ("discord", "spielchat", "plugin"):
        return _fehler("quelle muss discord, spielchat oder plugin sein")
    with welt.schloss:
        s, fehler = _spieler_fuer(daten)
        if fehler:
            return _fehler(fehler)
        if aktion == "einlagern":
            text, e = welt.einlagern(s, quelle)
        elif aktion in ("ausparken", "rausholen"):
            text, e = welt.rausholen(s, daten.get("nr", ""), quelle)
        elif aktion in ("loeschen", "löschen"):
            text, e = welt.loeschen(s, daten.get("nr", ""), quelle)
        else:
            return _fehler("aktion muss einlagern, ausparken oder loeschen sein")
    return 200, {"ok": True, "antwort": text, "ereignis": e}


def ereignis_roh(daten):
    """Ein Ereignis beliebiger Art, ohne das Lager zu ändern."""
    typ = daten.get("typ")
    art = daten.get("art", "Unbekannt")
    if not isinstance(typ, str) or not typ or len(typ) > 15 or " " in typ:
        return _fehler("typ: ein Wort, höchstens 15 Zeichen")
    if not isinstance(art, str) or not art or " " in art or len(art.encode("utf-8")) > 63:
        return _fehler("art: ein Wort, höchstens 63 Bytes")
    nr, wachstum = daten.get("nr", 1), daten.get("wachstum", 0)
    if not isinstance(nr, int) or not isinstance(wachstum, int):
        return _fehler("nr und wachstum müssen ganze Zahlen sein")
    e, fehler = welt.ereignis_roh(daten.get("code"), typ, nr, wachstum, art,
                                  daten.get("quelle", "discord"))
    if fehler:
        return _fehler(fehler)
    return 200, {"ok": True, "ereignis": e}


def ereignisse_neu_zaehlen(daten):
    """Die Ereignisse zählen neu ab `ab` (ohne: ab der Startnummer der Welt)."""
    ab = daten.get("ab")
    if ab is not None and (not isinstance(ab, int) or isinstance(ab, bool) or not 1 <= ab <= 2**31 - 1):
        return _fehler("ab muss eine ganze Zahl von 1 bis 2147483647 sein")
    return 200, {"ok": True, "jetzt": welt.ereignisse_neu_zaehlen(ab)}


def bots(daten):
    if not isinstance(daten.get("pausiert"), bool):
        return _fehler("pausiert muss true oder false sein")
    welt.pausieren(daten["pausiert"])
    return 200, {"ok": True, "pausiert": daten["pausiert"]}


def schritt(daten):
    n = daten.get("n", 1)
    if not isinstance(n, int) or isinstance(n, bool) or not 0 <= n <= 100000:
        return _fehler("n muss eine ganze Zahl von 0 bis 100000 sein")
    welt.schritte(n)
    return 200, {"ok": True, "schritt": welt.schritt_zaehler}


def protokoll_lesen(daten):
    ab = daten.get("ab", 0)
    if not isinstance(ab, int):
        return _fehler("ab muss eine ganze Zahl sein")
    return 200, {"ok": True, "anfragen": protokoll.lesen(ab)}


def protokoll_leeren(daten):
    protokoll.leeren()
    tls.leeren()
    return 200, {"ok": True}


def stoerung(daten):
    if isinstance(daten.get("modus"), str) and daten["modus"] in stoerungen.HANDSCHLAG_MODI \
            and tls.kontext is None:
        return _fehler("Handschlag-Störungen nur mit --tls")
    s, fehler = stoerungen.setzen(daten)
    if fehler:
        return _fehler(fehler)
    return 200, {"ok": True, "stoerung": s}


def stoerungen_lesen(daten):
    return 200, {"ok": True, "stoerungen": stoerungen.alle()}


def stoerungen_leeren(daten):
    stoerungen.leeren()
    return 200, {"ok": True}


def stau(daten):
    """Der Server nimmt ms Millisekunden lang keine Verbindung an (netz.Spielserver.stau)."""
    ms = daten.get("ms")
    if not isinstance(ms, int) or isinstance(ms, bool) or not 1 <= ms <= STAU_GRENZE_MS:
        return _fehler(f"ms muss eine ganze Zahl von 1 bis {STAU_GRENZE_MS} sein")
    if stau_ausloesen is None or not stau_ausloesen(ms):
        return _fehler("schon im Stau")
    return 200, {"ok": True, "ms": ms}


def tls_lesen(daten):
    """Jede TLS-Verbindung mit Nummer > ab: Name (SNI), Version, wie sie endete."""
    ab = daten.get("ab", 0)
    if not isinstance(ab, int):
        return _fehler("ab muss eine ganze Zahl sein")
    return 200, {"ok": True, "tls": tls.kontext is not None, "hoechstens": tls.hoechstens,
                 "verbindungen": tls.verbindungen(ab)}


def tls_zertifikat(daten):
    """Ab der nächsten Verbindung ein anderes Zertifikat (Pfade zu PEM-Dateien)."""
    if tls.kontext is None:
        return _fehler("nur mit --tls")
    zert, schluessel = daten.get("zert"), daten.get("schluessel")
    if not isinstance(zert, str) or not isinstance(schluessel, str):
        return _fehler("zert und schluessel: Pfade zu PEM-Dateien")
    fehler = tls.tauschen(zert, schluessel)
    if fehler:
        return _fehler(fehler)
    return 200, {"ok": True, "zert": zert}


def uhr(daten):
    """Die monotone Uhr des Servers (wie angekommen_ns im Protokoll): wer sie
    zwischen zwei eigenen Lesungen derselben Uhr abfragt, sieht, ob beide Seiten
    wirklich eine Uhr haben."""
    return 200, {"ok": True, "monotonic_ns": time.monotonic_ns()}


def hilfe_erledigen(daten):
    nr = daten.get("nr")
    with welt.schloss:
        for a in welt.hilfe_anfragen:
            if nr is None or a["nr"] == nr:
                a["offen"] = False
    return 200, {"ok": True}


BEFEHLE = {
    "/steuerung/zustand": zustand,
    "/steuerung/zuruecksetzen": zuruecksetzen,
    "/steuerung/spieler": spieler,
    "/steuerung/spieler/entfernen": spieler_entfernen,
    "/steuerung/bewegen": bewegen,
    "/steuerung/tier": tier,
    "/steuerung/ereignis": ereignis,
    "/steuerung/ereignis/roh": ereignis_roh,
    "/steuerung/ereignisse/neu_zaehlen": ereignisse_neu_zaehlen,
    "/steuerung/bots": bots,
    "/steuerung/schritt": schritt,
    "/steuerung/protokoll": protokoll_lesen,
    "/steuerung/protokoll/leeren": protokoll_leeren,
    "/steuerung/stoerung": stoerung,
    "/steuerung/stoerungen": stoerungen_lesen,
    "/steuerung/stoerungen/leeren": stoerungen_leeren,
    "/steuerung/hilfe/erledigen": hilfe_erledigen,
    "/steuerung/stau": stau,
    "/steuerung/tls": tls_lesen,
    "/steuerung/tls/zertifikat": tls_zertifikat,
    "/steuerung/uhr": uhr,
}


def bearbeiten(pfad, abfrage, koerper):
    """Gibt (HTTP-Status, JSON-Text) zurück."""
    befehl = BEFEHLE.get(pfad.rstrip("/"))
    if befehl is None:
        status, antwort = _fehler("unbekannter Befehl; bekannt: " + ", ".join(BEFEHLE), 404)
    else:
        daten, fehler = _daten(abfrage, koerper)
        if fehler:
            status, antwort = _fehler(fehler)
        else:
            status, antwort = befehl(daten)
    return status, json.dumps(antwort, ensure_ascii=False, indent=1) + "\n"
