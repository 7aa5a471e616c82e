#!/usr/bin/env bash
# Eine eigene Zertifizierungsstelle für Tests mit HTTPS: ein gutes Serverzertifikat
# und je eines für jeden Grund, aus dem ein Client ablehnen muss. Alles wird bei
# jedem Aufruf neu erzeugt (openssl), nichts davon gehört ins Repository.
#
#   werkzeuge/test_ca.sh [--ec] ORDNER [NAME ...]
#
# NAME: die Namen des Servers im Zertifikat (Vorgabe farnek.test localhost; eine
# IP-Adresse wird ein IP-Eintrag). Schlüssel RSA 2048, mit --ec ECDSA P-256;
# unterschrieben mit SHA-256. In ORDNER entstehen:
#
#   ca.pem ca.key       Test-Wurzel „Farnek Test-CA“, der die Tests vertrauen
#   ca.der              dieselbe Wurzel als DER, zum Import in einen Root-Speicher
#   ca.sha1             ihr SHA-1-Fingerabdruck (40 Hex-Ziffern, groß), der Name
#                       ihres Schlüssels unter …\SystemCertificates\Root\Certificates
#   server.pem .key     gut: alle NAMEN, von der Test-Wurzel
#   abgelaufen.pem .key dieselben Namen, von der Test-Wurzel, seit gestern abgelaufen
#   bald.pem .key       dieselben Namen, von der Test-Wurzel, gültig noch sieben Tage
#   falscher_name.pem .key  nur falsch.test, von der Test-Wurzel
#   fremde_ca.pem .key  eine zweite Wurzel „Fremde Test-CA“, der niemand vertraut
#   fremd.pem .key      alle NAMEN, von der fremden Wurzel
#   selbst.pem .key     alle NAMEN, selbst unterschrieben
#
# Die Zertifikate enthalten nur das Blatt; die Wurzeln gelten ab vor sieben Tagen,
# damit jede Gültigkeit eines Blatts in die seiner Wurzel fällt.
set -euo pipefail

ec=0
if [ "${1:-}" = "--ec" ]; then
  ec=1
  shift
