#!/usr/bin/env bash
# Builds Kovela Sync with warnings as errors and runs every test against real services
# (Xvfb, a D-Bus session with gnome-keyring). Installs what it needs first.
# Extra arguments go to ctest, e.g. scripts/test.sh -R Box
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVELA_WERROR=ON
cmake --build build-test
scripts/with-test-session.sh ctest --test-dir build-test --output-on-failure -j2 "$@"
# A short run of every fuzz target under AddressSanitizer (scripts/fuzz.sh 60 for the long one).
[ $# -gt 0 ] || scripts/fuzz.sh 10
