#!/usr/bin/python3
"""End to end: a sway desktop drives an X11 desktop. A is headless sway (no Xwayland), where the
program watches its input through a strip along the right edge of the output (layer shell, pointer
lock, relative motion, the keyboard while driving); B is an X11 desktop (Xvfb) to its right that has
approved A. Then B drives A (A has approved B too): B's pointer brought onto A's strip is B's input
posted on A's seat, and A must not take it for its own crossing.

A's user acts through a virtual pointer and keyboard of its own on sway's seat
(kovela-wl-user), which sway treats as any input device; what B's applications get is read
with the Xvfb tools (kovela-input-tool user and record).

Usage: wayland_drive_e2e.py path/to/kovela-sync path/to/kovela-input-tool path/to/kovela-wl-user
       (needs root)
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, HERE)
import lan as L  # noqa: E402
from desktop import Desktop, LineTool  # noqa: E402
from input_e2e import Recorder, User  # noqa: E402
from wayland import SwayDesktop  # noqa: E402
from wayland_input_e2e import Reader  # noqa: E402

STANDIN = os.path.join(HERE, "screensaver_standin.py")
KEY = "INPT-WAYL-DRIV-E2E0"
A_ID, B_ID = "aaaaaaaaaaaa", "bbbbbbbbbbbb"
BTN_LEFT = 272
EV = {"a": 30, "b": 48, "shift": 42}  # evdev key codes on A


def push_right(a, ua, ub, y, attempts=8):
    """Places A's pointer at (1000, y) with sway's own cursor command, then pushes it 300 px right
    with the virtual pointer, until B's pointer is at its left edge at that height (the link may
    still be on its way: a push without it waits 2 s before the next counts)."""
    for _ in range(attempts):
        a.run("swaymsg", f"seat seat0 cursor set 1000 {y}", capture_output=True)
        ua.do("move", 300, 0)
        if L.wait_for(lambda: ub.pos() == (1, y), 2.5, step=0.05):
            return True
    return False


def main():
    L.require_root()
    for tool in ("sway", "foot", "setpriv"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            print(f"{tool} is not installed (scripts/install-deps.sh)", file=sys.stderr)
            return 77 if os.environ.get("KOVELA_REQUIRE_SERVICES") != "1" else 1
    app, tool, wl_user = (os.path.abspath(arg) for arg in sys.argv[1:4])
    work = L.scratch()
    closers = []
    try:
        with L.Lan(2, prefix=os.environ.get("NETNS_PREFIX", "kvwd"), subnet=os.environ.get("NETNS_SUBNET", "10.47.226")) as lan:
            a = SwayDesktop(lan, 1, app, KEY, "Alfa", work, x11=False,
                            settings={"deviceId": A_ID, "shareInput": True, "shareSide": "right", "inputApproved": [B_ID],
                                      "welcomed": True})
            closers.append(a.close)
            b = Desktop(lan, 2, app, KEY, "Bravo", work,
                        settings={"deviceId": B_ID, "shareInput": True, "shareSide": "left", "inputApproved": [A_ID],
                                  "welcomed": True})
            closers.append(b.close)
            # A tray on B, as a user has (without one the program opens its panel, which holds the keyboard).
            tray = b.spawn("trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24",
                           "--SetDockType", "true", "--expand", "false")
            closers.append(tray.kill)
            a.start()
            b.start()
            b_lock = b.spawn("/usr/bin/python3", STANDIN, "false", bus=True, stdin=subprocess.PIPE)
            closers.append(b_lock.kill)
            L.check(b_lock.stdout.readline().strip() == "ready", "B's session has a screen saver service")
            L.check(L.wait_for(lambda: "fare: Wayland'de yönetir ve yönetilir: " in a.log(), 10),
                    f"A logs that on sway it drives as well as being driven ({[l for l in a.log().splitlines() if 'fare:' in l]})")
            L.check(L.wait_for(lambda: "fare: dinleyici açık" in a.log(), 10), "A watches its input")
            L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "A and B find each other")

            ua = LineTool(a, wl_user)
            ub, rb = User(b, tool), Recorder(b, tool)
            closers += [ua.close, ub.close, rb.close]
            L.check(ua.do("move", 0, 0).startswith("ok "), "A's user has a pointer and keyboard on sway's seat")

            L.check(push_right(a, ua, ub, 200), f"A's pointer pushed at sway's right edge appears at B's left edge ({ub.pos()})")
            ua.do("move", 30, 40)
            L.check(L.wait_for(lambda: ub.pos() == (31, 240), 3), f"a relative move on A moves B's pointer as much ({ub.pos()})")

            mark = rb.mark()
            ua.do("button", BTN_LEFT, 1)
            ua.do("button", BTN_LEFT, 0)
            presses = rb.wait(mark, "ButtonPress")
            L.check(bool(presses) and presses[0]["button"] == 1 and bool(rb.wait(mark, "ButtonRelease")),
                    f"a click on A arrives on B as button 1, pressed and released ({presses})")

            # Wheel notches: one up, two down, as X's wheel buttons 4 and 5 on B.
            mark = rb.mark()
            ua.do("wheel", -1)
            ua.do("wheel", 2)
            wheel = L.wait_for(lambda: [e["button"] for e in rb.since(mark, "ButtonPress")] == [4, 5, 5] and rb.since(mark, "ButtonPress"), 3)
            L.check(bool(wheel), f"wheel notches on A arrive on B as one click up and two down ({[e['button'] for e in rb.since(mark, 'ButtonPress')]})")

            mark = rb.mark()
            for code, down in ((EV["a"], 1), (EV["a"], 0), (EV["shift"], 1), (EV["b"], 1), (EV["b"], 0), (EV["shift"], 0)):
                ua.do("key", code, down)
            keys = rb.wait(mark, "KeyPress", 3)
            L.check(bool(keys) and [k["keysym"] for k in keys] == ["a", "Shift_L", "B"],
                    f"keys typed on A's keyboard arrive on B as typed ({[k['keysym'] for k in keys or []]})")

            # Back through B's left edge: B hands the pointer back and A's lock is let go, so the
            # next push crosses again (only a pointer that left the strip can enter it again).
            ua.do("move", -50, 0)
            ua.do("move", -40, 10)
            L.check(L.holds_for(lambda: ub.pos() == (31, 240), 0.5), f"once back, A's motion stays on A ({ub.pos()})")
            L.check(push_right(a, ua, ub, 500), f"A's pointer crosses again, lower down ({ub.pos()})")

            # The link drops while A drives B (B's program ends): A lets go at once, and its
            # pointer and keyboard are its own again: a new B takes the next push.
            b.stop()
            b_lock.kill()
            b.start()
            b_lock = b.spawn("/usr/bin/python3", STANDIN, "false", bus=True, stdin=subprocess.PIPE)
            closers.append(b_lock.kill)
            L.check(b_lock.stdout.readline().strip() == "ready", "the new B's session has a screen saver service")
            L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "B comes back")
            L.check(push_right(a, ua, ub, 300), f"after the link dropped mid-drive, A's pointer crosses to the new B ({ub.pos()}; "
                    f"{[l for l in a.log().splitlines()[-8:]]}, {[l for l in b.log().splitlines() if 'fare:' in l][-6:]})")
            ua.do("move", -50, 0)

            # The other way round: B drives A; its pointer enters A next to A's right edge and one
            # step right puts it on A's strip. That is B's input posted on A's seat, not A's user's: A does not take over (it
            # would lock its pointer on the strip), and B's motion moves A's pointer on.
            a_lock = a.spawn("/usr/bin/python3", STANDIN, "false", bus=True, stdin=subprocess.PIPE)
            closers.append(a_lock.kill)
            L.check(a_lock.stdout.readline().strip() == "ready", "A's session has a screen saver service")
            reader = Reader(a)
            closers.append(reader.close)
            L.check(bool(reader.ready), "a native Wayland window covers A's output and has the focus")
            # Where the terminal puts a layout pixel (sway's own cursor command places the pointer).
            # The first place may be where the pointer enters the window, which it does not report.
            offsets = []
            for xy in (90, 100, 110):
                mark = reader.mark()
                a.run("swaymsg", f"seat seat0 cursor set {xy} {xy}", capture_output=True)
                placed = L.wait_for(lambda: reader.pointer(mark), 1)
                if placed:
                    offsets.append(placed[0] - xy)
            L.check(len(offsets) >= 2 and len(set(offsets)) == 1, f"A's window reports where sway put the pointer (offsets {offsets})")
            offset = offsets[-1] if offsets else 0

            def reported():
                mark = reader.mark()
                ub.do("move", -20, 0)
                return L.wait_for(lambda: reader.pointer(mark), 0.4, step=0.05)

            seen = None
            for _ in range(6):
                # B's pointer pushed at B's left edge (the link from B may still be on its way: a push
                # without it waits 2 s before the next counts); then steps left, reported by A's
                # window once the pointer moves within it (not on entering it).
                ub.do("warp", 300, 400)
                ub.do("move", -400, 0)
                seen = L.wait_for(reported, 2.5, step=0)
                if seen:
                    break
            L.check(bool(seen), f"B's pointer enters A and moves in A's window ({seen})")
            # Back to A's last column (A puts an entering pointer next to it), on A's strip: the
            # pointer rests there while B keeps driving.
            ub.do("move", 1279 - (seen[0] - offset) if seen else 0, 0)
            parked = lambda: ub.pos() == (0, 400)  # noqa: E731 - B puts its pointer back after each of its motions
            L.check(L.wait_for(parked, 2) and L.holds_for(parked, 0.5), f"B's pointer stays parked while it drives A ({ub.pos()})")
            again = L.wait_for(reported, 2.5, step=0)
            L.check(bool(again) and again[0] < seen[0] + 20,
                    f"B's motion moves A's pointer off A's edge strip: A did not take its pointer for itself ({again}, {seen})")
            L.check("geri gönderdi" not in b.log(), "and A never sent B's pointer back")
    finally:
        for close in reversed(closers):
            try:
                close()
            except Exception:  # noqa: BLE001 - cleaning up whatever is left
                pass
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
