#!/usr/bin/python3
"""Pointer motion from an X11 controller to an X11 receiver and to a sway receiver, in one run.

Three hosts on a namespace LAN with one key: A an X11 desktop that drives, B an X11 desktop (Xvfb,
XTEST) and C headless sway without Xwayland (the compositor's virtual pointer); both approved A.
In alternating blocks A drives B, then C (A restarted with the other one as its target, so that
both see the same machine load), and each block times one-pixel relative motions of A's mouse
(kovela-input-tool user on A) until the receiver's pointer has moved:

  X11:  kovela-input-tool watch on B polls XQueryPointer every 50 us;
  sway: a terminal (foot) over C's output reports pointer motion (tests/e2e/terminal_reader.py),
        which counts foot's own handling of the event and its report through the terminal.

All times come from the monotonic clock that the namespaces share.
Usage: bench/wayland-input-bench.py BUILD_DIR [--rounds N] [--runs N]   (needs root)
"""
import argparse
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop, LineTool  # noqa: E402
from procstat import summary  # noqa: E402
from wayland import SwayDesktop  # noqa: E402
from wayland_input_e2e import Reader  # noqa: E402

KEY = "WAYL-INPU-TBEN-CHKY"
A_ID, B_ID, C_ID = "aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc"
STANDIN = os.path.join(HERE, "..", "tests", "e2e", "screensaver_standin.py")


def x11_motion(ua, watcher, runs):
    out = []
    for i in range(runs):
        sent = int(ua.do("move", 1 if i % 2 == 0 else -1, 0).split()[1])
        while True:
            t, _, _ = (int(v) for v in watcher.line().split())
            if t > sent:
                out.append((t - sent) / 1e6)
                break
        time.sleep(0.05)
    return out


def sway_motion(ua, reader, runs):
    out = []
    for i in range(runs):
        mark = reader.mark()
        sent = int(ua.do("move", 1 if i % 2 == 0 else -1, 0).split()[1])
        seen = L.wait_for(lambda: [e["mono"] for e in reader.events("mouse", mark) if e["mono"] > sent], 3, step=0.002)
        if seen:
            out.append((seen[0] - sent) / 1e6)
        time.sleep(0.05)
    return out


def main():
    L.require_root()
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--runs", type=int, default=40)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    app = os.path.join(build, "src", "app", "kovela-sync")
    tool = os.path.join(build, "tests", "tools", "kovela-input-tool")
    work = L.scratch()
    closers = []
    x11, sway = [], []
    try:
        with L.Lan(3, prefix=os.environ.get("NETNS_PREFIX", "kvwib"), subnet=os.environ.get("NETNS_SUBNET", "10.47.222")) as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work,
                        settings={"deviceId": A_ID, "shareInput": True, "shareSide": "right", "welcomed": True})
            b = Desktop(lan, 2, app, KEY, "Bravo", work,
                        settings={"deviceId": B_ID, "shareInput": True, "inputApproved": [A_ID], "welcomed": True})
            c = SwayDesktop(lan, 3, app, KEY, "Charlie", work, x11=False,
                            settings={"deviceId": C_ID, "shareInput": True, "inputApproved": [A_ID], "welcomed": True})
            closers += [a.close, b.close, c.close]
            closers += [t.kill for t in (a.spawn_tray(), b.spawn_tray())]
            for d in (b, c):
                d.start()
                lock = d.spawn("/usr/bin/python3", STANDIN, "false", bus=True)
                lock.stdout.readline()
                closers.append(lock.kill)
            reader = Reader(c)
            closers.append(reader.close)
            ua = LineTool(a, tool, "user")
            ub = LineTool(b, tool, "user")
            watcher = LineTool(b, tool, "watch", "50")
            watcher.line()  # ready
            closers += [ua.close, ub.close, watcher.close]
            settings_file = os.path.join(a.dir, "config", "kovela-sync", "settings.json")

            def drive(target):
                """A restarted with `target` as the machine to its right, and its pointer handed over."""
                a.stop()
                with open(settings_file) as f:
                    stored = json.load(f)
                with open(settings_file, "w") as f:
                    json.dump(dict(stored, shareTarget=target), f)
                a.start()
                L.wait_for(lambda: a.has_active_peers(), 15)
                for _ in range(10):
                    ua.do("warp", 1000, 400)
                    ua.do("move", 300, 0)
                    mark = reader.mark()
                    ua.do("move", 600, 0)
                    if target == B_ID and L.wait_for(lambda: ub.do("pos") == "601 400", 2.5, step=0.05):
                        return True
                    if target == C_ID and L.wait_for(lambda: reader.events("mouse", mark), 2.5, step=0.05):
                        return True
                return False

            for _ in range(args.rounds):
                if not drive(B_ID):
                    raise RuntimeError("A does not drive B")
                x11_motion(ua, watcher, 3)
                x11 += x11_motion(ua, watcher, args.runs)
                ua.do("move", -1000, 0)
                if not drive(C_ID):
                    raise RuntimeError("A does not drive C")
                sway_motion(ua, reader, 3)
                sway += sway_motion(ua, reader, args.runs)
                ua.do("move", -1000, 0)
        print(summary("pointer A -> B (X11 receiver, XTEST)", x11))
        print(summary("pointer A -> C (sway receiver, virtual pointer, seen by a terminal)", sway))
        if x11 and sway:
            print(f"  ratio p50 {sorted(sway)[len(sway) // 2] / sorted(x11)[len(x11) // 2]:.2f}x the X11 receiver")
    finally:
        for close in reversed(closers):
            try:
                close()
            except Exception:  # noqa: BLE001 - cleaning up whatever is left
                pass
        L.remove(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
