#!/usr/bin/env bash
# Misst die ausgelieferte DLL in ihrer eigenen Laufzeit (kein Test): baut
# farnek_voice_win64.dll und farnek_messen_wine.exe (mingw-w64), startet bei
# Bedarf Xvfb, den Referenzserver mit der Messwelt und das Messprogramm unter
# Wine in einem frischen Präfix. Die Tafel am Ende gibt das Programm aus.
# Aufruf: bench/laufen.sh wine [weitere Schalter für farnek_messen_wine.exe]
#         (--nur vergleich: nur der Vergleich ganzer Prozesse, --vergleich-s 30, --vergleich-n 3)
#         --https (nimmt dieses Skript selbst): der Vergleich misst dazu die DLL über
#         https (BAU/tls, Adresse https://farnek.test:PORT+1) gegen einen zweiten
#         Referenzserver mit --tls und einem Zertifikat der Test-CA, deren Wurzel im
#         Präfix liegt; das Messprogramm läuft dann in einem eigenen Mount-Namensraum,
#         dessen /etc/hosts farnek.test auf 127.0.0.1 zeigt (braucht root).
# Umgebung: FARNEK_MESS_BAU (build/messen-win), FARNEK_MESS_PORT (47997),
#           FARNEK_MESS_ANZEIGE (:97; ein anderer Bildschirm als der des Wine-Tests),
#           FARNEK_MESS_QUELLEN (Quellbaum der gemessenen DLL, Vorgabe dieser;
#           so misst dasselbe Messprogramm die DLL eines anderen Stands).
# Die Kerne sind die, auf die der Aufruf gebunden ist (taskset -c 4-7 bench/laufen.sh wine):
# Xvfb, Server, Bau und Wine erben sie.
set -euo pipefail
cd "$(dirname "$0")/../.."

bau=${FARNEK_MESS_BAU:-build/messen-win}
port=${FARNEK_MESS_PORT:-47997}
anzeige=${FARNEK_MESS_ANZEIGE:-:97}
kerne=$(nproc)
quellen=${FARNEK_MESS_QUELLEN:-.}
https=0
schalter=()
for a in "$@"; do
    if [ "$a" = --https ]; then https=1; else schalter+=("$a"); fi
done
set -- ${schalter[@]+"${schalter[@]}"}
port_tls=$((port + 1))
name_tls=farnek.test
tls_adresse=""
werkzeuge=(wine wineboot wineserver Xvfb python3 x86_64-w64-mingw32-g++-posix)
if [ "$https" = 1 ]; then
    tls_adresse="https://$name_tls:$port_tls"
    werkzeuge+=(openssl unshare)
    [ "$(id -u)" = 0 ] || { echo "--https braucht root (eigener Mount-Namensraum für /etc/hosts)" >&2; exit 1; }
fi
for werkzeug in "${werkzeuge[@]}"; do
    command -v "$werkzeug" >/dev/null || { echo "$werkzeug fehlt (werkzeuge/pakete.sh)" >&2; exit 1; }
done

mkdir -p "$bau"
# Die Adresse steht in der DLL: sie zeigt auf den Port dieser Messung.
# Mit --https dazu die zweite DLL (BAU/tls) und das Werkzeug, das die Test-Wurzel ins Präfix legt.
ziele=(farnek_voice farnek_messen_wine)
[ "$https" = 1 ] && ziele+=(farnek_voice_tls farnek_wurzel)
cmake -S . -B "$bau" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DFARNEK_SERVER_ADRESSE="127.0.0.1:$port" -DFARNEK_TLS_TEST_ADRESSE="$tls_adresse" >"$bau/messen-bau.log" 2>&1
if ! cmake --build "$bau" --target "${ziele[@]}" -j"$kerne" >>"$bau/messen-bau.log" 2>&1; then
    tail -n 30 "$bau/messen-bau.log" >&2
    echo "farnek_messen_wine.exe ließ sich nicht bauen" >&2
    exit 1
