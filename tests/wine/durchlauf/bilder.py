"""Bildschirmfotos und Bitmaps: Bildpunkte lesen, Flächen und Farben sammeln."""

import struct
import subprocess

from .festwerte import Abbruch, BILDSCHIRM


def bmp(breite, hoehe, farbe):
    """Ein kleines 24-Bit-Bitmap; als Fremdkörper im Cache erkennbar."""
    zeile = bytes(farbe) * breite
    zeile += b"\0" * ((4 - len(zeile) % 4) % 4)
    pixel = zeile * hoehe
    kopf = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixel), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, breite, hoehe, 1, 24, 0, len(pixel), 2835, 2835, 0, 0)
    return kopf + info + pixel


class Bild:
    """Ein Bildschirmfoto als rohe RGB-Bytes."""

    def __init__(self, pfad):
        self.pfad = pfad
        self.roh = subprocess.check_output(["convert", pfad, "-depth", "8", "rgb:-"], timeout=60)
        if len(self.roh) != BILDSCHIRM[0] * BILDSCHIRM[1] * 3:
            raise Abbruch(f"{pfad}: {len(self.roh)} Bytes, kein Bild von {BILDSCHIRM}")

    def punkt(self, x, y):
        i = (y * BILDSCHIRM[0] + x) * 3
        return tuple(self.roh[i:i + 3])

    def ausschnitt(self, x, y, breite, hoehe, ziel):
        subprocess.check_call(["convert", self.pfad, "-crop", f"{breite}x{hoehe}+{x}+{y}", "+repage", "-strip", ziel],
                              timeout=60)
        return ziel


def bmp_lesen(daten):
    """Bildpunkte eines unkomprimierten 24-Bit-Bitmaps, (x, y) von oben links."""
    versatz = struct.unpack_from("<I", daten, 10)[0]
    breite, hoehe = struct.unpack_from("<ii", daten, 18)
    zeile = (breite * 3 + 3) // 4 * 4

    def punkt(x, y):
        reihe = hoehe - 1 - y if hoehe > 0 else y
        i = versatz + reihe * zeile + x * 3
        return daten[i + 2], daten[i + 1], daten[i]
    return punkt


def farben_an(bild, ursprung, punkte):
    return [bild.punkt(ursprung[0] + x, ursprung[1] + y) for x, y in punkte]


def farbpunkte(bild, ursprung, rechteck, farbe):
    """Alle Punkte genau dieser Farbe im Rechteck (Fensterkoordinaten)."""
    links, oben, rechts, unten = rechteck
    return [(x, y) for y in range(oben, unten) for x in range(links, rechts)
            if bild.punkt(ursprung[0] + x, ursprung[1] + y) == farbe]


def flaeche(bild, ursprung, rechteck):
    """Die Bildpunkte eines Rechtecks (Fensterkoordinaten), Zeile für Zeile."""
    links, oben, rechts, unten = rechteck
    return [bild.punkt(ursprung[0] + x, ursprung[1] + y) for y in range(oben, unten) for x in range(links, rechts)]
