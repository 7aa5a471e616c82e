// Text aus fremder Hand für die Anzeige im Client: gültiges UTF-8 ohne
// Steuerzeichen.
#pragma once

#include <stddef.h>

// Kopiert ein nach aus (groesse Bytes, immer terminiert): jedes Steuerzeichen
// (U+0000–U+001F, U+007F, U+0080–U+009F) wird ein Leerzeichen, jedes Byte, das
// zu keiner gültigen UTF-8-Folge gehört, ein "?". Zu Langes endet vor der
// ersten Folge, die nicht mehr ganz passt. Gibt die Länge der Ausgabe zurück.
size_t text_saeubern(const char* ein, char* aus, size_t groesse);

// Kopiert text nach ziel (groesse Bytes): höchstens groesse − 1 Bytes, dahinter
// eine 0. Zu Langes wird abgeschnitten, nie übergelaufen.
void text_kopieren(char* ziel, size_t groesse, const char* text);

// Entfernt alle LF und CR am Ende von text.
void zeilenende_entfernen(char* text);
