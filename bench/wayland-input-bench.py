#!/usr/bin/python3
"""Pointer motion from an X11 controller to an X11, a sway, a KWin and a GNOME receiver, in one run.

Five hosts on a namespace LAN with one key: A an X11 desktop that drives, B an X11 desktop (Xvfb,
XTEST), C headless sway without Xwayland (the compositor's virtual pointer), D headless KWin (its
fake input; skipped where kwin_wayland is missing) and E headless mutter with PipeWire (GNOME's
remote-desktop session, absolute motion through a screen cast; skipped where mutter or pipewire
is missing); all approved A. In alternating blocks A drives B, then C, D and E (A restarted with
the next one as its target, so that all see the same machine load), and each block times:

  - one-pixel relative motions of A's mouse (kovela-input-tool user on A) until the receiver's
    pointer has moved;
  - edge crossings: A's pointer pushed from x 1000 against its right edge, from the motion that
    reaches the edge to the first motion on the receiver (the link is open: the entry, its
    approval check and the first position), then back through the receiver's left edge.

How the receiver's pointer is seen:
  X11:    kovela-input-tool watch on B polls XQueryPointer every 50 us;
  sway:   a terminal (foot) over C's output reports pointer motion (tests/e2e/terminal_reader.py),
          which counts foot's own handling of the event and its report through the terminal;
  KWin, GNOME: a full-screen Qt window (kovela-event-window) over the output reports its mouse
          events.

All times come from the monotonic clock that the namespaces share.
Usage: bench/wayland-input-bench.py BUILD_DIR [--rounds N] [--runs N] [--edges N]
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
from pointer_timing import x11_first, x11_motion  # noqa: E402
from procstat import summary  # noqa: E402
from wayland import MutterDesktop, SwayDesktop  # noqa: E402
from wayland_input_e2e import EventWindow, Reader, kwin_receiver  # noqa: E402

KEY = "WAYL-INPU-TBEN-CHKY"
A_ID, B_ID, C_ID, D_ID, E_ID = "aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee"
STANDIN = os.path.join(HERE, "..", "tests", "e2e", "screensaver_standin.py")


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


def edge_crossings(ua, first_after, runs, misses):
    """ms from the motion that pushes A's pointer against its right edge (the pointer brought to
    the edge, then 5 px on) to the receiver's first motion after it (first_after(sent) gives its
    time in ns, or None when the crossing did not happen), each crossing followed by the way back."""
    out = []
    L.wait_for(lambda: int(ua.do("pos").split()[0]) < 1279, 3)
    for i in range(runs):
        # Each entry at another height than the last exit: the receiver's pointer moves on entry.
        ua.do("warp", 1000, 300 + 40 * (i % 2))
        ua.do("move", 300, 0)
        sent = int(ua.do("move", 5, 0).split()[1])
        seen = first_after(sent)
        if seen:
            out.append((seen - sent) / 1e6)
        else:
            misses[0] += 1
        # Back (from the receiver, or along A where the push did not cross).
        ua.do("move", -1000, 0)
        L.wait_for(lambda: int(ua.do("pos").split()[0]) < 1279, 3)
    return out


def window_first(window, kind):
    """first_after for a window on the receiver that reports `kind` events."""
    def first(sent):
        seen = L.wait_for(lambda: [e["mono"] for e in window.events(kind) if e["mono"] > sent], 3, step=0.002)
        return seen[0] if seen else None
    return first


def main():
    L.require_root()
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--edges", type=int, default=10)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    app = os.path.join(build, "src", "app", "kovela-sync")
    tool = os.path.join(build, "tests", "tools", "kovela-input-tool")
    window_tool = os.path.join(build, "tests", "tools", "kovela-event-window")
    work = L.scratch()
    closers = []
    x11, sway, kwin, gnome = [], [], [], []
    edges = {"X11": [], "sway": [], "KWin": [], "GNOME": []}
    misses = [0]
    with_kwin = shutil.which("kwin_wayland") is not None
    with_gnome = shutil.which("mutter") is not None and shutil.which("pipewire") is not None
    try:
        with L.Lan(5, prefix=os.environ.get("NETNS_PREFIX", "kvwib"), subnet=os.environ.get("NETNS_SUBNET", "10.47.222")) as lan:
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
            if with_gnome:
                e = MutterDesktop(lan, 5, app, KEY, "Echo", work,
                                  settings={"deviceId": E_ID, "shareInput": True, "inputApproved": [A_ID], "welcomed": True})
                closers.append(e.close)
                pipewire = e.spawn_in_gnome("pipewire")
                closers.append(pipewire.kill)
                gnome_window = EventWindow(e, window_tool)
                closers.append(gnome_window.close)
                L.wait_for(lambda: gnome_window.events("ready"), 20)
                e.start_in_gnome()
                if not L.wait_for(lambda: "mutlak konum" in e.log(), 15):
                    raise RuntimeError("E is not driven by absolute positions: " + e.log()[-2000:])
                receivers.append(e)
            for r in receivers:
                if r is not receivers[-1] or not with_gnome:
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
                print(f"driving {target}", file=sys.stderr, flush=True)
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
                    marks = (reader.mark(), window.mark() if with_kwin else 0, gnome_window.mark() if with_gnome else 0)
                    ua.do("move", 600, 0)
                    if target == B_ID and L.wait_for(lambda: ub.do("pos") == "601 400", 2.5, step=0.05):
                        return True
                    if target == C_ID and L.wait_for(lambda: reader.events("mouse", marks[0]), 2.5, step=0.05):
                        return True
                    if target == D_ID and L.wait_for(lambda: window.events("move", marks[1]), 2.5, step=0.05):
                        return True
                    if target == E_ID and L.wait_for(lambda: gnome_window.events("move", marks[2]), 2.5, step=0.05):
                        return True
                return False

            for _ in range(args.rounds):
                if not drive(B_ID):
                    raise RuntimeError("A does not drive B")
                x11_motion(ua, watcher, 3)
                x11 += x11_motion(ua, watcher, args.runs)
                ua.do("move", -1000, 0)
                edges["X11"] += edge_crossings(ua, x11_first(watcher), args.edges, misses)
                # The Wayland receivers: target, the window that reports its pointer, the event
                # kind it reports motion as, and where the figures go.
                blocks = [(C_ID, reader, "mouse", "sway", sway)]
                if with_kwin:
                    blocks.append((D_ID, window, "move", "KWin", kwin))
                if with_gnome:
                    blocks.append((E_ID, gnome_window, "move", "GNOME", gnome))
                for target, seen_by, kind, label, values in blocks:
                    if not drive(target):
                        raise RuntimeError(f"A does not drive the {label} receiver")
                    window_motion(ua, seen_by, kind, 3)
                    values += window_motion(ua, seen_by, kind, args.runs)
                    ua.do("move", -1000, 0)
                    edges[label] += edge_crossings(ua, window_first(seen_by, kind), args.edges, misses)
        print(summary("pointer A -> B (X11 receiver, XTEST)", x11))
        print(summary("pointer A -> C (sway receiver, virtual pointer, seen by a terminal)", sway))
        if with_kwin:
            print(summary("pointer A -> D (KWin receiver, fake input, seen by a Qt window)", kwin))
        if with_gnome:
            print(summary("pointer A -> E (GNOME receiver, mutter remote desktop, seen by a Qt window)", gnome))
        for label, values in edges.items():
            if len(values) >= 2:
                print(summary(f"edge crossing A -> {label} receiver (edge reached to first motion there)", values))
        print(f"edge pushes that brought no motion on the receiver within 3 s: {misses[0]}")
        for label, values in (("sway", sway), ("KWin", kwin), ("GNOME", gnome)):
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
