#!/usr/bin/env bash
# What the phone page's sealed channel costs:
#   the computer: sealing a full history reply (100 items of 100 B, 1 KiB, 16 KiB of text) on the
#                 main thread, against serialising the same reply in clear (the x-key route);
#   the phone:    deriving the cipher key in the page (pure JavaScript PBKDF2, 100,000 rounds) in
#                 Node and in Debian's Chromium, against OpenSSL's derivation.
# Usage: bench/phone-bench.sh [build-dir]   (default build-bench, configured Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVELA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target box_bench >/dev/null
[ -d tests/phone/node_modules/playwright-core ] || (cd tests/phone && npm ci --silent --no-audit --no-fund)

"$build/bench/box_bench" --benchmark_filter='PhoneList' --benchmark_repetitions=5 --benchmark_min_time=1 \
  --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
runs = {b["name"]: b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"}
for size in ("100", "1024", "16384"):
    plain = runs[f"PhoneListPlain/{size}/real_time_median"]
    sealed = runs[f"PhoneListSealed/{size}/real_time_median"]
    p_real, p_cpu, s_real, s_cpu = plain["real_time"], plain["cpu_time"], sealed["real_time"], sealed["cpu_time"]
    print(f"history reply, 100 items of {int(size):>5} B: clear {p_real:8.1f} us (CPU {p_cpu:8.1f}), "
          f"sealed {s_real:8.1f} us (CPU {s_cpu:8.1f}), CPU {s_cpu / p_cpu:.1f}x")
'
node bench/phone-derive.mjs "$build/src/phone/phone-page/seal.bundle.js"
