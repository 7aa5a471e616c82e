"""Die simulierte Spielwelt: Spieler, Hörweite, Lager, Ereignisse, Punkte, Bots.

Aller Zustand liegt in Modulvariablen und wird nur unter `schloss` gelesen
oder geändert. Fehler kommen als Rückgabewert (Text oder None), nicht als
Ausnahme.
"""

import json
import math
import threading
import time

import karte

schloss = threading.RLock()

REICHWEITE = {"fluestern": 5.0, "normal": 15.0, "rufen": 100.0}
MAX_NAH = 64
MAX_PLAETZE = 3
EINGEPARKT = "eingeparkt"

weltdatei = ""
einstellungen = {}
spieler = {}          # Zugangscode -> Spieler (dict), in Reihenfolge des Anlegens
ereignisse = []       # alle Lager-Ereignisse, älteste zuerst
letzte_ereignis_id = 0
ereignis_start = 1000  # Startnummer der Weltdatei (bei "zeit": die beim Laden)
hilfe_anfragen = []
beute = []
bots_pausiert = True
schritt_zaehler = 0


# ---------------------------------------------------------------- Laden

def _zahl(wert):
    return isinstance(wert, (int, float)) and not isinstance(wert, bool)


def _vektor(wert):
    return isinstance(wert, list) and len(wert) == 3 and all(_zahl(v) for v in wert)


def _wort_pruefen(text, name, hoechstens):
    """Arten und Zustandswörter gehen als ein Wort über die Leitung."""
    if not isinstance(text, str) or text == "":
        return f"{name} fehlt oder ist kein Text"
    if len(text.encode("utf-8")) > hoechstens:
        return f"{name} ist länger als {hoechstens} Bytes"
    for zeichen in " |\t\r\n":
        if zeichen in text:
            return f"{name} darf keine Leerzeichen, Tabulatoren, Zeilenumbrüche oder '|' enthalten"
    return None


def _text_pruefen(text, name, hoechstens):
    if not isinstance(text, str):
        return f"{name} ist kein Text"
    if len(text.encode("utf-8")) > hoechstens:
        return f"{name} ist länger als {hoechstens} Bytes"
    if "\n" in text or "\r" in text or "|" in text:
        return f"{name} darf keine Zeilenumbrüche und kein '|' enthalten"
    return None


def _platz_pruefen(p):
    if not isinstance(p, dict):
        return "ein Platz ist kein Objekt"
    if not isinstance(p.get("nr"), int) or not 1 <= p["nr"] <= MAX_PLAETZE:
        return "Platznummer muss 1 bis 3 sein"
    fehler = _wort_pruefen(p.get("art"), "Art des Platzes", 31)
    if fehler:
        return fehler
    if not isinstance(p.get("wachstum", 0), int):
        return "Wachstum des Platzes muss eine ganze Zahl sein"
    fehler = _wort_pruefen(p.get("zustand", EINGEPARKT), "Zustand", 15)
    if fehler:
        return fehler
    return _text_pruefen(p.get("sperre", ""), "Sperre", 111)


def kennung_gueltig(kennung):
    """Eine Kennung muss als ein Wort in eine "nah "-Zeile passen."""
    if len(kennung.encode("utf-8")) > 63:
        return False
    return not any(z.isspace() or ord(z) < 32 for z in kennung)


def _neuer_spieler(code):
    return {
        "code": code, "name": "", "kennung": "", "im_spiel": False,
        "art": "", "wassertier": False, "wachstum": 0, "leben": 100,
        "pos": [0.0, 0.0, 0.0], "blick": [0.0, 0.0, 1.0], "karte": None,
        "punkte": 0, "rest_ms": 600000, "rang": "Standard", "modus": "normal",
        "plaetze": [], "respawn_schritte": 0, "respawn_wachstum": 10,
        "respawn_in": 0, "bot": None,
    }


def spieler_setzen(daten):
    """Legt einen Spieler an oder ändert die angegebenen Felder.
    Gibt (spieler, None) oder (None, Fehlertext) zurück."""
    if not isinstance(daten, dict):
        return None, "Spielerdaten müssen ein Objekt sein"
    code = daten.get("code")
    if not isinstance(code, str) or code == "":
        return None, "code fehlt"
    with schloss:
        alt = spieler.get(code)
        neu = json.loads(json.dumps(alt)) if alt else _neuer_spieler(code)
        fehler = _felder_uebernehmen(neu, daten)
        if fehler:
            return None, fehler
        spieler[code] = neu
        return neu, None


