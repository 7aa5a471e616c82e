"""Die Schritte des Dino-Lagers: Menü, Streifen, Ereignisse, Einlagern, Klicks."""

import os
import subprocess
import time

from .festwerte import CODE, KARTE, KLASSEN, LWA_ALPHA, WARTEN_S
from .bilder import farben_an, farbpunkte, flaeche
from .erwartungen import ANTWORTET_NICHT


# Menü und Streifen auf dem Bildschirm 1920 x 1080 bei (0, 0): Breite 1920 * 46 / 100
# = 883 (zwischen 720 und 1150), links am Rand; der Streifen oben bei
# 1080 * 30 / 100 = 324 und 96 hoch, das Menü 110 tiefer bei 434 und 332 hoch.
LAGER_STREIFEN = (0, 324, 883, 96)
LAGER_MENU = (0, 434, 883, 332)
LAGER_GRUND = (8, 10, 10)
LAGER_LINIE = (58, 66, 62)
LAGER_UNTERKANTE = (150, 160, 155)  # Schlusslinie des Menüs, Schiene des Streifens
LAGER_HELL = (228, 234, 228)
LAGER_KNOPF = (165, 220, 230)
LAGER_KNOPF_AUS = (105, 116, 112)
LAGER_PUNKTE = (240, 195, 106)
LAGER_ZWEITE_ZEILE = (165, 178, 170)
BALKEN_COUNTDOWN = (240, 150, 60)
BALKEN_ARBEITET = (210, 175, 60)
BALKEN_GELUNGEN = (140, 200, 120)

# Menü in Fensterkoordinaten, W = 883, H = 332. Grund links von x = 48, rechts ab
# W - 24 und in den Lücken zwischen den Zeilen; die drei Linien (48 bis W - 24, ein
# Pixel hoch) bei y = 92, 190 und 288; die Schlusslinie über die ganze Breite bei
# H - 9 = 323.
MENU_W = LAGER_MENU[2]
MENU_GRUNDPUNKTE = [(4, 4), (24, 150), (24, 250), (870, 20), (870, 200), (870, 310), (441, 95), (441, 193),
                    (441, 291), (47, 92), (MENU_W - 24, 190), (441, 91), (441, 322), (441, 324)]
MENU_LINIEN = [(x, y) for y in (92, 190, 288) for x in (48, 441, MENU_W - 25)]
MENU_UNTERKANTE = [(0, 323), (441, 323), (MENU_W - 1, 323)]
# Rechtecke (links, oben, rechts, unten) der Texte, die gesucht werden.
MENU_TITEL = (48, 10, MENU_W - 260, 40)
MENU_PUNKTE = (MENU_W - 340, 10, MENU_W - 24, 40)
MENU_EINLAGERN = (MENU_W - 260, 44, MENU_W - 24, 66)
MENU_HILFE = (48, 296, 258, 320)


def menu_zeile(i):
    """Platzzeile i (ab 0): Bezeichnung, Löschen [3] und Rausholen [2]."""
    y = 196 + 30 * i
    return (48, y, 158, y + 26), (MENU_W - 280, y, MENU_W - 170, y + 26), (MENU_W - 160, y, MENU_W - 24, y + 26)


# Streifen in Fensterkoordinaten, H = 96: der Balken füllt y = 86 bis 88 von x = 0
# bis W * Anteil, die Schiene y = 87 über die ganze Breite; links von x = 48 und
# außerhalb der Texte nur Grund. Der Haupttext steht in (48, 14, W - 24, H - 40),
# die zweite Zeile in (48, H - 38, W - 24, H - 16).
STREIFEN_HAUPTTEXT = (48, 14, 883 - 24, 96 - 40)
STREIFEN_ZWEITE_ZEILE = (48, 96 - 38, 883 - 24, 96 - 16)

# Die Test-Welt des Lagers: zwei Plätze, der erste passt zum Tier im Spiel.
LAGER_PLAETZE = [{"nr": 1, "art": "Sarcosuchus", "wachstum": 70, "zustand": "eingeparkt"},
                 {"nr": 2, "art": "Tyrannosaurus", "wachstum": 33, "zustand": "eingeparkt"}]
EINLAGERN_TEXT = "[Farnek-Voice] Einlagern in 5 s - NICHT bewegen! Abbrechen: F4 oder Numpad 0"
# Ein Tipp auf den Ziffernblock, so kurz wie von einem Spieler; die Chatzeile des
# Countdowns kommt im nächsten Takt, 0,3 s heißen "nicht aufgehalten" (ein
# aktiviertes Menü hielt das Verbergen 2 s auf).
TIPP_MS = 40
TIPP_GRENZE_S = 0.3
ABGEBROCHEN_TEXT = "[Farnek-Voice] Abgebrochen - es bleibt alles, wie es ist."


def loeschen_text(nr):
    return f"[Farnek-Voice] Platz {nr} wird in 5 s GELÖSCHT! Abbrechen: F4 oder Numpad 0"


def text_da(l, name, bild, ursprung, rechteck, farbe, rechtsbuendig=False):
    """Ein Text dieser Farbe steht im Rechteck; rechtsbündig endet er nah an dessen
    rechtem Rand (unter Wine, mit ersetzter Schrift, 4 bis 6 Pixel davor: Rand der
    Glyphe und Rundung; linksbündig endete er weit davor). Gezählt werden nur
    Punkte genau in der Textfarbe."""
    punkte = farbpunkte(bild, ursprung, rechteck, farbe)
    if l.pruefen(name, len(punkte) >= 10, f"{len(punkte)} Punkte in {farbe} in {rechteck}") and rechtsbuendig:
        rechts = max(x for x, _ in punkte)
        l.pruefen(f"{name}_rechtsbuendig", rechteck[2] - 8 <= rechts < rechteck[2],
                  f"rechtester Punkt bei x = {rechts}, Rand {rechteck[2]}")


