#!/usr/bin/env bash
# Vorführung: baut das Plugin und lädt es in den Testhost, der den Sprach-Client
# spielt: Start, Statuszeile, Chat-Befehle, Stopp.
set -euo pipefail
cd "$(dirname "$0")"
./werkzeuge/pakete.sh
cmake -S . -B build/nativ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/nativ -j"$(nproc)" --target farnek_voice farnek_testhost
ordner=$(mktemp -d)
trap 'rm -rf "$ordner"' EXIT
build/nativ/host/farnek_testhost build/nativ/farnek_voice_linux_amd64.so --appdata "$ordner" "$@"
