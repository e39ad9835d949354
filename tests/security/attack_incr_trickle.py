#!/usr/bin/python3
"""A clipboard owner that trickles its content. A program on B takes the clipboard and hands its
text over in increments of one byte every 50 ms: B's main thread must not wait for it (the web page
and the phone API answer at once, a push arriving meanwhile is applied), the read is left at its
deadline and logged, nothing of the trickled text is sent, and real pushes still arrive.

Then owners that announce a small size (100 bytes, then 1,000,000), stream increments without end
and take the clipboard back after every push, on a B whose panel has been opened once and closed
(its search field stays), and before that with the panel on screen (it redraws its history on
every push): pushes from A every 100 ms are all answered, none waiting on the endless transfer (a
reply held until the read's deadline took 4 s and more; the check allows WAITS_ON_TRANSFER_MS, far
above what a busy machine's scheduling adds). The slowest replies are printed: how fast they are
is bench material (goal 200 ms), not a pass mark.

Usage: attack_incr_trickle.py kovela-sync kovela-clip
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from scene import KEY, L, Scene, memory_kb  # noqa: E402

# Runs on A's host: sealed pushes to B, one every 100 ms for a while; prints each reply's time.
PUSHES = r"""
import base64, hashlib, http.client, json, os, sys, time
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
host, key, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
aes = AESGCM(hashlib.pbkdf2_hmac("sha256", key.strip().upper().encode(), b"morvelta-x7k2", 100_000, 32))
def sealed(message):
    nonce = os.urandom(12)
    out = aes.encrypt(nonce, json.dumps(message).encode(), None)
    return json.dumps({"iv": base64.b64encode(nonce).decode(), "tag": base64.b64encode(out[-16:]).decode(),
                       "data": base64.b64encode(out[:-16]).decode()}).encode()
times, statuses = [], []
end = time.monotonic() + seconds
i = 0
while time.monotonic() < end:
    body = sealed({"v": 1, "id": os.urandom(8).hex(), "from": "abababababab", "name": "Ölçüm", "ts": time.time() * 1000,
                   "text": f"itme {i} {time.monotonic_ns()}"})
    t = time.monotonic()
    try:
        c = http.client.HTTPConnection(host, 47820, timeout=30)
        c.request("POST", "/push", body, {"Content-Type": "application/json"})
        statuses.append(c.getresponse().status)
        c.close()
    except OSError as e:
        statuses.append(repr(e)[:40])
    times.append(time.monotonic() - t)
    i += 1
    time.sleep(0.1)
print(json.dumps({"count": len(times), "slowest_ms": round(max(times) * 1000), "statuses": sorted(set(map(str, statuses)))}))
"""

WAITS_ON_TRANSFER_MS = 1500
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


def push_replies(s, seconds):
    """Sealed pushes from A to B for a while: their count, slowest reply and statuses."""
    out = s.lan.run(1, "/usr/bin/python3", "-c", PUSHES, s.lan.ip(2), KEY, str(seconds), capture_output=True, text=True,
                    timeout=seconds + 120).stdout
    return json.loads(out or "{}")


def endless(s, clip, announce):
    """An owner on B that announces `announce` bytes and sends 4 KiB increments without end."""
    owner = s.b.spawn(clip, "serve", "UTF8_STRING", "0", "4096", "0", str(announce))
    L.check(owner.stdout.readline().strip() == "owner", f"the endless owner ({announce} announced) owns B's clipboard")
    return owner


def main():
    app, clip = sys.argv[1], os.path.abspath(sys.argv[2])
    with Scene("incr-trickle", app, hosts=2) as s:
        # The panel opened once, as a user does: its search field stays and follows the clipboard.
        s.b.stop()
        s.b.start(before=s.before, args=["--open-panel"])
        L.check(L.wait_for(lambda: s.a.has_active_peers() and s.b.has_active_peers(), 15), "B is back")
        L.check(bool(L.wait_for(lambda: s.b.windows("Kovela Sync"), 15)), "B's panel has been opened")
        on_screen = push_replies(s, 3)
        owner = endless(s, clip, 100)
        on_screen_attack = push_replies(s, 8)
        owner.kill()
        owner.wait()
        print(f"with B's panel on screen: pushes {on_screen}; during an endless stream {on_screen_attack}", flush=True)
        L.check(L.wait_for(lambda: s.b.windows("Kovela Sync"), 1), "B's panel stayed on screen all along")
        L.check(on_screen_attack.get("statuses") == ["200"] and on_screen_attack.get("count", 0) >= 20
                and on_screen_attack.get("slowest_ms", 99999) < WAITS_ON_TRANSFER_MS,
                f"with the panel on screen, every push is answered during the endless stream, none waiting on it "
                f"({on_screen_attack.get('slowest_ms')} ms)")
        s.b.run("xdotool", "key", "Escape")
        L.check(bool(L.wait_for(lambda: not s.b.windows("Kovela Sync"), 5)), "B's panel is closed again")
        quiet = push_replies(s, 3)
        print(f"pushes with no attack: {quiet}", flush=True)
        for announce in (100, 1_000_000):
            rss0, _ = memory_kb(s.b)
            owner = endless(s, clip, announce)
            during = push_replies(s, 8)
            rss1, _ = memory_kb(s.b)
            owner.kill()
            owner.wait()
            print(f"pushes during an endless stream announced as {announce} bytes: {during}; "
                  f"B RSS {rss0 / 1024:.1f} MB before, {rss1 / 1024:.1f} MB after", flush=True)
            L.check(during.get("statuses") == ["200"] and during.get("count", 0) >= 20,
                    f"every push is answered during the endless stream ({announce} announced)")
            L.check(during.get("slowest_ms", 99999) < WAITS_ON_TRANSFER_MS,
                    f"no push reply waits on the transfer (slowest {during.get('slowest_ms')} ms, {announce} announced)")
            L.check(rss1 - rss0 < 64 * 1024, f"B's memory stays put (+{(rss1 - rss0) / 1024:.1f} MB)")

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
