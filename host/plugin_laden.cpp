// Lädt eine Plugin-Datei wie der Client: dlopen unter Linux, LoadLibrary unter
// Windows (und Wine), dann jeden der 17 Exporte nach seinem C-Namen.
#include <cstring>
#include <mutex>
#include <vector>

#include "testhost.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testhost {
namespace {

#ifdef _WIN32
// Opens a plugin library, resolves its exports into an Exporte table and remembers the module for
// later lookups and unloading. Each platform branch supplies the same type and three helpers, so
// the code below them needs no distinction. plugin_laden records a module only once all exports
// are found; plugin_symbol and plugin_entladen then work on the one loaded last. The list is
// shared and touched only under lade_sperre. Function pointers from a module are invalid once it
// is unloaded.
typedef HMODULE Modul;

// Der Pfad ist UTF-8; LoadLibraryA läse ihn in der ANSI-Codepage.
Modul modul_oeffnen(const std::string& pfad, std::string* fehler) {
    // The first call only measures; the length -1 makes it include the terminator. "ä.dll" has 6
    // bytes in UTF-8 and yields n = 6: five characters plus the zero.
    int n = MultiByteToWideChar(CP_UTF8, 0, pfad.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> breit(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, pfad.c_str(), -1, breit.data(), n);
    Modul m = LoadLibraryW(breit.data());
    if (!m && fehler) *fehler = "LoadLibrary: Fehler " + std::to_string(GetLastError());
    return m;
}

void* symbol(Modul m, const char* name) {
    FARPROC p = GetProcAddress(m, name);
    void* v = nullptr;
    static_assert(sizeof p == sizeof v, "Funktions- und Datenzeiger gleich groß");
    // Copies the bits because a function pointer has no static_cast to void*.
    std::memcpy(&v, &p, sizeof v);
    return v;
}

void modul_schliessen(Modul m) { FreeLibrary(m); }
#else
typedef void* Modul;

Modul modul_oeffnen(const std::string& pfad, std::string* fehler) {
    // Ohne Schrägstrich suchte dlopen in den Bibliothekspfaden statt hier.
    std::string p = pfad.find('/') == std::string::npos ? "./" + pfad : pfad;
    // RTLD_NOW makes unresolved references fail here rather than in the middle of a later call;
    // RTLD_LOCAL keeps the plugin's symbols from serving libraries loaded afterwards.
    Modul m = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m && fehler) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* text = dlerror();
        *fehler = std::string("dlopen: ") + (text ? text : "unbekannter Fehler");
    }
    return m;
}

void* symbol(Modul m, const char* name) { return dlsym(m, name); }

void modul_schliessen(Modul m) { dlclose(m); }
#endif

std::mutex& lade_sperre() {
    // Never deleted, so it is still usable while static objects are being destroyed at program
    // exit; the same holds for the list in geladen.
    static std::mutex* m = new std::mutex;
    return *m;
}

std::vector<Modul>& geladen() {
    static std::vector<Modul>* module = new std::vector<Modul>;
    return *module;
}

template <typename F>
bool holen(Modul m, const char* name, F* ziel, std::string* fehlend) {
    // A missing name is appended to fehlend and the search goes on, so one message can list
    // several gaps. plugin_laden therefore ignores the return value and tests fehlend.
    void* p = symbol(m, name);
    if (!p) {
        if (!fehlend->empty()) *fehlend += ", ";
        *fehlend += name;
        return false;
    }
    *ziel = reinterpret_cast<F>(p);
    return true;
}

}  // namespace

bool plugin_laden(const std::string& pfad, Exporte* exporte, std::string* fehler) {
    std::string text;
    Modul m = modul_oeffnen(pfad, &text);
    if (!m) {
        if (fehler) *fehler = pfad + ": " + text;
        return false;
    }
    // Filled locally first: the caller's table stays untouched unless every export was found.
    Exporte e;
    std::string fehlend;
    holen(m, "ts3plugin_name", &e.name, &fehlend);
    holen(m, "ts3plugin_version", &e.version, &fehlend);
    holen(m, "ts3plugin_apiVersion", &e.apiVersion, &fehlend);
    holen(m, "ts3plugin_author", &e.author, &fehlend);
    holen(m, "ts3plugin_description", &e.description, &fehlend);
    holen(m, "ts3plugin_setFunctionPointers", &e.setFunctionPointers, &fehlend);
    holen(m, "ts3plugin_init", &e.init, &fehlend);
    holen(m, "ts3plugin_shutdown", &e.shutdown, &fehlend);
    holen(m, "ts3plugin_registerPluginID", &e.registerPluginID, &fehlend);
    holen(m, "ts3plugin_commandKeyword", &e.commandKeyword, &fehlend);
    holen(m, "ts3plugin_processCommand", &e.processCommand, &fehlend);
    holen(m, "ts3plugin_currentServerConnectionChanged", &e.currentServerConnectionChanged,
          &fehlend);
    holen(m, "ts3plugin_infoTitle", &e.infoTitle, &fehlend);
    holen(m, "ts3plugin_infoData", &e.infoData, &fehlend);
    holen(m, "ts3plugin_freeMemory", &e.freeMemory, &fehlend);
    holen(m, "ts3plugin_requestAutoload", &e.requestAutoload, &fehlend);
    holen(m, "ts3plugin_onConnectStatusChangeEvent", &e.onConnectStatusChangeEvent, &fehlend);
    if (!fehlend.empty()) {
        modul_schliessen(m);
        if (fehler) *fehler = pfad + ": Export fehlt: " + fehlend;
        return false;
    }
    {
        std::lock_guard<std::mutex> sperre(lade_sperre());
        geladen().push_back(m);
    }
    if (exporte) *exporte = e;
    return true;
}

void* plugin_symbol(const std::string& name) {
    std::lock_guard<std::mutex> sperre(lade_sperre());
    if (geladen().empty()) return nullptr;
    // Looked up while the lock is held, so plugin_entladen cannot close this module in between.
    return symbol(geladen().back(), name.c_str());
}

void plugin_entladen() {
    Modul m;
    {
        std::lock_guard<std::mutex> sperre(lade_sperre());
        if (geladen().empty()) return;
        m = geladen().back();
        geladen().pop_back();
    }
    // Closed after the lock is released, because unloading runs the plugin's own cleanup code,
    // which would deadlock if it led back to this lock.
    modul_schliessen(m);
}

}  // namespace testhost
