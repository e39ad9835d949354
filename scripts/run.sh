#!/usr/bin/env bash
# Builds Kovela Sync (release) and starts kovela-sync. Installs what it needs first.
# Extra arguments go to kovela-sync.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVELA_BUILD_TESTS=OFF -DKOVELA_BUILD_BENCH=OFF
cmake --build build
exec build/src/app/kovela-sync "$@"
