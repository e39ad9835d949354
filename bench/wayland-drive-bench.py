#!/usr/bin/python3
"""Driving an X11 desktop from an X11 controller and from a headless-sway controller, in one run.

Three hosts on a namespace LAN with one key: A an X11 desktop (Xvfb) that drives, S headless sway
without Xwayland that drives (the program watches its input through a one-pixel strip along the
output's right edge on the overlay layer, locks the pointer there and reads relative motion), and
B an X11 desktop (Xvfb, XTEST) to the right of both that approved both. Both controllers run all
along, so that both blocks see the same machine load; in alternating blocks A drives B, then S
drives B, and each block times:

  - motion: once the controller has taken B's pointer (a crossing, then 600 px on, away from
    B's edges), one-pixel relative motions of the controller's pointer (right and left in turn),
    from the clock read just before the motion was posted (A: kovela-input-tool user, before its
    XTEST request; S: kovela-wl-user, before its virtual-pointer request on sway's seat) to B's
    first pointer change after it; a motion with no change on B within 3 s is counted as lost;
  - edge crossings: the controller's pointer first made its own again at (1000, y), checked (A:
    XTEST warp, the position read back; S: sway's own cursor command, the position reported by a
    terminal (foot) over the output, which sees no pointer locked on the strip), then moved 278 px
    (one pixel short of the right edge) and 5 px onto the edge; from the clock read before that
    last motion to B's first pointer change after it (the link is already open: the entry, its
    approval check and the first position). A change on B before the last motion (the 278 px
    crossed already) is left out and counted; none within 3 s is a missed push, pushed again (at most 3 times). Then back: 1000 px
    left, through B's left edge, which hands the pointer back (not timed).

B's pointer is seen by kovela-input-tool watch on B, which polls XQueryPointer every 50 us and
stamps each change. All times come from the monotonic clock that the namespaces share.
Usage: bench/wayland-drive-bench.py BUILD_DIR [--rounds N] [--runs N] [--edges N]
       (needs root; targets kovela-sync, kovela-input-tool and kovela-wl-user)
"""
import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop, LineTool  # noqa: E402
from pointer_timing import x11_change, x11_motion  # noqa: E402
from procstat import load, summary  # noqa: E402
from wayland import SwayDesktop  # noqa: E402
from wayland_input_e2e import Reader  # noqa: E402

KEY = "WAYL-DRIV-EBEN-CHKY"
A_ID, S_ID, B_ID = "aaaaaaaaaaaa", "cccccccccccc", "bbbbbbbbbbbb"
STANDIN = os.path.join(HERE, "..", "tests", "e2e", "screensaver_standin.py")
EDGE = 1279  # the last column of the controllers' 1280-pixel-wide screens


class X11Controller:
    def __init__(self, user):
        self.user = user

    def place(self, y):
        """A's pointer its own (not parked at the edge while A drives B) at (EDGE - 279, y)."""
        if int(self.user.do("pos").split()[0]) >= EDGE:
            return False
        self.user.do("warp", EDGE - 279, y)
        return self.user.do("pos") == f"{EDGE - 279} {y}"


class SwayController:
    def __init__(self, desktop, user, reader):
        self.desktop, self.user, self.reader = desktop, user, reader
        self.offset = None

    def _set(self, x, y):
        """sway's cursor placed at (x, y); where the terminal reported it, or None (the pointer is
        locked on the strip: the terminal does not see it)."""
        mark = self.reader.mark()
        self.desktop.run("swaymsg", f"seat seat0 cursor set {x} {y}", capture_output=True)
        return L.wait_for(lambda: self.reader.pointer(mark), 0.5, step=0.005)

    def calibrate(self):
        """The terminal's pixel for a layout pixel (its first report may be the pointer entering it)."""
        offsets = set()
        for xy in (90, 100, 110):
            seen = self._set(xy, xy)
            if seen:
                offsets.add(seen[0] - xy)
        if len(offsets) != 1:
            raise RuntimeError(f"S's terminal does not report where sway puts the pointer ({offsets})")
        self.offset = offsets.pop()

    def place(self, y):
        """S's pointer its own (the terminal sees it, so it is not locked on the strip) at
        (EDGE - 279, y). Only a report of this very place counts: the pointer let go at the end of
        the last crossing is moved off the strip by the program, which the terminal reports too."""
        seen = self._set(EDGE - 279, y)
        return bool(seen) and seen[0] == EDGE - 279 + self.offset


def push(controller, watcher):
    """From where place() put it, the controller's pointer 278 px right (one pixel short of its
    edge), then 5 px onto the edge: ms from that last motion to B's first pointer change after it,
    None when B's pointer did not change within 3 s, "early" when it changed before that motion
    (the 278 px crossed already: the pointer was not where placed)."""
    mark = time.monotonic_ns()
    controller.user.do("move", 278, 0)
    sent = int(controller.user.do("move", 5, 0).split()[1])
    change = x11_change(watcher, mark)
    if change and change[0] < sent:
        return "early"
    return (change[0] - sent) / 1e6 if change else None


