// Win32-Backend, Netz: der Proxy des Systems für eine Anfrage (win32_proxy.cpp).
#pragma once

#include "plattform/http_lesen.h"

// 1 und der Proxy in *proxy, wenn eine Anfrage an ziel über ihn geht (mit tls:
// eine Anfrage über https, durch einen Tunnel); 0 für eine direkte Verbindung.
int proxy_fuer(const http::Stelle* ziel, int tls, http::Stelle* proxy);
