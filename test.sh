#!/usr/bin/env bash
# Alle Tests: baut den nativen Bau und den Windows-Bau (mingw-w64) und führt jeden
# Test aus, auch die Prüfung der DLL und die Läufe unter Wine.
set -euo pipefail
cd "$(dirname "$0")"
./werkzeuge/pakete.sh
kerne=$(nproc)
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j"$kerne"
cmake -S . -B build/nativ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARNEK_WIN_BAU="$PWD/build/win" >/dev/null
cmake --build build/nativ -j"$kerne"
ctest --test-dir build/nativ --output-on-failure -j"$kerne"
