"""Several engines as separate hosts on a private test LAN built from network namespaces.

A bridge in its own namespace joins hosts 10.47.N.1, .2, ... (scripts/netns.sh); nothing is
created in the root namespace, so test traffic never leaves these namespaces. Needs root.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NETNS = os.path.join(ROOT, "scripts", "netns.sh")


class Lan:
    def __init__(self, hosts, prefix=None, subnet=None):
        self.hosts = hosts
        tag = os.getpid() % 200 + 20
        # The process id in the names: the same test run twice at once on one machine (another
        # checkout, a developer's run beside CI's) never takes down the other's namespaces.
        self.base = prefix or "kv"
        self.env = dict(os.environ,
                        NETNS_PREFIX=f"{self.base}{os.getpid()}",
                        NETNS_SUBNET=subnet or f"10.47.{tag}",
                        NETNS_HOSTS=str(hosts),
                        NETNS_PYTHON="/usr/bin/python3")

    def _remove_abandoned(self):
        """Namespaces left by an earlier run of this test that was killed before its teardown."""
        listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout.split()
        pids = {m.group(1) for m in (re.match(rf"^{re.escape(self.base)}(\d+)-(sw|h\d+)$", name) for name in listed) if m}
        for pid in pids:
            if not os.path.exists(f"/proc/{pid}"):
                subprocess.run(["bash", NETNS, "teardown"], env=dict(self.env, NETNS_PREFIX=f"{self.base}{pid}"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def __enter__(self):
        self._remove_abandoned()
        subprocess.run(["bash", NETNS, "setup"], env=self.env, check=True, stdout=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        subprocess.run(["bash", NETNS, "teardown"], env=self.env, stdout=subprocess.DEVNULL)

    def namespace(self, n):
        return f"{self.env['NETNS_PREFIX']}-h{n}"

    def ip(self, n):
        return f"{self.env['NETNS_SUBNET']}.{n}"

    def run(self, n, *command, **kwargs):
        return subprocess.run(["ip", "netns", "exec", self.namespace(n), *command], **kwargs)


class Host:
    """kovela-engine-host inside one namespace, driven by JSON lines."""

    def __init__(self, lan, n, binary, key, name, workdir, extra=()):
        self.dir = os.path.join(workdir, f"host{n}")
        os.makedirs(self.dir, exist_ok=True)
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", lan.namespace(n), binary, "--key", key, "--dir", self.dir, "--name", name, *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.process.stdout.readline()  # {"ready": true}: listening and announced
        self.started = time.monotonic()

    def command(self, **command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("engine host ended")
        return json.loads(line)

    def state(self):
        return self.command(cmd="state")

    def stop(self):
        if self.process.poll() is None:
            try:
                self.command(cmd="quit")
                self.process.wait(timeout=5)
            except Exception:
                self.process.kill()
                self.process.wait()


failures = []


def check(condition, what):
    """Prints the check's outcome and remembers failures for result()."""
    print(("PASS " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def result():
    """The exit status of a test script: 1 when any check failed."""
    print(f"{len(failures)} failed")
    return 1 if failures else 0


def wait_for(predicate, timeout, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def holds_for(predicate, duration, step=0.05):
    """True when `predicate` stays true for `duration` seconds: for checks that something does not
    happen, which have no event to wait for. A busy machine only makes such a check easier to pass."""
    end = time.monotonic() + duration
    while time.monotonic() < end:
        if not predicate():
            return False
        time.sleep(step)
    return bool(predicate())


def png_bytes(width, height, seed=0):
    """A valid RGB PNG without any image library."""
    import struct
    import zlib
    rows = b"".join(b"\x00" + bytes(((x * 7 + y * 13 + seed) % 256) for x in range(width * 3)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def require_root():
    if os.geteuid() != 0:
        print("needs root for network namespaces", file=sys.stderr)
        sys.exit(77 if os.environ.get("KOVELA_REQUIRE_SERVICES") != "1" else 1)


def scratch():
    return tempfile.mkdtemp(prefix="kovela-lan-")


def remove(path):
    shutil.rmtree(path, ignore_errors=True)
