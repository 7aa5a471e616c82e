#!/usr/bin/env bash
# Alle Tests: baut den nativen Bau und den Windows-Bau (mingw-w64) und führt jeden
# Test aus, auch die Prüfung der DLL und die Läufe unter Wine; dann dieselben
# nativen Tests unter ASan+UBSan und unter TSan und ein kurzer Lauf jedes Fuzzers
# (FARNEK_FUZZ_SEKUNDEN, Standard 30). Der Windows-Bau in build/win spricht immer
# den Testserver 127.0.0.1:FARNEK_TEST_PORT (Standard 47811), auf dem der Wine-Test
# den Referenzserver startet; ein Paket für die Community baut man anderswo.
set -euo pipefail
cd "$(dirname "$0")"
./werkzeuge/pakete.sh
kerne=$(nproc)
port=${FARNEK_TEST_PORT:-47811}
# Dazu eine zweite DLL (build/win/tls) für https auf dem Port danach.
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DFARNEK_SERVER_ADRESSE="127.0.0.1:$port" -DFARNEK_TLS_TEST_ADRESSE="https://farnek.test:$((port + 1))" \
    -DFARNEK_PAKET_TESTADRESSE=ON >/dev/null
cmake --build build/win -j"$kerne"
cmake -S . -B build/nativ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARNEK_WIN_BAU="$PWD/build/win" >/dev/null
cmake --build build/nativ -j"$kerne"
ctest --test-dir build/nativ --output-on-failure -j"$kerne"

# Dieselben nativen Tests in den Prüfbauten.
for art in adresse faden; do
  cmake -S . -B "build/$art" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARNEK_SANITIZER="$art" >/dev/null
  cmake --build "build/$art" -j"$kerne" --target farnek_tests
  echo "== native Tests unter $art"
  ASAN_OPTIONS=detect_leaks=1 TSAN_OPTIONS=halt_on_error=1 "build/$art/tests/farnek_tests" --gtest_brief=1
done

# Jeder Leser einer Serverantwort und jeder Eingang von außen, kurz gefuzzt.
fuzz/laufen.sh "${FARNEK_FUZZ_SEKUNDEN:-30}" "$kerne"
