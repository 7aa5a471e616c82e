/*
 * Moves whole files between disk and strings through binary streams, keeping no state between
 * calls.
 */
#include "tests/hilfen/dateien.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::string datei_lesen(const std::string& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

bool datei_schreiben(const std::string& pfad, const std::string& inhalt) {
    std::ofstream aus(pfad, std::ios::binary | std::ios::trunc);
    aus << inhalt;
    // Closing flushes the buffer, so a late write error still shows in fail().
    aus.close();
    return !aus.fail();
}

bool datei_da(const std::string& pfad) {
    std::error_code fehler;
    return std::filesystem::exists(pfad, fehler);
}