fi
if [ $# -lt 1 ]; then
  echo "Aufruf: $0 [--ec] ORDNER [NAME ...]" >&2
  exit 2
fi
ziel=$1
shift
namen=("$@")
[ ${#namen[@]} -gt 0 ] || namen=(farnek.test localhost)
command -v openssl >/dev/null || { echo "openssl fehlt (werkzeuge/pakete.sh installiert es)" >&2; exit 2; }

mkdir -p "$ziel"
arbeit=$(mktemp -d)
log="$arbeit/openssl.log"
trap 'rm -rf "$arbeit"' EXIT
trap 'echo "test_ca.sh: openssl scheiterte:" >&2; cat "$log" >&2' ERR

alt_namen() {
  local teile=() n
  for n in "$@"; do
    if [[ $n =~ ^[0-9.]+$ || $n == *:* ]]; then teile+=("IP:$n"); else teile+=("DNS:$n"); fi
  done
  local IFS=,
  echo "${teile[*]}"
}

zeit() { date -u -d "$1" +%Y%m%d%H%M%SZ; }
VOR_SIEBEN=$(zeit "7 days ago")
VOR_SECHS=$(zeit "6 days ago")
GESTERN=$(zeit "1 day ago")
IN_SIEBEN=$(zeit "7 days")
IN_JAHR=$(zeit "365 days")
IN_ZEHN=$(zeit "3650 days")

if [ $ec -eq 1 ]; then
  nutzung="critical, digitalSignature"
else
  nutzung="critical, digitalSignature, keyEncipherment"
fi

schluessel() {  # Datei
  if [ $ec -eq 1 ]; then
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>>"$log"
  else
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>>"$log"
  fi
  chmod 600 "$1"
}

# Eine Stelle für `openssl ca` (nur der kann Beginn und Ende frei setzen): ihr
# Ordner mit leerer Datenbank und die Erweiterungen für Wurzel und Blatt.
stelle_anlegen() {  # Ordner
  mkdir -p "$1/neu"
  : >"$1/index.txt"
  openssl rand -hex 16 >"$1/serial"
  cat >"$1/stelle.cnf" <<EOF
[ ca ]
default_ca = stelle
[ stelle ]
database = $1/index.txt
new_certs_dir = $1/neu
serial = $1/serial
default_md = sha256
policy = frei
unique_subject = no
email_in_dn = no
copy_extensions = none
[ frei ]
organizationName = optional
commonName = supplied
[ wurzel ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ blatt ]
basicConstraints = critical, CA:FALSE
keyUsage = $nutzung
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = \$ENV::FARNEK_SAN
[ blatt_selbst ]
basicConstraints = critical, CA:FALSE
keyUsage = $nutzung
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
subjectAltName = \$ENV::FARNEK_SAN
EOF
}

# unterschreiben STELLE ERWEITERUNG VON BIS NAME_CN SAN KEY AUS [WURZEL.pem WURZEL.key]
# ohne Wurzel: selbst unterschrieben mit KEY
unterschreiben() {
  local stelle=$1 erweiterung=$2 von=$3 bis=$4 cn=$5 san=$6 key=$7 aus=$8
  local antrag="$arbeit/antrag.csr"
  openssl req -new -key "$key" -subj "/O=Farnek-Voice Test/CN=$cn" -out "$antrag" 2>>"$log"
  local signierer=()
  if [ $# -ge 10 ]; then
    signierer=(-cert "$9" -keyfile "${10}")
  else
    signierer=(-selfsign -keyfile "$key")
  fi
  # Die Wurzel braucht keine Namen, der Abschnitt des Blatts liest sie aber immer.
  FARNEK_SAN=${san:-DNS:unbenutzt} openssl ca -batch -notext -rand_serial -config "$stelle/stelle.cnf" \
      -extensions "$erweiterung" -startdate "$von" -enddate "$bis" \
      "${signierer[@]}" -in "$antrag" -out "$aus" 2>>"$log"
}

erzeugen() {
  local san
  san=$(alt_namen "${namen[@]}")

  stelle_anlegen "$arbeit/ca"
  schluessel "$ziel/ca.key"
  unterschreiben "$arbeit/ca" wurzel "$VOR_SIEBEN" "$IN_ZEHN" "Farnek Test-CA" "" \
      "$ziel/ca.key" "$ziel/ca.pem"
  openssl x509 -in "$ziel/ca.pem" -outform DER -out "$ziel/ca.der" 2>>"$log"
  openssl x509 -in "$ziel/ca.der" -inform DER -noout -fingerprint -sha1 2>>"$log" \
      | sed 's/^.*=//; s/://g' | tr 'a-f' 'A-F' >"$ziel/ca.sha1"

  local wurzel=("$ziel/ca.pem" "$ziel/ca.key")
  schluessel "$ziel/server.key"
  unterschreiben "$arbeit/ca" blatt "$GESTERN" "$IN_JAHR" "${namen[0]}" "$san" \
      "$ziel/server.key" "$ziel/server.pem" "${wurzel[@]}"
  schluessel "$ziel/abgelaufen.key"
  unterschreiben "$arbeit/ca" blatt "$VOR_SECHS" "$GESTERN" "${namen[0]}" "$san" \
      "$ziel/abgelaufen.key" "$ziel/abgelaufen.pem" "${wurzel[@]}"
  schluessel "$ziel/bald.key"
  unterschreiben "$arbeit/ca" blatt "$GESTERN" "$IN_SIEBEN" "${namen[0]}" "$san" \
      "$ziel/bald.key" "$ziel/bald.pem" "${wurzel[@]}"
  schluessel "$ziel/falscher_name.key"
  unterschreiben "$arbeit/ca" blatt "$GESTERN" "$IN_JAHR" "falsch.test" "DNS:falsch.test" \
      "$ziel/falscher_name.key" "$ziel/falscher_name.pem" "${wurzel[@]}"

  stelle_anlegen "$arbeit/fremd"
  schluessel "$ziel/fremde_ca.key"
  unterschreiben "$arbeit/fremd" wurzel "$VOR_SIEBEN" "$IN_ZEHN" "Fremde Test-CA" "" \
      "$ziel/fremde_ca.key" "$ziel/fremde_ca.pem"
  schluessel "$ziel/fremd.key"
  unterschreiben "$arbeit/fremd" blatt "$GESTERN" "$IN_JAHR" "${namen[0]}" "$san" \
      "$ziel/fremd.key" "$ziel/fremd.pem" "$ziel/fremde_ca.pem" "$ziel/fremde_ca.key"

  stelle_anlegen "$arbeit/selbst"
  schluessel "$ziel/selbst.key"
  unterschreiben "$arbeit/selbst" blatt_selbst "$GESTERN" "$IN_JAHR" "${namen[0]}" "$san" \
      "$ziel/selbst.key" "$ziel/selbst.pem"
}

erzeugen
echo "Test-CA in $ziel: ca.pem (SHA-1 $(cat "$ziel/ca.sha1")), Server für ${namen[*]}"
