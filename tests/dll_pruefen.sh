#!/usr/bin/env bash
# Prüft die gebaute Windows-DLL mit objdump:
#  - sie ist eine 64-bit-PE-Datei;
#  - sie importiert nur System-DLLs von Windows (die Laufzeit des Compilers ist
#    statisch gelinkt: libstdc++-6, libgcc_s_seh-1, libwinpthread-1 und jede andere
#    fremde DLL fehlen auf dem Rechner eines Spielers);
#  - sie exportiert genau die 17 ts3plugin_*-Funktionen, nach Namen, und sonst nichts.
# Aufruf: tests/dll_pruefen.sh <pfad>/farnek_voice_win64.dll
set -u

if [ $# -ne 1 ]; then
  echo "Aufruf: $0 <pfad zur farnek_voice_win64.dll>" >&2
  exit 2
fi
dll=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

if [ ! -f "$dll" ]; then
  echo "FEHLER: $dll gibt es nicht" >&2
  exit 1
fi
if ! command -v "$objdump" >/dev/null 2>&1; then
  echo "FEHLER: $objdump fehlt (Debian: binutils-mingw-w64-x86-64)" >&2
  exit 1
fi

ausgabe=$("$objdump" -p "$dll" 2>&1) || {
  echo "FEHLER: $objdump kann $dll nicht lesen:" >&2
  echo "$ausgabe" >&2
  exit 1
}

fehler=0

if ! grep -q 'file format pei-x86-64' <<<"$ausgabe"; then
  echo "FEHLER: keine 64-bit-PE-Datei (pei-x86-64)" >&2
  fehler=1
fi

# ---- Importe: nur System-DLLs
# Die Kleinbuchstaben-Namen der erlaubten DLLs; api-ms-win-* sind die Umleitungen
# der Universal-CRT und des Kerns, die Windows selbst auflöst. WinINet und WinHTTP
# fehlen mit Absicht: die Anfragen gehen über den eigenen Client auf Winsock
# (ws2_32), der Proxy kommt aus der Registrierung (advapi32).
erlaubt=" kernel32.dll user32.dll gdi32.dll msvcrt.dll ucrtbase.dll advapi32.dll
 shell32.dll shlwapi.dll ole32.dll oleaut32.dll comctl32.dll comdlg32.dll ws2_32.dll
 winmm.dll version.dll imm32.dll msimg32.dll uxtheme.dll dwmapi.dll ntdll.dll
 crypt32.dll bcrypt.dll secur32.dll "

# Zeilenenden zählen als Trenner wie die Leerzeichen.
erlaubt=" $(tr '\n' ' ' <<<"$erlaubt") "

importe=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' <<<"$ausgabe" | tr -d '\r')
if [ -z "$importe" ]; then
  echo "FEHLER: keine Importtabelle gefunden" >&2
  fehler=1
fi
while IFS= read -r name; do
  [ -z "$name" ] && continue
  klein=$(tr '[:upper:]' '[:lower:]' <<<"$name")
  case "$klein" in
    api-ms-win-crt-*.dll | api-ms-win-core-*.dll) continue ;;
  esac
  if [[ "$erlaubt" != *" $klein "* ]]; then
    echo "FEHLER: importiert $name, keine System-DLL von Windows" >&2
    fehler=1
  fi
done <<<"$importe"

# ---- Exporte: genau die 17 Namen
erwartet="ts3plugin_apiVersion
ts3plugin_author
ts3plugin_commandKeyword
ts3plugin_currentServerConnectionChanged
ts3plugin_description
ts3plugin_freeMemory
ts3plugin_infoData
ts3plugin_infoTitle
ts3plugin_init
ts3plugin_name
ts3plugin_onConnectStatusChangeEvent
ts3plugin_processCommand
ts3plugin_registerPluginID
ts3plugin_requestAutoload
ts3plugin_setFunctionPointers
ts3plugin_shutdown
ts3plugin_version"

# Die Namenstafel steht nach "[Ordinal/Name Pointer] Table" bis zur Leerzeile.
exporte=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { drin = 1; next }
               drin && /^[[:space:]]*$/ { drin = 0 }
               drin { sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print }' \
          <<<"$ausgabe" | tr -d '\r' | LC_ALL=C sort)
# Auch Exporte ohne Namen (nur Ordinal) zählen: die Adresstafel muss gleich lang sein.
adressen=$(grep -cE '^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]+\+base\[' <<<"$ausgabe")

erwartet_sortiert=$(LC_ALL=C sort <<<"$erwartet")
if [ "$exporte" != "$erwartet_sortiert" ]; then
  echo "FEHLER: die Exporte sind nicht genau die 17 ts3plugin_*-Funktionen" >&2
  diff <(echo "$erwartet_sortiert") <(echo "$exporte") | sed 's/^/  /' >&2
  fehler=1
fi
if [ "$adressen" -ne 17 ]; then
  echo "FEHLER: die Exportadresstafel hat $adressen Einträge statt 17" >&2
  fehler=1
fi

if [ $fehler -ne 0 ]; then
  exit 1
fi
echo "OK: $dll importiert nur System-DLLs ($(echo $importe)) und exportiert genau die 17 ts3plugin_*-Funktionen"
