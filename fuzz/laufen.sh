#!/usr/bin/env bash
# Baut die Fuzzer mit clang (libFuzzer, ASan, UBSan) und lässt jeden eine Weile
# laufen:  fuzz/laufen.sh [sekunden je Fuzzer, Standard 60]
# Nicht Teil der Tests; Funde landen als crash-* in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
sekunden=${1:-60}
bau=build/fuzz
mkdir -p "$bau"
cmake -S . -B build/nativ >/dev/null   # erzeugt farnek_konfiguration.h
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Isrc -Ibuild/nativ/generiert)
clang++ "${flags[@]}" fuzz/umgebung_fuzz.cpp src/voice/umgebung_lesen.cpp -o "$bau/umgebung_fuzz"
clang++ "${flags[@]}" fuzz/beute_fuzz.cpp src/map/beute_lesen.cpp -o "$bau/beute_fuzz"
clang++ "${flags[@]}" fuzz/bmp_fuzz.cpp -o "$bau/bmp_fuzz"
for f in umgebung_fuzz beute_fuzz bmp_fuzz; do
  echo "== $f, $sekunden s"
  mkdir -p "$bau/korpus_$f"
  (cd "$bau" && "./$f" -max_total_time="$sekunden" -max_len=40000 "korpus_$f" 2>&1 | tail -n 3)
done
