"""Referenz-Spielserver für Farnek-Voice.

Start: python3 spielserver/spielserver.py --port PORT --welt WELTDATEI
        [--adresse ADRESSE] [--steuerung [--steuerung-token TOKEN]]
        [--tls ZERT SCHLUESSEL [--tls-hoechstens 1.2]]
Port 0 wählt einen freien Port. Die erste Zeile auf stdout nennt die Adresse;
der Server läuft bis SIGINT oder SIGTERM.
"""

import argparse
import ipaddress
import os
import signal
import ssl
import sys
import threading

import karte
import leitung
import netz
import protokoll
import tls
import welt


def argumente_lesen():
    leser = argparse.ArgumentParser(description="Referenz-Spielserver für Farnek-Voice")
    leser.add_argument("--port", type=int, required=True, help="Port, 0 = frei wählen")
    leser.add_argument("--adresse", default="127.0.0.1",
                       help="Adresse, an die der Server bindet (Vorgabe 127.0.0.1, alle: 0.0.0.0)")
    leser.add_argument("--steuerung", action="store_true",
                       help="die Steuerung /steuerung/* einschalten (sonst 404)")
    leser.add_argument("--steuerung-token", metavar="TOKEN",
                       help="schaltet die Steuerung ein; jede Anfrage braucht die Kopfzeile "
                            "Steuerung-Token: TOKEN")
    leser.add_argument("--welt", required=True, help="Weltdatei (JSON)")
    leser.add_argument("--tls", nargs=2, metavar=("ZERT", "SCHLUESSEL"),
                       help="HTTPS statt HTTP: Zertifikat (mit Kette) und Schlüssel als PEM")
    leser.add_argument("--tls-hoechstens", choices=sorted(tls.VERSIONEN),
                       help="höchste TLS-Version (Vorgabe 1.3; die niedrigste ist immer 1.2)")
    leser.add_argument("--protokoll", action="store_true",
                       help="jede Spiel-Anfrage zusätzlich auf stderr ausgeben")
    return leser.parse_args()


def main():
    argumente = argumente_lesen()
    try:
        rueckschleife = ipaddress.ip_address(argumente.adresse).is_loopback
    except ValueError:
        print(f"Adresse {argumente.adresse} ist keine IP-Adresse", file=sys.stderr)
        return 2
    if argumente.steuerung_token == "":
        print("--steuerung-token braucht ein Token", file=sys.stderr)
        return 2
    if argumente.steuerung and argumente.steuerung_token is None and not rueckschleife:
        # wer die Steuerung erreicht, baut die Welt um: von außen nur mit Token
        print("--steuerung auf einer Adresse außer der Rückschleife nur mit --steuerung-token",
              file=sys.stderr)
        return 2
    if argumente.tls_hoechstens and not argumente.tls:
        print("--tls-hoechstens nur mit --tls", file=sys.stderr)
        return 2
    if argumente.tls:
        tls.hoechstens = argumente.tls_hoechstens or "1.3"
        try:
            tls.kontext = tls.kontext_bauen(*argumente.tls, tls.hoechstens)
        except (OSError, ssl.SSLError) as fehler:
            print(f"--tls: Zertifikat oder Schlüssel nicht nutzbar: {fehler}", file=sys.stderr)
            return 2
        # im Klartext nur die Steuerung und nur von der eigenen Maschine: ein Token
        # ginge sonst unverschlüsselt durchs Netz
        tls.klartext_steuerung = rueckschleife
    netz.steuerung_an = argumente.steuerung or argumente.steuerung_token is not None
    netz.steuerung_token = argumente.steuerung_token
    fehler = welt.laden(argumente.welt)
    if fehler:
        print(fehler, file=sys.stderr)
        return 2
    protokoll.ausgeben = argumente.protokoll
    netz.kartenbild = karte.bild_erzeugen()
    try:
        server = netz.Spielserver(argumente.port, argumente.adresse)
    except (OSError, OverflowError) as fehler:  # belegt, verboten, außerhalb 0-65535
        print(f"{argumente.adresse} Port {argumente.port} nicht nutzbar: {fehler}", file=sys.stderr)
        return 2
    port = server.server_address[1]

    ende = threading.Event()

    def beenden(signum, rahmen):
        ende.set()
    signal.signal(signal.SIGINT, beenden)
    signal.signal(signal.SIGTERM, beenden)

    annahme = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                               daemon=True)
    annahme.start()
    simulation = threading.Thread(target=welt.simulation_laufen, args=(leitung.stopp,),
                                  daemon=True)
    simulation.start()

    # Bytes statt Text, damit das "ä" auch unter einer C-Locale UTF-8 bleibt
    wirt = f"[{argumente.adresse}]" if ":" in argumente.adresse else argumente.adresse
    schema = "https" if tls.kontext else "http"
    sys.stdout.buffer.write(f"Spielserver läuft auf {schema}://{wirt}:{port}\n".encode("utf-8"))
    sys.stdout.buffer.flush()
    steuerung = ("aus" if not netz.steuerung_an else
                 "an, mit Token" if netz.steuerung_token else "an")
    print(f"Welt {os.path.basename(argumente.welt)}: {len(welt.spieler)} Spieler, "
          f"Bots {'pausiert' if welt.bots_pausiert else 'laufen'}, Steuerung {steuerung}"
          + (f", TLS 1.2 bis {tls.hoechstens}" if tls.kontext else "") + "; "
          f"aller Zustand liegt im Speicher und geht beim Ende verloren",
          file=sys.stderr, flush=True)
    while not ende.wait(0.5):
        pass
    leitung.stopp.set()
    server.shutdown()
    server.server_close()
    simulation.join(2.0)
    print("Spielserver beendet", file=sys.stderr, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
