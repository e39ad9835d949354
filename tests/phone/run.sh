#!/usr/bin/env bash
# Runs the phone page's browser test against the real kovela-sync: the program and Chromium run in
# a private network namespace of their own (only loopback), inside the desktop session the caller
# provides (X display, D-Bus, Secret Service: scripts/with-test-session.sh). tcpdump records the
# session's traffic for the test's closing check (no key and no history text in clear). Needs root.
# Usage: tests/phone/run.sh path/to/kovela-sync [screenshot.png]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
screenshot=${2:+$(realpath -m "$2")}

if [ "$(id -u)" != 0 ]; then
  echo "needs root for a private network namespace" >&2
  [ "${KOVELA_REQUIRE_SERVICES:-}" = 1 ] && exit 1 || exit 77
fi
[ -d "$here/node_modules/playwright-core" ] || (cd "$here" && npm ci --silent --no-audit --no-fund)

if [ -z "${KOVELA_PHONE_NS:-}" ]; then
  export KOVELA_PHONE_NS=1
  exec unshare --net -- "$0" "$@"
fi

ip link set lo up
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kovela-phone.XXXXXX")
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# A user of its own: settings with phone access on, and an empty keyring entry for this run so
# that the program makes a key.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" XDG_CACHE_HOME="$scratch/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/kovela-sync"
echo '{"phoneAccess": true}' > "$XDG_CONFIG_HOME/kovela-sync/settings.json"
secret-tool clear service io.kovela.sync account pairing-key 2>/dev/null || true

"$program" > "$scratch/app.log" 2>&1 &
app_pid=$!
for _ in $(seq 1 100); do
  curl -s -o /dev/null http://127.0.0.1:47820/ && break
  sleep 0.1
done
key=$(secret-tool lookup service io.kovela.sync account pairing-key)
[ -n "$key" ] || { echo "the program stored no key" >&2; cat "$scratch/app.log" >&2; exit 1; }

# Something already in the history, as the test expects, through the x-key route other clients
# use (before the recording starts: that route carries the key by design).
curl -s -o /dev/null -H "x-key: $key" -H 'content-type: application/json' -H 'x-device: Masaustu' \
  --data-binary "{\"text\":\"Bilgisayarda kopyalanan metin $(od -An -N6 -tx1 /dev/urandom | tr -d ' \n'): ğüşiöç ĞÜŞİÖÇ\"}" \
  http://127.0.0.1:47820/api/clip

status=0
BASE_URL=http://127.0.0.1:47820 KEY="$key" SCREENSHOT="$screenshot" CAPTURE="$scratch/phone.pcap" \
  node "$here/phone_page_test.mjs" || status=$?
if [ "$status" != 0 ]; then
  kill -0 "$app_pid" 2>/dev/null || echo "# the program is no longer running" >&2
  echo "# the program's output:" >&2
  tail -n 40 "$scratch/app.log" >&2
fi
exit "$status"
