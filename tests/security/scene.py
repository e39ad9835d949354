"""What every attack script shares: a private LAN of network namespaces where hosts 1 and 2 are
whole desktops with a real kovela-sync and the same key (A and B), the remaining hosts are bare
namespaces for the attacker, and a legitimate push from A that must reach B's clipboard while the
attack runs.

    with Scene("replay", hosts=3, app=sys.argv[1]) as s:
        attacker = s.attacker(3)          # run commands as the third host
        ...start the attack...
        L.check(s.push_arrives(), "a real push still arrives during the attack")
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "SECA-BCDE-FGHJ-KLMN"


def _cipher(key):
    """AES-256-GCM with the key derived from a pairing key, as every machine derives it."""
    import hashlib
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    return AESGCM(hashlib.pbkdf2_hmac("sha256", key.strip().upper().encode(), b"morvelta-x7k2", 100_000, 32))


def seal(key, message):
    """A sealed envelope of a JSON message, as a machine with that key makes it."""
    import base64
    import json
    nonce = os.urandom(12)
    sealed = _cipher(key).encrypt(nonce, json.dumps(message).encode(), None)
    return json.dumps({"iv": base64.b64encode(nonce).decode(), "tag": base64.b64encode(sealed[-16:]).decode(),
                       "data": base64.b64encode(sealed[:-16]).decode()}).encode()


def seal_blob(key, data):
    """A sealed blob of bytes (nonce, tag, ciphertext), as a machine with that key makes it."""
    nonce = os.urandom(12)
    sealed = _cipher(key).encrypt(nonce, data, None)
    return nonce + sealed[-16:] + sealed[:-16]


class Attacker:
    """A bare host of the LAN: commands run in its namespace."""

    def __init__(self, lan, n):
        self.lan, self.n, self.ip = lan, n, lan.ip(n)

    def run(self, *command, **kwargs):
        return self.lan.run(self.n, *command, **kwargs)

    def spawn(self, *command, **kwargs):
        return subprocess.Popen(["ip", "netns", "exec", self.lan.namespace(self.n), *command], **kwargs)

    def python(self, code, *args, **kwargs):
        """Runs a Python snippet in this host's namespace (argv[1:] = args)."""
        return self.run("/usr/bin/python3", "-c", code, *map(str, args), **kwargs)


class Scene:
    def __init__(self, name, app, hosts=3, settings=None, subnet_tag=None, before=""):
        L.require_root()
        tag = subnet_tag if subnet_tag is not None else os.getpid() % 200 + 20
        self.name, self.app, self.hosts, self.settings = name, os.path.abspath(app), hosts, settings or {}
        self.before = before  # shell run in each desktop's session before the program starts
        self.prefix, self.subnet = f"kvs{tag}", f"10.46.{tag}"
        self.work = L.scratch()
        self.desktops = []

    def __enter__(self):
        self.lan = L.Lan(self.hosts, prefix=self.prefix, subnet=self.subnet).__enter__()
        self.a = Desktop(self.lan, 1, self.app, KEY, "Alfa", self.work, self.settings)
        self.b = Desktop(self.lan, 2, self.app, KEY, "Bravo", self.work, self.settings)
        self.desktops = [self.a, self.b]
        for desktop in self.desktops:
            desktop.start(before=self.before)
        L.check(L.wait_for(lambda: self.a.has_active_peers() and self.b.has_active_peers(), 15),
                f"{self.name}: A and B find each other")
        return self

    def __exit__(self, *exc):
        for desktop in self.desktops:
            desktop.close()
        self.lan.__exit__(*exc)
        L.remove(self.work)

    def attacker(self, n):
        return Attacker(self.lan, n)

    def log(self, desktop):
        """The desktop's application log."""
        try:
            with open(os.path.join(desktop.dir, "state", "kovela-sync", "Kovela Sync.log"), encoding="utf-8") as f:
                return f.read()
        except OSError:
            return ""

    def push_arrives(self, timeout=10):
        """A copies a fresh text; true when it is on B's clipboard within the time."""
        text = f"{self.name}: gerçek metin {time.monotonic_ns()}"
        self.a.copy(text)
        return bool(L.wait_for(lambda: self.b.paste() == text.encode(), timeout, step=0.05))


def memory_kb(desktop):
    """Resident and virtual memory of the desktop's kovela-sync, in KiB."""
    out = desktop.run("sh", "-c", f"ps -C {os.path.basename(desktop.app)} -o rss=,vsz=", capture_output=True, text=True).stdout
    rss, vsz = (int(v) for v in out.split()[:2]) if out.split() else (0, 0)
    return rss, vsz