fi
dll="$bau/farnek_voice_win64.dll"
dll_tls="$bau/tls/farnek_voice_win64.dll"
if [ "$(realpath "$quellen")" != "$(realpath .)" ]; then
    # Die DLL aus dem anderen Baum, mit derselben Adresse, in einem Unterordner dieses Baus.
    fremde_ziele=(farnek_voice)
    [ "$https" = 1 ] && fremde_ziele+=(farnek_voice_tls)
    cmake -S "$quellen" -B "$bau/fremd" -DCMAKE_TOOLCHAIN_FILE="$(realpath "$quellen")/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DFARNEK_SERVER_ADRESSE="127.0.0.1:$port" -DFARNEK_TLS_TEST_ADRESSE="$tls_adresse" \
        >"$bau/fremd-bau.log" 2>&1
    if ! cmake --build "$bau/fremd" --target "${fremde_ziele[@]}" -j"$kerne" >>"$bau/fremd-bau.log" 2>&1; then
        tail -n 30 "$bau/fremd-bau.log" >&2
        echo "die DLL aus $quellen ließ sich nicht bauen" >&2
        exit 1
    fi
    dll="$bau/fremd/farnek_voice_win64.dll"
    dll_tls="$bau/fremd/tls/farnek_voice_win64.dll"
fi

arbeit=$(mktemp -d /tmp/farnek-messen-wine-XXXXXX)
server_pid=""
server_tls_pid=""
xvfb_pid=""
xvfb_kennung=""
export WINEPREFIX="$arbeit/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
aufraeumen() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    if [ -n "$server_tls_pid" ]; then kill "$server_tls_pid" 2>/dev/null || true; wait "$server_tls_pid" 2>/dev/null || true; fi
    if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$arbeit"
}
trap aufraeumen EXIT

# Xvfb nur, wenn auf diesem Bildschirm noch keiner läuft.
nummer=${anzeige#:}
if [ -e "/tmp/.X$nummer-lock" ] && kill -0 "$(tr -d ' ' <"/tmp/.X$nummer-lock")" 2>/dev/null; then
    echo "Xvfb läuft schon auf $anzeige"
    xvfb_kennung=$(tr -d ' ' <"/tmp/.X$nummer-lock")
else
    Xvfb "$anzeige" -screen 0 1920x1080x24 -nolisten tcp >"$arbeit/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$nummer" ] && break; sleep 0.05; done
    [ -e "/tmp/.X11-unix/X$nummer" ] || { echo "Xvfb startet nicht auf $anzeige:" >&2; cat "$arbeit/xvfb.log" >&2; exit 1; }
    xvfb_kennung=$xvfb_pid
fi
export DISPLAY="$anzeige"

# Wartet, bis der Referenzserver mit der Ausgabe DATEI.out seine Adresse nennt;
# sonst bricht die Messung mit seinen Fehlern ab.
auf_server_warten() {  # DATEI ADRESSE BESCHREIBUNG
    for _ in $(seq 100); do
        grep -q "^Spielserver läuft auf $2\$" "$1.out" && return 0
        sleep 0.05
    done
    echo "Referenzserver$3 startet nicht auf ${2##*:} (belegt?):" >&2
    cat "$1.err" >&2
    exit 1
}

python3 spielserver/spielserver.py --port "$port" --welt spielserver/welten/messung.json --steuerung \
    >"$arbeit/server.out" 2>"$arbeit/server.err" &
server_pid=$!
auf_server_warten "$arbeit/server" "http://127.0.0.1:$port" ""
if [ "$https" = 1 ]; then
    # Ein zweiter Server derselben Welt, nur über TLS; seine Steuerung bleibt auf der
    # Rückschleife Klartext (das erste Byte entscheidet). Die Zertifikate sind frisch.
    werkzeuge/test_ca.sh "$arbeit/tls" "$name_tls" >"$arbeit/test_ca.log" 2>&1 || { cat "$arbeit/test_ca.log" >&2; exit 1; }
    python3 spielserver/spielserver.py --port "$port_tls" --welt spielserver/welten/messung.json --steuerung \
        --tls "$arbeit/tls/server.pem" "$arbeit/tls/server.key" >"$arbeit/server_tls.out" 2>"$arbeit/server_tls.err" &
    server_tls_pid=$!
    auf_server_warten "$arbeit/server_tls" "https://127.0.0.1:$port_tls" " über https"
fi

# Ein wineserver für das Präfix, der bis zum Ende lebt (-p): der Vergleich misst
# seine CPU-Zeit, und ohne -p endete er, sobald kein Wine-Prozess mehr läuft, und
# das Messprogramm bekäme einen neuen. Er arbeitet in .../server-<Gerät>-<Knoten>
# des Präfixordners (hexadezimal): daran findet ihn /proc, ohne einen fremden
# wineserver zu berühren.
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1
wineserver_finden() {
    local endung p
    endung=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
    for p in /proc/[0-9]*; do
        case "$(readlink "$p/exe" 2>/dev/null)" in */wineserver*) ;; *) continue ;; esac
        case "$(readlink "$p/cwd" 2>/dev/null)" in */"$endung") echo "${p#/proc/}"; return ;; esac
    done
}