def _felder_uebernehmen(s, daten):
    for schluessel, wert in daten.items():
        if schluessel == "code":
            continue
        if schluessel in ("name", "kennung"):
            if not isinstance(wert, str):
                return f"{schluessel} muss ein Text sein"
            if schluessel == "kennung" and wert and not kennung_gueltig(wert):
                return "kennung: höchstens 63 Bytes, ohne Leerzeichen und Steuerzeichen"
        elif schluessel in ("im_spiel", "wassertier"):
            if not isinstance(wert, bool):
                return f"{schluessel} muss true oder false sein"
        elif schluessel == "art":
            if wert != "":
                fehler = _wort_pruefen(wert, "art", 31)
                if fehler:
                    return fehler
        elif schluessel in ("wachstum", "leben", "punkte", "respawn_schritte",
                            "respawn_wachstum"):
            if not isinstance(wert, int) or isinstance(wert, bool):
                return f"{schluessel} muss eine ganze Zahl sein"
        elif schluessel == "rest_s":
            if not _zahl(wert) or wert < 0:
                return "rest_s muss eine Zahl ab 0 sein"
            s["rest_ms"] = int(wert * 1000)
            continue
        elif schluessel in ("pos", "blick"):
            if not _vektor(wert):
                return f"{schluessel} muss [x, y, z] sein"
            wert = [float(v) for v in wert]
        elif schluessel == "karte":
            if wert is not None and not (isinstance(wert, list) and len(wert) == 2
                                         and all(_zahl(v) for v in wert)):
                return "karte muss [X, Y] oder null sein"
        elif schluessel == "rang":
            fehler = _text_pruefen(wert, "rang", 47)
            if fehler:
                return fehler
        elif schluessel == "modus":
            if wert not in REICHWEITE:
                return "modus muss fluestern, normal oder rufen sein"
        elif schluessel == "plaetze":
            if not isinstance(wert, list) or len(wert) > MAX_PLAETZE:
                return "plaetze muss eine Liste mit höchstens 3 Plätzen sein"
            for p in wert:
                fehler = _platz_pruefen(p)
                if fehler:
                    return fehler
            if len({p["nr"] for p in wert}) != len(wert):
                return "Platznummern doppelt"
            wert = sorted(({"nr": p["nr"], "art": p["art"],
                            "wachstum": p.get("wachstum", 0),
                            "zustand": p.get("zustand", EINGEPARKT),
                            "sperre": p.get("sperre", "")} for p in wert),
                          key=lambda p: p["nr"])
        elif schluessel == "bot":
            fehler = _bot_pruefen(wert)
            if fehler:
                return fehler
            if wert is not None:
                wert = _bot_anlegen(s, wert)
        else:
            return f"unbekanntes Feld {schluessel}"
        s[schluessel] = wert
    return None


def _bot_pruefen(b):
    if b is None:
        return None
    if not isinstance(b, dict):
        return "bot muss ein Objekt oder null sein"
    pfad = b.get("pfad")
    if not isinstance(pfad, list) or len(pfad) < 1 or not all(_vektor(p) for p in pfad):
        return "bot.pfad muss eine Liste von [x, y, z] sein"
    if not _zahl(b.get("geschwindigkeit", 3)) or b.get("geschwindigkeit", 3) < 0:
        return "bot.geschwindigkeit muss eine Zahl ab 0 sein"
    modi = b.get("modi", ["normal"])
    if not isinstance(modi, list) or not modi or any(m not in REICHWEITE for m in modi):
        return "bot.modi muss eine Liste aus fluestern, normal, rufen sein"
    if not isinstance(b.get("modus_alle", 40), int) or b.get("modus_alle", 40) < 1:
        return "bot.modus_alle muss eine ganze Zahl ab 1 sein"
    return None


def _bot_anlegen(s, b):
    pfad = [[float(v) for v in p] for p in b["pfad"]]
    s["pos"] = list(pfad[0])
    modi = list(b.get("modi", ["normal"]))
    s["modus"] = modi[0]
    return {"pfad": pfad, "geschwindigkeit": float(b.get("geschwindigkeit", 3)),
            "modi": modi, "modus_alle": b.get("modus_alle", 40),
            "ziel": 1 % len(pfad), "schritte": 0}


