#!/usr/bin/env python3
"""Baut Farnek-Voice.ts3_plugin: das Zip, das Spieler zum Installieren öffnen.

package.ini liegt oben, die DLL unter plugins/, alles mit Deflate gepackt. Feste
Zeitstempel, damit derselbe Bau dasselbe Paket ergibt. Dateinamen ohne Umlaute;
auch package.ini bleibt ASCII, weil der Client sie nicht sicher als UTF-8 liest.
"""
import sys
import zipfile

PACKAGE_INI = (
    "Name = Farnek-Voice\r\n"
    "Type = Plugin\r\n"
    "Author = Quellmark\r\n"
    "Version = {version}\r\n"
    "Platforms = win64\r\n"
    "Description = Abstandston fuer The Isle: Wer naeher kommt, wird lauter - "
    "und du hoerst, aus welcher Richtung.\r\n"
)


def eintrag(paket, name, daten):
    info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    paket.writestr(info, daten, compresslevel=9)


def main():
    if len(sys.argv) != 4:
        print("Aufruf: paket_bauen.py <farnek_voice_win64.dll> <Ziel.ts3_plugin> <Version>", file=sys.stderr)
        return 2
    dll, ziel, version = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(dll, "rb") as f:
        dll_daten = f.read()
    with zipfile.ZipFile(ziel, "w") as paket:
        eintrag(paket, "package.ini", PACKAGE_INI.format(version=version).encode("ascii"))
        eintrag(paket, "plugins/farnek_voice_win64.dll", dll_daten)
    return 0


if __name__ == "__main__":
    sys.exit(main())
