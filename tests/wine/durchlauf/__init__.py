"""Der Wine-Test der DLL, nach seinen Teilen:

festwerte    Wartegrenzen, Welt des Testhosts, Fenster, ausgerechnete Bildpunkte
prozesse     Xvfb, Referenz-Spielserver, Testhost unter Wine
bilder       Bildschirmfotos und Bitmaps lesen
lauf         Aufbau, Prüfen, Befunde, Stopp und seine Dauer
erwartungen  Texte und Nachrechnungen, die Schritte vergleichen
schritte     Start, Runden, Plakette, Karte, Beute, Stopp
lager        Dino-Lager: Menü, Streifen, Ereignisse, Einlagern, Klicks
bahnen       die Bahnen des Lagers unter hängenden Anfragen
netz         Anfragen und Kartenabruf unter Störungen, Proxy des Systems, Namen
tls          die DLL für https: Runde, Karte, Einlagern, abgelehnte Zertifikate
haupt        die Reihe der Schritte und der ganze Lauf

Aufgerufen wird er über tests/wine/ende_zu_ende.py.
"""
