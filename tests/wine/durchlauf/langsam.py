"""Ein langsamer Spielserver: Umgebung, Beute oder Kartenbild antworten spät,
gar nicht oder tröpfelnd. Keine Anfrage läuft auf dem Arbeiter, also wirkt jede
Taste, jedes Fenster zeigt und verbirgt sich binnen zwei Takten, Plakette und
Countdown halten ihre Zeiten, und die Runden stauen sich nicht: höchstens eine
Positionsanfrage ist unterwegs, die nächste beginnt gleich nach ihrem Ende."""

import time

from .bahnen import EINLAGERN_PFAD
from .festwerte import CODE, KARTE_PFAD, KLASSEN
from .bilder import farben_an
from .lager import EINLAGERN_TEXT, LAGER_GRUND, LAGER_STREIFEN, lager_spieler_setzen, zeilen_sammeln

UMGEBUNG = "/ts/umgebung"
# Zehn F1, je 150 ms gehalten, 450 ms von Beginn zu Beginn: so drückt ein Spieler.
F1_DRUECKE = 10
F1_HALTEN_MS = 150
F1_ABSTAND_S = 0.45
# Ein Fenster zeigt oder verbirgt sich binnen zwei Takten (50 ms); dazu kommen das
# Halten der Taste (100 ms) und die Wege des Hosts unter Wine.
FENSTER_GRENZE_S = 0.25
# Die Plakette verschwindet 2 s nach dem letzten Zeigen, der Countdown dauert 5 s;
# gemessen ab dem Beginn des Drucks, bis zu zwei Takte und das Abfragen später.
PLAKETTE_S = (1.9, 2.35)
COUNTDOWN_S = (4.9, 5.4)
# Die Fälle der Umgebung mit dem Abstand, den zwei Runden dann haben: die
# nächste beginnt, sobald die vorige endet (im Takt danach), nie früher.
# Verzögert (2 s) und schweigend endet die Runde an ihrem Stillstand von 1 s,
# tröpfelnd an ihrer Gesamtgrenze von 2 s.
FAELLE = [
    ("verzoegert", {"ms": 2000}, (0.95, 1.4)),
    ("schweigen", {}, (0.95, 1.4)),
    ("tropfen", {"bytes": 1, "ms": 300}, (1.95, 2.4)),
]


def fenster_nach_taste(l, name, taste, klasse, sichtbar):
    """Drückt die Taste (100 ms) und prüft, dass das Fenster binnen
    FENSTER_GRENZE_S sichtbar bzw. verborgen ist. Vorher 0,3 s Ruhe: unter Wine
    antwortet GetAsyncKeyState je Faden bis zu 50 ms aus einem Speicher, ein
    Druck gleich nach dem Loslassen der letzten Taste sähe aus wie gehalten (kein
    Spieler drückt so schnell)."""
    time.sleep(0.3)
    anfang = time.monotonic()
    l.host.taste(taste, 100)
    f = l.host.fenster(klasse)
    while f.get("sichtbar") != sichtbar and time.monotonic() - anfang < 3.0:
        f = l.host.fenster(klasse)
    dauer = time.monotonic() - anfang
    wie = "gezeigt" if sichtbar else "verborgen"
    print(f"LANGSAM {name} {taste}: {wie} nach {dauer * 1000:.0f} ms", flush=True)
    l.pruefen(f"{name}_{wie}", f.get("sichtbar") == sichtbar and dauer < FENSTER_GRENZE_S,
              f"{klasse} {'sichtbar' if f.get('sichtbar') else 'verborgen'} nach {dauer * 1000:.0f} ms")


def f1_reihe(l, name, anzahl=F1_DRUECKE):
    """anzahl F1 wie ein Spieler: jeder wechselt die Sprachweite (eine Logzeile
    je Druck, jede eine andere Weite als die davor). Gibt den Beginn des letzten
    Drucks zurück (time.monotonic)."""
    l.host.rufen("zeilen")
    letzter = time.monotonic()
    for _ in range(anzahl):
        letzter = time.monotonic()
        l.host.taste("F1", F1_HALTEN_MS)
        time.sleep(max(0.0, letzter + F1_ABSTAND_S - time.monotonic()))
    # Der letzte Druck wirkt spätestens im Takt nach dem Loslassen.
    time.sleep(0.1)
    weiten = [z["text"] for z in l.host.rufen("zeilen")["log"] if z["text"].startswith("[Farnek-Voice] Sprachweite:")]
    print(f"LANGSAM {name}: {len(weiten)} von {anzahl} F1 wirkten", flush=True)
    l.gleich(f"{name}_jeder_f1_wirkt", len(weiten), anzahl)
    l.pruefen(f"{name}_f1_wechselt_jedes_mal", all(a != b for a, b in zip(weiten, weiten[1:])), f"{weiten}")
    return letzter


