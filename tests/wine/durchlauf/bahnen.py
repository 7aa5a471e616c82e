"""Die Bahnen des Lagers unter hängenden und gestörten Anfragen."""

import time

from .festwerte import CODE, KLASSEN, RIESIG
from .erwartungen import nicht_gelesen
from .lager import (BALKEN_ARBEITET, BALKEN_GELUNGEN, EINLAGERN_TEXT, LAGER_HELL, LAGER_MENU, LAGER_STREIFEN,
                    MENU_HILFE, STREIFEN_HAUPTTEXT, balken_pruefen, lager_spieler_setzen, text_da,
                    zeilen_sammeln)


# Die Anfragen des Lagers laufen auf zwei Bahnen neben dem Arbeiter. Ein eigener
# Host zeigt: hängt eine Bahn (Ereignisse, Menüdaten, Aktion), laufen die Runden
# des Abstandstons weiter und Tasten wirken sofort; jede Aktion endet in genau
# einem ihrer drei Ausgänge; Ereignisse kommen nach einem Neuzählen des Servers
# wieder; ein Stopp mitten in einer Anfrage der Bahnen lässt keinen Faden zurück.

EREIGNISSE_PFAD = "/ts/lager/ereignisse"
EINLAGERN_PFAD = "/ts/lager/einlagern"
# Ein Fenster von 9 s mit einer Runde alle 300 ms. Die Frist der Runde rückt von
# der Uhr des Takts aus, in dem sie lief, also bis zu einem Takt (25 ms und seine
# Arbeit) später als 300 ms: im Mittel etwa 313 ms, 28 bis 30 Runden in 9 s. Was
# eine aufgehaltene Runde zeigt, ist die Lücke: keine darf über eine Runde und
# einen Takt hinausgehen (vorher hielt eine schweigende Ereignisabfrage 1,2 s an).
RUNDEN_FENSTER_S = 9.0
RUNDEN_MINDESTENS = 28
# Nie schneller als alle 300 ms: in 9 s höchstens 30, und eine 31., wenn die
# erste und die letzte genau auf die Ränder fallen.
RUNDEN_HOECHSTENS = 31
RUNDEN_LUECKE_HOECHSTENS_S = 0.4
# Eine Taste wirkt im nächsten Takt (alle 25 ms); 200 ms zeigen "nicht aufgehalten",
# eine Bahn im Weg kostete Sekunden.
TASTE_GRENZE_S = 0.2
# Unter Wine verpasst der Arbeiter eine F-Taste von 50 ms oft, mit und ohne eine
# Bahn in select: GetAsyncKeyState antwortet je Faden 50 ms lang aus einem Speicher
# "nicht gedrückt", der wineserver wird also nur jeden zweiten oder dritten Takt
# gefragt (alle 50 bis 76 ms). 100 ms sieht er immer.
TASTE_HALTEN_MS = 100
BALKEN_FEHLER = (220, 100, 90)
# So viele Bahnen hat das Plugin, jede mit höchstens einer Verbindung.
BAHNEN = 6
STAU_AKTION_MS = 4000  # länger als die 2 s, die ein Verbindungsaufbau einer Aktion darf
# Die Bitte ans Team mit Steuerzeichen, innerem Zeilenumbruch und ungültigem UTF-8;
# erwartet: Steuerzeichen und Umbruch als Leerzeichen, je ungültiges Byte ein "?",
# gültiges UTF-8 bleibt, das Zeilenende am Schluss fällt weg.
HILFE_ROH = b"Hilfe\x1b[31m kommt\x07 gleich\nGr\xc3\xbc\xc3\x9fe \xff\xc3( \xed\xa0\x80 Ende\n"
HILFE_GESAEUBERT = "[Farnek-Voice] Hilfe [31m kommt  gleich Grüße ??( ??? Ende"
LAGER_UNGEWISS_TEXT = "Keine Antwort vom Server - ob es geklappt hat, zeigt dein Lager (F4)."


def einlagern_antwort(platz):
    """Die Antwort des Spielservers auf das Einlagern des Sarcosuchus mit 50 %
    (lager_spieler_setzen), wie sie in seiner Beschreibung steht."""
    return (f"ok Sarcosuchus mit 50 % in Platz {platz} eingelagert - jetzt im Spawn-Menü "
            "ein neues Tier wählen.")


