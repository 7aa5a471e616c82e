#!/usr/bin/env bash
# Installiert die Debian-Pakete, die Bau, Tests und Vorführung brauchen, sofern sie
# fehlen. Läuft als root oder mit sudo.
set -euo pipefail
pakete=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
        libcurl4-openssl-dev python3 curl zip unzip openssl
        g++-mingw-w64-x86-64 wine wine64 xvfb imagemagick clang libclang-rt-14-dev)
fehlend=()
for p in "${pakete[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || fehlend+=("$p")
done
[ ${#fehlend[@]} -eq 0 ] && exit 0
als_root=()
[ "$(id -u)" -eq 0 ] || als_root=(sudo)
echo "Installiere: ${fehlend[*]}"
"${als_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${als_root[@]}" apt-get install -y -qq "${fehlend[@]}" >/dev/null
