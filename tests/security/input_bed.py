"""What the input scenes share: desktops of tests/e2e/input_e2e.py (each with its own Xvfb, D-Bus
session, tray and kovela-sync, the same key, input sharing on) on a private LAN of network
namespaces, the person at each (User) and what its applications get (Recorder)."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import input_e2e as IE  # noqa: E402
from input_e2e import KC, KEY, L, Controller, Desktop, Recorder, User, push_right  # noqa: E402,F401

A_ID, B_ID, C_ID, MAC_ID = "aaaaaaaaaaaa", "bbbbbbbbbbbb", "eeeeeeeeeeee", "cccccccccccc"
STANDIN = IE.STANDIN


class Bed:
    """Desktops on hosts 1.. of a LAN of `hosts` hosts; the rest are bare. Closes all it started."""

    def __init__(self, name, app, tool, hosts):
        L.require_root()
        self.app, self.tool, self.hosts = os.path.abspath(app), os.path.abspath(tool), hosts
        tag = os.getpid() % 200 + 20
        self.prefix, self.subnet = name, f"10.46.{tag}"
        self.work = L.scratch()
        self.closers = []

    def __enter__(self):
        self.lan = L.Lan(self.hosts, prefix=self.prefix, subnet=self.subnet).__enter__()
        return self

    def __exit__(self, *exc):
        for close in reversed(self.closers):
            try:
                close()
            except Exception:  # noqa: BLE001 - cleaning up whatever is left
                pass
        self.lan.__exit__(*exc)
        L.remove(self.work)

    def desktop(self, n, name, settings, lock=True):
        """A whole desktop on host n with a tray (without one the program opens its panel, which
        holds the keyboard), started, its session saying the screen is unlocked (with lock; else
        the caller starts the lock service)."""
        d = Desktop(self.lan, n, self.app, KEY, name, self.work, settings=dict(settings, shareInput=True, welcomed=True))
        self.closers.append(d.close)
        tray = d.spawn_tray()
        self.closers.append(tray.kill)
        self.start(d, lock)
        return d

    def start(self, desktop, lock=True):
        desktop.start()
        if lock:
            self.lock_service(desktop, "false")

    def lock_service(self, desktop, state):
        """A screen saver service in the desktop's session that says the screen is locked ("true")
        or not ("false") and changes when told (say()); without one nobody can tell, which counts
        as locked."""
        service = desktop.spawn("/usr/bin/python3", STANDIN, state, bus=True, stdin=subprocess.PIPE)
        self.closers.append(service.kill)
        L.check(service.stdout.readline().strip() == "ready", f"{desktop.name}'s session has a screen saver service ({state})")
        return service

    def user(self, desktop):
        u = User(desktop, self.tool)
        self.closers.append(u.close)
        return u

    def recorder(self, desktop):
        r = Recorder(desktop, self.tool)
        self.closers.append(r.close)
        return r

    def controller(self, n, target_ip, device_id, name):
        """Another machine with the key on bare host n, linked to the target (tests/input/link_peer.py)."""
        c = Controller(self.lan, target_ip, KEY, device_id, name, host=n)
        self.closers.append(c.close)
        return c


def say(service, word):
    """Tells a lock service the new state; true once its notice is out."""
    service.stdin.write(word + "\n")
    service.stdin.flush()
    return service.stdout.readline().strip() == "ok"
