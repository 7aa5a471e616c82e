// Der Chat-Befehl "/farnek …": "code ", "status" und sonst die Hilfe.
#pragma once

// Führt den Text nach "/farnek " aus (null gilt als leer); Ausgabe in den Chat-Reiter.
void chatbefehl_ausfuehren(const char* befehl);

// Der ganze Hilfetext (zwölf Zeilen, ohne Zeilenvorschub am Ende).
extern const char HILFETEXT[];
