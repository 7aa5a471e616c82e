"""Die Schritte von Start, Runden, Fenstern, Karte, Beute und Stopp."""

import os
import struct
import subprocess
import time
import urllib.request

from .festwerte import (Abbruch, BEUTE_FARBEN, CODE, EIGENE, EIGENER_PUNKT, FARBSCHLUESSEL, FENSTER, GITTER,
                        GITTER_X, GITTER_Y, KARTE, KARTEN_FLAECHE, KARTEN_GRUND, KARTE_A, KARTE_B,
                        KARTE_GITTER, KARTE_GRUNDPUNKTE, KARTE_PFAD, KARTE_RAHMEN, KLASSEN, LWA_COLORKEY,
                        PLAKETTE, PLAKETTE_ABSTAND, PLAKETTE_AUSSEN, PLAKETTE_NAME, PLAKETTE_RING,
                        PLAKETTE_SCHEIBE, RAHMEN, RING, SCHEIBE, WARTEN_S, WEISS, WEIT, WS_CLIPSIBLINGS,
                        WS_POPUP, WURZEL)
from .prozesse import windows_pfad
from .bilder import bmp, bmp_lesen, farben_an
from .erwartungen import ANTWORTET_NICHT, beute_waehlen, hilfetext, kreuz, laeuft, ohne_code_start, positionen


def schritt_exporte(l):
    l.host_starten()
    antwort = l.host.rufen("laden", darf_scheitern=True)
    if not l.gleich("exporte_geladen", antwort.get("exporte"), 17):
        raise Abbruch(f"Plugin lädt nicht: {antwort.get('fehler')}")
    k = l.host.rufen("kennung")
    l.gleich("name", k["name"], "Farnek-Voice")
    l.gleich("version", k["version"], "1.25-test")
    l.gleich("apiVersion", k["apiVersion"], 26)
    l.gleich("author", k["author"], "Quellmark")
    l.gleich("description", k["description"],
             "Abstandston für The Isle: Wer näher kommt, wird lauter — und du hörst, aus welcher Richtung. "
             "Braucht einen Zugangscode von " + l.adresse + "/voicechat/")
    l.gleich("commandKeyword", k["commandKeyword"], "farnek")
    l.gleich("infoTitle", k["infoTitle"], "Farnek-Voice")
    l.gleich("requestAutoload", k["requestAutoload"], 0)


