// Zugangscode: Datei, Beschneiden, Kopien unter der Sperre.
#include "kern/zugangscode.h"

#include <stdio.h>
#include <string.h>

#include "plattform/plattform.h"

// Höchstens 127 Bytes Text, Byte 127 immer 0; leer = kein Code. Wird nie gezeigt.
static char zugangscode[CODE_GROESSE];

int code_pfad(char pfad[PFAD_GROESSE]) {
    char appdata[PFAD_GROESSE];
    if (!plattform_umgebung("APPDATA", appdata, sizeof appdata)) {
        strcpy(appdata, ".");
    }
    int n = snprintf(pfad, PFAD_GROESSE, "%s" PLATTFORM_TRENNER "TS3Client" PLATTFORM_TRENNER "farnek_voice.cfg",
                     appdata);
    pfad[PFAD_GROESSE - 1] = 0;
    return n >= 0 && n < PFAD_GROESSE;
}

// Ein Zeilenumbruch mitten im Code käme nach dem nächsten Laden nicht wieder
// (gelesen wird die erste Zeile), und kein Steuerzeichen gehört in eine URL.
static int hat_steuerzeichen(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return 1;
    return 0;
}

void code_beschneiden(char* text) {
    size_t n = strlen(text);
    while (n > 0) {
        char c = text[n - 1];
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') break;
        text[--n] = 0;
    }
}

void code_laden() {
    char pfad[PFAD_GROESSE];
    if (!code_pfad(pfad)) return;
    FILE* datei = fopen(pfad, "rb");
    if (!datei) return;
    char gelesen[CODE_GROESSE];
    if (!fgets(gelesen, sizeof gelesen, datei)) gelesen[0] = 0;
    fclose(datei);
    gelesen[CODE_GROESSE - 1] = 0;
    code_beschneiden(gelesen);

    plattform_schloss_nehmen();
    memcpy(zugangscode, gelesen, sizeof zugangscode);
    plattform_schloss_freigeben();
}

int code_setzen(const char* text, size_t* laenge) {
    // Ein eingefügter Code bringt oft ein Leerzeichen vorn mit; so gespeichert,
    // kennte ihn der Server nicht. Gespeichert wird er ohne.
    while (*text == ' ' || *text == '\t') ++text;
    char neu[CODE_GROESSE];
    strncpy(neu, text, CODE_GROESSE - 1);
    neu[CODE_GROESSE - 1] = 0;
    code_beschneiden(neu);
    if (laenge) *laenge = strlen(neu);
    if (hat_steuerzeichen(neu)) {
        memset(neu, 0, sizeof neu);
        return CODE_STEUERZEICHEN;
    }

    plattform_schloss_nehmen();
    memcpy(zugangscode, neu, sizeof zugangscode);
    plattform_schloss_freigeben();

    // Kann die Datei nicht geschrieben werden, gilt der Code nur für diesen Lauf.
    char pfad[PFAD_GROESSE];
    if (!code_pfad(pfad)) {
        memset(neu, 0, sizeof neu);
        return CODE_NUR_DIESER_LAUF;
    }
    FILE* datei = plattform_datei_anlegen(pfad);
    if (datei) {
        fwrite(neu, 1, strlen(neu), datei);
        fclose(datei);
    }
    memset(neu, 0, sizeof neu);
    return CODE_GESPEICHERT;
}

size_t code_kopieren(char ziel[CODE_GROESSE]) {
    plattform_schloss_nehmen();
    memcpy(ziel, zugangscode, CODE_GROESSE);
    plattform_schloss_freigeben();
    ziel[CODE_GROESSE - 1] = 0;
    return strlen(ziel);
}

int code_vorhanden() {
    plattform_schloss_nehmen();
    int da = zugangscode[0] != 0;
    plattform_schloss_freigeben();
    return da;
}

void code_zuruecksetzen() { memset(zugangscode, 0, sizeof zugangscode); }
