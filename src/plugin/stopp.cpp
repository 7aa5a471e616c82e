// Sicherer Stopp des Arbeiters.
//
// Der Arbeiter kann gerade in einer Anfrage an einen Server stecken, der nie
// antwortet. Der Abbruch-Schalter beendet sie (libcurl: Fortschrittsrückruf;
// WinINet: zwischen zwei Lesevorgängen, spätestens nach der Stillstandsgrenze von
// einer Sekunde) und lässt jede weitere Anfrage des Takts sofort scheitern. So
// endet der Arbeiter weit innerhalb der Wartezeit; die Nachfrist ist Reserve.
#include "plugin/stopp.h"

int stopp_arbeiter_abwarten(PlattformFadenGriff faden) {
    plattform_netz_abbrechen(1);
    if (plattform_faden_warten(faden, STOPP_WARTEN_MS)) return 1;
    return plattform_faden_warten(faden, STOPP_NACHFRIST_MS);
}
