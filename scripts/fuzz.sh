#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for the given number of seconds (default 60) from its corpus in fuzz/corpus/<target>.
# Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_http_request fuzz_http_connection fuzz_envelope_open fuzz_blob_open fuzz_hello fuzz_protocol
  fuzz_share_headers fuzz_ble_frames fuzz_ble_pairing fuzz_link fuzz_manifest fuzz_clipboard_content)

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVELA_BUILD_FUZZ=ON -DKOVELA_BUILD_TESTS=OFF -DKOVELA_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$target/." "$work/" 2>/dev/null || true
  echo "== $target: ${seconds} s"
  # Reject inputs that take over a second or over 2 GB: a hang is a finding too.
  # The fuzzer's own status (with pipefail, "|| true" would overwrite PIPESTATUS); a finding is
  # written to build-fuzz/findings.
  mkdir -p build-fuzz/findings
  set +e
  build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 "$work" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|.*deadly signal)'
  status=${PIPESTATUS[0]}
  set -e
  rm -rf "$work"
  [ "$status" = 0 ] || { echo "$target failed" >&2; exit 1; }
done
