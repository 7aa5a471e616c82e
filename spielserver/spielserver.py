"""Referenz-Spielserver für Farnek-Voice.

Start: python3 spielserver/spielserver.py --port PORT --welt WELTDATEI
Port 0 wählt einen freien Port. Die erste Zeile auf stdout nennt die Adresse;
der Server läuft bis SIGINT oder SIGTERM.
"""

import argparse
import os
import signal
import sys
import threading

import karte
import leitung
import netz
import protokoll
import welt


def argumente_lesen():
    leser = argparse.ArgumentParser(description="Referenz-Spielserver für Farnek-Voice")
    leser.add_argument("--port", type=int, required=True, help="Port auf 127.0.0.1, 0 = frei wählen")
    leser.add_argument("--welt", required=True, help="Weltdatei (JSON)")
    leser.add_argument("--protokoll", action="store_true",
                       help="jede Spiel-Anfrage zusätzlich auf stderr ausgeben")
    return leser.parse_args()


def main():
    argumente = argumente_lesen()
    fehler = welt.laden(argumente.welt)
    if fehler:
        print(fehler, file=sys.stderr)
        return 2
    protokoll.ausgeben = argumente.protokoll
    netz.kartenbild = karte.bild_erzeugen()
    try:
        server = netz.Spielserver(argumente.port)
    except (OSError, OverflowError) as fehler:  # belegt, verboten, außerhalb 0-65535
        print(f"Port {argumente.port} nicht nutzbar: {fehler}", file=sys.stderr)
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
    sys.stdout.buffer.write(f"Spielserver läuft auf http://127.0.0.1:{port}\n".encode("utf-8"))
    sys.stdout.buffer.flush()
    print(f"Welt {os.path.basename(argumente.welt)}: {len(welt.spieler)} Spieler, "
          f"Bots {'pausiert' if welt.bots_pausiert else 'laufen'}", file=sys.stderr, flush=True)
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
