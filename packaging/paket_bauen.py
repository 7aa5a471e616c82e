#!/usr/bin/env python3
"""Baut Farnek-Voice.ts3_plugin: das Zip, das Spieler zum Installieren öffnen.

package.ini liegt oben, die DLL unter plugins/, alles mit Deflate gepackt. Feste
Zeitstempel, damit derselbe Bau dasselbe Paket ergibt. Dateinamen ohne Umlaute;
auch package.ini bleibt ASCII (ae, oe, ue): wie der Client sie liest, steht
nirgends, und prüfen lässt es sich nur mit dem Client selbst, den die Tests nicht
haben; ASCII zeigt jede Lesart richtig.

Aufruf: paket_bauen.py DLL ZIEL VERSION ADRESSE [--testadresse]
ADRESSE ist die Serveradresse, wie die Texte des Plugins sie nennen. Ein Paket
für eine Adresse des eigenen Rechners (127.x, localhost, ::1) taugt für keinen
Spieler: es entsteht nur mit --testadresse.
"""
import ipaddress
import sys
import zipfile

PACKAGE_INI = (
    "Name = Farnek-Voice\r\n"
    "Type = Plugin\r\n"
    "Author = Quellmark\r\n"
    "Version = {version}\r\n"
    "Platforms = win64\r\n"
    "Description = Abstandston fuer The Isle: Wer naeher kommt, wird lauter - "
    "und du hoerst, aus welcher Richtung. Braucht einen Zugangscode von {adresse}/voicechat/\r\n"
)


def eigener_rechner(adresse):
    """Ob die Adresse (wahlweise mit https:// und :Port) den eigenen Rechner meint."""
    host = adresse.split("://", 1)[-1]
    if host.startswith("["):
        host = host[1:host.find("]")]
    elif host.count(":") == 1:
        host = host.rsplit(":", 1)[0]
    if host.lower() == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def eintrag(paket, name, daten):
    info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    paket.writestr(info, daten, compresslevel=9)


def main():
    argumente = [a for a in sys.argv[1:] if a != "--testadresse"]
    if len(argumente) != 4:
        print("Aufruf: paket_bauen.py <farnek_voice_win64.dll> <Ziel.ts3_plugin> <Version> <Adresse> "
              "[--testadresse]", file=sys.stderr)
        return 2
    dll, ziel, version, adresse = argumente
    if eigener_rechner(adresse) and "--testadresse" not in sys.argv[1:]:
        print(f"Kein Paket: die DLL spricht {adresse}, den eigenen Rechner - kein Spieler erreicht damit "
              "seinen Spielserver. Für die Community mit -DFARNEK_SERVER_ADRESSE=<Adresse des Spielservers> "
              "bauen; ein Testpaket mit -DFARNEK_PAKET_TESTADRESSE=ON.", file=sys.stderr)
        return 1
    if not adresse.isascii():
        print(f"Kein Paket: die Adresse {adresse!r} ist nicht ASCII", file=sys.stderr)
        return 1
    with open(dll, "rb") as f:
        dll_daten = f.read()
    with zipfile.ZipFile(ziel, "w") as paket:
        eintrag(paket, "package.ini", PACKAGE_INI.format(version=version, adresse=adresse).encode("ascii"))
        eintrag(paket, "plugins/farnek_voice_win64.dll", dll_daten)
    return 0


if __name__ == "__main__":
    sys.exit(main())
