#!/usr/bin/env python3
"""Liest Farnek-Voice.ts3_plugin zurück und prüft, was der Client darin erwartet."""
import sys
import zipfile


def fehler(text):
    print("FEHLER:", text)
    sys.exit(1)


def main():
    paket_pfad, dll_pfad = sys.argv[1], sys.argv[2]
    with zipfile.ZipFile(paket_pfad) as paket:
        if paket.testzip() is not None:
            fehler("beschädigter Eintrag")
        namen = sorted(paket.namelist())
        if namen != ["package.ini", "plugins/farnek_voice_win64.dll"]:
            fehler("unerwartete Einträge: %r" % namen)
        for info in paket.infolist():
            if info.compress_type != zipfile.ZIP_DEFLATED:
                fehler("%s ist nicht mit Deflate gepackt" % info.filename)
            if not info.filename.isascii():
                fehler("Dateiname mit Nicht-ASCII-Zeichen: %r" % info.filename)
        ini = paket.read("package.ini").decode("ascii").splitlines()
        felder = {}
        for zeile in ini:
            if " = " not in zeile:
                fehler("Zeile ohne ' = ': %r" % zeile)
            name, wert = zeile.split(" = ", 1)
            felder[name] = wert
        erwartet = {"Name": "Farnek-Voice", "Type": "Plugin", "Author": "Quellmark",
                    "Version": "1.25-test", "Platforms": "win64"}
        for name, wert in erwartet.items():
            if felder.get(name) != wert:
                fehler("%s ist %r statt %r" % (name, felder.get(name), wert))
        if not felder.get("Description", "").endswith("/voicechat/") or "Zugangscode von " not in felder["Description"]:
            fehler("Description ohne den Hinweis auf den Zugangscode: %r" % felder.get("Description"))
        with open(dll_pfad, "rb") as f:
            dll = f.read()
            if paket.read("plugins/farnek_voice_win64.dll") != dll:
                fehler("die DLL im Paket ist nicht die gebaute")
        # Die Versionsangaben der DLL (UTF-16 im Abschnitt .rsrc): Produkt und Version
        # wie im Paket.
        for name, wert in (("ProductName", "Farnek-Voice"), ("ProductVersion", felder["Version"]),
                           ("FileVersion", felder["Version"]), ("CompanyName", "Quellmark")):
            muster = (name + "\0").encode("utf-16-le")
            stelle = dll.find(muster)
            if stelle < 0:
                fehler("die DLL hat keine Versionsangabe %s" % name)
            rest = dll[stelle + len(muster):stelle + len(muster) + 4 + 2 * len(wert) + 2]
            if (wert + "\0").encode("utf-16-le") not in rest:
                fehler("Versionsangabe %s der DLL ist nicht %r" % (name, wert))
    print("Paket in Ordnung:", paket_pfad)


if __name__ == "__main__":
    main()
