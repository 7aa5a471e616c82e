#!/usr/bin/env bash
# Vorführung: der Referenz-Spielserver mit seiner Demo-Welt, das Plugin im
# Testhost, der den Sprach-Client spielt. 36 Sekunden lang zeigt er jede
# Sekunde, was der Spieler hört: Statuszeile, für jeden Client im Kanal ob er
# hörbar ist, seine 3D-Position und sein Abstand, dazu Chat- und Logzeilen und
# was die Fenster des Plugins zeigen. Dazwischen drückt er Tasten: F4 öffnet das
# Dino-Lager, Numpad 1 lagert das Tier ein (5 s Countdown); F2 zeigt die Karte,
# F3 zweimal die Beuteplätze (erst Fische, dann alle); F4, Numpad 2 und 3 holen
# Platz 3 zurück (3 s Countdown), F2 verbirgt vorher die Karte; dreimal F1
# wechselt die Sprachweite bis zurück zu Normal. Der Spielserver lässt sich für
# beide Lager-Anfragen 0,6 s Zeit (Störung „verzoegert“), damit der Streifen der
# laufenden Anfrage zu sehen ist. Dann stoppt er das Plugin sauber.
# Am Terminal zeichnet er die Ansicht an Ort und Stelle neu, in eine Datei oder
# Leitung schreibt er sie Zeile für Zeile.
#
#   ./demo.sh             36 Sekunden
#   ./demo.sh --endlos    bis Strg+C (die Tasten nur einmal, am Anfang)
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

python3 spielserver/spielserver.py --port "$port" --welt spielserver/welten/demo.json --steuerung \
  >"$ordner/server.txt" 2>"$ordner/server.log" &
server_pid=$!
for _ in $(seq 100); do
  grep -q "läuft auf" "$ordner/server.txt" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$ordner/server.log"; echo "Spielserver startet nicht (Port $port belegt?)"; exit 1; }
  sleep 0.1
done
head -n1 "$ordner/server.txt"
for pfad in /ts/lager/einlagern /ts/lager/ausparken; do
  curl -sf -o /dev/null -d "{\"pfad\": \"$pfad\", \"genau\": true, \"modus\": \"verzoegert\", \"parameter\": {\"ms\": 600}}" \
    "http://127.0.0.1:$port/steuerung/stoerung"
done

# Sekunde nach Beginn des Laufens und Taste. Das Einlagern ist nach 8 s
# beantwortet, der Spieler nach 2 s wieder im Spiel, das Ergebnis nach 16 s
# ausgeblendet; das Rausholen ist nach 26 s beantwortet, nach 34 s ausgeblendet.
# Die Karte steht zwischen den beiden Streifen (auf dem Bildschirm läge der
# Streifen über ihrem unteren Rand, das Menü liegt darunter); Beuteplätze gibt es
# nur für Wassertiere wie den Sarcosuchus der Demo-Welt, und nur im Spiel. Kein
# F-Druck fällt in einen Countdown. Die Sprachweite wechselt alle 2 s, so lange
# steht die Plakette.
tasten=(--taste 0.5:F4 --taste 2.5:NUM1
        --taste 16.5:F2 --taste 17.5:F3 --taste 18.5:F4 --taste 19.5:F3
        --taste 20.5:NUM2 --taste 21.5:F2 --taste 22.5:NUM3
        --taste 27.5:F1 --taste 29.5:F1 --taste 31.5:F1)

dauer=(--sekunden 36)
for a in "$@"; do [ "$a" = "--endlos" ] && dauer=(); done
"$bau/host/farnek_testhost" "$bau/farnek_voice_linux_amd64.so" --appdata "$ordner" --live "${dauer[@]}" \
  --eigene 'DemoSpieler+Eigen/Kennung=' \
  --kanal 'DemoLand+Zwei/Kennung=' --kanal 'Bot-Rex' --kanal 'Bot+Ptera/1=' --kanal 'Bot_Stego~3' \
  --kanal 'Fern+Rufer/9=' --kanal 'Schlaefer.5' --fremd 'Gast-im-Nachbarkanal' \
  --befehl 'code demo-code' --befehl 'status' "${tasten[@]}" "$@"
