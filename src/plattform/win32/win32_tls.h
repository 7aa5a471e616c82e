// Win32-Backend, Netz: TLS über den eigenen Sockel mit Schannel (win32_tls.cpp).
#pragma once

#include <stddef.h>

#include "plattform/win32/win32_weg.h"

// Der Zustand einer TLS-Verbindung, beim Rufer auf dem Stapel.
struct Tls {
    unsigned char kontext[16];  // CtxtHandle
    int kontextGueltig;
    unsigned long kopf, schluss, hoechstens;  // Größen aus SECPKG_ATTR_STREAM_SIZES
    char roh[18432];   // empfangen, noch nicht entschlüsselt
    size_t rohBelegt;
    char klar[18432];  // entschlüsselt, noch nicht abgeholt
    size_t klarAnfang, klarEnde;
    int beendet;       // close_notify kam
};

enum TlsAusgang {
    TLS_GUT = 0,
    TLS_GESCHEITERT,  // kein Handschlag: keine Verbindung, kein TLS, Frist, Abbruch
    TLS_ZERT_NAME,        // das Zertifikat gilt nicht für diesen Namen
    TLS_ZERT_ABGELAUFEN,  // abgelaufen oder noch nicht gültig
    TLS_ZERT_AUSSTELLER,  // kein vertrauter Aussteller (auch selbst signiert)
    TLS_ZERT_UNGUELTIG,   // aus einem anderen Grund abgelehnt
};

// Handschlag mit host über w und Prüfung des Zertifikats gegen die Wurzeln des
// Systems und den Namen. TLS_GUT oder der Grund des Scheiterns.
int tls_verbinden(Tls* t, Weg* w, const char* host);
// Verschlüsselt n Bytes (höchstens t->hoechstens) und sendet sie ganz; wie weg_senden.
int tls_senden(Tls* t, Weg* w, const char* daten, size_t n, size_t* angenommen);
// Wie weg_empfangen, entschlüsselt: > 0 Bytes, 0 das Ende (close_notify, oder
// geschlossen ohne es), −1 Fehler.
int tls_empfangen(Tls* t, Weg* w, char* ziel, size_t n);
// Gibt den Kontext frei (der Sockel bleibt beim Rufer).
void tls_ende(Tls* t);