def laden(pfad):
    """Liest eine Weltdatei und ersetzt den ganzen Zustand. Gibt None oder
    einen Fehlertext zurück."""
    global weltdatei
    try:
        with open(pfad, encoding="utf-8") as datei:
            daten = json.load(datei)
    except (OSError, ValueError) as fehler:
        return f"Weltdatei {pfad} nicht lesbar: {fehler}"
    weltdatei = pfad
    return _uebernehmen(daten)


def neu_laden():
    return laden(weltdatei)


def _uebernehmen(daten):
    global einstellungen, letzte_ereignis_id, ereignis_start, beute, bots_pausiert, schritt_zaehler
    if not isinstance(daten, dict) or not isinstance(daten.get("spieler", []), list):
        return "Weltdatei: Objekt mit Liste 'spieler' erwartet"
    start = daten.get("ereignis_start", 1000)
    if start == "zeit":
        # über Neustarts hinweg wachsende Nummern, damit Plugins nichts verpassen
        start = int(time.time())
    if not isinstance(start, int) or start < 1:
        return "ereignis_start muss eine ganze Zahl ab 1 oder \"zeit\" sein"
    with schloss:
        spieler.clear()
        ereignisse.clear()
        hilfe_anfragen.clear()
        einstellungen = {
            "name": daten.get("name", "Welt"),
            "kennung_pruefen": bool(daten.get("kennung_pruefen", True)),
            "schritt_ms": int(daten.get("schritt_ms", 250)),
            "punkte_intervall_s": int(daten.get("punkte_intervall_s", 600)),
        }
        letzte_ereignis_id = start
        ereignis_start = start
        bots_pausiert = bool(daten.get("bots_pausiert", False))
        schritt_zaehler = 0
        if "beute" in daten:
            beute = [dict(p) for p in daten["beute"]]
        else:
            beute = karte.beute_erzeugen(daten.get("beute_saat", 7))
        for eintrag in daten.get("spieler", []):
            _, fehler = spieler_setzen(eintrag)
            if fehler:
                return f"Spieler {eintrag.get('code', '?')}: {fehler}"
    return None


# ---------------------------------------------------------------- Abfragen

def spieler_zum_code(code):
    return spieler.get(code)


