"""What the flood scenes share: B watched through an attack (idle memory and log first, then its
peak memory all along) and real copies timed both ways between A and B."""
import os
import subprocess
import threading
import time

from scene import L, memory_kb, settled_memory_kb
from spoof import route_range

SPOOF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spoof.py")


class PeakMemory:
    """Samples a desktop's resident memory five times a second until stopped."""

    def __init__(self, desktop):
        self.desktop, self.peak, self.running = desktop, 0, True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            self.peak = max(self.peak, memory_kb(self.desktop)[0])
            time.sleep(0.2)

    def stop(self):
        self.running = False
        self.thread.join()
        return max(self.peak, memory_kb(self.desktop)[0])


def copy_arrives(source, target, label, timeout=3):
    """A fresh text copied on `source`: seconds until it is on `target`'s clipboard, None if not in time."""
    text = f"{label} {time.monotonic_ns()}"
    t0 = time.monotonic()
    source.copy(text)
    if L.wait_for(lambda: target.paste() == text.encode(), timeout, step=0.05):
        return time.monotonic() - t0
    return None


def copies_both_ways(s, label, rounds):
    """`rounds` copies A→B and B→A; the list of times (None for a copy that did not arrive in 3 s)."""
    times = []
    for i in range(rounds):
        times.append(copy_arrives(s.a, s.b, f"{label} A→B {i}"))
        times.append(copy_arrives(s.b, s.a, f"{label} B→A {i}"))
    return times


class Watch:
    """B under attack from `attacker`, whose made-up addresses PREFIX.0.0/16 B routes through it."""

    def __init__(self, s, attacker, prefix):
        self.s, self.attacker = s, attacker
        route_range(s, 2, prefix, attacker.ip)
        self.rss0, _ = settled_memory_kb(s.b)
        self.log0 = s.log(s.b)
        print(f"B idle: RSS {self.rss0 / 1024:.1f} MiB")
        self.peak = PeakMemory(s.b)
        self.t0 = time.monotonic()

    def spoof(self, *args):
        """spoof.py run on the attacker's host (see there for the arguments)."""
        return self.attacker.spawn("/usr/bin/python3", SPOOF, *map(str, args), stdout=subprocess.PIPE, text=True)

    def finish(self, times):
        """Stops watching; prints and returns (peak memory growth in KiB, what B logged meanwhile)."""
        rss_peak = self.peak.stop()
        rss1, _ = memory_kb(self.s.b)
        arrived = [t for t in times if t is not None]
        slowest = max(arrived) * 1000 if arrived else float("nan")
        print(f"attack and copies: {time.monotonic() - self.t0:.1f} s")
        print(f"B RSS idle {self.rss0 / 1024:.1f} MiB, peak {rss_peak / 1024:.1f} MiB (+{(rss_peak - self.rss0) / 1024:.1f}), "
              f"after {rss1 / 1024:.1f} MiB")
        print(f"real copies: {len(arrived)}/{len(times)} within 3 s, slowest {slowest:.0f} ms")
        log = self.s.log(self.s.b)
        if not log.startswith(self.log0):
            print("B's log was emptied meanwhile (it had reached its size limit): only its new part is read")
            return rss_peak - self.rss0, log
        return rss_peak - self.rss0, log[len(self.log0):]
