#!/usr/bin/python3
"""How soon two machines started together see each other: two engines launched at the same moment
on a namespace LAN, each asked every 10 ms whether the other is an active peer. Reports min, p50
and p99 over the runs and the load average. The hello period (3 s) is the anchor: without greeting
a new peer, the second to start waits for the first one's next hello.

Usage: bench/discovery-bench.py BUILD_DIR [RUNS]   (needs root; builds nothing: kovela-engine-host)
"""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lan"))
import lan as L  # noqa: E402

KEY = "DISC-OVER-YBEN-CHKE"


def main():
    L.require_root()
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    binary = os.path.join(build, "tests", "tools", "kovela-engine-host")
    times = []
    with L.Lan(2, prefix="kvdb", subnet="10.47.218") as lan:
        for run in range(runs):
            work = L.scratch()
            hosts = [None, None]
            t0 = time.monotonic()

            def launch(i):
                hosts[i] = L.Host(lan, i + 1, binary, KEY, f"Makine{i + 1}", work)
            threads = [threading.Thread(target=launch, args=(i,)) for i in range(2)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            a, b = hosts

            def both():
                return (any(p["active"] for p in a.state()["peers"]) and any(p["active"] for p in b.state()["peers"]))
            seen = L.wait_for(both, 10, step=0.01)
            elapsed = time.monotonic() - t0
            for h in hosts:
                h.stop()
            L.remove(work)
            if seen:
                times.append(elapsed)
            print(f"run {run + 1}: {'%.0f ms' % (elapsed * 1000) if seen else 'not seen within 10 s'}", flush=True)
            time.sleep(0.5)
    times.sort()
    if times:
        p = lambda q: times[min(len(times) - 1, int(round(q * (len(times) - 1))))]  # noqa: E731
        print(f"both see each other: min {times[0] * 1000:.0f} ms, p50 {p(0.5) * 1000:.0f} ms, "
              f"p99 {p(0.99) * 1000:.0f} ms over {len(times)} of {runs} runs; hello period 3000 ms; "
              f"load {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
