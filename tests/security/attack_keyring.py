#!/usr/bin/python3
"""A keyring that cannot or will not answer. B's Secret Service is locked (its unlock prompt goes
unanswered), has no default collection, never answers, or there is no session bus at all. In every
case B starts and listens at once, syncs with the key it has, and the key stored in the keyring is
never replaced."""
import hashlib
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import KEY, L, Scene  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LOCKED = "gnome-keyring-daemon --components=secrets >/dev/null 2>&1 </dev/null"


def keyring_files(desktop):
    """The keyring files of the desktop, with a digest of each."""
    folder = os.path.join(desktop.dir, "data", "keyrings")
    if not os.path.isdir(folder):
        return {}
    return {name: hashlib.sha256(open(os.path.join(folder, name), "rb").read()).hexdigest()
            for name in sorted(os.listdir(folder))}


def stop_keyring(desktop):
    """Ends the keyring daemons of the desktop (they outlive the session that started them)."""
    runtime = desktop.env["XDG_RUNTIME_DIR"].encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            with open(f"/proc/{pid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if name.startswith("gnome-keyring") and b"XDG_RUNTIME_DIR=" + runtime in environ:
            os.kill(int(pid), 9)
    time.sleep(0.2)


def log(desktop):
    """What the program wrote to its log since it started."""
    path = os.path.join(desktop.dir, "state", "kovela-sync", "Kovela Sync.log")
    text = open(path, encoding="utf-8").read() if os.path.exists(path) else ""
    return text[desktop.log_mark:] if hasattr(desktop, "log_mark") else text


def restart(scene, **start):
    """B again, in another state of its keyring; seconds until it answers HTTP."""
    b = scene.b
    b.stop()
    stop_keyring(b)
    path = os.path.join(b.dir, "state", "kovela-sync", "Kovela Sync.log")
    b.log_mark = len(open(path, encoding="utf-8").read()) if os.path.exists(path) else 0
    t0 = time.monotonic()
    b.start(**start)
    return time.monotonic() - t0


def main():
    app = sys.argv[1]
    with Scene("keyring", app, hosts=2) as s:
        # B's keyring now holds the key (the first start stored it).
        L.check(L.wait_for(lambda: s.b.run("secret-tool", "lookup", "service", "io.kovela.sync", "account",
                                            "pairing-key", bus=True, capture_output=True).stdout == KEY.encode(), 10),
                "B's keyring holds the pairing key")
        stored = keyring_files(s.b)
        L.check(bool(stored), f"B's keyring is on disk ({list(stored)})")

        # Locked: the login keyring exists but nobody unlocks it, so its prompt goes unanswered.
        seconds = restart(s, keyring=LOCKED)
        L.check(seconds < 5, f"locked keyring: B listens after {seconds:.1f} s")
        L.check(L.wait_for(lambda: "(pairing-key)" in log(s.b), 35), f"locked keyring: B says it could not read ({log(s.b)!r})")
        L.check(L.wait_for(s.b.has_active_peers, 15), "locked keyring: A and B see each other again")
        L.check(s.push_arrives(), "locked keyring: a real push arrives")
        time.sleep(2)
        L.check(keyring_files(s.b) == stored, "locked keyring: the stored key is untouched")

        # Locked, and no key file to fall back on: the program makes a key for this run only.
        os.rename(os.path.join(s.b.home, ".kovelasync.json"), os.path.join(s.b.home, "key.json.saved"))
        seconds = restart(s, keyring=LOCKED)
        L.check(seconds < 5, f"locked keyring, no key file: B listens after {seconds:.1f} s")
        time.sleep(3)
        L.check(keyring_files(s.b) == stored, "locked keyring, no key file: the stored key is not replaced")
        os.rename(os.path.join(s.b.home, "key.json.saved"), os.path.join(s.b.home, ".kovelasync.json"))

        # No default collection: a keyring folder without any keyring.
        aside = os.path.join(s.b.dir, "data", "keyrings.saved")
        os.rename(os.path.join(s.b.dir, "data", "keyrings"), aside)
        seconds = restart(s, keyring=LOCKED)
        L.check(seconds < 5, f"no default collection: B listens after {seconds:.1f} s")
        L.check(s.push_arrives(), "no default collection: a real push arrives")
        os.system(f"rm -rf '{os.path.join(s.b.dir, 'data', 'keyrings')}'")
        os.rename(aside, os.path.join(s.b.dir, "data", "keyrings"))

        # A Secret Service that never answers.
        silent = f"/usr/bin/python3 '{os.path.join(HERE, 'silent_secrets.py')}' >/dev/null 2>&1 & sleep 1"
        seconds = restart(s, keyring=silent)
        L.check(seconds < 5, f"silent keyring: B listens after {seconds:.1f} s")
        L.check(L.wait_for(lambda: "(pairing-key): 0 (yanıt gelmedi)" in log(s.b), 40),
                "silent keyring: the read is given up at its deadline and logged")
        L.check(L.wait_for(s.b.has_active_peers, 15), "silent keyring: A and B see each other again")
        L.check(s.push_arrives(), "silent keyring: a real push arrives")

        # No session bus at all.
        seconds = restart(s, session_bus=False)
        L.check(seconds < 5, f"no session bus: B listens after {seconds:.1f} s")
        L.check(s.push_arrives(), "no session bus: a real push arrives")

        # Unlocked again: the key is the one stored at first.
        restart(s)
        L.check(keyring_files(s.b) == stored, "the keyring files are as they were")
        L.check(s.b.run("secret-tool", "lookup", "service", "io.kovela.sync", "account", "pairing-key", bus=True,
                        capture_output=True).stdout == KEY.encode(), "and the stored key is the first one")
        L.check(s.push_arrives(), "unlocked: a real push arrives")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