def abstand(a, b):
    return math.sqrt((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2)


def in_hoerweite(hoerer):
    """Wer den Hörer hört: im Spiel, mit Kennung, und nicht weiter entfernt als
    die eigene Reichweite des Sprechers. Nächste zuerst, höchstens 64."""
    liste = []
    if not hoerer["im_spiel"]:
        return liste
    for s in spieler.values():
        if s is hoerer or not s["im_spiel"] or not s["kennung"]:
            continue
        d = abstand(s["pos"], hoerer["pos"])
        if d <= REICHWEITE.get(s["modus"], 15.0):
            liste.append((d, s["kennung"], s))
    liste.sort(key=lambda e: (e[0], e[1]))
    return [s for _, _, s in liste[:MAX_NAH]]


def kartenposition(s):
    """Kartenzahlen des Spielers: fest gesetzt oder aus der Position
    (erste = x, zweite = z, jeweils mal 1000)."""
    if s["karte"] is not None:
        return float(s["karte"][0]), float(s["karte"][1])
    return s["pos"][0] * 1000.0, s["pos"][2] * 1000.0


def platz_holen(s, nr):
    for p in s["plaetze"]:
        if p["nr"] == nr:
            return p
    return None


def einlagern_grund(s):
    """Leer, wenn Einlagern jetzt geht, sonst der Grund."""
    if not s["im_spiel"]:
        return "Du bist nicht im Spiel."
    if len(s["plaetze"]) >= MAX_PLAETZE:
        return "Alle 3 Plätze sind belegt - erst einen löschen."
    return ""


def rausholen_grund(s, p):
    """Leer, wenn der Platz jetzt auf das Tier des Spielers passt, sonst der Grund."""
    if p["zustand"] != EINGEPARKT:
        return f"Platz ist {p['zustand']}"
    if p["sperre"]:
        return p["sperre"]
    if not s["im_spiel"]:
        return f"erst als {p['art']} spawnen"
    if s["art"] != p["art"]:
        return f"du spielst gerade {s['art']}"
    return ""


# ---------------------------------------------------------------- Lager

def _ereignis(s, typ, nr, wachstum, art, quelle):
    global letzte_ereignis_id
    letzte_ereignis_id += 1
    e = {"id": letzte_ereignis_id, "code": s["code"], "typ": typ, "nr": nr,
         "wachstum": wachstum, "art": art, "quelle": quelle, "zeit": time.time()}
    ereignisse.append(e)
    return e


def ereignisse_neu_zaehlen(ab=None):
    """Wie ein Neustart des echten Servers für die Ereignisse: die alten sind
    vergessen, "jetzt" ist ab (ohne: die Startnummer der Welt), das nächste
    Ereignis hat ab + 1. Das Lager bleibt, wie es ist."""
    global letzte_ereignis_id
    with schloss:
        ereignisse.clear()
        letzte_ereignis_id = ereignis_start if ab is None else ab
        return letzte_ereignis_id


def ereignis_roh(code, typ, nr, wachstum, art, quelle):
    """Ein Ereignis, ohne das Lager zu ändern (für ungewöhnliche Arten)."""
    with schloss:
        s = spieler.get(code)
        if s is None:
            return None, "unbekannter code"
        return _ereignis(s, typ, nr, wachstum, art, quelle), None


def einlagern(s, quelle):
    """Lagert das aktuelle Tier in den ersten freien Platz ein; die Figur stirbt.
    Gibt (Antworttext, Ereignis oder None) zurück."""
    grund = einlagern_grund(s)
    if grund == "Du bist nicht im Spiel.":
        return "nein Du bist nicht im Spiel - erst spawnen, dann einlagern.", None
    if grund:
        return "nein Alle 3 Plätze sind belegt - erst einen Platz löschen.", None
    belegt = {p["nr"] for p in s["plaetze"]}
    nr = min(n for n in range(1, MAX_PLAETZE + 1) if n not in belegt)
    art, wachstum = s["art"], s["wachstum"]
    s["plaetze"].append({"nr": nr, "art": art, "wachstum": wachstum,
                         "zustand": EINGEPARKT, "sperre": ""})
    s["plaetze"].sort(key=lambda p: p["nr"])
    s["im_spiel"] = False
    s["respawn_in"] = s["respawn_schritte"]
    e = _ereignis(s, "stored", nr, wachstum, art, quelle)
    return (f"ok {art} mit {wachstum} % in Platz {nr} eingelagert - jetzt im "
            f"Spawn-Menü ein neues Tier wählen.\nwerte {art}|{wachstum}|{nr}"), e


def _platznummer(text):
    if isinstance(text, int) and not isinstance(text, bool):
        nr = text
    elif isinstance(text, str) and text.strip().isdigit():
        nr = int(text.strip())
    else:
        return 0
    return nr if 1 <= nr <= MAX_PLAETZE else 0


def rausholen(s, nr_text, quelle):
    nr = _platznummer(nr_text)
    if nr == 0:
        return "nein Ungültige Platznummer - erlaubt sind 1 bis 3.", None
    p = platz_holen(s, nr)
    if p is None:
        return f"nein Platz {nr} ist leer.", None
    if p["zustand"] != EINGEPARKT:
        return f"nein Platz {nr} ist {p['zustand']} und kann gerade nicht geholt werden.", None
    if p["sperre"]:
        return f"nein {p['sperre']}", None
    if not s["im_spiel"]:
        return f"nein Du bist nicht im Spiel - erst als {p['art']} spawnen.", None
    if s["art"] != p["art"]:
        return f"nein Platz {nr} ist ein {p['art']} - du spielst gerade {s['art']}.", None
    s["plaetze"].remove(p)
    s["wachstum"] = p["wachstum"]
    s["leben"] = 100
    e = _ereignis(s, "redeemed", nr, p["wachstum"], p["art"], quelle)
    return (f"ok Platz {nr}: {p['art']} mit {p['wachstum']} % zurückgeholt, Leben voll."
            f"\nwerte {p['art']}|{p['wachstum']}|{nr}"), e


def loeschen(s, nr_text, quelle):
    nr = _platznummer(nr_text)
    if nr == 0:
        return "nein Ungültige Platznummer - erlaubt sind 1 bis 3.", None
    p = platz_holen(s, nr)
    if p is None:
        return f"nein Platz {nr} ist schon leer.", None
    if p["zustand"] != EINGEPARKT:
        return f"nein Platz {nr} ist {p['zustand']} und kann gerade nicht gelöscht werden.", None
    s["plaetze"].remove(p)
    e = _ereignis(s, "deleted", nr, p["wachstum"], p["art"], quelle)
    return (f"ok Platz {nr} gelöscht: {p['art']} ({p['wachstum']} %) ist endgültig weg."
            f"\nwerte {p['art']}|{p['wachstum']}|{nr}"), e


def ereignisse_nach(code, seit, hoechstens=20):
    """Ereignisse dieses Spielers mit größerer Nummer als `seit`, älteste zuerst."""
    if seit <= 0:
        return []
    treffer = [e for e in ereignisse if e["code"] == code and e["id"] > seit]
    return treffer[:hoechstens]


def hilfe_anfragen_stellen(s, nr_text):
    """Legt eine Hilfe-Anfrage an, wenn keine offen ist. Gibt (Anfrage, neu) zurück."""
    for a in hilfe_anfragen:
        if a["code"] == s["code"] and a["offen"]:
            return a, False
    a = {"nr": len(hilfe_anfragen) + 1, "code": s["code"], "nr_parameter": nr_text,
         "zeit": time.time(), "offen": True}
    hilfe_anfragen.append(a)
    return a, True


# ---------------------------------------------------------------- Simulation

def _bot_gehen(s, sekunden):
    b = s["bot"]
    pfad = b["pfad"]
    b["schritte"] += 1
    s["modus"] = b["modi"][(b["schritte"] // b["modus_alle"]) % len(b["modi"])]
    if len(pfad) < 2:
        return
    weg = b["geschwindigkeit"] * sekunden
    pos = s["pos"]
    runden = 0
    while weg > 1e-9 and runden < 2 * len(pfad):
        ziel = pfad[b["ziel"]]
        d = abstand(pos, ziel)
        if d > 1e-9:
            s["blick"] = [(ziel[0] - pos[0]) / d, 0.0, (ziel[2] - pos[2]) / d]
            laenge = math.hypot(s["blick"][0], s["blick"][2])
            if laenge > 1e-9:
                s["blick"] = [s["blick"][0] / laenge, 0.0, s["blick"][2] / laenge]
        if d <= weg:
            pos = list(ziel)
            weg -= d
            b["ziel"] = (b["ziel"] + 1) % len(pfad)
            runden += 1
        else:
            pos = [pos[i] + (ziel[i] - pos[i]) * weg / d for i in range(3)]
            weg = 0.0
    s["pos"] = [round(v, 4) for v in pos]


def schritte(anzahl):
    """Rückt die Welt um `anzahl` Schritte vor: Bots gehen, Punkte zählen,
    eingelagerte Spieler spawnen neu, wo die Welt es vorsieht."""
    global schritt_zaehler
    with schloss:
        ms = einstellungen.get("schritt_ms", 250)
        intervall = max(1, einstellungen.get("punkte_intervall_s", 600)) * 1000
        for _ in range(anzahl):
            schritt_zaehler += 1
            for s in spieler.values():
                if s["bot"] is not None and s["im_spiel"]:
                    _bot_gehen(s, ms / 1000.0)
                if s["im_spiel"]:
                    s["rest_ms"] -= ms
                    while s["rest_ms"] <= 0:
                        s["punkte"] += 1
                        s["rest_ms"] += intervall
                elif s["respawn_in"] > 0:
                    s["respawn_in"] -= 1
                    if s["respawn_in"] == 0 and s["art"]:
                        s["im_spiel"] = True
                        s["wachstum"] = s["respawn_wachstum"]
                        s["leben"] = 100


def simulation_laufen(stopp):
    """Faden der Simulation: ein Schritt je `schritt_ms`, solange nicht pausiert."""
    while not stopp.is_set():
        with schloss:
            ms = einstellungen.get("schritt_ms", 250)
            pausiert = bots_pausiert
        if stopp.wait(ms / 1000.0):
            return
        if not pausiert:
            schritte(1)


def pausieren(wert):
    global bots_pausiert
    with schloss:
        bots_pausiert = bool(wert)


def zustand():
    """Der ganze Zustand als JSON-fähiges Objekt."""
    with schloss:
        return json.loads(json.dumps({
            "welt": einstellungen, "weltdatei": weltdatei,
            "bots_pausiert": bots_pausiert, "schritt": schritt_zaehler,
            "letzte_ereignis_id": letzte_ereignis_id,
            "spieler": list(spieler.values()), "ereignisse": ereignisse,
            "hilfe_anfragen": hilfe_anfragen, "beute": beute,
        }))