def plakette_verschwindet(l, name, gedrueckt):
    """Die Plakette verschwindet nach ihren 2 s, nicht später."""
    f = l.host.fenster(KLASSEN[0])
    while f.get("sichtbar") and time.monotonic() - gedrueckt < 5.0:
        time.sleep(0.02)
        f = l.host.fenster(KLASSEN[0])
    dauer = time.monotonic() - gedrueckt
    print(f"LANGSAM {name}: Plakette nach {dauer * 1000:.0f} ms verborgen", flush=True)
    l.pruefen(f"{name}_plakette_2_s", not f.get("sichtbar") and PLAKETTE_S[0] <= dauer <= PLAKETTE_S[1],
              f"verborgen nach {dauer * 1000:.0f} ms, erwartet {PLAKETTE_S}")


def abstaende_pruefen(l, name, nr, grenzen):
    """Die Runden nach nr: nie zwei zugleich (kein Abstand unter dem kleinsten) und
    keine Lücke über dem größten; wenigstens drei, damit es etwas zu prüfen gibt."""
    zeiten = [e["zeit"] for e in l.anfragen_nach(nr, UMGEBUNG)]
    abstaende = [b - a for a, b in zip(zeiten, zeiten[1:])]
    print(f"LANGSAM {name}: Abstände der Runden " + " ".join(f"{a * 1000:.0f}" for a in abstaende) + " ms", flush=True)
    l.pruefen(f"{name}_runden_gezaehlt", len(abstaende) >= 2, f"{len(zeiten)} Runden")
    l.pruefen(f"{name}_eine_runde_zugleich", all(a >= grenzen[0] for a in abstaende),
              f"Abstände {[round(a, 3) for a in abstaende]}, keiner unter {grenzen[0]} s erwartet")
    l.pruefen(f"{name}_naechste_gleich_danach", all(a <= grenzen[1] for a in abstaende),
              f"Abstände {[round(a, 3) for a in abstaende]}, keiner über {grenzen[1]} s erwartet")


