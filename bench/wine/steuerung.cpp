/*
 * Talks to a local HTTP server over plain blocking Winsock, one fresh connection per request, and
 * hands back only the reply body. einrichten stores an address per slot in ziele; senden and holen
 * read it from there, so it has to succeed for a slot first. Failures surface as an empty string
 * or false.
 */
#include "steuerung.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>

namespace steuerung {
namespace {

sockaddr_in ziele[PLAETZE]{};

std::string austauschen(const std::string& anfrage, int platz = 0) {
    sockaddr_in& ziel = ziele[platz];
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return "";
    std::string antwort;
    if (connect(s, reinterpret_cast<sockaddr*>(&ziel), sizeof ziel) == 0 &&
        send(s, anfrage.data(), int(anfrage.size()), 0) == int(anfrage.size())) {
        // The reply ends when the server closes the connection, which is why both requests carry
        // Connection: close.
        char puffer[8192];
        int n;
        while ((n = recv(s, puffer, sizeof puffer, 0)) > 0) antwort.append(puffer, size_t(n));
    }
    closesocket(s);
    size_t kopfEnde = antwort.find("\r\n\r\n");
    return kopfEnde == std::string::npos ? "" : antwort.substr(kopfEnde + 4);
}

}  // namespace

bool einrichten(const std::string& adresse, int platz) {
    if (platz < 0 || platz >= PLAETZE) return false;
    sockaddr_in& ziel = ziele[platz];
    WSADATA w;
    if (WSAStartup(MAKEWORD(2, 2), &w) != 0) return false;
    size_t p = adresse.rfind(':');
    if (p == std::string::npos) return false;
    ziel.sin_family = AF_INET;
    ziel.sin_port = htons(u_short(atoi(adresse.c_str() + p + 1)));
    return inet_pton(AF_INET, adresse.substr(0, p).c_str(), &ziel.sin_addr) == 1;
}

bool senden(const std::string& befehl, const std::string& json, std::string* antwort, int platz) {
    if (platz < 0 || platz >= PLAETZE) return false;
    char kopf[512];
    snprintf(kopf, sizeof kopf,
             "POST /steuerung/%s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             "Content-Length: %zu\r\nConnection: close\r\n\r\n",
             befehl.c_str(), json.size());
    std::string a = austauschen(kopf + json, platz);
    if (antwort) *antwort = a;
    // A textual match with exactly one space after the colon; an empty reply counts as failure.
    return a.find("\"ok\": true") != std::string::npos;
}

std::string holen(const std::string& pfad) {
    return austauschen("GET " + pfad + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

}  // namespace steuerung
