#!/usr/bin/env bash
# Misst die Geschwindigkeit des Plugins in einem Lauf (kein Test).
#   bench/laufen.sh [Schalter]       nativer Bau (build/messen): Lesen der echten
#       16-KB-Antwort, eigene CPU-Zeit der Runde mit echter Anfrage neben einem
#       bloßen libcurl-GET (kalt, im Takt, warm; 100 und 1000 Clients), Wandzeit,
#       Leerlauf des Arbeiters. Schalter gehen an farnek_messen.
#   bench/laufen.sh wine [Schalter]  die ausgelieferte DLL unter Wine (bench/wine/laufen.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = wine ]; then
    shift
    exec bench/wine/laufen.sh "$@"
fi

bau=${FARNEK_MESS_BAU_NATIV:-build/messen}
kerne=$(nproc)
mkdir -p "$bau"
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

# Der Referenzserver mit der Messwelt; die erste Zeile nennt den Port.
welt=spielserver/welten/messung.json
python3 spielserver/spielserver.py --port 0 --welt "$welt" --steuerung >"$arbeit/server.out" 2>"$arbeit/server.err" &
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
# Jede Umgebungsantwort auf 16383 Bytes aufgefüllt: so viel fasst der Puffer der Runde.
curl -sf -d '{"pfad": "/ts/umgebung", "genau": true, "modus": "riesig", "anzahl": -1, "parameter": {"bytes": 16383}}' \
    "http://127.0.0.1:$port/steuerung/stoerung" >/dev/null

echo "Datum: $(date '+%Y-%m-%d %H:%M'), Kerne (nproc): $kerne, Last (uptime): $(uptime | sed 's/.*load average: //')"
"$programm" --benchmark_min_time=0.4 --benchmark_color=false \
    --farnek-server="127.0.0.1:$port" --farnek-welt="$welt" --farnek-leerlauf-s=3 "$@"
echo "Last danach (uptime): $(uptime | sed 's/.*load average: //')"
