#!/usr/bin/env bash
# Baut die Fuzzer mit clang (libFuzzer, ASan, UBSan) und lässt jeden eine Weile
# laufen:  fuzz/laufen.sh [sekunden je Fuzzer, Standard 60]
# Nicht Teil der Tests; Funde landen als crash-* in build/fuzz. Liegt unter
# fuzz/korpus/<fuzzer>/ ein Startkorpus (Beispielantworten), liest der Fuzzer ihn
# mit; was er Neues findet, schreibt er nur nach build/fuzz/korpus_<fuzzer>.
set -euo pipefail
cd "$(dirname "$0")/.."
sekunden=${1:-60}
bau=build/fuzz
mkdir -p "$bau"
cmake -S . -B build/nativ >/dev/null   # erzeugt farnek_konfiguration.h
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Isrc -Ibuild/nativ/generiert)
clang++ "${flags[@]}" fuzz/umgebung_fuzz.cpp src/voice/umgebung_lesen.cpp -o "$bau/umgebung_fuzz"
clang++ "${flags[@]}" fuzz/beute_fuzz.cpp src/map/beute_lesen.cpp src/map/karten_zustand.cpp -o "$bau/beute_fuzz"
clang++ "${flags[@]}" fuzz/bmp_fuzz.cpp -o "$bau/bmp_fuzz"
for f in lager_ergebnis_fuzz lager_ereignisse_fuzz lager_menu_fuzz punkte_fuzz; do
  clang++ "${flags[@]}" "fuzz/$f.cpp" src/storage/lager_lesen.cpp -o "$bau/$f"
done
wurzel=$(pwd)
for f in umgebung_fuzz beute_fuzz bmp_fuzz lager_ergebnis_fuzz lager_ereignisse_fuzz lager_menu_fuzz punkte_fuzz; do
  echo "== $f, $sekunden s"
  mkdir -p "$bau/korpus_$f"
  start=()
  if [ -d "fuzz/korpus/$f" ]; then start=("$wurzel/fuzz/korpus/$f"); fi
  (cd "$bau" && "./$f" -max_total_time="$sekunden" -max_len=40000 "korpus_$f" "${start[@]}" 2>&1 | tail -n 3)
done
