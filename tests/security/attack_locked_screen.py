#!/usr/bin/python3
"""Input into a locked screen. B's session tells its lock through a screen saver service (the
stand-in of tests/e2e/screensaver_standin.py); A drives B across the screen edge, and a Mac that
B approved links to B from host 3, as an attacker with the key and an approval would.

At the lock: what A held on B (a key and a button) is released, A gets its pointer back and the
Mac's active link is dropped (it is sent back). While locked, nothing the Mac sends (entries,
keys, clicks, wheel, motion) and nothing A pushes at the edge reaches B's display. With the lock
service gone nobody can tell the lock state: it counts as locked and B's log says so. After the
unlock, input flows again from both; the display's own screen saver counts as a lock too."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from input_bed import A_ID, B_ID, KC, L, MAC_ID, Bed, push_right, say  # noqa: E402

USAGE_A, USAGE_SHIFT = 4, 225  # keys as a Mac sends them (HID usages)


def main():
    app, tool = sys.argv[1], sys.argv[4]
    with Bed("kvslk", app, tool, hosts=3) as bed:
        lan = bed.lan
        a = bed.desktop(1, "Alfa", {"deviceId": A_ID, "shareSide": "right"})
        b = bed.desktop(2, "Bravo", {"deviceId": B_ID, "inputApproved": [A_ID, MAC_ID]}, lock=False)

        saver = bed.lock_service(b, "false")
        L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "A and B find each other")
        ua, ub = bed.user(a), bed.user(b)
        rb = bed.recorder(b)

        def nothing_reaches_b(what, act):
            before, mark = ub.pos(), rb.mark()
            act()
            L.check(L.holds_for(lambda: not rb.since(mark) and ub.pos() == before, 1.0),
                    f"{what}: nothing reaches B's display ({rb.since(mark)[:3]}, pointer {ub.pos()} was {before})")

        def mac_attacks(mac):
            """Everything a controller sends, with and without an entry first."""
            mac.send({"t": "enter", "edge": "left", "y": 0.5})
            for message in ({"t": "k", "h": USAGE_A, "d": True}, {"t": "k", "h": USAGE_A, "d": False},
                            {"t": "b", "b": 0, "d": True}, {"t": "b", "b": 0, "d": False},
                            {"t": "w", "x": 0, "y": 240}, {"t": "w", "x": 120, "y": 0}, {"t": "m", "x": 80, "y": 60}):
                mac.send(message)
            return mac.ask(drain=0.5)["got"]

        # 1. Unlocked, A drives B and holds Shift and the left button there; the lock lets go of both.
        L.check(push_right(ua, ub, 300, (1, 300)), "A drives B while B is unlocked")
        mark = rb.mark()
        ua.do("key", KC["shift"], 1)
        ua.do("button", 1, 1)
        L.check(bool(rb.wait(mark, "KeyPress")) and bool(rb.wait(mark, "ButtonPress")), "A holds Shift and a button on B")
        L.check(say(saver, "true"), "B's screen locks")
        L.check(bool(rb.wait(mark, "KeyRelease")) and bool(rb.wait(mark, "ButtonRelease")),
                "the lock releases the held key and button on B (they would repeat into the locker)")
        L.check(L.wait_for(lambda: ua.pos()[0] == 1277, 3), f"and A gets its pointer back at once ({ua.pos()})")
        L.check(L.wait_for(lambda: "fare: ekran kilitlendi; Alfa denetimi bıraktı" in b.log(), 3), "B's log says why")
        ua.do("button", 1, 0)
        ua.do("key", KC["shift"], 0)

        # 2. Locked: A pushing at the edge and typing, and the approved Mac sending everything.
        def a_pushes():
            ua.do("warp", 1000, 300)
            ua.do("move", 300, 0)
            ua.tap(KC["a"])
            ua.click(1)
        nothing_reaches_b("A at the edge while B is locked", a_pushes)
        L.check(ua.pos()[0] == 1277, f"A's pointer stays on A ({ua.pos()})")
        mac = bed.controller(3, lan.ip(2), MAC_ID, "Mac mini")
        L.check(bool(mac.hello.get("ready")), f"the approved Mac links to locked B ({mac.hello})")

        def mac_enters(y):
            """The Mac enters B at height y (0-1) once B has taken the unlock it was told of (until
            then each entry is sent back); the leaves of the refused ones are drained."""
            def entered():
                mac.send({"t": "enter", "edge": "left", "y": y})
                return L.wait_for(lambda: ub.pos() == (1, round(800 * y)), 0.5)
            done = L.wait_for(entered, 10, step=0)
            mac.ask(drain=0.3)
            return done
        got = []
        nothing_reaches_b("the Mac while B is locked", lambda: got.extend(mac_attacks(mac)))
        L.check(any(m.get("t") == "leave" for m in got), "the Mac's entry is refused with a leave")

        # 3. Unlocked, the Mac drives B; the lock drops its active link and releases what it held.
        L.check(say(saver, "false"), "B's screen unlocks")
        L.check(mac_enters(0.5), f"unlocked, the Mac's pointer enters B ({ub.pos()})")
        mark = rb.mark()
        mac.send({"t": "k", "h": USAGE_SHIFT, "d": True})
        L.check(bool(rb.wait(mark, "KeyPress")), "and its key reaches B")
        L.check(say(saver, "true"), "B's screen locks again")
        L.check(bool(rb.wait(mark, "KeyRelease")), "the lock releases the key the Mac held")
        L.check("y" in mac.ask(expect="leave", timeout=3), "and the Mac's link is sent back at once")
        nothing_reaches_b("the Mac's dropped link", lambda: [mac.send(m) for m in (
            {"t": "k", "h": USAGE_A, "d": True}, {"t": "b", "b": 0, "d": True}, {"t": "w", "x": 0, "y": 240},
            {"t": "m", "x": 80, "y": 60})])

        # 4. Nobody can tell the lock state (a locker that tells no one): counted as locked.
        L.check(say(saver, "false"), "B's screen unlocks")
        L.check(mac_enters(0.625), f"the Mac drives B again ({ub.pos()})")
        mark = rb.mark()
        mac.send({"t": "k", "h": USAGE_SHIFT, "d": True})
        L.check(bool(rb.wait(mark, "KeyPress")), "and holds a key there")
        saver.kill()
        saver.wait()
        L.check(bool(rb.wait(mark, "KeyRelease")), "the lock service gone, the held key is released")
        L.check("y" in mac.ask(expect="leave", timeout=3), "and the Mac is sent back")
        L.check(L.wait_for(lambda: "fare: ekran kilidinin durumu öğrenilemiyor" in b.log(), 3),
                "B's log says the lock state cannot be known")
        got = []
        nothing_reaches_b("the Mac while the lock state is unknown", lambda: got.extend(mac_attacks(mac)))
        L.check(any(m.get("t") == "leave" for m in got), "the Mac's entry is refused with a leave")
        nothing_reaches_b("A at the edge while the lock state is unknown", a_pushes)

        # 5. The service is back and says unlocked: input flows again, from both.
        bed.lock_service(b, "false")
        L.check(mac_enters(0.25), f"after the unlock the Mac's pointer enters B ({ub.pos()})")
        mark = rb.mark()
        mac.send({"t": "k", "h": USAGE_A, "d": True})
        mac.send({"t": "k", "h": USAGE_A, "d": False})
        keys = rb.wait(mark, "KeyPress")
        L.check(bool(keys) and keys[-1]["keysym"] == "a", f"after the unlock the Mac's keys reach B ({keys})")
        mac.send({"t": "m", "x": -100, "y": 0})
        L.check("y" in mac.ask(expect="leave", timeout=3), "and the Mac leaves through B's left edge")
        L.check(push_right(ua, ub, 500, (1, 500)), "A drives B again")
        mark = rb.mark()
        ua.tap(KC["c"])
        keys = rb.wait(mark, "KeyPress")
        L.check(bool(keys) and keys[0]["keysym"] == "c", "and A's keys reach B")

        # 6. The display's own screen saver comes on while A drives B: A gets its pointer back, and
        # under the saver neither A nor the Mac reaches B's display. (The X server takes any input,
        # even a released key, as activity that ends the saver: nothing is held here.)
        b.run("xset", "s", "activate", check=False)
        L.check(L.wait_for(lambda: ua.pos()[0] == 1277, 3), f"the display's screen saver gives A its pointer back ({ua.pos()})")
        nothing_reaches_b("A at the edge under the screen saver", a_pushes)
        got = []
        nothing_reaches_b("the Mac under the screen saver", lambda: got.extend(mac_attacks(mac)))
        L.check(any(m.get("t") == "leave" for m in got), "the Mac's entry is refused with a leave")
        b.run("xset", "s", "reset", check=False)
        L.check(push_right(ua, ub, 600, (1, 600)), "the screen saver gone, A drives B again")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
