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
[ $# -eq 0 ] || exit 0
# The engine and network tests again under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviorSanitizer, then a short run of every fuzz target under the latter (scripts/fuzz.sh
# 60 for the long one).
scripts/sanitize.sh thread
scripts/sanitize.sh address
scripts/fuzz.sh 10