def zeilen_sammeln(l, name, soll):
    """Holt Chat- und Logzeilen, bis der Chattext soll darunter ist; gibt alle
    gesammelten Chat- und Logzeilen zurück."""
    chat, log = [], []
    ende = time.monotonic() + WARTEN_S
    while True:
        z = l.host.rufen("zeilen")
        chat += z["chat"]
        log += z["log"]
        if soll in chat:
            return chat, log
        if time.monotonic() > ende:
            l.pruefen(name, False, f"nie im Chat: {soll!r}; kam {chat}")
            return chat, log
        time.sleep(0.05)


def streifen_einblenden(l, name, angehalten=False):
    """Der Streifen erscheint an seinem Platz und blendet bis zur Deckkraft 180 ein.
    angehalten: der Arbeiter soll an der Chatzeile stehen, die er gleich nach dem
    Zeigen schreibt (vorher "anhalten printMessageToCurrentTab"); dann steht der
    Streifen da und ist noch unsichtbar (Deckkraft 0), erst "freigeben" lässt ihn
    einblenden. Sonst wird ohne Pause gefragt, bis er erscheint."""
    ende = time.monotonic() + WARTEN_S
    if angehalten:
        l.warten_bis(f"{name}_arbeiter_an_chatzeile", lambda x: x["wartend"] == ["printMessageToCurrentTab"],
                     "Arbeiter an der Chatzeile nach dem Zeigen")
        f = l.host.fenster(KLASSEN[2])
    else:
        f = l.host.fenster(KLASSEN[2])
        while not f.get("sichtbar") and time.monotonic() < ende:
            f = l.host.fenster(KLASSEN[2])
        # Wine setzt beim Zeigen erst den Sichtbar-Stil, dann den Platz; ein
        # anderer Faden kann dazwischen noch (0, 0) lesen. Der Platz zählt, wenn
        # er steht (unter Last liegt zwischen beidem auch mehr als ein Takt).
        while f.get("sichtbar") and (f.get("x"), f.get("y")) == (0, 0) and time.monotonic() < ende:
            time.sleep(0.02)
            f = l.host.fenster(KLASSEN[2])
    gezeigt = l.pruefen(f"{name}_streifen_gezeigt", f.get("sichtbar"), f"{f}")
    if gezeigt:
        l.gleich(f"{name}_streifen_lage", [f.get("x"), f.get("y"), f.get("breite"), f.get("hoehe")],
                 list(LAGER_STREIFEN))
    if angehalten:
        l.gleich(f"{name}_streifen_erst_unsichtbar", [f.get("deckart"), f.get("alpha")], [LWA_ALPHA, 0])
        l.host.rufen("freigeben")
    if not gezeigt:
        return f
    werte = [f.get("alpha")]
    while werte[-1] != 180 and f.get("sichtbar") and time.monotonic() < ende:
        f = l.host.fenster(KLASSEN[2])
        werte.append(f.get("alpha"))
    werte = [w for i, w in enumerate(werte) if i == 0 or w != werte[i - 1]]
    print(f"Deckkraft des Streifens ({name}): {werte}", flush=True)
    l.pruefen(f"{name}_streifen_blendet_ein", werte == sorted(werte), f"Deckkraft {werte}")
    l.gleich(f"{name}_streifen_eingeblendet", [f.get("sichtbar"), f.get("deckart"), f.get("alpha")],
             [True, LWA_ALPHA, 180])
    return f


def streifen_nach_dem_verbergen(l, name):
    """Der Streifen, nachdem der Arbeiter den Takt zu Ende brachte, in dem er ihn
    verbarg: erst verbirgt er ihn, dann setzt er die Deckkraft auf 0; ein Blick
    von außen dazwischen sähe noch die alte. Nach einer weiteren Runde (sie kommt
    im Takt nach den Tasten und dem Lagerschritt) ist beides geschehen."""
    l.takte_abwarten(f"{name}_takt_nach_dem_verbergen", 1)
    f = l.host.fenster(KLASSEN[2])
    l.gleich(f"{name}_bleibt_verborgen", f.get("sichtbar"), False)
    return f


def balken_pruefen(l, name, bild, farbe, bis_rechts=False):
    """Balken ganz links (und mit bis_rechts ganz rechts) in seiner Farbe, drei Pixel
    hoch, darüber und darunter Grund; ohne bis_rechts rechts nur die Schiene."""
    ursprung = LAGER_STREIFEN[:2]
    l.gleich(f"{name}_balken_links", farben_an(bild, ursprung, [(2, 86), (2, 87), (2, 88)]), [farbe] * 3)
    l.gleich(f"{name}_balken_rand", farben_an(bild, ursprung, [(2, 85), (2, 89), (880, 85), (880, 89), (20, 50)]),
             [LAGER_GRUND] * 5)
    rechts = farben_an(bild, ursprung, [(880, 86), (880, 87), (880, 88)])
    if bis_rechts:
        l.gleich(f"{name}_balken_voll", rechts, [farbe] * 3)
    else:
        l.gleich(f"{name}_schiene_rechts", rechts, [LAGER_GRUND, LAGER_UNTERKANTE, LAGER_GRUND])


