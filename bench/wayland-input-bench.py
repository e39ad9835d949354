#!/usr/bin/python3
"""Pointer motion from an X11 controller to an X11, a sway and a KWin receiver, in one run.

Four hosts on a namespace LAN with one key: A an X11 desktop that drives, B an X11 desktop (Xvfb,
XTEST), C headless sway without Xwayland (the compositor's virtual pointer) and D headless KWin
(its fake input; skipped where kwin_wayland is missing); all approved A. In alternating blocks A
drives B, then C, then D (A restarted with the next one as its target, so that all see the same
machine load), and each block times one-pixel relative motions of A's mouse (kovela-input-tool
user on A) until the receiver's pointer has moved:

  X11:  kovela-input-tool watch on B polls XQueryPointer every 50 us;
  sway: a terminal (foot) over C's output reports pointer motion (tests/e2e/terminal_reader.py),
        which counts foot's own handling of the event and its report through the terminal;
  KWin: a full-screen Qt window (kovela-event-window) over D's output reports its mouse events.

All times come from the monotonic clock that the namespaces share.
Usage: bench/wayland-input-bench.py BUILD_DIR [--rounds N] [--runs N]
       (needs root; targets kovela-sync, kovela-input-tool and kovela-event-window)
"""
import argparse
import json
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop, LineTool  # noqa: E402
from procstat import summary  # noqa: E402
from wayland import SwayDesktop  # noqa: E402
from wayland_input_e2e import EventWindow, Reader, kwin_receiver  # noqa: E402

KEY = "WAYL-INPU-TBEN-CHKY"
A_ID, B_ID, C_ID, D_ID = "aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd"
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


def window_motion(ua, window, kind, runs):
    """ms from each motion to the first `kind` event after it in a window on the receiver."""
    out = []
    for i in range(runs):
        mark = window.mark()
        sent = int(ua.do("move", 1 if i % 2 == 0 else -1, 0).split()[1])
        seen = L.wait_for(lambda: [e["mono"] for e in window.events(kind, mark) if e["mono"] > sent], 3, step=0.002)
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
    window_tool = os.path.join(build, "tests", "tools", "kovela-event-window")
    work = L.scratch()
    closers = []
    x11, sway, kwin = [], [], []
    with_kwin = shutil.which("kwin_wayland") is not None
    try:
        with L.Lan(4 if with_kwin else 3, prefix=os.environ.get("NETNS_PREFIX", "kvwib"), subnet=os.environ.get("NETNS_SUBNET", "10.47.222")) as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work,
                        settings={"deviceId": A_ID, "shareInput": True, "shareSide": "right", "welcomed": True})
            b = Desktop(lan, 2, app, KEY, "Bravo", work,
                        settings={"deviceId": B_ID, "shareInput": True, "inputApproved": [A_ID], "welcomed": True})
            c = SwayDesktop(lan, 3, app, KEY, "Charlie", work, x11=False,
                            settings={"deviceId": C_ID, "shareInput": True, "inputApproved": [A_ID], "welcomed": True})
            closers += [a.close, b.close, c.close]
            closers += [t.kill for t in (a.spawn_tray(), b.spawn_tray())]
            receivers = [b, c]
            if with_kwin:
                d, _ = kwin_receiver(lan, 4, app, KEY, "Delta", work,
                                     {"deviceId": D_ID, "shareInput": True, "inputApproved": [A_ID], "welcomed": True})
                closers.append(d.close)
                window = EventWindow(d, window_tool)
                closers.append(window.close)
                L.wait_for(lambda: window.events("ready"), 20)
                receivers.append(d)
            for r in receivers:
                r.start()
                lock = r.spawn("/usr/bin/python3", STANDIN, "false", bus=True)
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
                    marks = (reader.mark(), window.mark() if with_kwin else 0)
                    ua.do("move", 600, 0)
                    if target == B_ID and L.wait_for(lambda: ub.do("pos") == "601 400", 2.5, step=0.05):
                        return True
                    if target == C_ID and L.wait_for(lambda: reader.events("mouse", marks[0]), 2.5, step=0.05):
                        return True
                    if target == D_ID and L.wait_for(lambda: window.events("move", marks[1]), 2.5, step=0.05):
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
                window_motion(ua, reader, "mouse", 3)
                sway += window_motion(ua, reader, "mouse", args.runs)
                ua.do("move", -1000, 0)
                if with_kwin:
                    if not drive(D_ID):
                        raise RuntimeError("A does not drive D")
                    window_motion(ua, window, "move", 3)
                    kwin += window_motion(ua, window, "move", args.runs)
                    ua.do("move", -1000, 0)
        print(summary("pointer A -> B (X11 receiver, XTEST)", x11))
        print(summary("pointer A -> C (sway receiver, virtual pointer, seen by a terminal)", sway))
        if with_kwin:
            print(summary("pointer A -> D (KWin receiver, fake input, seen by a Qt window)", kwin))
        for label, values in (("sway", sway), ("KWin", kwin)):
            if x11 and values:
                print(f"  {label}: p50 {sorted(values)[len(values) // 2] / sorted(x11)[len(x11) // 2]:.2f}x the X11 receiver")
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
