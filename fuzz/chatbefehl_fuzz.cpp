// Fuzzer für den Chat-Befehl: der Text nach "/farnek ", wie der Client ihn als
// C-Zeichenkette übergibt. Geprüft wird, was danach gilt: jede Chatzeile beginnt
// mit "[Farnek-Voice] " und passt in ihren Puffer, und der gesetzte Code ist
// höchstens 127 Bytes lang, ohne Steuerzeichen und ohne Leerraum am Ende.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kern/ts3_aufrufe.h"
#include "kern/zugangscode.h"
#include "plattform/plattform.h"
#include "plugin/chatbefehl.h"

static void chat_pruefen(const char* text) {
    if (strncmp(text, "[Farnek-Voice] ", 15) != 0) abort();
    if (strlen(text) >= 2048) abort();
}

static void code_pruefen() {
    char code[CODE_GROESSE];
    size_t n = code_kopieren(code);
    if (n > CODE_GROESSE - 1 || n != strlen(code)) abort();
    for (size_t i = 0; i < n; ++i)
        if ((unsigned char)code[i] < 0x20 || code[i] == 0x7F) abort();
    if (n > 0 && (code[n - 1] == ' ' || code[n - 1] == '\t')) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, size_t laenge) {
    static bool bereit = [] {
        TS3Functions tafel{};
        tafel.printMessageToCurrentTab = chat_pruefen;
        ts3_tafel_setzen(&tafel);
        plattform_schloss_anlegen();
        ts3_tor_oeffnen();
        return true;
    }();
    (void)bereit;
    std::string befehl(reinterpret_cast<const char*>(daten), laenge);
    chatbefehl_ausfuehren(befehl.c_str());
    code_pruefen();
    return 0;
}