def crossings(controller, watcher, runs, misses, early):
    """ms from the motion that brings the controller's pointer onto its right edge to B's first
    pointer change after it; each crossing followed by the way back through B's left edge."""
    out = []
    for i in range(runs):
        # Each entry at another height than the last exit: B's pointer moves on entry.
        y = 300 + 40 * (i % 2)
        for _ in range(3):
            if not L.wait_for(lambda: controller.place(y), 5, step=0.01):
                raise RuntimeError("the controller's pointer does not come back to it")
            seen = push(controller, watcher)
            if seen is None:
                # Pushed again after the 3 s waited (longer than the edge's back-off after a push
                # that found no link).
                misses[0] += 1
                controller.user.do("move", -1000, 0)  # off the edge again, on the controller
                continue
            if seen == "early":
                early[0] += 1
            else:
                out.append(seen)
            break
        controller.user.do("move", -1000, 0)
    return out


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
    wl_user = os.path.join(build, "tests", "tools", "kovela-wl-user")
    work = L.scratch()
    closers = []
    motion = {"X11": [], "sway": []}
    edges = {"X11": [], "sway": []}
    misses = {"X11": [0], "sway": [0]}
    lost = {"X11": [0], "sway": [0]}
    early = {"X11": [0], "sway": [0]}
    loads = []
    driver = {"shareInput": True, "shareSide": "right", "shareTarget": B_ID, "welcomed": True}
    try:
        with L.Lan(3, prefix=os.environ.get("NETNS_PREFIX", "kvwdb"), subnet=os.environ.get("NETNS_SUBNET", "10.47.227")) as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work, settings=dict(driver, deviceId=A_ID))
            s = SwayDesktop(lan, 2, app, KEY, "Sierra", work, x11=False, settings=dict(driver, deviceId=S_ID))
            b = Desktop(lan, 3, app, KEY, "Bravo", work,
                        settings={"deviceId": B_ID, "shareInput": True, "inputApproved": [A_ID, S_ID], "welcomed": True})
            closers += [a.close, s.close, b.close]
            # Trays on the X11 desktops, as a user has (without one the program opens its panel).
            closers += [t.kill for t in (a.spawn_tray(), b.spawn_tray())]
            for d in (a, s, b):
                d.start()
            lock = b.spawn("/usr/bin/python3", STANDIN, "false", bus=True)
            lock.stdout.readline()
            closers.append(lock.kill)
            if not L.wait_for(lambda: "fare: dinleyici açık" in s.log(), 10):
                raise RuntimeError("S does not watch its input on sway: " + s.log()[-2000:])
            if not L.wait_for(lambda: a.has_active_peers() and s.has_active_peers() and b.has_active_peers(), 15):
                raise RuntimeError("the three do not find each other")
            reader = Reader(s)
            closers.append(reader.close)
            if not reader.ready:
                raise RuntimeError("no terminal over S's output")
            ua = LineTool(a, tool, "user")
            us = LineTool(s, wl_user)
            watcher = LineTool(b, tool, "watch", "50")
            watcher.line()  # ready
            closers += [ua.close, us.close, watcher.close]
            sway = SwayController(s, us, reader)
            sway.calibrate()
            controllers = (("X11", X11Controller(ua)), ("sway", sway))

            def hand_over(controller):
                """The controller drives B: a crossing that moves B's pointer (the link may still be
                on its way: a push without it waits 2 s before the next counts)."""
                for _ in range(10):
                    if not L.wait_for(lambda: controller.place(400), 5, step=0.01):
                        continue
                    if push(controller, watcher) is not None:
                        # B's pointer away from its edges, where the motions are timed.
                        controller.user.do("move", 600, 0)
                        return True
                    time.sleep(2)  # the edge's back-off after a push that found no link
                return False

            for _ in range(args.rounds):
                for label, controller in controllers:
                    print(f"{label} controller drives B", file=sys.stderr, flush=True)
                    if not hand_over(controller):
                        raise RuntimeError(f"the {label} controller does not drive B")
                    x11_motion(controller.user, watcher, 3)
                    motion[label] += x11_motion(controller.user, watcher, args.runs, lost[label])
                    controller.user.do("move", -1000, 0)
                    edges[label] += crossings(controller, watcher, args.edges, misses[label], early[label])
                    loads.append(load())
        print(f"load averages after each block: {', '.join(loads)}")
        print(summary("pointer A -> B (X11 controller, XTEST)", motion["X11"]))
        print(summary("pointer S -> B (sway controller, virtual pointer, edge strip, locked pointer)", motion["sway"]))
        print(summary("edge crossing A -> B (X11 controller; edge reached to first motion on B)", edges["X11"]))
        print(summary("edge crossing S -> B (sway controller; strip entered to first motion on B)", edges["sway"]))
        print(f"one-pixel motions that brought no change on B within 3 s: X11 {lost['X11'][0]}, sway {lost['sway'][0]}")
        print(f"crossings left out, B's pointer moved before the push (placed wrong): X11 {early['X11'][0]}, sway {early['sway'][0]}")
        print(f"edge pushes that brought no motion on B within 3 s: X11 {misses['X11'][0]}, sway {misses['sway'][0]}")
        for what, values in (("motion", motion), ("edge crossing", edges)):
            x11, sway_values = sorted(values["X11"]), sorted(values["sway"])
            if len(x11) >= 2 and len(sway_values) >= 2:
                print(f"  {what}: sway/X11 p50 {sway_values[len(sway_values) // 2] / x11[len(x11) // 2]:.2f}x")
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
