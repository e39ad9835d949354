#!/usr/bin/python3
"""What one copy costs as the machines grow: 1, 4 and 16 receivers.

Every machine is a kovela-sync program on its own Xvfb desktop (with a tray, or with --no-tray
none: the program then opens its panel by itself after 10 s and it stays open) and its own
namespace host. For each count N, A and N receivers run (A is started last, so that it knows exactly those N):
- a small text copied on A (kovela-clip write) and followed on every receiver (kovela-clip watch,
  XFixes): the time until the LAST receiver holds it, min/p50/p99 over the copies, and its ratio to
  the one-receiver figure (goal: at most 2x at 4 and 4x at 16);
- A's CPU per copy (all its threads), and per extra receiver;
- A's idle cost with N peers for a while: wake-ups per second and CPU (each peer's hello should add
  at most 0.35 wake-ups/s).
With 4 receivers, a 100 MiB file is sent with kovela-share to all four at once: the time until
kovela-share reports it delivered (every receiver has it whole), checked by SHA-256 in each inbox.

Usage: bench/fanout-bench.py BUILD_DIR [--copies 30] [--idle 30] [--counts 1,4,16] [--no-tray]
       (needs root; targets kovela-sync, kovela-share and kovela-clip)
"""
import argparse
import hashlib
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
import procstat  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "FANO-UTBE-NCHK-EYAB"
BIG = 100 * 1024 * 1024


def fan_out(a, receivers, clip, copies, interval_ms=400):
    """Per copy on A: ms until the last receiver holds it (None when one never did)."""
    watchers = [r.spawn(clip, "watch", str(copies), str(copies * interval_ms + 20_000)) for r in receivers]
    for w in watchers:
        w.stdout.readline()  # "watching"
    writer = a.spawn(clip, "write", str(copies), str(interval_ms))
    sent = dict(reversed(line.split(" ", 1)) for line in writer.communicate()[0].splitlines())
    got = [dict(reversed(line.split(" ", 1)) for line in w.communicate()[0].splitlines()) for w in watchers]
    out = []
    for text, at in sent.items():
        times = [g.get(text) for g in got]
        out.append(None if None in times else (max(int(t) for t in times) - int(at)) / 1e6)
    return out


def per_thread(pid):
    """Context switches of each thread now (threads that end between two looks drop out)."""
    out = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            out[task] = sum(int(line.split()[1]) for line in open(f"/proc/{pid}/task/{task}/status") if "ctxt_switches" in line)
        except OSError:
            pass
    return out


def start_set(desktops, n):
    """Receivers 1..n running, the others stopped, then A started fresh so it knows exactly those."""
    a, receivers = desktops[0], desktops[1:n + 1]
    a.stop()
    for d in desktops[n + 1:]:
        d.stop()
    for r in receivers:
        if not r.app_pid():
            r.start()
    a.start()
    return a, receivers


def summary(label, values):
    got = sorted(v for v in values if v is not None)
    lost = len(values) - len(got)
    if not got:
        return f"{label}: nothing arrived everywhere", None
    q = statistics.quantiles(got, n=100, method="inclusive") if len(got) > 1 else got * 99
    p50 = statistics.median(got)
    return (f"{label}: {len(got)}/{len(values)} everywhere{f' ({lost} missing somewhere)' if lost else ''}, "
            f"min {got[0]:.2f} ms, p50 {p50:.2f} ms, p99 {q[98]:.2f} ms"), p50


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--copies", type=int, default=30)
    parser.add_argument("--idle", type=int, default=30)
    parser.add_argument("--counts", default="1,4,16")
    parser.add_argument("--no-tray", action="store_true", help="desktops without a tray (the panel open)")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    L.require_root()
    build = os.path.abspath(args.build)
    app = os.path.join(build, "src", "app", "kovela-sync")
    share = os.path.join(build, "src", "share", "kovela-share")
    clip = os.path.join(build, "tests", "tools", "kovela-clip")
    work = L.scratch()
    desktops, trays = [], []
    results = {}
    try:
        with L.Lan(max(counts) + 1, prefix="kvfo") as lan:
            for n in range(1, max(counts) + 2):
                d = Desktop(lan, n, app, KEY, f"yelpaze-{n}", work, settings={"welcomed": True}, screen="800x600x24")
                if not args.no_tray:
                    trays.append(d.spawn_tray())
                desktops.append(d)
            print("desktops without a tray (the panel opens by itself)" if args.no_tray else "desktops with a tray", flush=True)
            for n in counts:
                a, receivers = start_set(desktops, n)
                # Warm-up: until a copy reaches every receiver, A has not heard them all yet.
                ready = L.wait_for(lambda: all(t is not None for t in fan_out(a, receivers, clip, 2, 300)), 60, step=0.5)
                if not ready:
                    print(f"{n} receivers: A never reached them all", flush=True)
                    continue
                pid = a.app_pid()
                cpu0 = procstat.cpu(pid)
                times = fan_out(a, receivers, clip, args.copies)
                cpu_per_copy = (procstat.cpu(pid) - cpu0) / args.copies * 1000
                line, p50 = summary(f"{n} receiver(s): copy on A -> the last receiver holds it", times)
                time.sleep(2)
                wake0, cpu0, t0 = per_thread(pid), procstat.cpu(pid), time.monotonic()
                time.sleep(args.idle)
                span = time.monotonic() - t0
                wake1 = per_thread(pid)
                wakes = sum(wake1[t] - wake0[t] for t in wake1 if t in wake0) / span
                idle_cpu = 100 * (procstat.cpu(pid) - cpu0) / span
                results[n] = (p50, cpu_per_copy, wakes)
                print(f"{line}; A's CPU per copy {cpu_per_copy:.2f} ms; A idle with {n} peer(s): {wakes:.2f} wake-ups/s, "
                      f"{idle_cpu:.3f} % of a core, RSS {procstat.rss(pid):.1f} MB; load {procstat.load()}", flush=True)
                if n == 4:
                    path = os.path.join(work, "buyuk.bin")
                    data = os.urandom(BIG)
                    with open(path, "wb") as f:
                        f.write(data)
                    digest = hashlib.sha256(data).hexdigest()
                    del data
                    t0 = time.monotonic()
                    code = a.run(share, "--no-window", path, capture_output=True, timeout=900).returncode
                    seconds = time.monotonic() - t0
                    whole = 0
                    for r in receivers:
                        got = os.path.join(r.inbox, "buyuk.bin")
                        if os.path.exists(got):
                            with open(got, "rb") as f:
                                whole += hashlib.file_digest(f, "sha256").hexdigest() == digest
                    print(f"100 MiB to 4 receivers at once: kovela-share exit {code} after {seconds:.1f} s "
                          f"({4 * 100 / seconds:.0f} MiB/s delivered in all), whole on {whole}/4; load {procstat.load()}", flush=True)
            if 1 in results and results[1][0]:
                base_p50, base_cpu, base_wakes = results[1]
                for n, (p50, cpu, wakes) in sorted(results.items()):
                    if n == 1 or not p50:
                        continue
                    print(f"{n} receivers vs 1: last-arrival p50 {p50 / base_p50:.2f}x (goal {'2' if n <= 4 else '4'}x at most); "
                          f"A's CPU per extra receiver {(cpu - base_cpu) / (n - 1):.3f} ms a copy; idle wake-ups per extra "
                          f"peer {(wakes - base_wakes) / (n - 1):.3f}/s (goal 0.35 at most)", flush=True)
    finally:
        for t in trays:
            t.kill()
        for d in desktops:
            d.close()
        L.remove(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
