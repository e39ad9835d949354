#!/usr/bin/env bash
# Cipher figures against the machine's own AES-256-GCM speed, all measured in one run:
#   anchor: `openssl speed -evp aes-256-gcm` at 16 KiB blocks (one direction);
#   ours:   sealBytes + openBytes of 1 MiB and 100 MiB (both directions counted), one PBKDF2
#           derivation, and the peak memory of sealing 100 MiB.
# Usage: bench/box-bench.sh [build-dir]   (default build-bench, configured Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOVELA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target box_bench box_seal_peak >/dev/null

anchor=$(openssl speed -evp aes-256-gcm -bytes 16384 -seconds 3 2>/dev/null | awk '/^AES-256-GCM/ {print $2}')
anchor=${anchor%k}   # thousands of bytes per second
bench() {
  "$build/bench/box_bench" --benchmark_format=json --benchmark_repetitions=3 --benchmark_min_time=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null
}
# Default allocator: glibc maps every buffer above 32 MiB afresh and unmaps it on free, so each
# round pays the kernel's page faults. Reused heap: freed memory stays mapped and is reused.
fresh=$(bench)
reused=$(GLIBC_TUNABLES=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=4294967295 bench)
peak=$("$build/bench/box_seal_peak" 100)

/usr/bin/python3 - "$anchor" "$fresh" "$reused" "$peak" <<'PY'
import json, sys
anchor = float(sys.argv[1]) * 1000          # bytes/s, one direction
def medians(text):
    return {b["name"]: b for b in json.loads(text)["benchmarks"] if b.get("aggregate_name") == "median"}
fresh, reused = medians(sys.argv[2]), medians(sys.argv[3])
peak = dict(line.split() for line in sys.argv[4].splitlines())
print(f"anchor openssl speed aes-256-gcm 16 KiB: {anchor/1e9:.2f} GB/s")
for label, runs in (("default allocator", fresh), ("reused heap", reused)):
    for size in ("1048576", "104857600"):
        r = runs[f"SealOpenBytes/{size}/real_time_median"]
        rate = r["bytes_per_second"]
        print(f"{label:>17}: sealBytes+openBytes {int(size) >> 20:>3} MiB: {rate/1e9:.2f} GB/s, "
              f"{r['real_time']:.2f} ms per round, ratio to anchor {rate/anchor:.2f}")
d = fresh["DeriveKey/real_time_median"]
print(f"PBKDF2 derivation (100,000 rounds): {d['real_time']:.1f} ms")
ratio = int(peak["peak_growth_bytes"]) / int(peak["payload_bytes"])
print(f"peak memory sealing 100 MiB: {int(peak['peak_growth_bytes']) / 2**20:.1f} MiB = {ratio:.2f} x payload")
PY
