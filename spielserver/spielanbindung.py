"""Die Naht zum Spiel: alles, was die Antworten (antworten.py) vom Spiel wissen
wollen, und nichts sonst.

Hier hängt der Referenzserver an seiner simulierten Welt (welt.py). Ein echter
Spielserver setzt an genau diesen Funktionen an und liefert dieselben Daten
aus dem laufenden Spiel, aus seiner Datenbank und aus Discord; das
Leitungsformat in antworten.py bleibt dann, wie es ist.

Die Welt hält ihren Zustand nur im Speicher: nach einem Neustart ist alles
wieder so, wie die Weltdatei es sagt. Ein echter Server muss Lager, Punkte und
die Ereignisnummern dauerhaft halten (siehe PROTOKOLL.md, Ereignisse).

Ein Spieler ist ein dict mit den Feldern, die die Antworten lesen:
  code, kennung (TeamSpeak-Kennung, ≤ 63 Bytes, ohne Leerraum),
  im_spiel, art (ein Wort, ≤ 31 Bytes), wassertier, wachstum, leben (Prozent),
  pos, blick ([x, y, z] in Metern, y oben), modus (fluestern, normal, rufen),
  punkte, rest_ms, rang, plaetze ([{nr, art, wachstum, zustand, sperre}]).
Alle Aufrufe geschehen unter `schloss`.
"""

import welt

# Eine Antwort liest den Zustand in einem Zug, damit sie in sich stimmt.
schloss = welt.schloss

REICHWEITE = welt.REICHWEITE


def spieler(code):
    """Der Spieler zum Zugangscode (von /voicechat/ ausgegeben), oder None."""
    return welt.spieler_zum_code(code)


def kennung_pruefen():
    """True: der Code gilt nur zusammen mit der hinterlegten TeamSpeak-Kennung."""
    return welt.einstellungen.get("kennung_pruefen", True)


def kennung_gueltig(kennung):
    return welt.kennung_gueltig(kennung)


def hoerbare(s):
    """Wer s hört: im Spiel, mit Kennung, in der Reichweite des Sprechers;
    nächste zuerst, höchstens 64."""
    return welt.in_hoerweite(s)


def kartenzahlen(s):
    """Die Kartenzahlen des Spielers (tausendfach: erste senkrecht, zweite waagrecht)."""
    return welt.kartenposition(s)


def beuteplaetze():
    """Liste von {"art": fisch|krabbe|schildkroete, "x": erste, "y": zweite}."""
    return welt.beute


def einlagern_grund(s):
    """Leer, wenn Einlagern jetzt ginge, sonst der Grund."""
    return welt.einlagern_grund(s)


def rausholen_grund(s, platz):
    """Leer, wenn der Platz jetzt rausgeholt werden kann, sonst der Grund."""
    return welt.rausholen_grund(s, platz)


def einlagern(s):
    """Führt das Einlagern aus; (Antworttext, Ereignis oder None)."""
    return welt.einlagern(s, "plugin")


def rausholen(s, nr_text):
    return welt.rausholen(s, nr_text, "plugin")


def loeschen(s, nr_text):
    return welt.loeschen(s, nr_text, "plugin")


def ereignis_jetzt():
    """Die Nummer des neuesten Ereignisses des ganzen Servers (vor dem ersten die
    Startnummer); wächst und überlebt einen Neustart, oder zählt neu ab."""
    return welt.letzte_ereignis_id


def ereignisse_seit(s, seit):
    """Die Ereignisse dieses Spielers mit größerer Nummer, älteste zuerst:
    {"id", "typ" (stored, redeemed, deleted), "nr", "wachstum", "art"}."""
    return welt.ereignisse_nach(s["code"], seit)


def hilfe_bitten(s, nr_text):
    """Legt eine Bitte ans Team an, wenn keine offen ist; (Anfrage mit "nr", neu)."""
    return welt.hilfe_anfragen_stellen(s, nr_text)
