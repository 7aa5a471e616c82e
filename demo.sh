#!/usr/bin/env bash
# Vorführung: der Referenz-Spielserver mit seiner Demo-Welt, das Plugin im
# Testhost, der den Sprach-Client spielt. Eine halbe Minute lang zeigt er jede
# Sekunde, was der Spieler hört: Statuszeile, für jeden Client im Kanal ob er
# hörbar ist, seine 3D-Position und sein Abstand, dazu Chat- und Logzeilen.
# Dann stoppt er das Plugin sauber.
#
#   ./demo.sh             30 Sekunden
#   ./demo.sh --endlos    bis Strg+C
set -euo pipefail
cd "$(dirname "$0")"
./werkzeuge/pakete.sh
port=${FARNEK_DEMO_PORT:-47811}
bau=build/demo
cmake -S . -B "$bau" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARNEK_SERVER_ADRESSE="127.0.0.1:$port" >/dev/null
cmake --build "$bau" -j"$(nproc)" --target farnek_voice farnek_testhost >/dev/null

ordner=$(mktemp -d)
server_pid=""
aufraeumen() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$ordner"
}
trap aufraeumen EXIT

python3 spielserver/spielserver.py --port "$port" --welt spielserver/welten/demo.json \
  >"$ordner/server.txt" 2>"$ordner/server.log" &
server_pid=$!
for _ in $(seq 100); do
  grep -q "läuft auf" "$ordner/server.txt" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$ordner/server.log"; echo "Spielserver startet nicht (Port $port belegt?)"; exit 1; }
  sleep 0.1
done
head -n1 "$ordner/server.txt"

dauer=(--sekunden 30)
for a in "$@"; do [ "$a" = "--endlos" ] && dauer=(); done
"$bau/host/farnek_testhost" "$bau/farnek_voice_linux_amd64.so" --appdata "$ordner" --live "${dauer[@]}" \
  --eigene 'DemoSpieler+Eigen/Kennung=' \
  --kanal 'DemoLand+Zwei/Kennung=' --kanal 'Bot-Rex' --kanal 'Bot+Ptera/1=' --kanal 'Bot_Stego~3' \
  --kanal 'Fern+Rufer/9=' --kanal 'Schlaefer.5' --fremd 'Gast-im-Nachbarkanal' \
  --befehl 'code demo-code' --befehl 'status' "$@"
