#!/usr/bin/env bash
# Baut die Fuzzer mit clang (libFuzzer, ASan, UBSan) und lässt jeden eine Weile
# laufen:  fuzz/laufen.sh [sekunden je Fuzzer, Standard 60] [parallel, Standard 1]
# Jeder Fund (Absturz, Sanitizer-Meldung, verletzte Prüfung) macht den Rückgabewert
# ungleich 0; er landet als crash-* im Bauordner (build/fuzz, ein anderer mit
# FARNEK_FUZZ_BAU). Welche Fuzzer es gibt und woraus sie bestehen, steht allein in
# fuzz/CMakeLists.txt (CMake mit FARNEK_FUZZ=ON); der Bau schreibt ihre Namen nach
# fuzz_ziele.txt. Jeder Fuzzer liest seine Saat unter fuzz/korpus/<fuzzer>/
# (kleine echte Antworten seines Endpunkts) und die Schlüsselwörter seines Lesers
# aus fuzz/woerter/<fuzzer>.dict; was er Neues findet, schreibt er nur in den
# Bauordner (korpus_<fuzzer>). Die Zeile je Fuzzer nennt Läufe und Abdeckung.
# FARNEK_FUZZ_NUR="name …" baut und startet nur diese Fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
sekunden=${1:-60}
parallel=${2:-1}
bau=${FARNEK_FUZZ_BAU:-build/fuzz}
mkdir -p "$bau"
# Der Übersetzer gilt nur beim ersten Einrichten eines Bauordners; danach bleibt er.
if [ -f "$bau/CMakeCache.txt" ]; then
  cmake -S . -B "$bau" -DFARNEK_FUZZ=ON >/dev/null
else
  cmake -S . -B "$bau" -DFARNEK_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi

namen=()
while read -r name; do
  [ -n "$name" ] || continue
  if [ -n "${FARNEK_FUZZ_NUR:-}" ] && [[ " $FARNEK_FUZZ_NUR " != *" $name "* ]]; then continue; fi
  namen+=("$name")
done <"$bau/fuzz_ziele.txt"
if [ "${#namen[@]}" -eq 0 ]; then
  echo "kein Fuzzer gewählt (FARNEK_FUZZ_NUR=\"${FARNEK_FUZZ_NUR:-}\"; es gibt: $(tr '\n' ' ' <"$bau/fuzz_ziele.txt"))" >&2
  exit 1
fi
if ! cmake --build "$bau" --target "${namen[@]}" -j"$(nproc)" >"$bau/bau.log" 2>&1; then
  tail -n 40 "$bau/bau.log" >&2
  echo "die Fuzzer ließen sich nicht bauen ($bau/bau.log)" >&2
  exit 1
fi

wurzel=$(pwd)
ein_lauf() {
  local f=$1
  mkdir -p "$bau/korpus_$f"
  local start=() woerter=()
  if [ -d "fuzz/korpus/$f" ]; then start=("$wurzel/fuzz/korpus/$f"); fi
  if [ -f "fuzz/woerter/$f.dict" ]; then woerter=(-dict="$wurzel/fuzz/woerter/$f.dict"); fi
  if (cd "$bau" && "./$f" -max_total_time="$sekunden" -max_len=40000 "${woerter[@]}" "korpus_$f" "${start[@]}" \
        >"log_$f.txt" 2>&1); then
    local abdeckung
    abdeckung=$(grep -o 'cov: [0-9]*' "$bau/log_$f.txt" | tail -n 1 || true)
    echo "== $f, $sekunden s: $(grep -o 'Done [0-9]* runs' "$bau/log_$f.txt" | tail -n 1), ${abdeckung:-cov: ?}"
  else
    echo "== $f: FUND"; tail -n 40 "$bau/log_$f.txt"; return 1
  fi
}

fehler=0
laeufe=()
for f in "${namen[@]}"; do
  ein_lauf "$f" &
  laeufe+=($!)
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
# Jeden Lauf einzeln abholen: so geht kein Fund verloren.
for p in "${laeufe[@]}"; do wait "$p" || fehler=1; done
exit $fehler
