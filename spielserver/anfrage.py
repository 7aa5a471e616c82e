"""Zerlegen einer HTTP-Anfrage: Anfragezeile, Kopfzeilen, Abfrageparameter."""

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


def anfrage_zerlegen(kopf):
    """Zerlegt Anfragezeile und Kopfzeilen. Gibt ein dict oder None zurück."""
    zeilen = kopf.replace(b"\r\n", b"\n").split(b"\n")
    teile = zeilen[0].split(b" ")
    if len(teile) != 3 or not teile[2].startswith(b"HTTP/"):
        return None
    methode, ziel = teile[0].decode("latin-1"), teile[1]
    if ziel.startswith(b"http://") or ziel.startswith(b"https://"):
        # Absolutform, wie sie über einen Proxy kommt
        rest = ziel.split(b"://", 1)[1]
        stelle = rest.find(b"/")
        ziel = rest[stelle:] if stelle >= 0 else b"/"
    pfad_roh, _, abfrage_roh = ziel.partition(b"?")
    kopfzeilen = {}
    for zeile in zeilen[1:]:
        name, trenner, wert = zeile.partition(b":")
        if trenner:
            kopfzeilen[name.decode("latin-1").strip().lower()] = wert.decode("latin-1").strip()
    return {
        "methode": methode,
        "pfad_roh": pfad_roh,
        "pfad_bytes": unquote_to_bytes(pfad_roh),
        "abfrage": abfrage_roh.decode("utf-8", "backslashreplace"),
        "abfrage_bytes": abfrage_roh,
        "kopfzeilen": kopfzeilen,
    }
