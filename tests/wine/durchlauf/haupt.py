"""Die Reihe der Schritte und der Ablauf eines ganzen Laufs."""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time

from .festwerte import Abbruch
from .lauf import Lauf
from .schritte import (schritt_beute, schritt_code_und_runden, schritt_ende, schritt_exporte,
                       schritt_fenster_angelegt, schritt_griffe_bleiben, schritt_karte, schritt_karte_404,
                       schritt_karte_abgebrochen, schritt_karte_erster_start, schritt_karte_feines_bild,
                       schritt_plakette, schritt_server_verweigert, schritt_start_ohne_code,
                       schritt_stopp_gewoehnlich, schritt_stopp_im_kartenabruf,
                       schritt_stopp_kopf_dann_stillstand, schritt_stopp_schweigen)
from .lager import (schritt_lager_ausblenden_und_klick, schritt_lager_einlagern, schritt_lager_ende,
                    schritt_lager_ereignis, schritt_lager_ereignis_verschwiegen, schritt_lager_menu,
                    schritt_lager_start, schritt_lager_unerreichbar, schritt_lager_wahl_abgelehnt)
from .bahnen import BAHN_SCHRITTE
from .langsam import LANGSAM_SCHRITTE
from .netz import (schritt_netz_ende, schritt_netz_haengender_aufruf, schritt_netz_kaputte_karte,
                   schritt_netz_abriss_ohne_laenge, schritt_netz_kopf_dann_stillstand, schritt_netz_riesige_karte,
                   schritt_netz_riesige_umgebung, schritt_netz_start, schritt_netz_stau,
                   schritt_netz_tropfende_karte, schritt_namen, schritt_proxy)
from .tls import schritt_tls


SCHRITTE = [
    schritt_exporte,
    schritt_start_ohne_code,
    schritt_karte_erster_start,
    schritt_code_und_runden,
    schritt_griffe_bleiben,
    schritt_fenster_angelegt,
    schritt_plakette,
    schritt_karte,
    schritt_beute,
    schritt_server_verweigert,
    schritt_stopp_gewoehnlich,
    schritt_karte_404,
    schritt_karte_abgebrochen,
    schritt_karte_feines_bild,
    schritt_stopp_im_kartenabruf,
    schritt_stopp_schweigen,
    schritt_stopp_kopf_dann_stillstand,
    schritt_ende,
    schritt_lager_start,
    schritt_lager_menu,
    schritt_lager_ereignis,
    schritt_lager_einlagern,
    schritt_lager_ausblenden_und_klick,
    schritt_lager_ereignis_verschwiegen,
    schritt_lager_wahl_abgelehnt,
    schritt_lager_unerreichbar,
    schritt_lager_ende,
    *BAHN_SCHRITTE,
    *LANGSAM_SCHRITTE,
    schritt_netz_start,
    schritt_netz_stau,
    schritt_netz_riesige_umgebung,
    schritt_netz_kopf_dann_stillstand,
    schritt_netz_abriss_ohne_laenge,
    schritt_netz_riesige_karte,
    schritt_netz_kaputte_karte,
    schritt_netz_tropfende_karte,
    schritt_netz_haengender_aufruf,
    schritt_netz_ende,
    schritt_proxy,
    schritt_namen,
    schritt_tls,
]


def main(beschreibung):
    p = argparse.ArgumentParser(description=beschreibung)
    p.add_argument("--win-bau", required=True, help="Bauordner des Windows-Baus (mingw-w64)")
    p.add_argument("--adresse", required=True, help="FARNEK_SERVER_ADRESSE, mit der die DLL gebaut ist")
    p.add_argument("--quellen", required=True, help="Wurzel des Repositorys (für den Spielserver)")
    p.add_argument("--tls-adresse", metavar="NAME:PORT",
                   help="die Adresse der DLL in WIN_BAU/tls (FARNEK_TLS_TEST_ADRESSE ohne https://); ohne sie "
                        "entfällt der Schritt über https")
    p.add_argument("--behalten", action="store_true", help="Temp-Ordner nicht löschen")
    p.add_argument("--nur", metavar="WORT",
                   help="nur die Schritte, deren Name mit schritt_WORT beginnt (etwa langsam, bahn, netz), nach "
                        "schritt_exporte; für die Arbeit an einer Gruppe, die ihren eigenen Host startet")
    p.add_argument("--bilder-nach", metavar="ORDNER",
                   help="die Ausschnitte plakette.png, karte.png, lager_menu.png und "
                        "lager_streifen.png auch hierhin schreiben (etwa docs)")
    args = p.parse_args()
    host_teil, _, port = args.adresse.rpartition(":")
    if host_teil not in ("127.0.0.1", "localhost") or not port.isdigit():
        print(f"Die DLL spricht {args.adresse}; dieser Test braucht 127.0.0.1:<port>. "
              "./test.sh baut build/win wieder mit der Testadresse; ein Paket für die Community "
              "gehört in einen eigenen Ordner (docs/betreiber.md)", file=sys.stderr)
        return 2
    for werkzeug in ("wine", "wineboot", "wineserver", "Xvfb"):
        if not shutil.which(werkzeug):
            print(f"{werkzeug} fehlt (werkzeuge/pakete.sh installiert es)", file=sys.stderr)
            return 2

    # SIGTERM (etwa von ctest) bricht den Lauf ab wie ein Fehler: aufräumen, Bilanz.
    def abbrechen(*_):
        raise Abbruch("SIGTERM")
    signal.signal(signal.SIGTERM, abbrechen)
    ordner = tempfile.mkdtemp(prefix="farnek_wine_")
    print(f"Temp-Ordner: {ordner}", flush=True)
    l = Lauf(args, ordner)
    anfang = time.monotonic()
    abgebrochen = None
    try:
        l.aufbauen()
        schritte = [s for s in SCHRITTE if s is SCHRITTE[0] or not args.nur or s.__name__.startswith("schritt_" + args.nur)]
        for schritt in schritte:
            print(f"== {schritt.__name__}", flush=True)
            schritt(l)
    except Abbruch as fehler:
        abgebrochen = str(fehler)
        l.pruefen("lauf_vollstaendig", False, abgebrochen)
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # das Aufräumen nicht unterbrechen
        l.abbauen()
        for n in range(1, l.hosts + 1):
            pfad = os.path.join(ordner, f"host_{n}.log")
            if l.befunde and os.path.exists(pfad):
                print(f"---- {pfad}")
                with open(pfad, encoding="utf-8") as f:
                    sys.stdout.write(f.read())
        # Nach einem Befund oder Abbruch bleibt er auch: Protokolle von Wine, Host
        # und Server und die Fotos des Laufs, der scheiterte.
        if args.behalten or os.environ.get("FARNEK_WINE_BEHALTEN") or abgebrochen or l.befunde:
            print(f"Temp-Ordner bleibt: {ordner}")
        else:
            shutil.rmtree(ordner, ignore_errors=True)

    for name, dauer in l.stopp_dauern.items():
        print(f"STOPPDAUER {name} {dauer:.0f} ms")
    print(f"{l.pruefungen} Prüfungen, {len(l.befunde)} Befund(e), {time.monotonic() - anfang:.0f} s")
    if l.befunde:
        print("Befunde: " + ", ".join(l.befunde))
        return 1
    return 0
