// Zeichnung des Lager-Menüs (Platzhalter).
#include "storage/lager_menu_fenster.h"

void stall_menu_malen(MalGriff m) { (void)m; }
