"""Die Anfrage als dict für Verteilung und Protokoll, dazu das Zerlegen der
Abfrageparameter. Anfragezeile und Kopfzeilen liest http.server."""

from urllib.parse import unquote_to_bytes


def parameter_zerlegen(abfrage):
    """Abfrage in (Schlüssel, Wert)-Paare; Prozent-Dekodierung ohne '+' als
    Leerzeichen, denn das Plugin schickt '+' als %2B und ein wörtliches '+'
    bleibt '+'."""
    paare = []
    if isinstance(abfrage, str):
        abfrage = abfrage.encode("utf-8")
    for teil in abfrage.split(b"&"):
        if teil == b"":
            continue
        schluessel, _, wert = teil.partition(b"=")
        paare.append((unquote_to_bytes(schluessel).decode("utf-8", "replace"),
                      unquote_to_bytes(wert).decode("utf-8", "replace")))
    return paare


def anfrage_bauen(methode, ziel, kopf):
    """`ziel` sind die rohen Bytes aus der Anfragezeile, `kopf` die
    Kopfzeilen, wie http.server sie liest."""
    if ziel.startswith(b"http://") or ziel.startswith(b"https://"):
        # Absolutform, wie sie über einen Proxy kommt
        rest = ziel.split(b"://", 1)[1]
        stelle = rest.find(b"/")
        ziel = rest[stelle:] if stelle >= 0 else b"/"
    pfad_roh, _, abfrage_roh = ziel.partition(b"?")
    return {
        "methode": methode,
        "pfad_roh": pfad_roh,
        "pfad_bytes": unquote_to_bytes(pfad_roh),
        "abfrage": abfrage_roh.decode("utf-8", "backslashreplace"),
        "abfrage_bytes": abfrage_roh,
        # bei doppelten Kopfzeilen gilt die letzte
        "kopfzeilen": {name.lower(): wert.strip() for name, wert in kopf.items()},
    }
