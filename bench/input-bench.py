#!/usr/bin/python3
"""Input sharing between two desktops on a namespace LAN (each with its own Xvfb and kovela-sync),
measured with small X clients on persistent connections (build target kovela-input-tool):

Pointer latency: one relative XTEST motion of A's mouse device (the "user" client on A) until B's
pointer has moved (the "watch" client on B polls XQueryPointer), 50 runs, B already controlled
from A. Floor: the same two clients on one display, without kovela-sync.

Edge crossing: one +20 px motion of A's mouse at A's right edge until B's pointer appears at B's
left edge, 30 runs, with A's CLIPBOARD unowned and then owned by a text (xclip).

Idle: A with sharing on and a link open to B, then the same with sharing off: CPU share of one
core and wake-ups per second (context switches of all its threads), 30 s each.

All times come from the monotonic clock that the namespaces share.
Usage: bench/input-bench.py BUILD_DIR   (needs root)
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop, LineTool  # noqa: E402
from procstat import cpu, summary, switches  # noqa: E402

KEY = "INPT-BENC-HKEY-ABCD"
WATCH_PAUSE_US = "50"  # the watcher's pause between two queries


def seen_after(watcher, sent, where=lambda x, y: True):
    """The first time the watcher saw the pointer change after `sent` (at a place `where` accepts)."""
    while True:
        t, x, y = (int(v) for v in watcher.line().split())
        if t > sent and where(x, y):
            return t


def motion_latency(user, watcher, runs):
    """ms from each relative motion on `user` (one pixel right, then back) to the watched pointer moving."""
    out = []
    for i in range(runs):
        sent = int(user.do("move", 1 if i % 2 == 0 else -1, 0).split()[1])
        out.append((seen_after(watcher, sent) - sent) / 1e6)
        time.sleep(0.05)
    return out


def crossing_latency(ua, ub, watcher, runs):
    """ms from a +20 px push at A's right edge to B's pointer appearing at its left edge."""
    out = []
    for i in range(runs):
        y = 200 + (i % 5) * 80
        ua.do("warp", 1279, y)
        ub.do("warp", 640, 400)  # somewhere else, so that the entry is a change
        time.sleep(0.05)
        sent = int(ua.do("move", 20, 0).split()[1])
        out.append((seen_after(watcher, sent, lambda x, _: x == 1) - sent) / 1e6)
        ua.do("move", -60, 0)  # back to A through B's left edge
        time.sleep(0.3)
    return out


def idle(desktop, seconds):
    pid = desktop.app_pid()
    c0, s0, t0 = cpu(pid), switches(pid), time.monotonic()
    time.sleep(seconds)
    c1, s1, t1 = cpu(pid), switches(pid), time.monotonic()
    return 100 * (c1 - c0) / (t1 - t0), (s1 - s0) / (t1 - t0)


def main():
    L.require_root()
    build = os.path.abspath(sys.argv[1])
    app = os.path.join(build, "src", "app", "kovela-sync")
    tool = os.path.join(build, "tests", "tools", "kovela-input-tool")
    work = L.scratch()
    desktops, tools, trays = [], [], []
    try:
        with L.Lan(2, prefix="kvin", subnet="10.47.213") as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work,
                        settings={"deviceId": "aaaaaaaaaaaa", "shareInput": True, "welcomed": True})
            b = Desktop(lan, 2, app, KEY, "Bravo", work,
                        settings={"deviceId": "bbbbbbbbbbbb", "shareInput": True, "welcomed": True,
                                  "inputApproved": ["aaaaaaaaaaaa"]})
            desktops = [a, b]
            trays = [d.spawn_tray() for d in desktops]  # a tray-less desktop's panel popup holds the pointer

            # The floor: the user's motion and the watcher on one display, no kovela-sync.
            ua, wa = LineTool(a, tool, "user"), LineTool(a, tool, "watch", WATCH_PAUSE_US)
            tools += [ua, wa]
            wa.line()  # ready
            ua.do("warp", 600, 400)
            motion_latency(ua, wa, 5)
            floor = motion_latency(ua, wa, 50)
            wa.close()

            a.start()
            b.start()
            # B's session tells that its screen is open (without any word B refuses control).
            b_lock = b.spawn("/usr/bin/python3", os.path.join(HERE, "..", "tests", "e2e", "screensaver_standin.py"), "false",
                             bus=True)
            b_lock.stdout.readline()
            trays.append(b_lock)
            L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15)
            ub, wb = LineTool(b, tool, "user"), LineTool(b, tool, "watch", WATCH_PAUSE_US)
            tools += [ub, wb]
            wb.line()  # ready

            # Control to B, then B's pointer to its middle.
            for _ in range(8):
                ua.do("warp", 1000, 400)
                ua.do("move", 300, 0)
                if L.wait_for(lambda: ub.do("pos") == "1 400", 2.5, step=0.05):
                    break
            ua.do("move", 600, 0)
            time.sleep(0.5)
            motion_latency(ua, wb, 5)
            shared = motion_latency(ua, wb, 50)
            ua.do("move", -1000, 0)  # back to A
            time.sleep(0.5)

            unowned = crossing_latency(ua, ub, wb, 30)
            owner = a.spawn("sh", "-c", "printf 'Panoda bir metin' | xclip -selection clipboard -i -loops 0 -quiet")
            time.sleep(3)  # the copy itself travels to B (and is shown there) before the runs begin
            owned = crossing_latency(ua, ub, wb, 30)
            owner.kill()

            # Idle, with a link open in each direction and sharing on; then sharing off.
            time.sleep(5)
            on_cpu, on_wakeups = idle(a, 30)
            for t in tools:
                t.close()
            tools = []
            a.stop()
            settings_file = os.path.join(a.dir, "config", "kovela-sync", "settings.json")
            with open(settings_file) as f:
                stored = json.load(f)
            with open(settings_file, "w") as f:
                json.dump(dict(stored, shareInput=False), f)
            a.start()
            time.sleep(5)
            off_cpu, off_wakeups = idle(a, 30)

        print(summary("pointer floor (user and watcher on one display)", floor))
        print(summary("pointer A -> B through kovela-sync", shared))
        print(f"  ratio p50 {sorted(shared)[len(shared) // 2] / sorted(floor)[len(floor) // 2]:.2f}x the floor")
        print(summary("edge crossing, A's clipboard unowned", unowned))
        print(summary("edge crossing, A's clipboard owned by a text", owned))
        print(f"idle with sharing on and links open: CPU {on_cpu:.3f} % of one core, {on_wakeups:.2f} wake-ups/s")
        print(f"idle with sharing off:               CPU {off_cpu:.3f} % of one core, {off_wakeups:.2f} wake-ups/s")
        print(f"  ratio on/off: CPU {on_cpu / off_cpu if off_cpu else float('inf'):.2f}x, "
              f"wake-ups {on_wakeups / off_wakeups if off_wakeups else float('inf'):.2f}x")
    finally:
        for t in tools:
            t.close()
        for tray in trays:
            tray.kill()
        for d in desktops:
            d.close()
        L.remove(work)


if __name__ == "__main__":
    main()
