// Die Daten des Lager-Menüs (Figur, Plätze, Punkte) und das Öffnen und
// Schließen des Menüfensters. Alles auf dem Arbeiterfaden.
#pragma once

// Holt die Punkte (bei jedem fünften Aufruf) und das Lager und lässt das Menü
// neu zeichnen; ohne Code nichts. Blockiert für ein oder zwei Anfragen.
void stall_menu_aktualisieren();

// Öffnet das Menü (mit Auffrischen und Platz auf dem Bildschirm des
// Vordergrundfensters) oder schließt es. Ohne Menüfenster nichts; ohne Code
// bleibt es zu, mit dem Kein-Code-Text im Chat.
void stall_menu_umschalten();