def einlagern_countdown(l, name):
    """Menü auf, Numpad 1: der Countdown endet nach seinen 5 s, und das Einlagern
    kommt beim Server an, auch wenn die Umgebung hängt."""
    fenster_nach_taste(l, f"{name}_f4", "F4", KLASSEN[3], True)
    nr = l.letzte_anfrage()
    geholt = l.warten_auf_anfrage(f"{name}_menu_geholt", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
    if geholt is None:
        return
    time.sleep(0.3)
    l.host.rufen("zeilen")
    nr = l.letzte_anfrage()
    gedrueckt_wand = time.time()
    l.host.taste("NUM1", 100)
    ankunft = l.warten_auf_anfrage(f"{name}_einlagern_gesendet",
                                   lambda e: e["nr"] > nr and e["pfad_klar"] == EINLAGERN_PFAD)
    chat = l.host.rufen("zeilen")["chat"]
    l.pruefen(f"{name}_countdown_angesagt", chat[:1] == [EINLAGERN_TEXT], f"{chat}")
    if ankunft is None:
        return
    dauer = ankunft["zeit"] - gedrueckt_wand
    print(f"LANGSAM {name}: Einlagern {dauer * 1000:.0f} ms nach der Taste beim Server", flush=True)
    l.pruefen(f"{name}_countdown_5_s", COUNTDOWN_S[0] <= dauer <= COUNTDOWN_S[1],
              f"{dauer * 1000:.0f} ms nach der Taste, erwartet {COUNTDOWN_S}")
    # Die Antwort des Einlagerns abwarten, dann ist der Streifen wieder frei.
    ende = time.monotonic() + 15
    while time.monotonic() < ende and len(chat) < 2:
        chat += l.host.rufen("zeilen")["chat"]
        time.sleep(0.1)
    # Numpad 1 schloss das Menü.
    l.warten_auf_fenster(f"{name}_menu_zu", KLASSEN[3], False)


def schritt_langsam_start(l):
    """Ein eigener Host; der Spieler kann einlagern."""
    l.server.steuern("stoerungen/leeren")
    l.langsam = {"spieler_vorher": lager_spieler_setzen(l)}
    l.host_starten()
    l.laden_und_starten()
    l.host.rufen("befehl code " + CODE)
    nr = l.letzte_anfrage()
    l.host.rufen("verbinden")
    l.runden_abwarten("langsam_arbeiter_laeuft", nr, anzahl=2)


def schritt_langsam_umgebung(l):
    """Je Fall: Umgebung gestört, dann zehn F1, Karte und Menü auf und zu, die
    Plakette nach 2 s fort; im ersten Fall auch ein ganzer Countdown."""
    for modus, parameter, grenzen in FAELLE:
        name = f"langsam_{modus}"
        lager_spieler_setzen(l)
        l.server.steuern("stoerung", pfad=UMGEBUNG, genau=True, anzahl=-1, modus=modus, parameter=parameter)
        # Die Runde, die jetzt noch läuft, ist ungestört: erst die gestörte abwarten.
        nr = l.letzte_anfrage()
        gestoert = l.warten_auf_anfrage(f"{name}_gestoert",
                                        lambda e: e["nr"] > nr and e["pfad_klar"] == UMGEBUNG and e["stoerung"] == modus)
        if gestoert is None:
            continue
        ab = gestoert["nr"] - 1
        time.sleep(0.3)
        letzter = f1_reihe(l, name)
        plakette_verschwindet(l, name, letzter)
        fenster_nach_taste(l, f"{name}_f2", "F2", KLASSEN[1], True)
        fenster_nach_taste(l, f"{name}_f2_zu", "F2", KLASSEN[1], False)
        if modus == "verzoegert":
            einlagern_countdown(l, name)
        else:
            fenster_nach_taste(l, f"{name}_f4", "F4", KLASSEN[3], True)
            fenster_nach_taste(l, f"{name}_f4_zu", "F4", KLASSEN[3], False)
        abstaende_pruefen(l, name, ab, grenzen)
        l.server.steuern("stoerungen/leeren")
        nr = l.letzte_anfrage()
        l.runden_abwarten(f"{name}_erholt", nr, anzahl=2)


def schritt_langsam_streifen_ueber_karte(l):
    """Ein Countdown, dann F2: die Karte (oben links) überlappt den Streifen, der
    Streifen bleibt darüber; F4 bricht den Countdown ab, nichts wird eingelagert."""
    lager_spieler_setzen(l)
    fenster_nach_taste(l, "langsam_streifen_f4", "F4", KLASSEN[3], True)
    nr = l.letzte_anfrage()
    if l.warten_auf_anfrage("langsam_streifen_menu_geholt",
                            lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager") is None:
        return
    time.sleep(0.3)
    l.host.rufen("zeilen")
    nr = l.letzte_anfrage()
    time.sleep(0.3)
    l.host.taste("NUM1", 100)
    l.warten_auf_fenster("langsam_streifen_gezeigt", KLASSEN[2], True)
    fenster_nach_taste(l, "langsam_streifen_karte", "F2", KLASSEN[1], True)
    time.sleep(0.3)
    bild = l.foto("streifen_ueber_karte")
    # Zeile 5 des Streifens, links im Bereich der Karte (x 24 bis 384): Grund des
    # Streifens, nicht die Karte.
    punkte = [(x, 5) for x in (40, 120, 200, 280, 360)]
    l.gleich("langsam_streifen_ueber_der_karte", farben_an(bild, LAGER_STREIFEN[:2], punkte),
             [LAGER_GRUND] * len(punkte))
    fenster_nach_taste(l, "langsam_streifen_karte_zu", "F2", KLASSEN[1], False)
    time.sleep(0.3)
    l.host.taste("F4", 100)
    chat = []
    ende = time.monotonic() + 5
    while time.monotonic() < ende and not any("Abgebrochen" in z for z in chat):
        chat += l.host.rufen("zeilen")["chat"]
        time.sleep(0.1)
    l.pruefen("langsam_streifen_abgebrochen", any("Abgebrochen" in z for z in chat), f"{chat}")
    time.sleep(5.5)
    l.gleich("langsam_streifen_nichts_eingelagert", l.anfragen_nach(nr, EINLAGERN_PFAD), [])


def menu_und_num1(l, name):
    """F4 (das Menü holt seine Daten), dann Numpad 1; gibt die Zeit vor der Taste."""
    fenster_nach_taste(l, f"{name}_f4", "F4", KLASSEN[3], True)
    nr = l.letzte_anfrage()
    l.warten_auf_anfrage(f"{name}_menu_geholt", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
    time.sleep(0.4)
    l.host.rufen("zeilen")
    time.sleep(0.3)
    l.host.taste("NUM1", 100)


def schritt_langsam_absagen(l):
    """Eine Absage mit Fehlerstatus bleibt eine Absage, und ein falscher Code ist
    eine Antwort: der Spieler liest den Grund, nicht "Server meldet Fehler 403"
    und nicht für immer "wird geladen"."""
    lager_spieler_setzen(l)
    l.server.steuern("stoerung", pfad=EINLAGERN_PFAD, genau=True, anzahl=1, modus="status",
                     parameter={"code": 403, "koerper": "nein Du bist nicht im Spiel.\n"})
    menu_und_num1(l, "langsam_absage_403")
    soll = "[Farnek-Voice] Einlagern: nein Du bist nicht im Spiel."
    chat, _ = zeilen_sammeln(l, "langsam_absage_403_chat", soll)
    l.gleich("langsam_absage_403_chat", [z for z in chat if z != EINLAGERN_TEXT], [soll])
    l.server.steuern("stoerungen/leeren")
    time.sleep(5.5)  # der Streifen des Ergebnisses ist wieder fort

    # Ein falscher Code: Statuszeile, Menü und Ziffernblock nennen den Grund des Servers.
    l.host.rufen("befehl code falsch-123")
    l.warten_auf_status("langsam_falscher_code_status", "keine Position — Zugangscode unbekannt")
    menu_und_num1(l, "langsam_falscher_code")
    soll = "[Farnek-Voice] Lager abgelehnt: Zugangscode unbekannt"
    chat, _ = zeilen_sammeln(l, "langsam_falscher_code_chat", soll)
    l.gleich("langsam_falscher_code_chat", chat, [soll])
    fenster_nach_taste(l, "langsam_falscher_code_f4_zu", "F4", KLASSEN[3], False)
    l.host.rufen("befehl code " + CODE)
    nr = l.letzte_anfrage()
    l.runden_abwarten("langsam_code_wieder_gut", nr, anzahl=2)


def schritt_langsam_beute(l):
    """Die Beute antwortet erst nach 2 s: F3 lädt neben dem Arbeiter, F1 wirkt,
    F2 verbirgt die Karte sofort; die Runden laufen im Takt weiter."""
    l.server.steuern("stoerung", pfad="/ts/beute", genau=True, anzahl=1, modus="verzoegert", parameter={"ms": 2000})
    fenster_nach_taste(l, "langsam_beute_f2", "F2", KLASSEN[1], True)
    nr = l.letzte_anfrage()
    l.host.taste("F3", 100)
    beute = l.warten_auf_anfrage("langsam_beute_anfrage", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/beute")
    if beute is None:
        return
    f1_reihe(l, "langsam_beute", anzahl=3)
    fenster_nach_taste(l, "langsam_beute_f2_zu", "F2", KLASSEN[1], False)
    runden = [e["zeit"] for e in l.anfragen_nach(beute["nr"], UMGEBUNG)]
    dauer = time.time() - beute["zeit"]
    # In den ersten 2 s nach der Beute-Anfrage laufen die Runden alle 300 ms weiter.
    print(f"LANGSAM langsam_beute: {len(runden)} Runden in {dauer:.1f} s", flush=True)
    l.pruefen("langsam_beute_runden_laufen", len(runden) >= int(dauer / 0.35),
              f"{len(runden)} Runden in {dauer:.1f} s")
    l.gleich("langsam_beute_gestoert", [e["stoerung"] for e in l.anfragen_nach(nr, "/ts/beute")], ["verzoegert"])
    l.server.steuern("stoerungen/leeren")


def schritt_langsam_karte(l):
    """Das Kartenbild kommt erst nach 3 s: der Start wartet nicht darauf, die
    erste Runde kommt gleich nach dem Verbinden, und F1 wirkt schon währenddessen."""
    l.stoppen_und_pruefen("langsam_vor_der_karte")
    l.server.steuern("stoerung", pfad=KARTE_PFAD, genau=True, anzahl=1, modus="verzoegert", parameter={"ms": 3000})
    nr = l.letzte_anfrage()
    l.laden_und_starten()
    verbunden = time.time()
    l.host.rufen("verbinden")
    karte = l.warten_auf_anfrage("langsam_karte_anfrage", lambda e: e["nr"] > nr and e["pfad_klar"] == KARTE_PFAD)
    f1_reihe(l, "langsam_karte", anzahl=3)
    runden = l.anfragen_nach(nr, UMGEBUNG)
    erste = runden[0]["zeit"] - verbunden if runden else None
    print(f"LANGSAM langsam_karte: erste Runde {erste} s nach dem Verbinden", flush=True)
    l.pruefen("langsam_karte_runde_gleich", erste is not None and erste < 0.5,
              f"erste Runde {erste} s nach dem Verbinden")
    if karte:
        l.pruefen("langsam_karte_runden_waehrend_des_abrufs",
                  len([e for e in runden if e["zeit"] < karte["zeit"] + 2.5]) >= 5, f"{len(runden)} Runden")
    l.karte_abgeschlossen("langsam_karte")
    l.stoppen_und_pruefen("langsam_karte")
    l.server.steuern("stoerungen/leeren")


def schritt_langsam_ende(l):
    l.host_beenden("langsam_")
    l.server.steuern("spieler", code=CODE, **l.langsam["spieler_vorher"])


LANGSAM_SCHRITTE = [
    schritt_langsam_start,
    schritt_langsam_umgebung,
    schritt_langsam_streifen_ueber_karte,
    schritt_langsam_absagen,
    schritt_langsam_beute,
    schritt_langsam_karte,
    schritt_langsam_ende,
]
