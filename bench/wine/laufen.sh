#!/usr/bin/env bash
# Misst die ausgelieferte DLL in ihrer eigenen Laufzeit (kein Test): baut
# farnek_voice_win64.dll und farnek_messen_wine.exe (mingw-w64), startet bei
# Bedarf Xvfb, den Referenzserver mit der Messwelt und das Messprogramm unter
# Wine in einem frischen Präfix. Die Tafel am Ende gibt das Programm aus.
# Aufruf: bench/laufen.sh wine [weitere Schalter für farnek_messen_wine.exe]
# Umgebung: FARNEK_MESS_BAU (build/messen-win), FARNEK_MESS_PORT (47997),
#           FARNEK_MESS_ANZEIGE (:97; ein anderer Bildschirm als der des Wine-Tests).
set -euo pipefail
cd "$(dirname "$0")/../.."

bau=${FARNEK_MESS_BAU:-build/messen-win}
port=${FARNEK_MESS_PORT:-47997}
anzeige=${FARNEK_MESS_ANZEIGE:-:97}
kerne=$(nproc)
for werkzeug in wine wineboot wineserver Xvfb python3 x86_64-w64-mingw32-g++-posix; do
    command -v "$werkzeug" >/dev/null || { echo "$werkzeug fehlt (werkzeuge/pakete.sh)" >&2; exit 1; }
done

mkdir -p "$bau"
# Die Adresse steht in der DLL: sie zeigt auf den Port dieser Messung.
cmake -S . -B "$bau" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DFARNEK_SERVER_ADRESSE="127.0.0.1:$port" >"$bau/messen-bau.log" 2>&1
if ! cmake --build "$bau" --target farnek_voice farnek_messen_wine -j"$kerne" >>"$bau/messen-bau.log" 2>&1; then
    tail -n 30 "$bau/messen-bau.log" >&2
    echo "farnek_messen_wine.exe ließ sich nicht bauen" >&2
    exit 1
fi

arbeit=$(mktemp -d /tmp/farnek-messen-wine-XXXXXX)
server_pid=""
xvfb_pid=""
export WINEPREFIX="$arbeit/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
aufraeumen() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$arbeit"
}
trap aufraeumen EXIT

# Xvfb nur, wenn auf diesem Bildschirm noch keiner läuft.
nummer=${anzeige#:}
if [ -e "/tmp/.X$nummer-lock" ] && kill -0 "$(tr -d ' ' <"/tmp/.X$nummer-lock")" 2>/dev/null; then
    echo "Xvfb läuft schon auf $anzeige"
else
    Xvfb "$anzeige" -screen 0 1920x1080x24 -nolisten tcp >"$arbeit/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$nummer" ] && break; sleep 0.05; done
    [ -e "/tmp/.X11-unix/X$nummer" ] || { echo "Xvfb startet nicht auf $anzeige:" >&2; cat "$arbeit/xvfb.log" >&2; exit 1; }
fi
export DISPLAY="$anzeige"

python3 spielserver/spielserver.py --port "$port" --welt spielserver/welten/messung.json --steuerung \
    >"$arbeit/server.out" 2>"$arbeit/server.err" &
server_pid=$!
for _ in $(seq 100); do
    grep -q "^Spielserver läuft auf http://127.0.0.1:$port\$" "$arbeit/server.out" && break
    sleep 0.05
done
if ! grep -q "^Spielserver läuft auf" "$arbeit/server.out"; then
    echo "Referenzserver startet nicht auf Port $port (belegt?):" >&2
    cat "$arbeit/server.err" >&2
    exit 1
fi

wineboot -i >"$arbeit/wineboot.log" 2>&1 || { tail "$arbeit/wineboot.log" >&2; exit 1; }

windows_pfad() { printf 'Z:%s' "$(realpath "$1")" | tr '/' '\\'; }
mkdir -p "$arbeit/appdata"
echo "Datum: $(date '+%Y-%m-%d %H:%M'), Kerne (nproc): $kerne, Last (uptime): $(uptime | sed 's/.*load average: //')"
echo "$(wine --version), Xvfb $anzeige, Referenzserver 127.0.0.1:$port, Welt spielserver/welten/messung.json"
wine "$bau/bench/wine/farnek_messen_wine.exe" "$(windows_pfad "$bau/farnek_voice_win64.dll")" \
    --server "127.0.0.1:$port" --welt "$(windows_pfad spielserver/welten/messung.json)" \
    --appdata "$(windows_pfad "$arbeit/appdata")" "$@"
echo "Last danach (uptime): $(uptime | sed 's/.*load average: //')"
