// Steuerung des simulierten Backends für die Tests: die Uhr, die Tasten, das Ziel
// der HTTP-Anfragen und Schalter, mit denen Tests die Fehlerwege erreichen.
// Nur im nativen Bau vorhanden.
#pragma once

#include <stdint.h>

// Die Uhr steht, bis ein Test sie stellt. Ist sie nicht gestellt, läuft sie mit
// der echten Monotonuhr (für den Testhost als Programm).
void sim_uhr_setzen(uint32_t ms);
void sim_uhr_echt();
// plattform_schlafen wartet im simulierten Bau wirklich (1) oder gar nicht (0).
void sim_schlafen_echt(int an);

// Wert, den plattform_taste für vk liefert. Das Tipp-Bit (0x0001) wird wie unter
// Windows bei der ersten Abfrage gelöscht.
void sim_taste_setzen(int vk, uint16_t wert);
void sim_tasten_loesen();

// Leitet alle Anfragen auf host:port um (ersetzt den Host-Teil der URL); leer =
// die URL, wie sie ist. So bleibt die gebaute URL echt, der Test wählt den Port.
void sim_netz_ziel_setzen(const char* hostPort);
// Die URL der letzten Anfrage, wie das Plugin sie gebaut hat (vor der Umleitung).
// Die Kopie gehört dem rufenden Faden und gilt bis zu seinem nächsten Aufruf.
const char* sim_netz_letzte_url();
// Zahl der begonnenen Anfragen seit dem Start bzw. seit dem letzten Zurücksetzen;
// jeder Aufruf von plattform_http_text/_datei zählt, auch einer, der sofort
// scheitert. Zurücksetzen leert auch die letzte URL.
int sim_netz_anfragen();
void sim_netz_zaehler_zuruecksetzen();
// Fehlerschalter: das Netz verweigert jede Anfrage sofort (−1 bzw. 0), als ließe
// sich kein Internet-Griff öffnen.
void sim_netz_verweigern(int an);

// Fehlerschalter: der Faden kann nicht angelegt werden.
void sim_faden_verweigern(int an);
