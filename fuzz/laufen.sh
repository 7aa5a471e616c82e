#!/usr/bin/env bash
# Baut die Fuzzer mit clang (libFuzzer, ASan, UBSan) und lässt jeden eine Weile
# laufen:  fuzz/laufen.sh [sekunden je Fuzzer, Standard 60] [parallel, Standard 1]
# Jeder Fund (Absturz, Sanitizer-Meldung, verletzte Prüfung) macht den Rückgabewert
# ungleich 0; er landet als crash-* im Bauordner (build/fuzz, ein anderer mit
# FARNEK_FUZZ_BAU). Jeder Fuzzer liest seine Saat unter fuzz/korpus/<fuzzer>/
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
# Ein eigener Bau nur für farnek_konfiguration.h: die anderen Bauordner bleiben unberührt.
cmake -S . -B "$bau/konfig" >/dev/null
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I. -Isrc "-I$bau/konfig/generiert")

# Name des Fuzzers, dann die Quellen, die er braucht (nie libcurl).
ziele=(
  "umgebung_fuzz src/voice/umgebung_lesen.cpp src/kern/lesen.cpp"
  "beute_fuzz src/map/beute_lesen.cpp src/map/karten_zustand.cpp src/kern/lesen.cpp"
  "bmp_fuzz"
  "lesen_fuzz src/kern/lesen.cpp"
  "lager_ergebnis_fuzz src/storage/lager_lesen.cpp src/kern/lesen.cpp"
  "lager_ereignisse_fuzz src/storage/lager_lesen.cpp src/kern/lesen.cpp"
  "lager_menu_fuzz src/storage/lager_lesen.cpp src/kern/lesen.cpp"
  "punkte_fuzz src/storage/lager_lesen.cpp src/kern/lesen.cpp"
  "chatbefehl_fuzz src/plugin/chatbefehl.cpp src/kern/zugangscode.cpp src/kern/zustand.cpp src/kern/text.cpp src/kern/ts3_aufrufe.cpp fuzz/plattform_attrappe.cpp"
  "prozent_fuzz src/net/endpunkte.cpp src/kern/zugangscode.cpp fuzz/plattform_attrappe.cpp"
  "text_fuzz src/kern/text.cpp"
  "http_antwort_fuzz src/plattform/http_lesen.cpp"
  "url_fuzz src/plattform/http_lesen.cpp"
)

namen=()
baue=()
for ziel in "${ziele[@]}"; do
  read -r -a teile <<<"$ziel"
  name=${teile[0]}
  if [ -n "${FARNEK_FUZZ_NUR:-}" ] && [[ " $FARNEK_FUZZ_NUR " != *" $name "* ]]; then continue; fi
  namen+=("$name")
  clang++ "${flags[@]}" "fuzz/$name.cpp" "${teile[@]:1}" -o "$bau/$name" &
  baue+=($!)
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
done
for p in "${baue[@]}"; do wait "$p"; done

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