def lager_menu_pruefen(l, name, bild):
    """Grund, Linien und Schlusslinie des offenen Menüs, Titel und Hilfe-Knopf."""
    ursprung = LAGER_MENU[:2]
    l.gleich(f"{name}_grund", farben_an(bild, ursprung, MENU_GRUNDPUNKTE), [LAGER_GRUND] * len(MENU_GRUNDPUNKTE))
    l.gleich(f"{name}_linien", farben_an(bild, ursprung, MENU_LINIEN), [LAGER_LINIE] * len(MENU_LINIEN))
    l.gleich(f"{name}_unterkante", farben_an(bild, ursprung, MENU_UNTERKANTE),
             [LAGER_UNTERKANTE] * len(MENU_UNTERKANTE))
    text_da(l, f"{name}_titel", bild, ursprung, MENU_TITEL, LAGER_HELL)
    text_da(l, f"{name}_hilfe_knopf", bild, ursprung, MENU_HILFE, LAGER_KNOPF)


LAGER_SPIELERFELDER = ("im_spiel", "art", "wassertier", "wachstum", "leben", "punkte", "rang", "respawn_schritte",
                       "plaetze")


def lager_spieler_setzen(l):
    """Der Spieler, wie die Lager-Schritte ihn brauchen: im Spiel als Sarcosuchus
    mit 50 %, zwei belegte Plätze, 10 Punkte. Gibt die Felder von vorher zurück."""
    vorher = next(s for s in l.server.steuern("zustand")["spieler"] if s["code"] == CODE)
    felder = {k: vorher[k] for k in LAGER_SPIELERFELDER}
    felder["rest_s"] = vorher["rest_ms"] / 1000
    l.server.steuern("spieler", code=CODE, im_spiel=True, art="Sarcosuchus", wassertier=True, wachstum=50,
                     leben=80, punkte=10, rest_s=30, rang="Standard", respawn_schritte=0, plaetze=LAGER_PLAETZE)
    return felder


def schritt_lager_start(l):
    """Ein neuer Host für das Lager: das Plugin startet mit dem gespeicherten Code."""
    l.server.steuern("stoerungen/leeren")
    l.lager = {"spieler_vorher": lager_spieler_setzen(l), "nr": l.letzte_anfrage()}
    l.host_starten()
    l.gleich("lager_exporte_geladen", l.host.rufen("laden", darf_scheitern=True).get("exporte"), 17)
    l.lager["start"] = time.time()
    l.gleich("lager_init_ergebnis", l.host.rufen("starten")["ergebnis"], 0)
    l.host.rufen("verbinden")
    # Erst wenn der Arbeiter Runden dreht (nach dem Kartenabruf), sieht er Tasten.
    l.runden_abwarten("lager_arbeiter_laeuft", l.lager["nr"], anzahl=1)


def schritt_lager_menu(l):
    """F4 öffnet das Menü nach der Regel für Lage und Größe, mit den Plätzen des Servers."""
    nr = l.letzte_anfrage()
    l.host.rufen("zeilen")
    f = l.taste_bis("F4", lambda: l.warten_auf_fenster("lager_f4_menu_gezeigt", KLASSEN[3], True))
    l.gleich("lager_menu_lage", [f.get("x"), f.get("y"), f.get("breite"), f.get("hoehe")], list(LAGER_MENU))
    l.gleich("lager_menu_deckkraft", [f.get("deckart"), f.get("alpha")], [LWA_ALPHA, 190])
    l.gleich("lager_streifen_bleibt_verborgen", l.host.fenster(KLASSEN[2]).get("sichtbar"), False)
    # Das Menü zeigt sich sofort; Punkte und Lager holt das Öffnen auf der
    # Abfragebahn, erst die Punkte. Auf ihre Antworten warten, dann zwei Runden:
    # danach ist gemalt, was sie brachten (auf einer belasteten Maschine kam das
    # Foto sonst vor den Daten).
    menu_daten_abwarten(l, nr)
    abrufe = [(e["pfad_klar"], e["abfrage"]) for e in l.anfragen_nach(nr)
              if e["pfad_klar"] in ("/ts/punkte", "/ts/lager")]
    l.gleich("lager_menu_abrufe", abrufe[:2], [("/ts/punkte", f"code={CODE}"), ("/ts/lager", f"code={CODE}")])

    bild = l.foto("lager_menu_f4")
    ursprung = LAGER_MENU[:2]
    lager_menu_pruefen(l, "lager_menu", bild)
    text_da(l, "lager_menu_punkte", bild, ursprung, MENU_PUNKTE, LAGER_PUNKTE, rechtsbuendig=True)
    # Ein Platz ist frei und der Spieler im Spiel: Einlagern geht, der Knopf leuchtet.
    text_da(l, "lager_menu_einlagern_knopf", bild, ursprung, MENU_EINLAGERN, LAGER_KNOPF, rechtsbuendig=True)
    for i, platz in enumerate(LAGER_PLAETZE):
        bezeichnung, loeschen, rausholen = menu_zeile(i)
        text_da(l, f"lager_menu_platz_{i + 1}_bezeichnung", bild, ursprung, bezeichnung, LAGER_KNOPF)
        text_da(l, f"lager_menu_platz_{i + 1}_loeschen", bild, ursprung, loeschen, LAGER_KNOPF, rechtsbuendig=True)
        # Rausholen geht nur für die Art, die der Spieler gerade spielt.
        farbe = LAGER_KNOPF if platz["art"] == "Sarcosuchus" else LAGER_KNOPF_AUS
        text_da(l, f"lager_menu_platz_{i + 1}_rausholen", bild, ursprung, rausholen, farbe, rechtsbuendig=True)
    # Nur die Plätze des Servers: in der dritten Zeile steht nichts.
    oben = 196 + 30 * len(LAGER_PLAETZE)
    leer = [(x, y) for y in range(oben, oben + 26) for x in range(48, MENU_W - 24)]
    anders = [p for p, farbe in zip(leer, farben_an(bild, ursprung, leer)) if farbe != LAGER_GRUND]
    l.pruefen("lager_menu_dritte_zeile_leer", not anders, f"{len(anders)} Punkte nicht Grund, etwa {anders[:3]}")
    l.bild_behalten(bild.ausschnitt(*LAGER_MENU, os.path.join(l.ordner, "lager_menu_ausschnitt.png")),
                    "lager_menu.png")