def runden_zaehlen(l, name, anfang, haengt=True):
    """Wartet, bis das Fenster ab anfang (Uhr des Protokolls) um ist, und prüft die
    Zahl der Anfragen an /ts/umgebung darin. Währenddessen (wenigstens 1,5 s)
    zählt es die offenen Verbindungen zum Server: höchstens eine je Bahn (Position,
    Beute, Kartenbild, Abfragen, Aktionen und Bitte des Lagers: sechs), auch wenn
    eine Bahn an einem langsamen Server hängt; ein Stau nähme mehr. Hängt eine
    Anfrage die ganze Zeit (haengt), muss ihre Verbindung zu sehen sein: sonst
    zählte der Zähler nichts."""
    offen = []
    ende = max(anfang + RUNDEN_FENSTER_S + 0.3, time.time() + 1.5)
    while time.time() < ende:
        offen.append(l.offene_verbindungen())
        time.sleep(0.07)
    l.pruefen(f"{name}_verbindungen_hoechstens_eine_je_bahn", max(offen) <= BAHNEN,
              f"offene Verbindungen: {offen}")
    if haengt:
        l.pruefen(f"{name}_haengende_verbindung_gesehen", max(offen) >= 1, f"offene Verbindungen: {offen}")
    zeiten = [e["zeit"] for e in l.server.protokoll() if e["pfad_klar"] == "/ts/umgebung"
              and anfang <= e["zeit"] < anfang + RUNDEN_FENSTER_S]
    n = len(zeiten)
    luecke = max([b - a for a, b in zip(zeiten, zeiten[1:])], default=RUNDEN_FENSTER_S)
    print(f"RUNDEN {name} {n} in {RUNDEN_FENSTER_S:.0f} s, längste Lücke {luecke * 1000:.0f} ms", flush=True)
    l.bahn["runden"][name] = n
    l.pruefen(f"{name}_runden_laufen_weiter", RUNDEN_MINDESTENS <= n <= RUNDEN_HOECHSTENS,
              f"{n} Anfragen an /ts/umgebung in {RUNDEN_FENSTER_S:.0f} s, "
              f"erwartet {RUNDEN_MINDESTENS} bis {RUNDEN_HOECHSTENS}")
    l.pruefen(f"{name}_runden_ohne_luecke", luecke <= RUNDEN_LUECKE_HOECHSTENS_S,
              f"längste Lücke zwischen zwei Runden {luecke * 1000:.0f} ms")


def taste_wirkt_sofort(l, name, taste, klasse):
    """Die Taste zeigt ihr Fenster binnen TASTE_GRENZE_S nach dem Drücken."""
    l.gleich(f"{name}_vorher_verborgen", l.host.fenster(klasse).get("sichtbar"), False)
    anfang = time.monotonic()
    l.host.taste(taste, TASTE_HALTEN_MS)
    f = l.host.fenster(klasse)
    while not f.get("sichtbar") and time.monotonic() - anfang < 3.0:
        f = l.host.fenster(klasse)
    dauer = time.monotonic() - anfang
    print(f"TASTE {name} {taste}: Fenster nach {dauer * 1000:.0f} ms", flush=True)
    l.bahn["tasten"][name] = dauer * 1000
    l.pruefen(f"{name}_taste_wirkt_sofort", f.get("sichtbar") and dauer < TASTE_GRENZE_S,
              f"{klasse} {'sichtbar' if f.get('sichtbar') else 'nicht sichtbar'} nach {dauer * 1000:.0f} ms")


def ereignisabfrage_abwarten(l, name, seit, nach_nr):
    """Die erste Abfrage der Ereignisse nach nach_nr mit diesem seit."""
    return l.warten_auf_anfrage(name, lambda e: e["nr"] > nach_nr and e["pfad_klar"] == EREIGNISSE_PFAD
                                and e["abfrage"] == f"code={CODE}&seit={seit}")


def roh_ereignis(l):
    """Ein Ereignis aus Discord, das das Lager nicht ändert."""
    return l.server.steuern("ereignis/roh", code=CODE, typ="deleted", nr=3, wachstum=10, art="Triceratops")["ereignis"]


def schritt_bahn_start(l):
    """Ein eigener Host; der Spieler kann einlagern (zwei Plätze belegt)."""
    l.server.steuern("stoerungen/leeren")
    l.bahn = {"spieler_vorher": lager_spieler_setzen(l), "nr": l.letzte_anfrage(), "runden": {}, "tasten": {}}
    l.host_starten()
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.runden_abwarten("bahn_arbeiter_laeuft", l.bahn["nr"], anzahl=1)


