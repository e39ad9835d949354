#!/usr/bin/python3
"""Copy-to-paste latency and idle cost of kovela-sync between desktops on a namespace LAN.

Latency: a small X client on A (kovela-clip write) takes the CLIPBOARD with a unique text over one
persistent connection; a small X client on B (kovela-clip watch) follows B's CLIPBOARD owner
changes (XFixes) and fetches the text. Latency = B holding the text - A's ownership change, on the
shared monotonic clock; 50 runs. The floor is the same pair of clients on one display. The
poll-only baseline runs kovela-sync with KOVELA_CLIPBOARD_POLL_ONLY=1.

Idle: kovela-sync on A with two peers (B and C), 60 s without copies, tray only (past the first
start's checklist): CPU share of one core, wake-ups per second (context switches of all its
threads), resident memory.

Usage: bench/latency-bench.py BUILD_DIR   (needs root; targets kovela-sync and kovela-clip)
"""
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
RUNS = 50


def measure(writer, reader, clip, runs=RUNS, interval_ms=300):
    watch = reader.spawn(clip, "watch", str(runs), "60000")
    watch.stdout.readline()  # "watching"
    write = writer.spawn(clip, "write", str(runs), str(interval_ms))
    sent = dict(reversed(line.split(" ", 1)) for line in write.communicate()[0].splitlines())
    got = dict(reversed(line.split(" ", 1)) for line in watch.communicate()[0].splitlines())
    return sorted((int(got[t]) - int(sent[t])) / 1e6 for t in sent if t in got)


def summary(label, values):
    if not values:
        return f"{label}: nothing arrived"
    q = statistics.quantiles(values, n=100, method="inclusive")
    return (f"{label}: n={len(values)} p50 {statistics.median(values):.2f} ms, p90 {q[89]:.2f} ms, "
            f"p99 {q[98]:.2f} ms (min {values[0]:.2f}, max {values[-1]:.2f})")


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


def cpu(pid):
    """CPU seconds of all the process's threads, in nanoseconds' precision (schedstat)."""
    return sum(int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
               for t in os.listdir(f"/proc/{pid}/task")) / 1e9


def switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        for line in open(f"/proc/{pid}/task/{task}/status"):
            if "ctxt_switches" in line:
                total += int(line.split()[1])
    return total


def rss(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0


def main():
    L.require_root()
    build = sys.argv[1]
    app = os.path.abspath(os.path.join(build, "src", "app", "kovela-sync"))
    clip = os.path.abspath(os.path.join(build, "tests", "tools", "kovela-clip"))
    work = L.scratch()
    desktops = []
    try:
        with L.Lan(3, prefix=os.environ.get("NETNS_PREFIX", "kvlat"), subnet=os.environ.get("NETNS_SUBNET", "10.47.241")) as lan:
            # Past the first start: the checklist window that opens then refreshes itself every second.
            seen = {"welcomed": True}
            a = Desktop(lan, 1, app, KEY, "Alfa", work, settings=seen)
            b = Desktop(lan, 2, app, KEY, "Bravo", work, settings=seen)
            c = Desktop(lan, 3, app, KEY, "Charlie", work, settings=seen)
            desktops = [a, b, c]

            floor = measure(a, a, clip)
            for d in desktops:
                d.start()
            L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10)
            time.sleep(4)
            measure(a, b, clip, runs=5)  # warm-up
            signal = measure(a, b, clip)

            # Idle: 60 s with two peers, nothing copied.
            pid = app_pid(a)
            time.sleep(5)
            c0, s0, t0 = cpu(pid), switches(pid), time.monotonic()
            time.sleep(60)
            c1, s1, t1 = cpu(pid), switches(pid), time.monotonic()
            idle_rss = rss(pid)

            for d in (a, b):
                d.stop()
                d.env["KOVELA_CLIPBOARD_POLL_ONLY"] = "1"
                d.start()
            L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10)
            time.sleep(4)
            poll_only = measure(a, b, clip, runs=RUNS, interval_ms=500)

        print(summary("floor (writer and reader on one display)", floor))
        print(summary("kovela-sync A -> B, change signal on", signal))
        print(summary("kovela-sync A -> B, poll only", poll_only))
        print(f"idle with two peers over {t1 - t0:.0f} s: CPU {100 * (c1 - c0) / (t1 - t0):.3f} % of one core, "
              f"{(s1 - s0) / (t1 - t0):.2f} wake-ups/s, RSS {idle_rss:.1f} MB")
    finally:
        for d in desktops:
            d.close()
        L.remove(work)


if __name__ == "__main__":
    main()