def schritt_lager_ereignis(l):
    """Die erste Abfrage der Ereignisse kommt 4 s nach dem Start und lernt nur den
    Startpunkt; ein Ereignis danach (hier aus Discord) zeigt der Streifen 8 s lang."""
    erste = l.warten_auf_anfrage("lager_erste_ereignisabfrage",
                                 lambda e: e["nr"] > l.lager["nr"] and e["pfad_klar"] == "/ts/lager/ereignisse")
    if erste is None:
        return
    l.gleich("lager_erste_ereignisabfrage_seit_null", erste["abfrage"], f"code={CODE}&seit=0")
    l.pruefen("lager_erste_ereignisabfrage_nach_4_s", erste["zeit"] - l.lager["start"] >= 3.5,
              f"{erste['zeit'] - l.lager['start']:.2f} s nach dem Start")
    # Der Startpunkt der ersten Antwort: seither gab es kein Ereignis.
    startpunkt = l.server.steuern("zustand")["letzte_ereignis_id"]
    l.host.rufen("zeilen")
    e = l.server.steuern("ereignis", code=CODE, aktion="ausparken", nr=1, quelle="discord")["ereignis"]
    if not l.pruefen("lager_ereignis_angelegt", e, "der Server legte kein Ereignis an"):
        return
    l.lager["ereignis"] = e["id"]
    streifen_einblenden(l, "lager_ereignis")
    gezeigt = time.monotonic()
    l.pruefen("lager_ereignis_mit_startpunkt_geholt",
              any(a["abfrage"] == f"code={CODE}&seit={startpunkt}" for a in l.anfragen_nach(erste["nr"])),
              f"keine Abfrage mit seit={startpunkt}")
    # Das erste Bild malt den vollen Balken; eine der Wiederholungen alle 200 ms
    # soll ihn schon gekürzt haben (unter Last: wenigstens ein Takt nach den 0,4 s).
    time.sleep(0.4)
    l.takte_abwarten("lager_ereignis_balken_neu_gemalt")
    bild = l.foto("lager_ereignis")
    balken_pruefen(l, "lager_ereignis", bild, BALKEN_GELUNGEN)
    text_da(l, "lager_ereignis_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    l.gleich("lager_ereignis_nicht_im_chat", l.host.rufen("zeilen")["chat"], [])
    # Das Menü blieb offen; in der Anzeigezeit der Klick auf die Bitte ans Team.
    lager_hilfe_klicken(l)
    l.warten_auf_fenster("lager_ereignis_verborgen", KLASSEN[2], False)
    l.pruefen("lager_ereignis_8_s_gezeigt", time.monotonic() - gezeigt >= 7.5,
              f"nach {time.monotonic() - gezeigt:.1f} s verborgen")
    f = streifen_nach_dem_verbergen(l, "lager_ereignis")
    l.gleich("lager_ereignis_deckkraft_danach", f.get("alpha"), 0)


def lager_hilfe_klicken(l):
    """Ein Klick auf „Team um Hilfe bitten“: eine Anfrage mit nr=0, die Antwort im
    Chat und im Log, das Menü bleibt offen."""
    l.server.steuern("hilfe/erledigen")
    soll = (f"[Farnek-Voice] Deine Hilfe-Anfrage Nr. {len(l.server.steuern('zustand')['hilfe_anfragen']) + 1} "
            "ist beim Team angekommen - jemand meldet sich bald im TeamSpeak.")
    nr = l.letzte_anfrage()
    links, oben, rechts, unten = MENU_HILFE
    vorher = l.host.vordergrund(KLASSEN[3])
    l.host.klick(LAGER_MENU[0] + (links + rechts) // 2, LAGER_MENU[1] + (oben + unten) // 2)
    chat, log = zeilen_sammeln(l, "lager_hilfe_chat", soll)
    # Der Klick nimmt niemandem den Fokus: Vordergrund und aktive Fenster wie vorher.
    l.gleich("lager_klick_aktiviert_nichts", l.host.vordergrund(KLASSEN[3]), vorher)
    l.gleich("lager_hilfe_chat", chat, [soll])
    l.pruefen("lager_hilfe_log", {"text": soll, "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log, f"{log}")
    l.gleich("lager_hilfe_anfrage", [e["abfrage"] for e in l.anfragen_nach(nr, "/ts/lager/hilfe")],
             [f"code={CODE}&nr=0"])
    l.gleich("lager_hilfe_menu_bleibt", l.host.fenster(KLASSEN[3]).get("sichtbar"), True)


def schritt_lager_einlagern(l):
    """Ziffernblock 1 im offenen Menü: Countdown 5 s, erst dann die Anfrage; der
    Streifen zeigt Countdown, Anfrage und Ergebnis."""
    l.gleich("lager_menu_vor_num1_offen", l.host.fenster(KLASSEN[3]).get("sichtbar"), True)
    # Nach dem Klick (lager_hilfe_klicken) das Menü zu und wieder auf: jedes
    # Verbergen eines aktivierten Fensters hielte den Arbeiter unter Wine 2 s auf.
    l.taste_bis("F4", lambda: l.warten_auf_fenster("lager_menu_nach_klick_zu", KLASSEN[3], False))
    # Erst wenn der Arbeiter F4 losgelassen sah, ist der zweite Druck ein neuer
    # (unter Wine fragt er den Tastenzustand nur alle 50 bis 76 ms ab, unter Last
    # auch seltener).
    l.takte_abwarten("lager_f4_losgelassen")
    l.taste_bis("F4", lambda: l.warten_auf_fenster("lager_menu_nach_klick_wieder_auf", KLASSEN[3], True))
    l.host.rufen("zeilen")
    nr = l.letzte_anfrage()
    l.host.rufen("anhalten printMessageToCurrentTab")
    vor_taste = time.time()
    anfang = time.monotonic()
    # Getippt wie von einem Spieler, nicht 150 ms gehalten.
    l.host.taste("NUM1", TIPP_MS)
    lage = l.lage()
    while lage["wartend"] != ["printMessageToCurrentTab"] and time.monotonic() - anfang < 3.0:
        lage = l.lage()
    dauer = time.monotonic() - anfang
    print(f"TASTE lager_tipp NUM1 ({TIPP_MS} ms) bis zur Chatzeile des Countdowns: {dauer * 1000:.0f} ms",
          flush=True)
    l.pruefen("lager_tipp_countdown_sofort", lage["wartend"] == ["printMessageToCurrentTab"] and dauer < TIPP_GRENZE_S,
              f"Arbeiter {'an' if lage['wartend'] else 'nicht an'} der Chatzeile nach {dauer * 1000:.0f} ms")
    streifen_einblenden(l, "lager_countdown", angehalten=True)
    # Das Menü schloss, bevor der Countdown begann.
    l.gleich("lager_num1_menu_verborgen", l.host.fenster(KLASSEN[3]).get("sichtbar"), False)
    chat, _ = zeilen_sammeln(l, "lager_countdown_chat", EINLAGERN_TEXT)
    l.gleich("lager_countdown_chat", chat, [EINLAGERN_TEXT])
    # Die nächste Chatzeile des Arbeiters ist die Antwort auf die Anfrage: an ihr
    # bleibt er stehen, während der Streifen "läuft" zeigt.
    l.host.rufen("anhalten printMessageToCurrentTab")

    # Anderthalb Sekunden nach der Taste: der Balken ist kürzer als der Streifen breit.
    time.sleep(max(0.0, vor_taste + 1.5 - time.time()))
    bild = l.foto("lager_countdown")
    balken_pruefen(l, "lager_countdown", bild, BALKEN_COUNTDOWN)
    text_da(l, "lager_countdown_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    text_da(l, "lager_countdown_zweite_zeile", bild, LAGER_STREIFEN[:2], STREIFEN_ZWEITE_ZEILE, LAGER_ZWEITE_ZEILE)
    countdown = bild.ausschnitt(*LAGER_STREIFEN, os.path.join(l.ordner, "lager_countdown_ausschnitt.png"))
    time.sleep(max(0.0, vor_taste + 4.0 - time.time()))
    l.gleich("lager_countdown_noch_keine_anfrage", l.anfragen_nach(nr, "/ts/lager/einlagern"), [])

    lage = l.warten_bis("lager_einlagern_beantwortet", lambda x: x["wartend"] == ["printMessageToCurrentTab"],
                        "Arbeiter an der Chatzeile der Antwort")
    anfragen = l.anfragen_nach(nr, "/ts/lager/einlagern")
    if l.gleich("lager_einlagern_eine_anfrage", len(anfragen), 1):
        l.gleich("lager_einlagern_abfrage", anfragen[0]["abfrage"], f"code={CODE}")
        l.pruefen("lager_einlagern_nach_countdown", anfragen[0]["zeit"] - vor_taste >= 4.5,
                  f"{anfragen[0]['zeit'] - vor_taste:.2f} s nach der Taste")
    if lage["wartend"] == ["printMessageToCurrentTab"]:
        bild = l.foto("lager_arbeitet")
        balken_pruefen(l, "lager_arbeitet", bild, BALKEN_ARBEITET, bis_rechts=True)
        text_da(l, "lager_arbeitet_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    l.lager["ergebnis"] = time.monotonic()
    l.host.rufen("freigeben")

    soll = ("[Farnek-Voice] Einlagern: ok Sarcosuchus mit 70 % in Platz 1 eingelagert - jetzt im Spawn-Menü "
            "ein neues Tier wählen.")
    chat, log = zeilen_sammeln(l, "lager_einlagern_chat", soll)
    l.gleich("lager_einlagern_chat", chat, [soll])
    l.pruefen("lager_einlagern_log", {"text": soll, "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log,
              f"{log}")
    # Zwei Runden später ist das Ergebnis gemalt.
    l.runden_abwarten("lager_ergebnis_gemalt", l.letzte_anfrage())
    f = l.host.fenster(KLASSEN[2])
    l.gleich("lager_ergebnis_streifen", [f.get("sichtbar"), f.get("x"), f.get("y"), f.get("alpha")],
             [True, LAGER_STREIFEN[0], LAGER_STREIFEN[1], 180])
    bild = l.foto("lager_ergebnis")
    balken_pruefen(l, "lager_ergebnis", bild, BALKEN_GELUNGEN)
    text_da(l, "lager_ergebnis_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    ergebnis = bild.ausschnitt(*LAGER_STREIFEN, os.path.join(l.ordner, "lager_ergebnis_ausschnitt.png"))
    uebereinander = os.path.join(l.ordner, "lager_streifen_beide.png")
    subprocess.check_call(["convert", countdown, ergebnis, "-append", "-strip", uebereinander], timeout=60)
    l.bild_behalten(uebereinander, "lager_streifen.png")


def schritt_lager_ausblenden_und_klick(l):
    """Während das Ergebnis steht, öffnet F4 das Menü mit dem neuen Stand; nach 8 s
    verschwindet der Streifen. Dann ein Mausklick auf „Löschen [3]“ von Platz 2 und
    F4 als Abbruch: keine Anfrage."""
    nr = l.letzte_anfrage()
    l.taste_bis("F4", lambda: l.warten_auf_fenster("lager_menu_nach_einlagern_gezeigt", KLASSEN[3], True))
    # Der neue Stand kommt auf der Abfragebahn: erst ihn abwarten, dann das Foto.
    menu_daten_abwarten(l, nr)
    bild = l.foto("lager_menu_danach")
    ursprung = LAGER_MENU[:2]
    lager_menu_pruefen(l, "lager_menu_danach", bild)
    # Die Figur ist tot: Einlagern und Rausholen grau, beide Plätze löschbar.
    text_da(l, "lager_menu_danach_einlagern_grau", bild, ursprung, MENU_EINLAGERN, LAGER_KNOPF_AUS)
    for i in range(2):
        _, loeschen, rausholen = menu_zeile(i)
        text_da(l, f"lager_menu_danach_platz_{i + 1}_loeschen", bild, ursprung, loeschen, LAGER_KNOPF)
        text_da(l, f"lager_menu_danach_platz_{i + 1}_rausholen_grau", bild, ursprung, rausholen, LAGER_KNOPF_AUS)

    f = l.host.fenster(KLASSEN[2])
    l.gleich("lager_ergebnis_steht_noch", [f.get("sichtbar"), f.get("alpha")], [True, 180])
    l.warten_auf_fenster("lager_ergebnis_verborgen", KLASSEN[2], False)
    l.pruefen("lager_ergebnis_8_s_gezeigt", time.monotonic() - l.lager["ergebnis"] >= 7.5,
              f"nach {time.monotonic() - l.lager['ergebnis']:.1f} s verborgen")
    f = streifen_nach_dem_verbergen(l, "lager_ergebnis")
    l.gleich("lager_ergebnis_deckkraft_danach", f.get("alpha"), 0)
    l.gleich("lager_menu_bleibt_offen", l.host.fenster(KLASSEN[3]).get("sichtbar"), True)

    l.host.rufen("zeilen")
    l.lager["klick_nr"] = l.letzte_anfrage()
    l.lager["klick"] = time.monotonic()
    _, (links, oben, rechts, unten), _ = menu_zeile(1)
    l.host.rufen("anhalten printMessageToCurrentTab")
    vorher = l.host.vordergrund(KLASSEN[3])
    l.host.klick(LAGER_MENU[0] + (links + rechts) // 2, LAGER_MENU[1] + (oben + unten) // 2)
    streifen_einblenden(l, "lager_klick_countdown", angehalten=True)
    l.gleich("lager_klick_loeschen_aktiviert_nichts", l.host.vordergrund(KLASSEN[3]), vorher)
    l.gleich("lager_klick_menu_verborgen", l.host.fenster(KLASSEN[3]).get("sichtbar"), False)
    chat, _ = zeilen_sammeln(l, "lager_klick_chat", loeschen_text(2))
    l.gleich("lager_klick_chat", chat, [loeschen_text(2)])
    bild = l.foto("lager_klick_countdown")
    l.gleich("lager_klick_balken", farben_an(bild, LAGER_STREIFEN[:2], [(2, 86), (2, 87), (2, 88)]),
             [BALKEN_COUNTDOWN] * 3)

    l.taste_bis("F4", lambda: l.warten_auf_fenster("lager_abbruch_verborgen", KLASSEN[2], False))
    chat, _ = zeilen_sammeln(l, "lager_abbruch_chat", ABGEBROCHEN_TEXT)
    l.gleich("lager_abbruch_chat", chat, [ABGEBROCHEN_TEXT])
    f = streifen_nach_dem_verbergen(l, "lager_abbruch")
    l.gleich("lager_abbruch_deckkraft", f.get("alpha"), 0)
    # F4 brach nur ab; das Menü bleibt zu.
    l.gleich("lager_abbruch_menu_zu", l.host.fenster(KLASSEN[3]).get("sichtbar"), False)


def schritt_lager_ereignis_verschwiegen(l):
    """Ein Ereignis binnen 45 s nach dem Start eines eigenen Countdowns wird abgeholt
    (die nächste Abfrage fragt ab seiner Nummer), aber nicht gezeigt; das Echo des
    eigenen Einlagerns ebenso. Der abgebrochene Countdown schickte nichts."""
    e = l.server.steuern("ereignis", code=CODE, aktion="loeschen", nr=1, quelle="spielchat")["ereignis"]
    if not l.pruefen("lager_ereignis_2_angelegt", e, "der Server legte kein Ereignis an"):
        return
    gezeigt = []
    ende = time.monotonic() + WARTEN_S
    abgeholt = None
    while abgeholt is None and time.monotonic() < ende:
        if l.host.fenster(KLASSEN[2]).get("sichtbar"):
            gezeigt.append(time.monotonic())
        abgeholt = next((a for a in l.anfragen_nach(l.lager["klick_nr"], "/ts/lager/ereignisse")
                         if a["abfrage"] == f"code={CODE}&seit={e['id']}"), None)
        time.sleep(0.05)
    l.pruefen("lager_ereignis_2_abgeholt", abgeholt, f"keine Abfrage mit seit={e['id']}")
    l.pruefen("lager_ereignis_2_in_45_s", time.monotonic() - l.lager["klick"] < 45.0,
              f"{time.monotonic() - l.lager['klick']:.0f} s nach dem Countdown: die Probe gilt nicht")
    l.gleich("lager_ereignis_2_nicht_gezeigt", gezeigt, [])
    # Das Echo des eigenen Einlagerns kam vor dem Klick und wurde ebenso abgeholt.
    eigene = [x for x in l.server.steuern("zustand")["ereignisse"]
              if x["code"] == CODE and x["typ"] == "stored" and x["quelle"] == "plugin"]
    if l.pruefen("lager_echo_da", eigene, "kein Ereignis des Einlagerns"):
        l.pruefen("lager_echo_abgeholt",
                  any(a["abfrage"] == f"code={CODE}&seit={eigene[-1]['id']}"
                      for a in l.anfragen_nach(l.lager["nr"], "/ts/lager/ereignisse")),
                  f"keine Abfrage mit seit={eigene[-1]['id']}")
    # Der Countdown des Klicks wäre 5 s danach abgelaufen.
    time.sleep(max(0.0, l.lager["klick"] + 5.5 - time.monotonic()))
    l.gleich("lager_abbruch_keine_anfrage", l.anfragen_nach(l.lager["klick_nr"], "/ts/lager/löschen"), [])


# Die Legende (Tastenliste) des Menüs, die Bezeichnungen der Plätze und der Fuß:
# was sich zwischen Hauptansicht und Platzwahl ändert.
MENU_LEGENDE = (48, 96, MENU_W - 24, 188)
MENU_PLATZ_BEZEICHNUNGEN = (48, 196, 158, 256)
MENU_FUSS = (278, 296, MENU_W - 24, 320)
MENU_WAHL_ORANGE = (240, 150, 60)
MENU_GRAU = (150, 163, 156)  # alte Daten ohne neue Antwort
RAUSHOLEN_ABGELEHNT = "[Farnek-Voice] Rausholen geht gerade nicht: "


def menu_ansicht(bild):
    return [flaeche(bild, LAGER_MENU[:2], r) for r in (MENU_LEGENDE, MENU_PLATZ_BEZEICHNUNGEN, MENU_FUSS)]


def chat_abwarten(l, name, anfang):
    """Holt Chatzeilen, bis eine mit anfang beginnt; alle gesammelten zurück."""
    chat = []
    ende = time.monotonic() + WARTEN_S
    while not any(z.startswith(anfang) for z in chat):
        if time.monotonic() > ende:
            l.pruefen(name, False, f"nie im Chat: {anfang!r}…; kam {chat}")
            break
        time.sleep(0.05)
        chat += l.host.rufen("zeilen")["chat"]
    return chat


def menu_daten_abwarten(l, nr):
    """Das Menü hat die Daten geholt, nach denen es fragte, und neu gezeichnet."""
    l.warten_auf_anfrage("lager_menu_daten_geholt", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
    l.runden_abwarten("lager_menu_daten_gezeichnet", l.letzte_anfrage())


def schritt_lager_wahl_abgelehnt(l):
    """Zwei Plätze, Platz 1 lässt sich nicht rausholen: Ziffernblock 2 fragt nach dem
    Platz, 1 wird abgelehnt; danach zeigt das Menü wieder die Hauptansicht (an den
    Bildpunkten), und wie sie sagt, startet die nächste 1 den Countdown zum Einlagern."""
    l.server.steuern("spieler", code=CODE, im_spiel=True, art="Tyrannosaurus", wassertier=False, wachstum=50,
                     leben=80, punkte=10, rest_s=30, rang="Standard", respawn_schritte=0, plaetze=LAGER_PLAETZE)
    nr = l.letzte_anfrage()
    l.taste_bis("F4", lambda: l.warten_auf_fenster("lager_wahl_menu_offen", KLASSEN[3], True))
    menu_daten_abwarten(l, nr)
    ursprung = LAGER_MENU[:2]
    haupt = l.foto("lager_wahl_haupt")
    # Als Tyrannosaurus: Platz 1 (Sarcosuchus) grau, Platz 2 rausholbar.
    for i, farbe in enumerate((LAGER_KNOPF_AUS, LAGER_KNOPF)):
        text_da(l, f"lager_wahl_platz_{i + 1}_rausholen", haupt, ursprung, menu_zeile(i)[2], farbe,
                rechtsbuendig=True)
    l.host.rufen("zeilen")
    l.host.taste("NUM2")
    # Das Foto erst, wenn der Arbeiter die Taste sicher abgetastet und neu gemalt hat.
    l.takte_abwarten("lager_wahl_num2_abgetastet")
    wahl = l.foto("lager_wahl_platz")
    text_da(l, "lager_wahl_legende_orange", wahl, ursprung, MENU_LEGENDE, MENU_WAHL_ORANGE)
    l.pruefen("lager_wahl_ansicht_anders", menu_ansicht(wahl) != menu_ansicht(haupt),
              "die Platzwahl sieht aus wie die Hauptansicht: der Vergleich unten bewiese nichts")
    l.host.taste("NUM1")
    chat = chat_abwarten(l, "lager_wahl_abgelehnt_chat", RAUSHOLEN_ABGELEHNT)
    l.pruefen("lager_wahl_abgelehnt_chat", len(chat) == 1 and chat[0].startswith(RAUSHOLEN_ABGELEHNT)
              and len(chat[0]) > len(RAUSHOLEN_ABGELEHNT), f"{chat}")
    l.takte_abwarten("lager_wahl_abgelehnt_gemalt")
    danach = l.foto("lager_wahl_abgelehnt")
    gleich = [a == b for a, b in zip(menu_ansicht(danach), menu_ansicht(haupt))]
    l.gleich("lager_wahl_abgelehnt_hauptansicht", gleich, [True, True, True])
    danach.ausschnitt(*LAGER_MENU, os.path.join(l.ordner, "lager_wahl_abgelehnt_ausschnitt.png"))
    # Was die Hauptansicht sagt, tut die Taste: Numpad 1 lagert ein (Countdown).
    l.host.taste("NUM1")
    chat, _ = zeilen_sammeln(l, "lager_wahl_dann_einlagern", EINLAGERN_TEXT)
    l.gleich("lager_wahl_dann_einlagern", chat, [EINLAGERN_TEXT])
    chat, _ = l.taste_bis("F4", lambda: zeilen_sammeln(l, "lager_wahl_einlagern_abgebrochen", ABGEBROCHEN_TEXT))
    l.gleich("lager_wahl_einlagern_abgebrochen", chat, [ABGEBROCHEN_TEXT])


# Die Hinweise der Karte stehen orange in der Mitte der Kartenfläche, einzeilig.
KARTE_HINWEIS = (255, 184, 79)
KARTE_HINWEIS_BAND = (14, 210, 346, 238)
# Der Server setzt jede Verbindung zurück: erreicht, aber ohne Antwort.
UNBEKANNT_TEXT = "[Farnek-Voice] Server antwortet nicht - dein Lager ist unbekannt."


def hinweis_punkte(bild):
    return farbpunkte(bild, KARTE[:2], KARTE_HINWEIS_BAND, KARTE_HINWEIS)


def schritt_lager_unerreichbar(l):
    """Antwortet der Server nicht, sagen Karte und Menü das, statt "keine Position"
    und ein leeres Lager zu zeigen; Ziffernblock 1 sagt, dass das Lager unbekannt ist."""
    l.server.steuern("tier", code=CODE, im_spiel=False)
    l.warten_auf_status("lager_unerreichbar_erst_nicht_im_spiel", "keine Position — du bist nicht im Spiel")
    l.taste_bis("F2", lambda: l.warten_auf_fenster("lager_unerreichbar_karte_offen", KLASSEN[1], True))
    l.runden_abwarten("lager_unerreichbar_karte_gezeichnet", l.letzte_anfrage())
    keine_position = hinweis_punkte(l.foto("karte_keine_position"))
    l.server.steuern("stoerung", pfad="/ts", modus="verweigern", anzahl=-1)
    try:
        l.warten_auf_status("lager_unerreichbar_status", ANTWORTET_NICHT)
        l.takte_abwarten("lager_unerreichbar_karte_neu_gemalt")
        unerreichbar = hinweis_punkte(l.foto("karte_unerreichbar"))
        # Derselbe Ort, dieselbe Farbe, ein anderer (kürzerer) Text.
        breite = lambda punkte: max(x for x, _ in punkte) - min(x for x, _ in punkte) if punkte else 0
        print(f"Kartenhinweis: KEINE POSITION {breite(keine_position)} px breit, "
              f"SERVER NICHT ERREICHBAR {breite(unerreichbar)} px", flush=True)
        l.pruefen("lager_unerreichbar_karte_hinweis_da", len(keine_position) >= 10 and len(unerreichbar) >= 10,
                  f"{len(keine_position)} und {len(unerreichbar)} Hinweispunkte")
        l.pruefen("lager_unerreichbar_karte_anderer_text",
                  unerreichbar != keine_position and 0 < breite(unerreichbar) < 0.85 * breite(keine_position),
                  f"Hinweis {breite(unerreichbar)} px breit, KEINE POSITION {breite(keine_position)} px")
        l.taste_bis("F2", lambda: l.warten_auf_fenster("lager_unerreichbar_karte_zu", KLASSEN[1], False))

        nr = l.letzte_anfrage()
        l.host.rufen("zeilen")
        l.taste_bis("F4", lambda: l.warten_auf_fenster("lager_unerreichbar_menu_offen", KLASSEN[3], True))
        l.warten_auf_anfrage("lager_unerreichbar_menu_fragte",
                             lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
        l.runden_abwarten("lager_unerreichbar_menu_gezeichnet", l.letzte_anfrage())
        bild = l.foto("lager_menu_unerreichbar")
        ursprung = LAGER_MENU[:2]
        lager_menu_pruefen(l, "lager_unerreichbar_menu", bild)
        # Das Menü kannte das Lager schon: Figur und Plätze bleiben, grau statt
        # hell, darunter der Grund in Orange, und kein Knopf (ein Löschen darf nie
        # einer veralteten Ansicht folgen).
        text_da(l, "lager_unerreichbar_menu_hinweis", bild, ursprung, (48, 68, MENU_W - 24, 88), MENU_WAHL_ORANGE)
        text_da(l, "lager_unerreichbar_menu_figur_grau", bild, ursprung, (48, 44, MENU_W - 270, 66), MENU_GRAU)
        text_da(l, "lager_unerreichbar_menu_plaetze_grau", bild, ursprung, (166, 194, MENU_W - 290, 286), MENU_GRAU)
        for name, rechteck in (("figur", (48, 44, MENU_W - 24, 66)), ("plaetze", (48, 194, MENU_W - 24, 286))):
            hell = farbpunkte(bild, ursprung, rechteck, LAGER_HELL)
            l.gleich(f"lager_unerreichbar_menu_{name}_nicht_hell", len(hell), 0)
            knoepfe = farbpunkte(bild, ursprung, rechteck, LAGER_KNOPF) + farbpunkte(bild, ursprung, rechteck,
                                                                                    LAGER_KNOPF_AUS)
            l.gleich(f"lager_unerreichbar_menu_{name}_ohne_knopf", len(knoepfe), 0)
        l.host.taste("NUM1")
        chat, _ = zeilen_sammeln(l, "lager_unerreichbar_num1", UNBEKANNT_TEXT)
        l.gleich("lager_unerreichbar_num1", chat, [UNBEKANNT_TEXT])
        l.taste_bis("F4", lambda: l.warten_auf_fenster("lager_unerreichbar_menu_zu", KLASSEN[3], False))
    finally:
        l.server.steuern("stoerungen/leeren")
    l.warten_auf_status("lager_unerreichbar_erholt", "keine Position — du bist nicht im Spiel")


def schritt_lager_ende(l):
    l.stoppen_und_pruefen("lager")
    l.host_beenden("lager_")
    # Der Spieler wieder, wie er vor den Lager-Schritten war: lebendig, mit seinen Plätzen.
    l.server.steuern("spieler", code=CODE, **l.lager["spieler_vorher"])