def schritt_bahn_ereignisse(l):
    """Ein Ereignis wird gezeigt; dann zählt der Server neu (wie nach einem
    Neustart), und die Abfragen schweigen, tropfen und zögern: die Runden laufen
    weiter, F1 wirkt sofort, danach fragt das Plugin ab der neuen Zahl und zeigt
    das nächste Ereignis."""
    erste = ereignisabfrage_abwarten(l, "bahn_erste_ereignisabfrage", 0, l.bahn["nr"])
    if erste is None:
        return
    # Ihre Antwort (nur der Startpunkt) ist gelesen, bevor das Ereignis entsteht.
    time.sleep(0.3)
    alt = roh_ereignis(l)
    l.warten_auf_fenster("bahn_ereignis_alt_gezeigt", KLASSEN[2], True)
    nr = l.letzte_anfrage()
    neu = l.server.steuern("ereignisse/neu_zaehlen")["jetzt"]
    l.pruefen("bahn_neu_gezaehlt_kleiner", neu < alt["id"], f"jetzt {neu}, zuletzt {alt['id']}")
    # Die nächsten drei Abfragen: keine Antwort (die Bahn wartet die 4 s Stillstand
    # ab), Tropfen über die 5 s Gesamtgrenze hinaus, 2 s Verzug (unter den Grenzen).
    for modus, parameter in (("schweigen", {}), ("tropfen", {"bytes": 1, "ms": 300}), ("verzoegert", {"ms": 2000})):
        l.server.steuern("stoerung", pfad=EREIGNISSE_PFAD, genau=True, anzahl=1, modus=modus, parameter=parameter)
    schweigt = l.warten_auf_anfrage("bahn_ereignisse_schweigen",
                                    lambda e: e["nr"] > nr and e["stoerung"] == "schweigen")
    if schweigt is None:
        return
    anfang = schweigt["zeit"]
    time.sleep(0.5)
    taste_wirkt_sofort(l, "bahn_ereignisse_schweigen_f1", "F1", KLASSEN[0])
    runden_zaehlen(l, "bahn_ereignisse_gestoert", anfang)
    # Solange eine Abfrage hängt, entfällt die nächste: die dritte kommt erst nach
    # Stillstand und Gesamtgrenze der ersten beiden.
    l.warten_auf_anfrage("bahn_ereignisse_verzoegert",
                         lambda e: e["nr"] > nr and e["stoerung"] == "verzoegert")
    gestoert = [e["stoerung"] for e in l.anfragen_nach(nr, EREIGNISSE_PFAD)]
    l.gleich("bahn_ereignisse_gestoert_der_reihe_nach", gestoert[:3], ["schweigen", "tropfen", "verzoegert"])
    # Eine Antwort danach nennt "jetzt" unter dem letzten Ereignis: ab da gilt die neue Zahl.
    danach = ereignisabfrage_abwarten(l, "bahn_neu_gezaehlt_startpunkt", neu, nr)
    l.warten_auf_fenster("bahn_ereignis_alt_verborgen", KLASSEN[2], False)
    e = roh_ereignis(l)
    l.gleich("bahn_neu_gezaehlt_nummer", e["id"], neu + 1)
    l.warten_auf_fenster("bahn_neu_gezaehlt_ereignis_gezeigt", KLASSEN[2], True)
    if danach:
        ereignisabfrage_abwarten(l, "bahn_neu_gezaehlt_ereignis_abgeholt", e["id"], danach["nr"])


def menu_langsam_stellen(l):
    """Lager und Punkte antworten erst nach 1,5 s (unter der Stillstandsgrenze der
    Abfragen von 4 s, die Daten kommen also an): das Öffnen des Menüs belegt die
    Abfragebahn 3 s lang."""
    for pfad in ("/ts/lager", "/ts/punkte"):
        l.server.steuern("stoerung", pfad=pfad, genau=True, anzahl=-1, modus="verzoegert", parameter={"ms": 1500})


