// Linksklicks ins Lager-Menü, gemessen an den Knöpfen seiner letzten Zeichnung.
#pragma once

// Ein Linksklick ins Menü (Fensterkoordinaten, beide vorzeichenbehaftet).
void stall_menu_klick(int x, int y);
