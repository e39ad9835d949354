#!/usr/bin/python3
"""Input must go only to the machine the user chose. A shares its mouse and keyboard with B (its
chosen target, to the right); C, a third desktop with the key that has approved A too, stays on
the LAN. B goes offline: for 25 s (past the 15 s B still counts as heard from) A's
user pushes at the right edge and types. Nothing reaches C's display, A never opens an input link
to C, and A's own windows keep A's input; meanwhile a copy on A still reaches C's clipboard. When
B is back, A drives B again."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from input_bed import A_ID, B_ID, C_ID, KC, L, Bed, push_right  # noqa: E402


def links_to(desktop, from_ip):
    """Established TCP connections from `from_ip` to the desktop's input link port."""
    out = desktop.run("ss", "-Htn", "state", "established", "( sport = :47822 )", capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if from_ip in line]


def main():
    app, tool = sys.argv[1], sys.argv[4]
    with Bed("kvswt", app, tool, hosts=3) as bed:
        lan = bed.lan
        a = bed.desktop(1, "Alfa", {"deviceId": A_ID, "shareSide": "right", "shareTarget": B_ID})
        b = bed.desktop(2, "Bravo", {"deviceId": B_ID, "inputApproved": [A_ID]})
        c = bed.desktop(3, "Charlie", {"deviceId": C_ID, "inputApproved": [A_ID]})
        L.check(L.wait_for(lambda: all(d.has_active_peers() for d in (a, b, c)), 15), "the three machines find each other")
        ua, ub, uc = bed.user(a), bed.user(b), bed.user(c)
        ra, rc = bed.recorder(a), bed.recorder(c)
        c_mark = rc.mark()

        # B online: A's pointer goes to B, the chosen one.
        L.check(push_right(ua, ub, 300, (1, 300)), "A drives B, its chosen target")
        ua.do("move", -50, 0)
        L.check(L.wait_for(lambda: ua.pos()[0] == 1277, 3), "and comes back")

        # B offline: A pushes and types for 25 s.
        b.stop()
        c_before = uc.pos()
        ends, rounds, slowest_copy, kept_on_a, linked = time.monotonic() + 25, 0, 0.0, True, []
        while time.monotonic() < ends:
            mark = ra.mark()
            ua.do("warp", 1000, 400)
            ua.do("move", 300, 0)
            ua.tap(KC["a"])
            kept_on_a = kept_on_a and bool(ra.wait(mark, "KeyPress", timeout=2)) and ua.pos()[0] == 1279
            rounds += 1
            if rounds % 5 == 0:
                text = f"hedef çevrimdışı {time.monotonic_ns()}"
                t = time.monotonic()
                a.copy(text)
                arrived = L.wait_for(lambda: c.paste() == text.encode(), 10, step=0.05)
                slowest_copy = max(slowest_copy, time.monotonic() - t)
                L.check(arrived, "a copy on A still reaches C meanwhile")
            linked += links_to(c, lan.ip(1))
            time.sleep(0.1)
        print(f"{rounds} pushes at the edge with B offline; slowest copy to C {slowest_copy * 1000:.0f} ms", flush=True)
        L.check(kept_on_a, "A's pointer and keys stay on A")
        L.check(not linked, f"A never opens an input link to C ({linked[:2]})")
        L.check(not rc.since(c_mark) and uc.pos() == c_before, f"nothing reached C's display ({rc.since(c_mark)[:3]})")

        # B back: A drives B again.
        bed.start(b)
        L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "B is back on the LAN")
        L.check(push_right(ua, ub, 500, (1, 500), attempts=10), "A drives B again")
        L.check(not rc.since(c_mark), "and still nothing reached C")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
