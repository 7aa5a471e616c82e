// Die Umgebungsrunde: fragt den Spielserver, wo der Spieler steht und wer in
// Hörweite ist, und gibt das an den 3D-Klang des Clients. Nur auf dem Arbeiter,
// alle 300 ms; blockiert für die Dauer der Anfrage.
#pragma once

void runde();

// Weiter Platz für alle, die niemand hören soll.
#define RUNDE_FERN_X 100000.0f
