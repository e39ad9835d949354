#!/usr/bin/env bash
# Builds the engine and network tests with a sanitizer and runs them:
#   scripts/sanitize.sh thread    ThreadSanitizer            (build-tsan/)
#   scripts/sanitize.sh address   AddressSanitizer + UBSan   (build-asan/)
# Extra arguments go to ctest. Every hand-over between threads goes through std primitives, which
# ThreadSanitizer sees, so no report is suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?thread or address}
shift
case "$kind" in
  thread) dir=build-tsan flags="-fsanitize=thread -fno-omit-frame-pointer" ;;
  address) dir=build-asan flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" ;;
  *) echo "thread or address" >&2; exit 2 ;;
esac
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVELA_WERROR=ON -DKOVELA_BUILD_BENCH=OFF \
  "${launcher[@]}" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$dir" --target engine_test net_test
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="detect_leaks=0 abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
# ThreadSanitizer's shadow memory needs the classic address-space layout, which kernels with more
# randomisation bits no longer give by default: the tests run with randomisation off.
run=()
if [ "$kind" = thread ]; then
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
  else
    echo "sanitize.sh: this machine does not allow turning randomisation off; running as it is" >&2
  fi
fi
"${run[@]}" ctest --test-dir "$dir" --output-on-failure -j2 -L '^(engine_test|net_test)$' "$@"