def schritt_bahn_menu_langsam(l):
    """Menü offen, Lager und Punkte langsam: F4 zeigt das Menü sofort, die Runden
    laufen weiter; Ereignisse an der Grenze von int32 und ein Neuzählen danach
    halten die Abfragen nicht an."""
    menu_langsam_stellen(l)
    nr = l.letzte_anfrage()
    anfang = time.time()
    l.host.rufen("zeilen")
    taste_wirkt_sofort(l, "bahn_menu_langsam_f4", "F4", KLASSEN[3])

    # Ein Ereignis an der Grenze von int32, dann zählt der Server wieder neu.
    l.server.steuern("ereignisse/neu_zaehlen", ab=2147483646)
    grenze = roh_ereignis(l)
    l.gleich("bahn_grenze_nummer", grenze["id"], 2147483647)
    abgeholt = ereignisabfrage_abwarten(l, "bahn_grenze_abgeholt", 2147483647, nr)
    neu = l.server.steuern("ereignisse/neu_zaehlen")["jetzt"]
    if abgeholt:
        ereignisabfrage_abwarten(l, "bahn_grenze_neu_gezaehlt_startpunkt", neu, abgeholt["nr"])
    runden_zaehlen(l, "bahn_menu_langsam", anfang, haengt=False)
    menu = [e["stoerung"] for e in l.anfragen_nach(nr) if e["pfad_klar"] in ("/ts/lager", "/ts/punkte")]
    l.pruefen("bahn_menu_langsam_geholt", menu and set(menu) == {"verzoegert"}, f"{menu}")
    l.server.steuern("stoerungen/leeren")


def einlagern_beginnen(l, name, menu_offen=False):
    """Menü auf (wenn nötig), dann Ziffernblock 1: der Countdown läuft. Gibt die
    Zeit vor der Taste zurück (Uhr des Protokolls)."""
    if not menu_offen:
        nr = l.letzte_anfrage()
        l.taste_bis("F4", lambda: l.warten_auf_fenster(f"{name}_menu_offen", KLASSEN[3], True))
        # Die Menüdaten von jetzt: der Spieler kann einlagern.
        geholt = l.warten_auf_anfrage(f"{name}_menu_geholt", lambda e: e["nr"] > nr and e["pfad_klar"] == "/ts/lager")
        if geholt:
            time.sleep(0.2)
    l.host.rufen("zeilen")
    vor_taste = time.time()
    l.host.taste("NUM1")
    return vor_taste


