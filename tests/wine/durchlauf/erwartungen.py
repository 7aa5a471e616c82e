"""Was das Plugin sagen und zeigen soll, und die Nachrechnung der Karte."""

import struct

from .festwerte import GITTER_X, GITTER_Y, KARTEN_FLAECHE, RIESIG


def hilfetext(adresse):
    return "\n".join([
        "[Farnek-Voice] /farnek code <deincode>  —  Zugangscode setzen",
        "[Farnek-Voice] /farnek status           —  Zustand anzeigen",
        "[Farnek-Voice] F1                       —  Sprachweite wechseln",
        "[Farnek-Voice] F2                       —  Gateway-Karte ein/aus",
        "[Farnek-Voice] F3                       —  Beuteplätze (nur Wassertiere): aus / Fische / alles",
        "[Farnek-Voice] F4                       —  Dino-Lager-Menü auf/zu (NumLock an!)",
        "[Farnek-Voice]   Numpad 1               —  Tier einlagern (5 s Countdown, nicht bewegen)",
        "[Farnek-Voice]   Numpad 2 / 3           —  Platz rausholen / löschen, danach Platznummer per Numpad 1-3",
        "[Farnek-Voice]   Numpad 0               —  zurück / schließen; während eines Countdowns: abbrechen (auch F4)",
        "[Farnek-Voice] Dino-Lager               —  gleiches Lager wie in Discord (Dino-Lager-Tafel) und im "
        "Spielchat (!einlagern / !ausparken)",
        "[Farnek-Voice] Punkte                   —  im F4-Menue oben rechts, im Spielchat mit !punkte, in "
        "Discord mit /punkte",
        "[Farnek-Voice] Code holen: " + adresse + "/voicechat/",
    ])


def ohne_code_start():
    return "kein Zugangscode — /farnek code <deincode>"


# Die Statuszeile, wenn der Server erreicht wurde, aber keine ganze Antwort kam
# (zurückgesetzt, Stillstand, Zeitgrenze); "nicht erreichbar" heißt: nie erreicht.
ANTWORTET_NICHT = "Server antwortet nicht — es geht weiter, sobald er antwortet"


def laeuft(n, weite="Normal (15 m)"):
    return f"läuft — {n} in Hörweite | {weite}"


def positionen(lage):
    return {c["kennung"]: c["pos"] for c in lage["clients"]}


def f32(wert):
    return struct.unpack("<f", struct.pack("<f", wert))[0]


def karten_punkt(erste, zweite, flaeche=KARTEN_FLAECHE):
    """Die Umrechnung der Karte in 32-Bit-Gleitzahlen nachgerechnet: Punkt und die
    beiden Produkte vor dem Abschneiden."""
    links, oben, rechts, unten = flaeche
    senkrecht = min(max(f32(f32(f32(erste) + f32(614.4)) / 1232.0), 0.0), 1.0)
    waagrecht = min(max(f32(f32(f32(zweite) + f32(549.6)) / 1232.0), 0.0), 1.0)
    quer, runter = f32(waagrecht * (rechts - links)), f32(senkrecht * (unten - oben))
    return (links + int(quer), oben + int(runter)), (quer, runter)


# Die Nachrechnung an den Ecken und der Mitte, von Hand: (14, 58), (346, 390) und
# (14 + 148, 58 + 165), denn 549,6 / 1232 * 332 = 148,1 und 614,4 / 1232 * 332 = 165,6.
assert karten_punkt(-614.4, -549.6)[0] == (14, 58)
assert karten_punkt(617.6, 682.4)[0] == (346, 390)
assert karten_punkt(0.0, 0.0)[0] == (162, 223)


def beute_waehlen(plaetze, art, meiden):
    """Ein Platz dieser Art, dessen Punkt frei liegt: kein anderer Punkt näher als 8
    Pixel, nicht auf einer Gitterlinie, weit vom eigenen Punkt, und keines der
    Produkte so nah an einer ganzen Zahl, dass die Rundung der Gleitzahlen zählte."""
    punkte = [karten_punkt(x, y)[0] for _, x, y in plaetze]
    for i, (a, x, y) in enumerate(plaetze):
        if a != art:
            continue
        (px, py), produkte = karten_punkt(x, y)
        if any(abs(p - round(p)) < 0.02 for p in produkte):
            continue
        if any(abs(px - g) <= 3 for g in GITTER_X) or any(abs(py - g) <= 3 for g in GITTER_Y):
            continue
        if max(abs(px - meiden[0]), abs(py - meiden[1])) < 14:
            continue
        if any(j != i and max(abs(px - qx), abs(py - qy)) < 8 for j, (qx, qy) in enumerate(punkte)):
            continue
        return (a, x, y), (px, py)
    return None, None


def kreuz(mitte, abstand):
    x, y = mitte
    return [(x - abstand, y), (x + abstand, y), (x, y - abstand), (x, y + abstand)]


def nicht_gelesen(l, name, anfragen):
    """Keine dieser riesigen Antworten wurde zu Ende gelesen, auch nicht beim
    Schließen: der Server wurde weniger als die Hälfte los (er zählt, was das
    Betriebssystem ihm abnahm)."""
    gesendet = [e["gesendet"] for e in anfragen]
    l.pruefen(f"{name}_nicht_zu_ende_gelesen", gesendet and max(gesendet) < RIESIG // 2, f"gesendet: {gesendet}")
