"""Feste Werte des Laufs: Wartegrenzen, die Welt des Testhosts, die Fenster
und die von Hand ausgerechneten Bildpunkte von Plakette und Karte; dazu die
Ausnahme, mit der ein Lauf abbricht."""


# Großzügige Obergrenzen fürs Warten auf einen Zustand; sie entscheiden nichts,
# sie verhindern nur, dass ein kaputter Lauf ewig hängt.
WARTEN_S = 20.0
ANTWORT_S = 60.0
# Die Schranke des Stopps: 2000 ms Warten plus 500 ms Nachfrist; gemessen wird
# vom Host, mit Reserve für eine langsame Maschine.
STOPP_GRENZE_MS = 2600.0
# So lange nach einem Stopp darf kein Aufruf der Tafel mehr kommen, und schon nach
# FAEDEN_WEG_S läuft kein Faden mehr, der im Plugin begann.
STILLE_S = 2.5
FAEDEN_WEG_S = 1.0

WEIT = [100000.0, 0.0, 0.0]
NULL = [0.0, 0.0, 0.0]

KLASSEN = ["FarnekVoiceOverlay_1_25_Test", "FarnekVoiceMap_1_25_Test",
           "FarnekVoiceStall_1_25_Test", "FarnekVoiceStallMenu_1_25_Test"]

# Die Welt des Testhosts: eigener Client, drei im eigenen Kanal, einer nebenan.
EIGENE = "Test+Wasser/1="
KANAL = ["Test-Land_2", "Test.Aus~3", "Bot+Test/1="]
FREMD = ["TestVoll"]
CODE = "test-wasser"

# Die Fenster, wie das Plugin sie anlegt: Titel, Breite, Höhe, erweiterte Stile,
# Art der Deckkraft und Alpha. Alle lassen die Maus durch, bis auf das Menü.
WS_POPUP, WS_VISIBLE, WS_CLIPSIBLINGS = 0x80000000, 0x10000000, 0x04000000
WS_EX_TOPMOST, WS_EX_TRANSPARENT, WS_EX_TOOLWINDOW = 0x00000008, 0x00000020, 0x00000080
WS_EX_LAYERED, WS_EX_NOACTIVATE = 0x00080000, 0x08000000
EX_GRUND = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE
LWA_COLORKEY, LWA_ALPHA = 1, 2
FENSTER = {
    "FarnekVoiceOverlay_1_25_Test": ("plakette", "Farnek-Voice", 180, 180, EX_GRUND | WS_EX_TRANSPARENT,
                                     LWA_COLORKEY | LWA_ALPHA, 235),
    "FarnekVoiceMap_1_25_Test": ("karte", "Farnek-Voice Gateway Karte", 360, 404, EX_GRUND | WS_EX_TRANSPARENT,
                                 LWA_ALPHA, 232),
    "FarnekVoiceStall_1_25_Test": ("stall", "Farnek-Voice Dino-Stall", 900, 96, EX_GRUND | WS_EX_TRANSPARENT,
                                   LWA_ALPHA, 240),
    "FarnekVoiceStallMenu_1_25_Test": ("stallmenue", "Farnek-Voice Mein Stall", 900, 332, EX_GRUND, LWA_ALPHA, 190),
}
FARBSCHLUESSEL = 0x010001  # COLORREF von RGB(1, 0, 1)

# Bildschirm 1920 x 1080 bei (0, 0). Xvfb malt sein Wurzelfenster schwarz; ohne
# Compositor malt Wine geschichtete Fenster ohne Überblenden, jeder Bildpunkt
# kommt also genau so zurück, wie er gemalt wurde.
BILDSCHIRM = (1920, 1080)
WURZEL = (0, 0, 0)
WEISS = (255, 255, 255)

# Plakette: x = 0 + (1920 - 180) / 2 = 870, y = 1080 - 270 = 810, 180 x 180.
PLAKETTE = (870, 810, 180, 180)
SCHEIBE = {0: (52, 152, 219), 1: (46, 204, 113), 2: (243, 156, 18)}
RING = (245, 245, 245)
# In Fensterkoordinaten. Die Scheibe (7, 7, 173, 173) hat ihre Mitte bei (90, 90)
# und den Halbmesser 83; der 6 Pixel breite Ring liegt auf ihrem Umriss.
PLAKETTE_SCHEIBE = [(90, 90), (90, 30), (90, 150)]
PLAKETTE_RING = [(90, 7), (90, 172), (7, 90), (172, 90)]
# Ecken und Diagonale außerhalb des Rings: Farbschlüssel, also durchsichtig.
PLAKETTE_AUSSEN = [(0, 0), (179, 0), (0, 179), (179, 179), (20, 20), (160, 160)]
PLAKETTE_NAME = (12, 48, 168, 83)
PLAKETTE_ABSTAND = (12, 82, 168, 132)

# Karte: 24 Pixel von der linken oberen Ecke des Bildschirms, 360 x 404.
KARTE = (24, 24, 360, 404)
KARTEN_FLAECHE = (14, 58, 346, 390)
RAHMEN = (63, 216, 238)
KARTEN_GRUND = (8, 15, 22)
GITTER = (31, 65, 75)
GITTER_X = (97, 180, 263)
GITTER_Y = (141, 224, 307)
EIGENER_PUNKT = (255, 73, 147)
BEUTE_FARBEN = {"fisch": (70, 200, 255), "krabbe": (255, 150, 40), "schildkroete": (120, 230, 120)}
# Der Rahmen (1, 1, 359, 403) mit 2 Pixel breitem Stift: seine Linien laufen durch
# x = 1, x = 358, y = 1 und y = 402. Dazwischen bis zur Kartenfläche nur Grund.
KARTE_RAHMEN = [(1, 200), (358, 200), (180, 1), (180, 402)]
KARTE_GRUNDPUNKTE = [(6, 200), (352, 200), (180, 396)]
KARTE_GITTER = [(97, 70), (180, 70), (263, 70), (30, 141), (30, 224), (30, 307)]

# Feste Kartenzahlen des Spielers (tausendfach) und wo sein Punkt hingehört, in
# Fensterkoordinaten, von Hand nach der Umrechnung der Karte (32-Bit-Gleitzahlen):
#   B = (-400000, 500000): senkrecht (-400 + 614,4) / 1232 = 0,17403, mal 332 = 57,78;
#       waagrecht (500 + 549,6) / 1232 = 0,85195, mal 332 = 282,85  ->  (14 + 282, 58 + 57)
#   A = (200000, -300000): senkrecht (200 + 614,4) / 1232 = 0,66104, mal 332 = 219,46;
#       waagrecht (-300 + 549,6) / 1232 = 0,20260, mal 332 = 67,26  ->  (14 + 67, 58 + 219)
# Beide weit weg von dem Punkt, den die Position des Spielers selbst ergäbe.
KARTE_B = ([-400000, 500000], (296, 115))
KARTE_A = ([200000, -300000], (81, 277))

# Wo der Server das Kartenbild anbietet.
KARTE_PFAD = "/download/gateway-map.bmp"
# Bytes einer riesigen Antwort (Störung "riesig"): weit mehr, als irgendein
# Leser des Plugins nimmt.
RIESIG = 50_000_000


class Abbruch(Exception):
    """Der Lauf kann nicht weiter (Host tot, keine Antwort, Server weg)."""
