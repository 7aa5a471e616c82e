// Klicks ins Lager-Menü (Platzhalter).
#include "storage/lager_menu_fenster.h"

void stall_menu_klick(int x, int y) {
    (void)x;
    (void)y;
}
