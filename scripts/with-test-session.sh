#!/usr/bin/env bash
# Runs a command inside a private desktop session made of real parts:
#   - its own D-Bus session bus (dbus-run-session),
#   - gnome-keyring-daemon as the Secret Service, with a fresh keyring unlocked by a scratch password,
#   - an Xvfb display (DISPLAY), started with -noreset so the clipboard survives idle moments,
#   - a scratch HOME and XDG folders, removed afterwards,
#   - LANGUAGE=tr: the interface speaks Turkish.
# Usage: scripts/with-test-session.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${KOVELA_TEST_SESSION:-}" ]; then
  export KOVELA_TEST_SESSION=starting
  exec dbus-run-session -- "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kovela-session.XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  pkill -u "$(id -u)" -f "gnome-keyring-daemon.*--control-directory=$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export XDG_STATE_HOME="$scratch/state" XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

# X display: Xvfb picks a free display number and writes it to the pipe once it accepts clients.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -noreset -nolisten tcp -screen 0 1920x1080x24 >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 20 -u "$displayfd" display_number || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
exec {displayfd}<&-
export DISPLAY=":$display_number"

# Secret Service: a new login keyring, unlocked with the password read from stdin.
mkdir -p "$scratch/keyring-control"
printf 'kovela-test' | gnome-keyring-daemon --unlock --components=secrets \
  --control-directory="$scratch/keyring-control" >"$scratch/keyring.env" 2>"$scratch/keyring.log"
for _ in $(seq 1 50); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done

# The interface in Turkish, the language its texts are written in, which the tests compare against
# (a test that checks another language sets its own LANGUAGE or LANG for the program it starts).
export LANGUAGE=tr
export KOVELA_TEST_SESSION=ready KOVELA_REQUIRE_SERVICES=1
"$@"