def schritt_start_ohne_code(l):
    # Der Arbeiter wird angehalten, bis Infofeld und Chat den Startzustand gezeigt
    # haben; sonst überschriebe seine erste Runde die Statuszeile.
    l.host.rufen("anhalten")
    l.gleich("init_ergebnis", l.host.rufen("starten")["ergebnis"], 0)
    l.gleich("infofeld_start_ohne_code", l.host.rufen("info 2")["text"], ohne_code_start())
    l.gleich("infofeld_server_null", l.host.rufen("info 0")["text"], None)
    l.gleich("infofeld_kanal_null", l.host.rufen("info 1")["text"], None)
    b = l.host.rufen("befehl status")
    l.gleich("status_ohne_code", b["chat"],
             [f"[Farnek-Voice] {ohne_code_start()} | Code: FEHLT | Sprachweite: Normal (15 m)"])
    l.gleich("status_ergebnis", b["ergebnis"], 0)
    l.gleich("hilfe", l.host.rufen("befehl hilfe")["chat"], [hilfetext(l.adresse)])
    l.gleich("hilfe_code_ohne_leerzeichen", l.host.rufen("befehl code")["chat"], [hilfetext(l.adresse)])
    l.gleich("hilfe_leer", l.host.rufen("befehl ")["chat"], [hilfetext(l.adresse)])
    z = l.host.rufen("zeilen")
    log = z["log"]
    # Die erste Zeile im Chat, vom Start: wie der Code hineinkommt und woher.
    l.gleich("start_ohne_code_chat", z["chat"][:1],
             ["[Farnek-Voice] Kein Zugangscode gespeichert: hol dir deinen unter " + l.adresse +
              "/voicechat/ und gib dann /farnek code <deincode> ein."])
    l.pruefen("log_gestartet",
              {"text": "Farnek-Voice gestartet", "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log, f"{log}")
    l.host.rufen("freigeben")
    l.host.rufen("verbinden")
    # Ohne Code fragt die Runde nicht beim Server an und sagt in jeder Runde, was
    # fehlt (nicht "nicht erreichbar": gefragt wurde niemand).
    time.sleep(0.7)
    l.gleich("status_ohne_code_bleibt", l.lage()["status"], ohne_code_start())
    umgebung = [e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"]
    l.gleich("ohne_code_keine_anfrage", umgebung, [])


def schritt_karte_erster_start(l):
    # Der Arbeiter lädt die Karte vor seiner ersten Runde; die lief schon.
    l.karte_pruefen("erster_start", l.karte_vom_server, "die Karte des Servers")
    abrufe = [e for e in l.server.protokoll() if e["pfad_klar"] == "/download/gateway-map.bmp"]
    l.gleich("karte_einmal_geholt", len(abrufe), 1)
    if abrufe:
        l.gleich("karte_user_agent", abrufe[0]["user_agent"], "Farnek-Voice/1.25-test")
        l.gleich("karte_ohne_abfrage", abrufe[0]["abfrage"], "")
    log = l.host.rufen("zeilen")["log"]
    texte = [z["text"] for z in log]
    l.pruefen("karte_ohne_warnung", "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht" not in texte,
              f"{texte}")


def welt_einrichten(l):
    """Nah: Test-Land_2 (5 m) im Kanal und TestVoll (10 m) nebenan; weit: die andern.
    Der Spieler steht nicht im Ursprung und schaut nicht nach (0, 0, 1), damit der
    Hörer des Stopps von dem einer Runde zu unterscheiden ist. Alle Zahlen sind in
    32 Bit genau darstellbar: der Host meldet, was der Client als float bekam."""
    l.server.steuern("bewegen", code="test-wasser", pos=[5, 1, -2], blick=[-1, 0, 0])
    l.server.steuern("bewegen", code="test-land", pos=[8, 1, 2])
    l.server.steuern("bewegen", code="test-voll", pos=[-1, 1, 6])


def schritt_code_und_runden(l):
    welt_einrichten(l)
    b = l.host.rufen("befehl code " + CODE)
    l.gleich("code_gesetzt", b["chat"], ["[Farnek-Voice] Zugangscode gespeichert (11 Zeichen). Er gilt sofort."])
    try:
        with open(os.path.join(l.appdata, "TS3Client", "farnek_voice.cfg"), "rb") as f:
            l.gleich("code_datei", f.read(), CODE.encode())
    except OSError as fehler:
        l.pruefen("code_datei", False, str(fehler))

    # Runde 1: so, wie welt_einrichten() die Spieler stellte.
    soll = {EIGENE: None, "Test-Land_2": [8.0, 1.0, 2.0], "Test.Aus~3": WEIT, "Bot+Test/1=": WEIT,
            "TestVoll": None}
    lage = l.warten_bis("runde_1", lambda x: x["status"] == laeuft(2) and positionen(x) == soll,
                        f"{laeuft(2)} mit {soll}")
    l.gleich("runde_1_status", lage["status"], laeuft(2))
    l.gleich("runde_1_positionen", positionen(lage), soll)
    h = lage["hoerer"] or {}
    l.gleich("runde_1_hoerer", [h.get("pos"), h.get("blick"), h.get("oben")],
             [[5.0, 1.0, -2.0], [-1.0, 0.0, 0.0], [0.0, 1.0, 0.0]])
    anfragen = [e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"]
    if l.pruefen("runde_anfrage_da", anfragen, "keine Anfrage an /ts/umgebung"):
        l.gleich("runde_abfrage", anfragen[-1]["abfrage"], "code=test-wasser&kennung=Test%2BWasser%2F1%3D&modus=normal")
        l.gleich("runde_pfad", anfragen[-1]["pfad"], "/ts/umgebung")
        l.gleich("runde_user_agent", anfragen[-1]["user_agent"], "FarnekVoice/1.25-test")
    l.gleich("status_laeuft", l.host.rufen("befehl status")["chat"],
             [f"[Farnek-Voice] {laeuft(2)} | Code: hinterlegt | Sprachweite: Normal (15 m)"])

    # Runde 2: der Spieler geht, schaut nach +x; Test.Aus~3 kommt ins Spiel, nah;
    # TestVoll nebenan bleibt außer Hörweite.
    l.server.steuern("bewegen", code="test-voll", pos=[-300, 0, 0])
    l.server.steuern("bewegen", code="test-wasser", pos=[10, 2, -4], blick=[1, 0, 0])
    l.server.steuern("bewegen", code="test-land", pos=[12.5, 2, -4])
    l.server.steuern("tier", code="test-aus", im_spiel=True)
    l.server.steuern("bewegen", code="test-aus", pos=[10, 2, -1.25])
    soll = {EIGENE: None, "Test-Land_2": [12.5, 2.0, -4.0], "Test.Aus~3": [10.0, 2.0, -1.25],
            "Bot+Test/1=": WEIT, "TestVoll": None}
    lage = l.warten_bis("runde_2", lambda x: x["status"] == laeuft(2) and positionen(x) == soll
                        and (x["hoerer"] or {}).get("pos") == [10.0, 2.0, -4.0], f"{soll}")
    l.gleich("runde_2_positionen", positionen(lage), soll)
    h = lage["hoerer"] or {}
    l.gleich("runde_2_hoerer", [h.get("pos"), h.get("blick"), h.get("oben")],
             [[10.0, 2.0, -4.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]])

    # Runde 3: Test-Land_2 geht weit weg; wer nicht in der Liste steht, ist weit.
    l.server.steuern("bewegen", code="test-land", pos=[200, 0, 0])
    soll = dict(soll, **{"Test-Land_2": WEIT})
    lage = l.warten_bis("runde_3", lambda x: x["status"] == laeuft(1) and positionen(x) == soll, f"{soll}")
    l.gleich("runde_3_status", lage["status"], laeuft(1))
    l.gleich("runde_3_positionen", positionen(lage), soll)

    # Ohne Position: jeder Client der Verbindung, der eigene und der nebenan mit, weit.
    l.server.steuern("tier", code="test-wasser", im_spiel=False)
    soll_aus = {k: WEIT for k in soll}
    lage = l.warten_bis("keine_position", lambda x: x["status"] == "keine Position — du bist nicht im Spiel"
                        and positionen(x) == soll_aus, f"alle weit, {soll_aus}")
    l.gleich("keine_position_status", lage["status"], "keine Position — du bist nicht im Spiel")
    l.gleich("keine_position_positionen", positionen(lage), soll_aus)
    l.server.steuern("tier", code="test-wasser", im_spiel=True)
    l.warten_auf_status("wieder_im_spiel", laeuft(1))


def schritt_griffe_bleiben(l):
    """Jede Anfrage schließt ihren Sockel, spätestens am Ende ihres Takts (eine
    vollständige Antwort wartet bis nach den 3D-Aufrufen): über viele Runden
    wächst die Zahl der offenen Griffe des Prozesses nicht (ein Sockel ist unter
    Windows und Wine ein Griff des Prozesses; die DLL hält höchstens acht offen)."""
    def umgebungsanfragen():
        return len([e for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"])
    vorher = l.host.rufen("griffe")
    n0 = umgebungsanfragen()
    # Zwischendurch offen: höchstens der Sockel einer laufenden Anfrage und der
    # einer Antwort, deren Takt noch nicht zu Ende ist (ohne das Schließen am Ende
    # des Takts wären es bald acht).
    offen = []
    ende = time.monotonic() + 4.0
    while time.monotonic() < ende:
        offen.append(l.offene_verbindungen())
        time.sleep(0.07)
    nachher = l.host.rufen("griffe")
    runden = umgebungsanfragen() - n0
    l.pruefen("griffe_runden_liefen", runden >= 8, f"nur {runden} Umgebungsanfragen in 4 s")
    if l.pruefen("griffe_gezaehlt", vorher.get("ok") and nachher.get("ok"), f"{vorher} / {nachher}"):
        # Spielraum für den Sockel einer laufenden Anfrage und einen Griff des Hosts.
        l.pruefen("griffe_wachsen_nicht", nachher["griffe"] - vorher["griffe"] <= 2,
                  f"{vorher['griffe']} → {nachher['griffe']} über {runden} Runden")
    l.pruefen("griffe_verbindungen_zwischendurch", offen and max(offen) <= 2, f"offene Verbindungen: {offen}")


def schritt_fenster_angelegt(l):
    """Die vier Fenster gleich nach dem Start: verborgen bei (0, 0), mit Titel,
    Größe, Stilen und Deckkraft, wie das Plugin sie anlegt."""
    for klasse, (kurz, titel, breite, hoehe, exstil, deckart, alpha) in FENSTER.items():
        l.gleich(f"klasse_{kurz}_angemeldet", l.host.rufen(f"klasse {klasse}")["registriert"], True)
        f = l.host.fenster(klasse)
        if not l.gleich(f"fenster_{kurz}_eines", f["anzahl"], 1):
            continue
        l.gleich(f"fenster_{kurz}_titel", f["titel"], titel)
        l.gleich(f"fenster_{kurz}_verborgen_bei_null", [f["sichtbar"], f["x"], f["y"]], [False, 0, 0])
        l.gleich(f"fenster_{kurz}_groesse", [f["breite"], f["hoehe"]], [breite, hoehe])
        # WS_CLIPSIBLINGS setzt Windows bei jedem Fenster ohne Eltern selbst dazu.
        l.gleich(f"fenster_{kurz}_stil", hex(f["stil"] & ~WS_CLIPSIBLINGS), hex(WS_POPUP))
        l.gleich(f"fenster_{kurz}_exstil", hex(f["exstil"]), hex(exstil))
        l.gleich(f"fenster_{kurz}_deckkraft", [f.get("deckart"), f.get("alpha")], [deckart, alpha])
        if deckart & LWA_COLORKEY:
            l.gleich(f"fenster_{kurz}_farbschluessel", hex(f.get("farbschluessel", -1)), hex(FARBSCHLUESSEL))


def plakette_pruefen(l, name, bild, scheibe):
    ursprung = PLAKETTE[:2]
    l.gleich(f"{name}_scheibe", farben_an(bild, ursprung, PLAKETTE_SCHEIBE), [scheibe] * len(PLAKETTE_SCHEIBE))
    l.gleich(f"{name}_ring", farben_an(bild, ursprung, PLAKETTE_RING), [RING] * len(PLAKETTE_RING))
    # Außerhalb des Rings ist die Plakette durchsichtig: dort ist der Wurzelgrund
    # zu sehen, nicht RGB(1, 0, 1).
    l.gleich(f"{name}_farbschluessel_durchsichtig", farben_an(bild, ursprung, PLAKETTE_AUSSEN),
             [WURZEL] * len(PLAKETTE_AUSSEN))
    # Beide Texte weiß und waagrecht mittig in ihrem Rechteck; die Schrift ist unter
    # Wine ersetzt, darum nur die Mitte der weißen Punkte, mit 3 Pixel Spiel.
    for teil, (links, oben, rechts, unten) in (("name", PLAKETTE_NAME), ("abstand", PLAKETTE_ABSTAND)):
        xs = [x for y in range(oben, unten) for x in range(links, rechts)
              if bild.punkt(ursprung[0] + x, ursprung[1] + y) == WEISS]
        if l.pruefen(f"{name}_text_{teil}_weiss", len(xs) > 20, f"{len(xs)} weiße Punkte"):
            mitte = (min(xs) + max(xs)) / 2
            l.pruefen(f"{name}_text_{teil}_mittig", abs(mitte - (links + rechts) / 2) <= 3,
                      f"weiße Punkte von x = {min(xs)} bis {max(xs)}")


def schritt_plakette(l):
    """F1 dreimal: Rufen, Flüstern, Normal. Der Arbeiter bleibt jedes Mal an der
    Logzeile stehen, die er gleich nach dem Zeichnen schreibt; so kann er die
    Plakette nicht verbergen, ehe das Foto gemacht ist."""
    ausschnitte = []
    for n, (modus, weite, wort) in enumerate(
            [(2, "Rufen (100 m)", "rufen"), (0, "Flüstern (5 m)", "fluestern"), (1, "Normal (15 m)", "normal")], 1):
        name = f"f1_{n}"
        nr = l.letzte_anfrage()
        l.host.rufen("zeilen")  # nur die Zeilen dieses Drucks zählen
        l.host.rufen("anhalten logMessage")
        l.taste_bis("F1", lambda: l.warten_bis(f"{name}_gedrueckt", lambda x: x["wartend"] == ["logMessage"],
                                               "Arbeiter an der Logzeile"))
        f = l.host.fenster(KLASSEN[0])
        l.gleich(f"{name}_plakette_gezeigt", f.get("sichtbar"), True)
        l.gleich(f"{name}_plakette_lage", [f.get("x"), f.get("y"), f.get("breite"), f.get("hoehe")], list(PLAKETTE))
        bild = l.foto(f"plakette_{n}")
        plakette_pruefen(l, name, bild, SCHEIBE[modus])
        ausschnitte.append(bild.ausschnitt(*PLAKETTE, os.path.join(l.ordner, f"plakette_{n}_ausschnitt.png")))
        l.host.rufen("freigeben")
        z = l.host.rufen("zeilen")
        l.gleich(f"{name}_log", z["log"], [{"text": f"[Farnek-Voice] Sprachweite: {weite} | F1 zum Wechseln",
                                            "stufe": 4, "kanal": "Farnek-Voice", "logId": 0}])
        l.gleich(f"{name}_nicht_im_chat", z["chat"], [])
        l.warten_auf_anfrage(f"{name}_modus_beim_server",
                             lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/umgebung"
                             and f"&modus={wort}" in e["abfrage"])
        # Losgelassen wurde F1, während der Arbeiter an der Logzeile stand; die
        # Runde mit dem neuen Modus geht noch im selben Takt hinaus. Drückte der
        # Test gleich danach wieder, sähe der Arbeiter im nächsten Takt F1 wieder
        # unten und nie oben: für ihn ein einziges Halten, kein neuer Druck.
        l.takte_abwarten(f"{name}_losgelassen_gesehen")
    # Zwei Sekunden nach dem letzten Zeigen verbirgt der Arbeiter sie wieder.
    l.warten_auf_fenster("plakette_verborgen", KLASSEN[0], False)
    nebeneinander = os.path.join(l.ordner, "plakette_alle.png")
    subprocess.check_call(["convert", *ausschnitte, "+append", "-strip", nebeneinander], timeout=60)
    l.bild_behalten(nebeneinander, "plakette.png")


def eigener_punkt_pruefen(l, name, bild, mitte):
    # Ellipse (x - 8, y - 8, x + 9, y + 9), weißer Stift 3 breit um den Umriss
    # bei +-8: innen bis +-6 rosa, bei +-7 und +-9 weiß.
    punkte = [mitte] + kreuz(mitte, 6)
    l.gleich(f"{name}_eigener_punkt", farben_an(bild, KARTE[:2], punkte), [EIGENER_PUNKT] * len(punkte))
    punkte = kreuz(mitte, 7) + kreuz(mitte, 9)
    l.gleich(f"{name}_eigener_punkt_rand", farben_an(bild, KARTE[:2], punkte), [WEISS] * len(punkte))


def beute_punkt_pruefen(l, name, bild, mitte, farbe):
    # Ellipse (x - 3, y - 3, x + 4, y + 4), weißer Stift 1 breit: innen bis +-2.
    punkte = [mitte] + kreuz(mitte, 1) + kreuz(mitte, 2)
    l.gleich(f"{name}_farbe", farben_an(bild, KARTE[:2], punkte), [farbe] * len(punkte))
    l.gleich(f"{name}_rand", farben_an(bild, KARTE[:2], kreuz(mitte, 3)), [WEISS] * 4)


def kartenbild_pruefen(l, name, bild, punkte):
    """An diesen Punkten der Kartenfläche (Fensterkoordinaten) liegt nur das Bild
    des Servers, 1:1 gestreckt, nichts darüber."""
    vorlage = bmp_lesen(l.karte_vom_server)
    links, oben = KARTEN_FLAECHE[:2]
    soll = [vorlage(x - links, y - oben) for x, y in punkte]
    l.gleich(name, farben_an(bild, KARTE[:2], punkte), soll)


def schritt_karte(l):
    """F2 zeigt die Karte; der Punkt des Spielers folgt den Kartenzahlen des Servers."""
    (zahlen_b, punkt_b), (zahlen_a, punkt_a) = KARTE_B, KARTE_A
    l.server.steuern("spieler", code=CODE, karte=zahlen_b)
    l.runden_abwarten("karte_b_angekommen", l.letzte_anfrage())
    f = l.taste_bis("F2", lambda: l.warten_auf_fenster("f2_karte_gezeigt", KLASSEN[1], True))
    l.gleich("f2_karte_lage", [f.get("x"), f.get("y"), f.get("breite"), f.get("hoehe")], list(KARTE))
    l.runden_abwarten("f2_gemalt", l.letzte_anfrage())
    bild = l.foto("karte_b")
    l.gleich("karte_rahmen", farben_an(bild, KARTE[:2], KARTE_RAHMEN), [RAHMEN] * len(KARTE_RAHMEN))
    l.gleich("karte_grund", farben_an(bild, KARTE[:2], KARTE_GRUNDPUNKTE), [KARTEN_GRUND] * len(KARTE_GRUNDPUNKTE))
    l.gleich("karte_gitter", farben_an(bild, KARTE[:2], KARTE_GITTER), [GITTER] * len(KARTE_GITTER))
    # Die ganze Kartenfläche außer Gitter und eigenem Punkt ist das Bild des Servers.
    links, oben, rechts, unten = KARTEN_FLAECHE
    flaeche = [(x, y) for y in range(oben, unten) for x in range(links, rechts)
               if x not in GITTER_X and y not in GITTER_Y
               and max(abs(x - punkt_b[0]), abs(y - punkt_b[1])) > 10]
    vorlage = bmp_lesen(l.karte_vom_server)
    abweichend = [(x, y) for x, y in flaeche
                  if bild.punkt(KARTE[0] + x, KARTE[1] + y) != vorlage(x - links, y - oben)]
    l.pruefen("karte_bild_auf_flaeche", not abweichend,
              f"{len(abweichend)} von {len(flaeche)} Punkten anders als das Bild, etwa {abweichend[:5]}")
    eigener_punkt_pruefen(l, "karte_b", bild, punkt_b)

    # Der Spieler geht: nach der nächsten Antwort steht sein Punkt woanders.
    l.server.steuern("spieler", code=CODE, karte=zahlen_a)
    l.runden_abwarten("karte_a_angekommen", l.letzte_anfrage())
    bild = l.foto("karte_a")
    eigener_punkt_pruefen(l, "karte_a", bild, punkt_a)
    kartenbild_pruefen(l, "karte_b_wieder_frei", bild, [punkt_b] + kreuz(punkt_b, 6))


def beute_holen(l):
    with urllib.request.urlopen(f"http://127.0.0.1:{l.port}/ts/beute?code={CODE}", timeout=10) as a:
        zeilen = a.read().decode("utf-8").split("\n")
    if zeilen[0] != "ok":
        raise Abbruch(f"/ts/beute antwortet {zeilen[0]!r}")
    return [(t[0], float(t[1]), float(t[2])) for t in (z.split() for z in zeilen[1:]) if len(t) == 3]


def schritt_beute(l):
    """F3 von aus über Fische und alles zurück auf aus, mit der gezeigten Karte."""
    punkt_a = KARTE_A[1]
    plaetze = beute_holen(l)
    gewaehlt = {}
    for art in BEUTE_FARBEN:
        platz, punkt = beute_waehlen(plaetze, art, punkt_a)
        if not l.pruefen(f"beute_{art}_frei_liegend", platz, f"kein freier Platz der Art {art} in {plaetze}"):
            return
        print(f"Beuteplatz {platz} -> Fensterpunkt {punkt}", flush=True)
        gewaehlt[art] = punkt

    def stufe(name, gezeichnet):
        bild = l.foto(f"beute_{name}")
        for art, punkt in gewaehlt.items():
            if art in gezeichnet:
                beute_punkt_pruefen(l, f"beute_{name}_{art}", bild, punkt, BEUTE_FARBEN[art])
            else:
                kartenbild_pruefen(l, f"beute_{name}_ohne_{art}", bild, [punkt] + kreuz(punkt, 2))
        # Der eigene Punkt liegt über den Beutepunkten.
        eigener_punkt_pruefen(l, f"beute_{name}", bild, punkt_a)
        l.gleich(f"beute_{name}_karte_bleibt", l.host.fenster(KLASSEN[1]).get("sichtbar"), True)
        return bild

    # Aus -> Fische: einmal holen, dann nur die Fische.
    nr = l.letzte_anfrage()
    abruf = l.taste_bis("F3", lambda: l.warten_auf_anfrage("f3_beute_geholt",
                                                           lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/beute"))
    if abruf:
        l.gleich("f3_beute_abfrage", abruf["abfrage"], f"code={CODE}")
        l.runden_abwarten("f3_fische_gemalt", abruf["nr"])
    stufe("fische", ["fisch"])

    # Fische -> alles: dieselben Plätze, kein neuer Abruf.
    nr_stufe = l.letzte_anfrage()
    l.host.taste("F3")
    l.runden_abwarten("f3_alles_gemalt", nr_stufe)
    bild = stufe("alles", list(BEUTE_FARBEN))
    l.bild_behalten(bild.ausschnitt(*KARTE, os.path.join(l.ordner, "karte_ausschnitt.png")), "karte.png")

    # Alles -> aus: keine Punkte mehr, die Karte bleibt offen.
    l.host.taste("F3")
    l.runden_abwarten("f3_aus_gemalt", l.letzte_anfrage())
    stufe("aus", [])
    if abruf:
        l.gleich("f3_nur_ein_abruf", [e["nr"] for e in l.anfragen_nach(nr, "/ts/beute")], [abruf["nr"]])

    # F2 schließt sie; der Spieler bekommt seine Kartenzahlen aus der Position zurück.
    l.taste_bis("F2", lambda: l.warten_auf_fenster("f2_karte_verborgen", KLASSEN[1], False))
    l.server.steuern("spieler", code=CODE, karte=None)


def unveraendert_bei_ausfall(l, name, weitere_runden, status=ANTWORTET_NICHT):
    """Während der Server ausfällt: Statuszeile (nie erreicht oder ohne Antwort),
    keine neuen 3D-Aufrufe."""
    lage = l.warten_auf_status(f"{name}_status", status)
    vorher = lage["vomArbeiter"]
    orte = positionen(lage)
    ende = time.monotonic() + WARTEN_S
    # Mindestens drei weitere Runden abwarten (an ihren ersten Host-Aufrufen erkannt).
    runden = vorher.get("getCurrentServerConnectionHandlerID", 0)
    while time.monotonic() < ende:
        lage = l.lage()
        if lage["vomArbeiter"].get("getCurrentServerConnectionHandlerID", 0) >= runden + weitere_runden:
            break
        time.sleep(0.1)
    for glied in ("channelset3DAttributes", "systemset3DListenerAttributes", "getClientList"):
        l.gleich(f"{name}_kein_{glied}", lage["vomArbeiter"].get(glied, 0), vorher.get(glied, 0))
    l.gleich(f"{name}_positionen_bleiben", positionen(lage), orte)
    l.gleich(f"{name}_status_bleibt", lage["status"], status)


def schritt_server_verweigert(l):
    # Der Server liest die Anfrage und setzt die Verbindung zurück (RST).
    l.server.steuern("stoerung", pfad="/ts/umgebung", modus="verweigern", anzahl=-1)
    unveraendert_bei_ausfall(l, "verweigert", 3)
    verweigert = [e for e in l.server.protokoll() if e["stoerung"] == "verweigern"]
    l.pruefen("verweigert_anfragen_kamen", len(verweigert) >= 3, f"{len(verweigert)} Anfragen")
    l.server.steuern("stoerungen/leeren")
    l.warten_auf_status("verweigert_erholt", laeuft(1))

    # Kein Server am Port: die Verbindung wird abgelehnt.
    l.server.stoppen()
    unveraendert_bei_ausfall(l, "abgelehnt", 3, "Server nicht erreichbar")
    l.server.starten()
    welt_einrichten(l)
    l.warten_auf_status("abgelehnt_erholt", laeuft(2))
    # Der neue Server zeichnet seine Karte neu; sie ist die Vorlage ab jetzt.
    l.karte_vom_server = l.server.karte()


def schritt_stopp_gewoehnlich(l):
    l.stoppen_und_pruefen("gewoehnlich")


def karte_stoerung(l, name, **stoerung):
    """Ein Start mit gestörtem Kartenabruf: der alte Cache bleibt, kein .neu."""
    frueher = bmp(3, 2, {"404": (0, 0, 255), "abgebrochen": (0, 255, 0)}.get(name, (255, 0, 0)))
    with open(l.karten_datei, "wb") as f:
        f.write(frueher)
    # Ein Rest eines früheren Versuchs verschwindet mit.
    with open(l.karten_datei + ".neu", "wb") as f:
        f.write(b"Rest eines alten Versuchs")
    l.server.steuern("protokoll/leeren")
    l.server.steuern("stoerung", pfad="/download/gateway-map.bmp", genau=True, anzahl=1, **stoerung)
    # Der Code kommt jetzt aus der Datei; der Arbeiter wartet, bis der Starttext gelesen ist.
    l.laden_und_starten(anhalten=True)
    l.gleich(f"{name}_infofeld_start_mit_code", l.host.rufen("info 2")["text"], "gestartet")
    l.gleich(f"{name}_status_start_mit_code", l.host.rufen("befehl status")["chat"],
             ["[Farnek-Voice] gestartet | Code: hinterlegt | Sprachweite: Normal (15 m)"])
    l.host.rufen("freigeben")
    l.host.rufen("verbinden")
    gestoert = l.warten_auf_anfrage(f"{name}_abruf", lambda e: e["pfad_klar"] == "/download/gateway-map.bmp")
    if gestoert:
        l.gleich(f"{name}_abruf_gestoert", gestoert["stoerung"], stoerung["modus"])
    # Die erste Runde kommt erst nach dem Abruf.
    l.warten_auf_status(f"{name}_runde_danach", laeuft(2))
    l.karte_pruefen(name, frueher, "die alte Datei")
    texte = [z["text"] for z in l.host.rufen("zeilen")["log"]]
    l.pruefen(f"{name}_alte_karte_ohne_warnung",
              "Farnek-Voice: Kartenbild nicht geladen, nutze Koordinatenansicht" not in texte, f"{texte}")
    l.server.steuern("stoerungen/leeren")
    l.stoppen_und_pruefen(name)


def schritt_karte_404(l):
    karte_stoerung(l, "404", modus="status", parameter={"code": 404})


def schritt_karte_abgebrochen(l):
    karte_stoerung(l, "abgebrochen", modus="teilkoerper", parameter={"bytes": 1000})


FEIN = 1000  # Kantenlänge des feinen Kartenbilds


def rauschen_bmp(breite, hoehe):
    """Ein 24-Bit-Bitmap voller Rauschen: jeder Bildpunkt für sich, keine glatte Fläche,
    so zeigt jede andere Art des Verkleinerns andere Bildpunkte."""
    fuellung = b"\0" * ((4 - breite * 3 % 4) % 4)
    pixel = b"".join(os.urandom(breite * 3) + fuellung for _ in range(hoehe))
    kopf = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixel), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, breite, hoehe, 1, 24, 0, len(pixel), 2835, 2835, 0, 0)
    return kopf + info + pixel


def flaeche_wie_vorlage(l, name, bild, vorlage, punkte):
    """Jeder Bildpunkt der Kartenfläche außer Gitter und eigenem Punkt ist der der Vorlage."""
    links, oben, rechts, unten = KARTEN_FLAECHE
    flaeche = [(x, y) for y in range(oben, unten) for x in range(links, rechts)
               if x not in GITTER_X and y not in GITTER_Y
               and all(max(abs(x - p[0]), abs(y - p[1])) > 10 for p in punkte)]
    abweichend = [(x, y) for x, y in flaeche
                  if bild.punkt(KARTE[0] + x, KARTE[1] + y) != vorlage(x - links, y - oben)]
    l.pruefen(name, flaeche and not abweichend,
              f"{len(abweichend)} von {len(flaeche)} Punkten anders als das gestreckte Bild, etwa {abweichend[:5]}")


def schritt_karte_feines_bild(l):
    """Ein Bild mit feinen Einzelheiten (1000 × 1000 Rauschen) im Zwischenspeicher, der
    Abruf scheitert: die Kartenfläche zeigt dieselben Bildpunkte wie das Strecken des
    Bilds mit HALFTONE bei jeder Zeichnung, wie es die Karte früher tat (die Vorlage
    streckt der Host unter Wine), beim Zeigen und nach einem Schritt des Spielers."""
    with open(l.karten_datei, "wb") as f:
        f.write(rauschen_bmp(FEIN, FEIN))
    vorlage_pfad = os.path.join(l.ordner, "fein_gestreckt.bmp")
    l.host.rufen(f"strecken {windows_pfad(l.karten_datei)} 332 332 {windows_pfad(vorlage_pfad)}")
    with open(vorlage_pfad, "rb") as f:
        vorlage = bmp_lesen(f.read())
    (zahlen_b, punkt_b), (zahlen_a, punkt_a) = KARTE_B, KARTE_A
    l.server.steuern("spieler", code=CODE, karte=zahlen_b)
    l.server.steuern("protokoll/leeren")
    l.server.steuern("stoerung", pfad=KARTE_PFAD, genau=True, anzahl=-1, modus="status", parameter={"code": 404})
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.warten_bis("fein_laeuft", lambda x: x["status"].startswith("läuft"), "eine Runde mit Antwort")
    l.taste_bis("F2", lambda: l.warten_auf_fenster("fein_karte_gezeigt", KLASSEN[1], True))
    l.runden_abwarten("fein_gemalt", l.letzte_anfrage())
    bild = l.foto("fein_b")
    eigener_punkt_pruefen(l, "fein_b", bild, punkt_b)
    flaeche_wie_vorlage(l, "fein_gezeigt_wie_gestreckt", bild, vorlage, [punkt_b])
    # Der Spieler geht: die neue Zeichnung kopiert, was einmal verkleinert wurde.
    l.server.steuern("spieler", code=CODE, karte=zahlen_a)
    l.runden_abwarten("fein_a_angekommen", l.letzte_anfrage())
    bild = l.foto("fein_a")
    eigener_punkt_pruefen(l, "fein_a", bild, punkt_a)
    flaeche_wie_vorlage(l, "fein_nach_schritt_wie_gestreckt", bild, vorlage, [punkt_a])
    l.taste_bis("F2", lambda: l.warten_auf_fenster("fein_karte_verborgen", KLASSEN[1], False))
    l.server.steuern("spieler", code=CODE, karte=None)
    l.server.steuern("stoerungen/leeren")
    l.stoppen_und_pruefen("fein")


def stopp_unter_stillstand(l, modus):
    l.server.steuern("protokoll/leeren")
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.warten_auf_status(f"{modus}_laeuft", laeuft(2))
    # Auch ein gelungener Abruf ersetzt eine vorhandene Datei.
    l.karte_pruefen(f"{modus}_ersetzt", l.karte_vom_server, "die Karte des Servers")
    l.server.steuern("stoerung", pfad="/ts/umgebung", modus=modus, anzahl=-1)
    haengt = l.warten_auf_anfrage(f"{modus}_anfrage", lambda e: e["stoerung"] == modus)
    if haengt is None:
        raise Abbruch(f"keine Anfrage mit {modus}")
    # Die Anfrage hängt jetzt; ein wenig warten, damit das Plugin im Lesen steckt.
    time.sleep(0.3)
    l.stoppen_und_pruefen(modus)
    l.server.steuern("stoerungen/leeren")


def schritt_stopp_im_kartenabruf(l):
    """Der Stopp fällt in den Kartenabruf beim Start, und der Server schweigt."""
    l.server.steuern("protokoll/leeren")
    l.server.steuern("stoerung", pfad="/download/gateway-map.bmp", genau=True, anzahl=1, modus="schweigen")
    l.laden_und_starten()
    haengt = l.warten_auf_anfrage("abruf_schweigen_anfrage",
                                  lambda e: e["pfad_klar"] == "/download/gateway-map.bmp")
    if haengt is None:
        raise Abbruch("kein Kartenabruf beim Start")
    time.sleep(0.3)
    l.stoppen_und_pruefen("abruf_schweigen")
    l.server.steuern("stoerungen/leeren")


def schritt_stopp_schweigen(l):
    stopp_unter_stillstand(l, "schweigen")


def schritt_stopp_kopf_dann_stillstand(l):
    stopp_unter_stillstand(l, "kopf_dann_stillstand")


def schritt_ende(l):
    l.host_beenden()