wineboot -i >"$arbeit/wineboot.log" 2>&1 || { tail "$arbeit/wineboot.log" >&2; exit 1; }
# Der HID-Bus fragt über SDL alle 10 ms nach Spielgeräten: sein winedevice.exe
# rechnete hier ständig (gemessen 16 bis 22 ms CPU je s), Rauschen im Vergleich
# ganzer Prozesse, das mit dem Plugin nichts zu tun hat. Ohne SDL wartet er still;
# der Neustart lädt ihn so (nur die Prozesse dieses Präfixes).
wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f \
    >>"$arbeit/wineboot.log" 2>&1 || { tail "$arbeit/wineboot.log" >&2; exit 1; }
wineserver -k
# -k kehrt zurück, bevor der alte Server weg ist; ein neuer stieße sonst auf seine Sperre.
for _ in $(seq 200); do [ -z "$(wineserver_finden)" ] && break; sleep 0.05; done
wineserver -p >/dev/null 2>&1
wineserver_kennung=""
for _ in $(seq 100); do
    wineserver_kennung=$(wineserver_finden)
    [ -n "$wineserver_kennung" ] && break
    sleep 0.05
done
[ -n "$wineserver_kennung" ] || echo "wineserver des Präfixes nicht gefunden: der Vergleich zählt nur den Wine-Prozess" >&2

windows_pfad() { printf 'Z:%s' "$(realpath "$1")" | tr '/' '\\'; }
vorsatz=()
mit_https=()
if [ "$https" = 1 ]; then
    wine "$bau/host/farnek_wurzel.exe" "$(windows_pfad "$arbeit/tls/ca.der")" >>"$arbeit/wineboot.log" 2>&1 ||
        { tail "$arbeit/wineboot.log" >&2; echo "die Test-Wurzel kam nicht ins Präfix" >&2; exit 1; }
    # Nur das Messprogramm sieht farnek.test: ein eigenes /etc/hosts in einem eigenen Mount-Namensraum.
    printf '127.0.0.1 localhost\n127.0.0.1 %s\n' "$name_tls" >"$arbeit/hosts"
    vorsatz=(unshare --mount --propagation private -- sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$arbeit/hosts")
    mit_https=(--https "$(windows_pfad "$dll_tls")" --https-server "127.0.0.1:$port_tls")
fi
mkdir -p "$arbeit/appdata"
echo "Datum: $(date '+%Y-%m-%d %H:%M'), Kerne (nproc): $kerne von $(nproc --all), Last (uptime): $(uptime | sed 's/.*load average: //')"
echo "$(wine --version), Xvfb $anzeige, Referenzserver 127.0.0.1:$port, Welt spielserver/welten/messung.json"
stand="kein git-Stand"
if commit=$(git -C "$quellen" rev-parse --short HEAD 2>/dev/null); then
    stand="Commit $commit"
    git -C "$quellen" diff --quiet HEAD -- 2>/dev/null || stand="$stand, mit Änderungen"
fi
echo "DLL aus $(realpath "$quellen") ($stand), wineserver ${wineserver_kennung:-?}, Xvfb ${xvfb_kennung:-?}"
[ "$https" = 1 ] && echo "über https: $tls_adresse (im eigenen /etc/hosts des Messprogramms 127.0.0.1), Referenzserver mit TLS 127.0.0.1:$port_tls, Test-CA im Präfix"
${vorsatz[@]+"${vorsatz[@]}"} wine "$bau/bench/wine/farnek_messen_wine.exe" "$(windows_pfad "$dll")" \
    --server "127.0.0.1:$port" --welt "$(windows_pfad spielserver/welten/messung.json)" \
    --appdata "$(windows_pfad "$arbeit/appdata")" \
    ${wineserver_kennung:+--wineserver "$wineserver_kennung"} ${xvfb_kennung:+--xvfb "$xvfb_kennung"} \
    --praefix-linux "$WINEPREFIX" ${mit_https[@]+"${mit_https[@]}"} "$@"
echo "Last danach (uptime): $(uptime | sed 's/.*load average: //')"