def einlagern_ausgang(l, name, vor_taste, soll, balken, malen_s=0.45):
    """Chat und Log nach einem Einlagern: erst der Countdown, dann genau diese eine
    Zeile; der Streifen zeigt das Ergebnis mit dieser Balkenfarbe. Gibt zurück,
    wann die Zeile da war (Uhr des Protokolls)."""
    chat, log = zeilen_sammeln(l, f"{name}_chat", soll)
    angekommen = time.time()
    print(f"Ausgang ({name}) {angekommen - vor_taste:.2f} s nach der Taste", flush=True)
    l.gleich(f"{name}_chat", chat, [EINLAGERN_TEXT, soll])
    l.pruefen(f"{name}_log", {"text": soll, "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log, f"{log}")
    # Die Zeile kommt, bevor der Streifen neu gemalt ist; zwei Neuzeichnungen abwarten.
    time.sleep(malen_s)
    bild = l.foto(name)
    balken_pruefen(l, name, bild, balken)
    text_da(l, f"{name}_text", bild, LAGER_STREIFEN[:2], STREIFEN_HAUPTTEXT, LAGER_HELL)
    return angekommen


def schritt_bahn_einlagern_stillstand(l):
    """Der Kopf kommt, dann nichts: nach 10 s Stillstand "Keine Antwort vom
    Server", weder Erfolg noch Absage, gelber Balken. Solange die Aktionsbahn
    hängt, laufen die Runden weiter und F1 wirkt sofort."""
    l.server.steuern("stoerung", pfad=EINLAGERN_PFAD, genau=True, anzahl=1, modus="kopf_dann_stillstand")
    nr = l.letzte_anfrage()
    vor_taste = einlagern_beginnen(l, "bahn_stillstand", menu_offen=True)
    haengt = l.warten_auf_anfrage("bahn_stillstand_anfrage",
                                  lambda e: e["nr"] > nr and e["pfad_klar"] == EINLAGERN_PFAD)
    if haengt is None:
        return
    l.gleich("bahn_stillstand_gestoert", haengt["stoerung"], "kopf_dann_stillstand")
    time.sleep(1.0)
    taste_wirkt_sofort(l, "bahn_stillstand_f1", "F1", KLASSEN[0])
    runden_zaehlen(l, "bahn_stillstand", haengt["zeit"])
    einlagern_ausgang(l, "bahn_stillstand", vor_taste, f"[Farnek-Voice] Einlagern: {LAGER_UNGEWISS_TEXT}", BALKEN_ARBEITET)
    l.gleich("bahn_stillstand_eine_anfrage", len(l.anfragen_nach(nr, EINLAGERN_PFAD)), 1)


def schritt_bahn_einlagern_verzoegert(l):
    """Die Antwort kommt ganz, nach 1,5 s: das Einlagern gelang."""
    lager_spieler_setzen(l)
    l.server.steuern("stoerung", pfad=EINLAGERN_PFAD, genau=True, anzahl=1, modus="verzoegert",
                     parameter={"ms": 1500})
    nr = l.letzte_anfrage()
    vor_taste = einlagern_beginnen(l, "bahn_verzoegert")
    einlagern_ausgang(l, "bahn_verzoegert", vor_taste, f"[Farnek-Voice] Einlagern: {einlagern_antwort(3)}", BALKEN_GELUNGEN)
    l.gleich("bahn_verzoegert_gestoert", [e["stoerung"] for e in l.anfragen_nach(nr, EINLAGERN_PFAD)],
             ["verzoegert"])


def stau_beim_einlagern(l, name, stoppen):
    """Kurz vor dem Ende des Countdowns nimmt der Server keine Verbindung mehr an,
    länger, als die Aktion warten darf. Gibt (Stau-Anfang, Stau-Ende) zurück, beide
    auf der Uhr des Protokolls."""
    lager_spieler_setzen(l)
    vor_taste = einlagern_beginnen(l, name)
    time.sleep(max(0.0, vor_taste + 4.3 - time.time()))
    anfang = time.time()
    l.server.steuern("stau", ms=STAU_AKTION_MS)
    print(f"Stau ({name}) {anfang - vor_taste:.2f} s nach der Taste, {STAU_AKTION_MS} ms", flush=True)
    ende = anfang + STAU_AKTION_MS / 1000.0
    # Bis zum Ende des Staus antwortet die Steuerung nicht: nur der Host.
    if stoppen:
        # Der Countdown ist um, die Aktion steckt im Verbindungsaufbau.
        time.sleep(max(0.0, vor_taste + 5.8 - time.time()))
        chat = l.host.rufen("zeilen")["chat"]
        l.gleich(f"{name}_vor_dem_stopp_kein_ausgang", chat, [EINLAGERN_TEXT])
        if time.time() > ende - 1.0:
            l.pruefen(f"{name}_rechtzeitig", False, "der Stau war zu Ende, bevor gestoppt wurde")
        l.stoppen_und_pruefen(name, grenze_ms=300)
    else:
        # Im Stau hängt auch jede Runde bis zu 1 s im Verbindungsaufbau und mit ihr
        # das Malen: länger warten, bevor das Foto den Streifen zeigt.
        angekommen = einlagern_ausgang(l, name, vor_taste, "[Farnek-Voice] Einlagern: Server nicht erreichbar",
                                       BALKEN_FEHLER, malen_s=1.5)
        if angekommen > ende:
            l.pruefen(f"{name}_im_stau", False, "der Ausgang kam erst nach dem Stau")
    time.sleep(max(0.0, ende - time.time()) + 0.2)
    return anfang, ende


def schritt_bahn_stau(l):
    """Einmal läuft das Plugin weiter, einmal kommt der Stopp im Stau: die Aktion
    gibt nach 2 s auf und schließt ihren Sockel, bevor ein Byte hinaus ist; nach
    dem Stau kommt kein Einlagern mehr beim Server an (Linux wiederholte ein
    offenes SYN nach 1, 3 und 7 s)."""
    laeuft_anfang, _ = stau_beim_einlagern(l, "bahn_stau_weiter", stoppen=False)
    stopp_anfang, stopp_ende = stau_beim_einlagern(l, "bahn_stau_stopp", stoppen=True)
    time.sleep(max(0.0, stopp_ende + 4.0 - time.time()))
    spaeter = [e for e in l.server.protokoll() if e["pfad_klar"] == EINLAGERN_PFAD and e["zeit"] >= laeuft_anfang]
    for name, anfang, auswahl in (("bahn_stau_weiter", laeuft_anfang, [e for e in spaeter if e["zeit"] < stopp_anfang]),
                                  ("bahn_stau_stopp", stopp_anfang, [e for e in spaeter if e["zeit"] >= stopp_anfang])):
        l.gleich(f"{name}_kein_einlagern_danach", [f"{e['zeit'] - anfang:.2f} s nach dem Stau-Anfang" for e in auswahl],
                 [])


def schritt_bahn_stopp_riesig(l):
    """50 MB auf Menüdaten und Ereignisse, das Menü offen: der Stopp kehrt schnell
    zurück, und 1 s danach lebt kein Faden des Plugins mehr."""
    l.server.steuern("protokoll/leeren")
    for pfad in ("/ts/lager", EREIGNISSE_PFAD):
        l.server.steuern("stoerung", pfad=pfad, genau=True, anzahl=-1, modus="riesig", parameter={"bytes": RIESIG})
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.runden_abwarten("bahn_riesig_arbeiter_laeuft", 0, anzahl=1)
    l.taste_bis("F4", lambda: l.warten_auf_fenster("bahn_riesig_menu_offen", KLASSEN[3], True))
    l.warten_auf_anfrage("bahn_riesig_anfrage", lambda e: e["pfad_klar"] == "/ts/lager" and e["stoerung"] == "riesig")
    l.stoppen_und_pruefen("bahn_riesig", grenze_ms=300)
    nicht_gelesen(l, "bahn_riesig", [e for e in l.anfragen_nach(0) if e["stoerung"] == "riesig"])
    l.server.steuern("stoerungen/leeren")


def schritt_bahn_hilfe(l):
    """Die Bitte ans Team, während die Abfragebahn 3 s an den Menüdaten hängt: die
    Antwort kommt auf der Aktionsbahn gleich durch, gesäubert in Chat und Log.
    Ein eigener Lauf: unter Wine ohne Fenstermanager wartet nach einem Klick ins
    Menü jedes Verbergen des Menüs 2 s auf einen Fenstermanager und hält den
    Arbeiter auf; so bleibt der Klick aus den Läufen mit gemessenen Zeiten."""
    l.server.steuern("protokoll/leeren")
    l.laden_und_starten()
    l.host.rufen("verbinden")
    l.runden_abwarten("bahn_hilfe_arbeiter_laeuft", 0, anzahl=1)
    menu_langsam_stellen(l)
    l.server.steuern("stoerung", pfad="/ts/lager/hilfe", genau=True, anzahl=1, modus="status",
                     parameter={"code": 200, "koerper_hex": HILFE_ROH.hex()})
    nr = l.letzte_anfrage()
    l.host.rufen("zeilen")
    l.taste_bis("F4", lambda: l.warten_auf_fenster("bahn_hilfe_menu_offen", KLASSEN[3], True))
    # Die Menüdaten stecken jetzt 3 s in der Abfragebahn.
    links, oben, rechts, unten = MENU_HILFE
    geklickt = time.monotonic()
    l.host.klick(LAGER_MENU[0] + (links + rechts) // 2, LAGER_MENU[1] + (oben + unten) // 2)
    chat, log = zeilen_sammeln(l, "bahn_hilfe_chat", HILFE_GESAEUBERT)
    dauer = time.monotonic() - geklickt
    print(f"Bitte ans Team neben dem langsamen Menü: {dauer * 1000:.0f} ms", flush=True)
    l.gleich("bahn_hilfe_chat", chat, [HILFE_GESAEUBERT])
    l.pruefen("bahn_hilfe_log", {"text": HILFE_GESAEUBERT, "stufe": 4, "kanal": "Farnek-Voice", "logId": 0} in log,
              f"{log}")
    l.pruefen("bahn_hilfe_nicht_hinter_dem_menu", dauer < 1.5, f"{dauer * 1000:.0f} ms nach dem Klick")
    l.gleich("bahn_hilfe_gestoert", [e["stoerung"] for e in l.anfragen_nach(nr, "/ts/lager/hilfe")], ["status"])
    l.stoppen_und_pruefen("bahn_hilfe")
    l.server.steuern("stoerungen/leeren")


def schritt_bahn_ende(l):
    l.host_beenden("bahn_")
    l.server.steuern("spieler", code=CODE, **l.bahn["spieler_vorher"])
    print("BAHNEN Runden je Fall: " + ", ".join(f"{k} {v}" for k, v in l.bahn["runden"].items()), flush=True)
    print("BAHNEN Tasten: " + ", ".join(f"{k} {v:.0f} ms" for k, v in l.bahn["tasten"].items()), flush=True)


BAHN_SCHRITTE = [
    schritt_bahn_start,
    schritt_bahn_ereignisse,
    schritt_bahn_menu_langsam,
    schritt_bahn_einlagern_stillstand,
    schritt_bahn_einlagern_verzoegert,
    schritt_bahn_stau,
    schritt_bahn_stopp_riesig,
    schritt_bahn_hilfe,
    schritt_bahn_ende,
]
