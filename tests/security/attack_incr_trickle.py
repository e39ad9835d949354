#!/usr/bin/python3
"""A clipboard owner that trickles its content. A program on B takes the clipboard and hands its
text over in increments of one byte every 50 ms: B's main thread must not wait for it (the web page
and the phone API answer at once, a push arriving meanwhile is applied), the read is left at its
deadline and logged, nothing of the trickled text is sent, and real pushes still arrive.

Usage: attack_incr_trickle.py kovela-sync kovela-clip
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import L, Scene  # noqa: E402

LEFT = "pano okuması yarıda bırakıldı: UTF8_STRING (süre doldu)"


def trickle(desktop, clip):
    """An owner on the desktop's display that sends one byte every 50 ms (14 hours for all of it)."""
    owner = desktop.spawn(clip, "serve", "UTF8_STRING", "1000000", "1", "50")
    L.check(owner.stdout.readline().strip() == "owner", "the trickling program owns B's clipboard")
    return owner


def answer_times(desktop, seconds):
    """The slowest answer of B's web page and phone API, asked again and again for a while."""
    slowest = 0.0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for path, key in (("/", []), ("/api/clip", ["-H", f"x-key: {desktop.key}"])):
            t0 = time.monotonic()
            ok = desktop.curl(path, "--max-time", "3", *key, quiet=True)[0] == "200"
            slowest = max(slowest, time.monotonic() - t0 if ok else 99.0)
        time.sleep(0.1)
    return slowest


def main():
    app, clip = sys.argv[1], os.path.abspath(sys.argv[2])
    with Scene("incr-trickle", app, hosts=2) as s:
        L.check(s.push_arrives(), "a real push arrives before the attack")

        # The read is left at its deadline; meanwhile B answers at once.
        owner = trickle(s.b, clip)
        started = time.monotonic()
        slowest = answer_times(s.b, 3)
        L.check(slowest < 1.0, f"B's page and phone API answer during the trickle (slowest {slowest * 1000:.0f} ms)")
        left = L.wait_for(lambda: LEFT in s.log(s.b), 15, step=0.1)
        L.check(bool(left), "the trickled read is left and logged")
        L.check(time.monotonic() - started < 12, "at its deadline, not when the owner is done")
        history = s.a.history() or []
        L.check(not any(item["text"].startswith("abcdef") for item in history), "nothing of the trickled text is sent")
        owner.kill()

        # A push that arrives while the trickle runs is applied (it replaces what was being read).
        owner = trickle(s.b, clip)
        time.sleep(0.5)
        L.check(s.push_arrives(timeout=5), "a push arriving during the trickle is applied on B")
        owner.kill()
        L.check(s.push_arrives(), "a real push still arrives after the attack")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
