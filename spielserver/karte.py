"""Die Gateway-Insel: Gelände, Kartenbild (24-Bit-BMP) und Beuteplätze.

Kartenkoordinaten: die erste Zahl läuft auf dem Bild nach unten, die zweite
nach rechts. Das Bild deckt das Quadrat von -614.4 bis 617.6 (erste) und
-549.6 bis 682.4 (zweite) ab, 1232 Einheiten Kantenlänge.
"""

import math
import random
import struct

OBEN = -614.4
LINKS = -549.6
KANTE = 1232.0
BILD_GROESSE = 332  # so groß wie die Kartenfläche im Kartenfenster: kein Strecken nötig

# Hügel (erste, zweite, Breite, Gewicht); negative Gewichte graben Seen und Buchten.
_HUEGEL = (
    (0.0, 60.0, 200.0, 0.80),
    (-270.0, -130.0, 150.0, 0.65),
    (240.0, 280.0, 170.0, 0.75),
    (-260.0, 340.0, 120.0, 0.55),
    (330.0, -150.0, 120.0, 0.55),
    (60.0, -40.0, 70.0, 0.45),      # Bergrücken
    (-10.0, 170.0, 45.0, -1.10),    # See in der Inselmitte
    (150.0, -340.0, 100.0, -0.55),  # Bucht im Südwesten
)

LAND_AB = 0.35
STRAND_BIS = 0.42


def hoehe(erste, zweite):
    """Geländehöhe an einem Kartenpunkt; unter LAND_AB ist Wasser."""
    h = 0.0
    for a, b, breite, gewicht in _HUEGEL:
        d2 = (erste - a) ** 2 + (zweite - b) ** 2
        h += gewicht * math.exp(-d2 / (2.0 * breite * breite))
    # etwas Unruhe, damit die Küste nicht glatt wie ein Kreis ist
    h += 0.035 * math.sin(erste / 23.0) * math.cos(zweite / 31.0)
    h += 0.025 * math.sin((erste + zweite) / 17.0)
    return h


def _farbe(h):
    """Farbe (R, G, B) für eine Geländehöhe."""
    if h < LAND_AB:
        tiefe = max(0.0, min(1.0, (LAND_AB - h) / LAND_AB)) ** 0.6
        return (int(40 - 25 * tiefe), int(120 - 70 * tiefe), int(170 - 60 * tiefe))
    if h < STRAND_BIS:
        return (214, 196, 140)
    if h < 0.75:
        return (86, 150, 70)
    if h < 0.95:
        return (48, 108, 52)
    if h < 1.1:
        return (120, 112, 100)
    return (230, 230, 225)


def pixel_zu_karte(spalte, zeile):
    """Mittelpunkt eines Bildpunkts (Zeile 0 = oben) in Kartenkoordinaten."""
    schritt = KANTE / BILD_GROESSE
    return (OBEN + (zeile + 0.5) * schritt, LINKS + (spalte + 0.5) * schritt)


def bild_erzeugen():
    """Das Kartenbild als vollständige BMP-Datei (bottom-up, 24 Bit, BI_RGB)."""
    breite = hoehe_px = BILD_GROESSE
    zeilen_laenge = (breite * 3 + 3) // 4 * 4
    fuellung = bytes(zeilen_laenge - breite * 3)
    zeilen = []
    for zeile in range(hoehe_px):
        teile = bytearray()
        for spalte in range(breite):
            erste, zweite = pixel_zu_karte(spalte, zeile)
            r, g, b = _farbe(hoehe(erste, zweite))
            teile += bytes((b, g, r))
        zeilen.append(bytes(teile) + fuellung)
    daten = b"".join(reversed(zeilen))  # unterste Bildzeile zuerst
    versatz = 14 + 40
    kopf = struct.pack("<2sIHHI", b"BM", versatz + len(daten), 0, 0, versatz)
    info = struct.pack("<IiiHHIIiiII", 40, breite, hoehe_px, 1, 24, 0,
                       len(daten), 2835, 2835, 0, 0)
    return kopf + info + daten


def im_quadrat(erste, zweite):
    return OBEN <= erste <= OBEN + KANTE and LINKS <= zweite <= LINKS + KANTE


def beute_erzeugen(saat):
    """Beuteplätze passend zum Gelände: Fische im küstennahen Wasser,
    Krabben am Strand, Schildkröten im Flachwasser. Gleiche Saat, gleiche Liste."""
    zufall = random.Random(saat)
    wuensche = (("fisch", 24, 0.12, LAND_AB), ("krabbe", 12, LAND_AB, STRAND_BIS),
                ("schildkroete", 10, 0.26, LAND_AB))
    plaetze = []
    for art, anzahl, von, bis in wuensche:
        gefunden = 0
        versuche = 0
        while gefunden < anzahl and versuche < 200000:
            versuche += 1
            erste = round(OBEN + 20 + zufall.random() * (KANTE - 40), 1)
            zweite = round(LINKS + 20 + zufall.random() * (KANTE - 40), 1)
            h = hoehe(erste, zweite)
            if von <= h < bis:
                plaetze.append({"art": art, "x": erste, "y": zweite})
                gefunden += 1
    return plaetze
