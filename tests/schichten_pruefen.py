#!/usr/bin/env python3
"""Prüft, dass jedes #include in src/ die Liste der Schichten hinab zeigt:
plugin → worker → die Teile (voice, map, storage) → net → kern → plattform.

Ein Teil darf einen anderen Teil derselben Schicht einbinden (die Runde gibt der
Karte ihre Position), aber zwei Teile dürfen einander nicht wechselseitig
einbinden: das wäre ein Kreis zwischen den Ordnern. Innerhalb von plattform/
bindet ein Backend die Naht ein, nie umgekehrt, und die Backends einander nicht.

Aufruf: schichten_pruefen.py [QUELLORDNER]  (Standard: src neben tests/).
Rückgabe 0, wenn alles stimmt; sonst 1 und je Verstoß eine Zeile.
"""

import os
import re
import sys

SCHICHT = {"plugin": 6, "worker": 5, "voice": 4, "map": 4, "storage": 4, "net": 3, "kern": 2, "plattform": 1}
EINBINDEN = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def ordner_von(pfad):
    """Der Ordner unter src/ eines Pfads wie "storage/lager_zustand.h" (oder None)."""
    teile = pfad.replace("\\", "/").split("/")
    return teile[0] if teile and teile[0] in SCHICHT else None


def plattform_teil(pfad):
    """"win32", "sim" oder "" (die Naht und was beide teilen) unter plattform/."""
    teile = pfad.replace("\\", "/").split("/")
    return teile[1] if len(teile) > 2 and teile[0] == "plattform" else ""


def pruefen(quellen):
    verstoesse = []
    kanten = set()
    for wurzel, _, dateien in os.walk(quellen):
        for name in sorted(dateien):
            if not name.endswith((".h", ".cpp")):
                continue
            voll = os.path.join(wurzel, name)
            eigen = os.path.relpath(voll, quellen).replace("\\", "/")
            von = ordner_von(eigen)
            if von is None:
                continue
            with open(voll, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for ziel in EINBINDEN.findall(text):
                nach = ordner_von(ziel)
                if nach is None:
                    continue  # erzeugte Köpfe des Baus, Systemköpfe
                if SCHICHT[nach] > SCHICHT[von]:
                    verstoesse.append(f"{eigen}: bindet {ziel} ein ({nach} liegt über {von})")
                if von == "plattform" and nach == "plattform":
                    a, b = plattform_teil(eigen), plattform_teil(ziel)
                    if a == "" and b != "":
                        verstoesse.append(f"{eigen}: die Naht bindet das Backend {ziel} ein")
                    elif a and b and a != b:
                        verstoesse.append(f"{eigen}: Backend {a} bindet Backend {b} ein ({ziel})")
                if von != nach and SCHICHT[von] == SCHICHT[nach]:
                    kanten.add((von, nach))
    for von, nach in sorted(kanten):
        if (nach, von) in kanten and von < nach:
            verstoesse.append(f"Kreis zwischen {von}/ und {nach}/: beide binden einander ein")
    return verstoesse


def main():
    quellen = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    verstoesse = pruefen(quellen)
    for v in verstoesse:
        print(v)
    if verstoesse:
        print(f"{len(verstoesse)} Verstoß/Verstöße gegen die Schichten")
        return 1
    print("alle Einbindungen zeigen die Schichten hinab")
    return 0


if __name__ == "__main__":
    sys.exit(main())
