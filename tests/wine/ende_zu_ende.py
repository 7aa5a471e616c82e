#!/usr/bin/env python3
"""Die echte DLL in einer echten Win32-Laufzeit: farnek_voice_win64.dll im
Testhost farnek_testhost.exe unter Wine, auf einem Xvfb-Bildschirm, gegen den
Referenz-Spielserver.

Der Testhost läuft gesteuert (--skript): eine Zeile je Befehl, eine Antwort
"@@ {json}" je Befehl. Zwischen zwei Befehlen stellt dieses Skript den
Spielserver um (Spieler bewegen, Störungen anlegen, Server beenden).

Die Schritte stehen in durchlauf/haupt.py (SCHRITTE), der Reihe nach; jeder
prüft mit pruefen() und hinterlässt das Plugin in einem bekannten Zustand.
Tasten kommen über SendInput im Host, Fenster werden nach Klassennamen
gesucht, Bildschirmfotos macht `import -window root`; geprüft wird an
Bildpunkten, die aus der Lage und den Farben der Fenster von Hand ausgerechnet
sind. Werkzeuge dafür: Lauf.host.taste(), .klick(), .fenster(), Lauf.foto().
Welcher Teil des Pakets durchlauf/ was enthält, sagt durchlauf/__init__.py.

Aufruf (ctest macht das):
    ende_zu_ende.py --win-bau build/win --adresse 127.0.0.1:47811 --quellen .
Mit --behalten bleibt der Temp-Ordner (Präfix, Protokolle, Karte, Fotos) stehen,
nach einem Befund oder Abbruch bleibt er immer (die Ausgabe nennt ihn);
--bilder-nach docs legt die Ausschnitte plakette.png, karte.png, lager_menu.png
und lager_streifen.png dort ab.

Rückgabe 0, wenn jede Prüfung gelang; 1 sonst; 2 bei falschem Aufruf.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from durchlauf.haupt import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(__doc__.splitlines()[0]))
