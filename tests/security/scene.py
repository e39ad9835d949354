"""What every attack script shares: a private LAN of network namespaces where hosts 1 and 2 are
whole desktops with a real kovela-sync and the same key (A and B), the remaining hosts are bare
namespaces for the attacker, and a legitimate push from A that must reach B's clipboard while the
attack runs.

    with Scene("replay", hosts=3, app=sys.argv[1]) as s:
        attacker = s.attacker(3)          # run commands as the third host
        ...start the attack...
        L.check(s.push_arrives(), "a real push still arrives during the attack")

With notices=True every desktop runs a notification daemon (dunst), so that Scene.notices(desktop)
lists what the program told its user there.
"""
import json
import os
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "SECA-BCDE-FGHJ-KLMN"

# Shell for a desktop's session: a notification daemon, waited for until it owns its bus name.
WITH_NOTICES = ("dunst >/dev/null 2>&1 &\n"
                "for i in $(seq 50); do gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications | grep -q true && break; sleep 0.1; done\n")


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
    def __init__(self, name, app, hosts=3, settings=None, subnet_tag=None, before="", notices=False):
        L.require_root()
        tag = subnet_tag if subnet_tag is not None else os.getpid() % 200 + 20
        self.name, self.app, self.hosts, self.settings = name, os.path.abspath(app), hosts, settings or {}
        # Shell run in each desktop's session before the program starts.
        self.before = (WITH_NOTICES if notices else "") + before
        self.prefix, self.subnet = f"kvs{tag}", f"10.46.{tag}"
        self.work = L.scratch()
        self.desktops = []

    def __enter__(self):
        self.lan = L.Lan(self.hosts, prefix=self.prefix, subnet=self.subnet).__enter__()
        self.a = Desktop(self.lan, 1, self.app, KEY, "Alfa", self.work, self.settings)
        self.b = Desktop(self.lan, 2, self.app, KEY, "Bravo", self.work, self.settings)
        self.desktops = [self.a, self.b]
        for desktop in self.desktops:
            # A tray, as on a desktop: without one the program opens its panel after 10 s so that it
            # is seen, which would show in the memory figures of the attacks.
            desktop.spawn_tray()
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

    def restart(self, desktop):
        desktop.stop()
        desktop.start(before=self.before)

    def send_file(self, path):
        """A copies the file in its file manager (a uri-list on its clipboard), which sends it to B."""
        self.a.copy("file://" + urllib.parse.quote(path) + "\r\n", "text/uri-list")

    def notices(self, desktop):
        """What the program has shown on that desktop, as "title|body" texts (needs notices=True)."""
        # Shown notices join the history once they close.
        desktop.run("dunstctl", "close-all", bus=True, capture_output=True)
        out = desktop.run("dunstctl", "history", bus=True, capture_output=True, text=True).stdout
        try:
            entries = json.loads(out)["data"][0]
        except (ValueError, KeyError, IndexError):
            return []
        return [e["summary"]["data"] + "|" + e["body"]["data"] for e in entries]

    def push_arrives(self, timeout=10):
        """A copies a fresh text; true when it is on B's clipboard within the time."""
        text = f"{self.name}: gerçek metin {time.monotonic_ns()}"
        self.a.copy(text)
        return bool(L.wait_for(lambda: self.b.paste() == text.encode(), timeout, step=0.05))


def limit_rate(lan, n, rate):
    """Host n sends at most `rate` (e.g. "80mbit"): large transfers take a while."""
    lan.run(n, "tc", "qdisc", "replace", "dev", "eth0", "root", "tbf", "rate", rate, "burst", "256kb", "latency", "300ms",
            check=True)


def program_pid(desktop):
    """The pid of the desktop's own kovela-sync (by its network namespace: other desktops, and
    other tests, run the same program)."""
    name = os.path.basename(desktop.app)[:15]
    pids = subprocess.run(["ip", "netns", "pids", desktop.ns], capture_output=True, text=True).stdout.split()
    for pid in pids:
        try:
            if open(f"/proc/{pid}/comm").read().strip() == name:
                return int(pid)
        except OSError:
            continue
    return None


def settled_memory_kb(desktop, timeout=15):
    """memory_kb once the program has finished starting: two readings a second apart within 512 KiB."""
    last = memory_kb(desktop)
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        time.sleep(1)
        now = memory_kb(desktop)
        if abs(now[0] - last[0]) < 512:
            return now
        last = now
    return last


def memory_kb(desktop):
    """Resident and virtual memory of the desktop's kovela-sync, in KiB."""
    pid = program_pid(desktop)
    if pid is None:
        return 0, 0
    fields = dict(line.split(":", 1) for line in open(f"/proc/{pid}/status") if ":" in line)
    return int(fields["VmRSS"].split()[0]), int(fields["VmSize"].split()[0])
