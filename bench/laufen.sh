#!/usr/bin/env bash
# Misst die Geschwindigkeit des Plugins in einem Lauf (kein Test):
#   (1) Lesen der größten Umgebungsantwort, (2) eigene CPU-Zeit einer Runde ohne
#   Netz, (3) Wandzeit einer Runde gegen den Referenzserver neben curl, (4) CPU-Zeit
#   des Arbeiters im Leerlauf. Baut den nativen Messbau in build/messen.
# Aufruf: bench/laufen.sh [weitere Schalter für farnek_messen]
set -euo pipefail
cd "$(dirname "$0")/.."

bau=build/messen
kerne=$(nproc)
cmake -S . -B "$bau" -DCMAKE_BUILD_TYPE=Release >/dev/null
if ! cmake --build "$bau" --target farnek_messen -j"$kerne" >"$bau/messen-bau.log" 2>&1; then
    tail -n 30 "$bau/messen-bau.log" >&2
    echo "farnek_messen ließ sich nicht bauen (Google Benchmark: Debian-Paket libbenchmark-dev)" >&2
    exit 1
fi
programm="$bau/bench/farnek_messen"

arbeit=$(mktemp -d /tmp/farnek-laufen-XXXXXX)
server_pid=""
aufraeumen() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$arbeit"
}
trap aufraeumen EXIT

# Der Referenzserver mit der Testwelt; die erste Zeile nennt den Port.
python3 spielserver/spielserver.py --port 0 --welt spielserver/welten/test.json \
    >"$arbeit/server.out" 2>"$arbeit/server.err" &
server_pid=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's|^Spielserver läuft auf http://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$arbeit/server.out" | head -n1)
    [ -n "$port" ] && break
    sleep 0.05
done
if [ -z "$port" ]; then
    echo "Referenzserver startet nicht:" >&2
    cat "$arbeit/server.err" >&2
    exit 1
fi

# Dieselbe URL, die die Runde baut: Code test-wasser, Kennung "Test+Wasser/1=" prozentkodiert.
url="http://127.0.0.1:$port/ts/umgebung?code=test-wasser&kennung=Test%2BWasser%2F1%3D&modus=normal"
if ! curl -sf "$url" | grep -q '^selbst '; then
    echo "Referenzserver gibt keine Position für test-wasser" >&2
    exit 1
fi

# Nacktes GET mit curl als Programm: ganze Laufzeit je Aufruf (mit dem Start des
# Programms) und curls eigene time_total (nur die Übertragung).
n=200
for _ in 1 2 3 4 5; do curl -s -o /dev/null "$url"; done
anfang=$(date +%s%N)
for _ in $(seq "$n"); do
    curl -s -o /dev/null -w '%{time_total}\n' "$url" >>"$arbeit/curl.txt"
done
ende=$(date +%s%N)
curl_programm_us=$(( (ende - anfang) / n / 1000 ))
curl_uebertragung_us=$(sort -g "$arbeit/curl.txt" | awk '{ w[NR] = $1 } END { printf "%.0f", w[int((NR + 1) / 2)] * 1e6 }')

"$programm" --benchmark_min_time=0.4 --benchmark_color=false \
    --farnek-server="127.0.0.1:$port" --farnek-url="$url" \
    --farnek-curl-programm-us="$curl_programm_us" --farnek-curl-uebertragung-us="$curl_uebertragung_us" \
    --farnek-leerlauf-s=3 "$@"
