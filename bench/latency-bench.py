#!/usr/bin/python3
"""Copy-to-paste latency and idle cost of kovela-sync between desktops on a namespace LAN.

Latency: a small X client on A (kovela-clip write) takes the CLIPBOARD with a unique text over one
persistent connection; a small X client on B (kovela-clip watch) follows B's CLIPBOARD owner
changes (XFixes) and fetches the text. Latency = B holding the whole text - A's ownership change,
on the shared monotonic clock. Two sizes: a small text (50 runs) and 1 MiB (20 runs). The floor is
the same pair of clients on one display. The poll-only figure runs kovela-sync with
KOVELA_CLIPBOARD_POLL_ONLY=1.

Idle: kovela-sync on A with two peers (B and C), 60 s without copies, tray only (past the first
start's checklist): CPU share of one core, wake-ups per second (context switches of all its
threads, and per thread), resident memory.

With --compare OTHER, the same figures are taken for another kovela-sync program (e.g. a build of
an earlier commit) in alternating blocks of the same run, so that both see the same machine load.

Usage: bench/latency-bench.py BUILD_DIR [--compare OTHER_KOVELA_SYNC] [--rounds N] [--idle SECONDS]
       (needs root; targets kovela-sync and kovela-clip; NETNS_PREFIX/NETNS_SUBNET pick the test LAN)
"""
import argparse
import collections
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "LATE-NCYK-EYAB-CDEF"
SMALL_RUNS = 50
LARGE_RUNS = 20
LARGE = 1 << 20


def measure(writer, reader, clip, runs, interval_ms=300, size=0):
    watch = reader.spawn(clip, "watch", str(runs), "120000")
    watch.stdout.readline()  # "watching"
    write = writer.spawn(clip, "write", str(runs), str(interval_ms), str(size))
    sent = dict(reversed(line.split(" ", 1)) for line in write.communicate()[0].splitlines())
    got = dict(reversed(line.split(" ", 1)) for line in watch.communicate()[0].splitlines())
    return [(int(got[t]) - int(sent[t])) / 1e6 for t in sent if t in got]


def summary(label, values, runs):
    values = sorted(values)
    if not values:
        return f"{label}: nothing arrived"
    q = statistics.quantiles(values, n=100, method="inclusive") if len(values) > 1 else values * 99
    return (f"{label}: {len(values)}/{runs} arrived, min {values[0]:.2f} ms, p50 {statistics.median(values):.2f} ms, "
            f"p90 {q[89]:.2f} ms, p99 {q[98]:.2f} ms, max {values[-1]:.2f} ms")


def app_pid(desktop):
    # The program runs in the desktop's session: the process whose command is the program itself.
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink(f"/proc/{pid}/exe") == desktop.app and desktop.dir in open(f"/proc/{pid}/environ").read():
                    return int(pid)
            except OSError:
                pass
    return None


def threads(pid):
    """Per thread: (name, CPU seconds from schedstat, context switches)."""
    out = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            name = open(f"/proc/{pid}/task/{task}/comm").read().strip()
            cpu = int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0]) / 1e9
            switches = sum(int(line.split()[1]) for line in open(f"/proc/{pid}/task/{task}/status")
                           if "ctxt_switches" in line)
            out[task] = (name, cpu, switches)
        except OSError:
            pass
    return out


def rss(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0


def idle(desktop, seconds):
    pid = app_pid(desktop)
    time.sleep(5)
    before, t0 = threads(pid), time.monotonic()
    time.sleep(seconds)
    after, t1 = threads(pid), time.monotonic()
    span = t1 - t0
    cpu = sum(a[1] - before[t][1] for t, a in after.items() if t in before)
    wakes = sum(a[2] - before[t][2] for t, a in after.items() if t in before)
    per = collections.Counter()
    for t, a in after.items():
        if t in before:
            per[a[0]] += (a[2] - before[t][2]) / span
    shown = ", ".join(f"{name} {rate:.2f}" for name, rate in per.most_common() if rate >= 0.01)
    return (f"CPU {100 * cpu / span:.3f} % of one core, {wakes / span:.2f} wake-ups/s, RSS {rss(pid):.1f} MB "
            f"over {span:.0f} s; wake-ups/s by thread: {shown}")


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--compare", help="another kovela-sync program, measured in alternating blocks")
    parser.add_argument("--rounds", type=int, default=2, help="alternating blocks per program")
    parser.add_argument("--idle", type=int, default=60, help="seconds of the idle measurement")
    args = parser.parse_args()
    L.require_root()
    programs = {"this build": os.path.abspath(os.path.join(args.build, "src", "app", "kovela-sync"))}
    if args.compare:
        programs["compared"] = os.path.abspath(args.compare)
    clip = os.path.abspath(os.path.join(args.build, "tests", "tools", "kovela-clip"))
    work = L.scratch()
    desktops = []
    trays = []
    small = collections.defaultdict(list)
    large = collections.defaultdict(list)
    idles = {}
    loads = []
    try:
        prefix = os.environ.get("NETNS_PREFIX", "kvlat")
        subnet = os.environ.get("NETNS_SUBNET", "10.47.241")
        with L.Lan(3, prefix=prefix, subnet=subnet) as lan:
            # Past the first start: the checklist window that opens then refreshes itself every second.
            seen = {"welcomed": True}
            first = next(iter(programs.values()))
            a = Desktop(lan, 1, first, KEY, "Alfa", work, settings=seen)
            b = Desktop(lan, 2, first, KEY, "Bravo", work, settings=seen)
            c = Desktop(lan, 3, first, KEY, "Charlie", work, settings=seen)
            desktops = [a, b, c]
            # A tray on every display, as on a desktop: the idle figures are those of the tray icon.
            trays = [d.spawn_tray() for d in desktops]

            floor_small = measure(a, a, clip, SMALL_RUNS)
            floor_large = measure(a, a, clip, LARGE_RUNS, 1000, LARGE)

            def run(label, program, env=None, interval_ms=300):
                for d in desktops:
                    d.stop()
                    d.app = program
                    d.env.pop("KOVELA_CLIPBOARD_POLL_ONLY", None)
                    d.env.update(env or {})
                    d.start()
                L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10)
                time.sleep(4)
                measure(a, b, clip, 5)  # warm-up
                small[label] += measure(a, b, clip, SMALL_RUNS, interval_ms)
                large[label] += measure(a, b, clip, LARGE_RUNS, 1000, LARGE)
                loads.append(load())

            for round_ in range(args.rounds):
                order = list(programs.items())
                if round_ % 2:
                    order.reverse()
                for label, program in order:
                    run(label, program)
                    if label not in idles:
                        idles[label] = idle(a, args.idle)
            # Copies 0.5 s apart, so that the 0.4 s poll sees each one.
            run("this build, poll only", programs["this build"], {"KOVELA_CLIPBOARD_POLL_ONLY": "1"}, 500)

        print(f"load average during the blocks: {'; '.join(loads)}")
        print(summary("small text, floor (writer and reader on one display)", floor_small, SMALL_RUNS))
        print(summary("1 MiB text, floor", floor_large, LARGE_RUNS))
        for label in small:
            runs = SMALL_RUNS * (1 if "poll only" in label else args.rounds)
            print(summary(f"small text A -> B, {label}", small[label], runs))
            print(summary(f"1 MiB text A -> B, {label}", large[label], LARGE_RUNS * (1 if "poll only" in label else args.rounds)))
        for label, text in idles.items():
            print(f"idle with two peers, {label}: {text}")
    finally:
        for tray in trays:
            tray.kill()
        for d in desktops:
            d.close()
        L.remove(work)


if __name__ == "__main__":
    main()
