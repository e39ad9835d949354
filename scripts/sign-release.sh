#!/usr/bin/env bash
# Signs a release for the update server. Writes, into OUT_DIR (default: the archive's folder):
#   latest.json      {"version": ..., "notes": ..., "expires": <seconds since 1970>,
#                     "linux": {"url": BASE_URL/<archive name>, "sha256": ...}}
#   latest.json.sig  base64 of the DER ECDSA (P-256, SHA-256) signature of latest.json's exact bytes
# with the openssl command line. The version is read from the archive's name ("Kovela Sync-1.2.0.tar.gz",
# as scripts/bundle.sh makes it). Upload all three files; the manifest's address is the one the
# program was built with (KOVELA_UPDATE_URL + "/latest.json"). Programs refuse the manifest once it
# has expired (--valid-days, 30 by default): sign it again before then, even without a new release.
#
# Usage: scripts/sign-release.sh [--notes TEXT] [--valid-days N] [--out OUT_DIR] ARCHIVE BASE_URL PRIVATE_KEY.pem
#        scripts/sign-release.sh --public-key PRIVATE_KEY.pem
#   --public-key prints the key's public half as the build wants it (KOVELA_UPDATE_PUBLIC_KEY).
# A new key: openssl ecparam -name prime256v1 -genkey -noout -out update-signing.pem
set -euo pipefail

usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# The uncompressed point (65 bytes) is the end of the public key's DER form.
if [ "${1:-}" = --public-key ]; then
  [ $# -eq 2 ] || usage
  openssl ec -in "$2" -pubout -conv_form uncompressed -outform DER 2>/dev/null | tail -c 65 | base64 -w0
  echo
  exit 0
fi

notes="" out="" days=30
while [ $# -gt 0 ]; do
  case $1 in
    --notes) notes=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --valid-days) days=$2; shift 2 ;;
    -h|--help) usage ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || usage
archive=$1 base=${2%/} key=$3
[ -f "$archive" ] || { echo "sign-release.sh: no archive at $archive" >&2; exit 1; }
case $base in https://*) ;; *) echo "sign-release.sh: the base address must be https://" >&2; exit 1 ;; esac
name=$(basename "$archive")
version=$(printf '%s' "$name" | sed -n 's/^Kovela Sync-\(.*\)\.tar\.gz$/\1/p')
[ -n "$version" ] || { echo "sign-release.sh: the archive's name is not \"Kovela Sync-<version>.tar.gz\"" >&2; exit 1; }
case $days in ''|*[!0-9]*) echo "sign-release.sh: --valid-days takes a whole number" >&2; exit 1 ;; esac
out=${out:-$(dirname "$archive")}
mkdir -p "$out"

# JSON string contents: backslash, quote and control characters escaped.
json() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e 's/\t/\\t/g' -e 's/\r/\\r/g' | sed -e ':a;N;$!ba;s/\n/\\n/g'; }
# A path piece for a URL: everything but unreserved characters percent-encoded.
urlpiece() {
  local LC_ALL=C s=$1 c i encoded=""
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in [A-Za-z0-9._~-]) encoded+=$c ;; *) encoded+=$(printf '%%%02X' "'$c") ;; esac
  done
  printf '%s' "$encoded"
}

sha=$(sha256sum "$archive" | cut -d' ' -f1)
manifest="$out/latest.json"
expires=$(( $(date +%s) + days * 86400 ))
printf '{\n  "version": "%s",\n  "notes": "%s",\n  "expires": %s,\n  "linux": {\n    "url": "%s",\n    "sha256": "%s"\n  }\n}\n' \
  "$(json "$version")" "$(json "$notes")" "$expires" "$(json "$base/$(urlpiece "$name")")" "$sha" > "$manifest.part"
openssl dgst -sha256 -sign "$key" -out "$manifest.der" "$manifest.part"
# Checked against the public half before anything is replaced.
openssl ec -in "$key" -pubout -out "$manifest.pub" 2>/dev/null
openssl dgst -sha256 -verify "$manifest.pub" -signature "$manifest.der" "$manifest.part" >/dev/null
base64 -w0 "$manifest.der" > "$manifest.sig.part"
echo >> "$manifest.sig.part"
rm -f "$manifest.der" "$manifest.pub"
mv "$manifest.part" "$manifest"
mv "$manifest.sig.part" "$manifest.sig"
echo "$manifest"
