#!/usr/bin/python3
"""Copy-to-paste latency of kovela-sync beside KDE Connect (the peer doing a related job), in the
same run, on the same two namespace desktops, in alternating blocks.

Conditions, each measured for both programs in turn:
- "tray, panel closed": trayer on both displays; the program sits in the tray;
- "tray, panel open": the same, with B's panel opened by a second start;
- "no tray": no tray on B's display; the program opens its panel there by itself after 10 s and
  it stays open (as on a desktop without a tray); measured from 12 s after it opened (before that,
  Qt Quick's loader thread is still parsing the panel's QML: copies then wait up to ~100 ms).
kdeconnectd has no window of its own: it runs in each condition for the same machine load. Its two
daemons are paired once per block (the pairing is asked on A and accepted on B over D-Bus).

Latency: kovela-clip writes a unique text on A and watches B's clipboard (as in latency-bench.py):
a small text 50 times, 1 MiB 20 times; min/p50/p99 per program and condition, then the ratios
this program / peer, and the load average after each block.

Usage: bench/peer-bench.py BUILD_DIR [--rounds N]
       (needs root, kdeconnect and trayer; targets kovela-sync and kovela-clip;
       NETNS_PREFIX/NETNS_SUBNET pick the LAN)
"""
import argparse
import collections
import importlib.util
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

import procstat  # noqa: E402

_spec = importlib.util.spec_from_file_location("latency_bench", os.path.join(HERE, "latency-bench.py"))
latency = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(latency)

KEY = "PEER-BENC-HKEY-ABCD"
KDECONNECTD = "/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd"
CONDITIONS = ("tray, panel closed", "tray, panel open", "no tray")
PROGRAMS = ("this program", "kdeconnect")
PANEL_SETTLE_S = 12


class Peer:
    """kdeconnectd in a D-Bus session of its own on a desktop, and its command line."""

    def __init__(self, desktop):
        self.desktop = desktop
        busfile = os.path.join(desktop.dir, "peer-bus")
        if os.path.exists(busfile):
            os.remove(busfile)
        self.session = subprocess.Popen(
            ["ip", "netns", "exec", desktop.ns, "dbus-run-session", "--", "sh", "-c",
             f"echo \"$DBUS_SESSION_BUS_ADDRESS\" > '{busfile}'; exec {KDECONNECTD}"],
            env=desktop.env, stdout=open(os.path.join(desktop.dir, "peer.out"), "a"), stderr=subprocess.STDOUT,
            start_new_session=True)
        if not L.wait_for(lambda: os.path.exists(busfile) and open(busfile).read().strip(), 10):
            raise RuntimeError("kdeconnectd's session did not start")
        self.env = dict(desktop.env, DBUS_SESSION_BUS_ADDRESS=open(busfile).read().strip())
        # Asked before the daemon has its name, the bus would start a second one for the question.
        if not L.wait_for(lambda: "boolean true" in self.run(
                "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", "string:org.kde.kdeconnect"), 20, step=0.2):
            raise RuntimeError("kdeconnectd did not take its name on the bus")

    def run(self, *command):
        done = subprocess.run(["ip", "netns", "exec", self.desktop.ns, *command], env=self.env,
                              capture_output=True, text=True, timeout=30)
        return done.stdout + done.stderr

    def other(self):
        """The id of the other daemon once this one has seen it."""
        found = re.search(r": (\S+) \((?:paired and )?reachable\)", self.run("kdeconnect-cli", "-l"))
        return found.group(1) if found else None

    def device(self, id_, method):
        """Calls a method of the daemon's object for the device `id_`; its printed reply."""
        return self.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.kdeconnect",
                        f"/modules/kdeconnect/devices/{id_}", f"org.kde.kdeconnect.device.{method}")

    def stop(self):
        """Ends the session and every process of it (the daemon outlives its bus for a while and
        would answer the next block's daemons under its old identity)."""
        mark = ("DBUS_SESSION_BUS_ADDRESS=" + self.env["DBUS_SESSION_BUS_ADDRESS"]).encode()
        mine = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if mark in open(f"/proc/{pid}/environ", "rb").read():
                    mine.append(int(pid))
            except OSError:
                pass
        for pid in mine:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        self.session.wait()
        L.wait_for(lambda: not any(os.path.exists(f"/proc/{pid}") for pid in mine), 10)


def pair(a, b):
    ids = {}

    def seen():
        ids["b"] = ids.get("b") or a.other()
        ids["a"] = ids.get("a") or b.other()
        return ids["a"] and ids["b"]

    # Each refresh announces the daemon again and may drop a link being made: once, then every 10 s.
    asked = [0]

    def refreshed():
        if time.monotonic() - asked[0] > 10:
            asked[0] = time.monotonic()
            a.run("kdeconnect-cli", "--refresh")
            b.run("kdeconnect-cli", "--refresh")
        return seen()

    if not L.wait_for(refreshed, 45, step=0.5):
        raise RuntimeError("the peer's daemons did not see each other: " + a.run("kdeconnect-cli", "-l") + " / "
                           + b.run("kdeconnect-cli", "-l") + "\n" + open(os.path.join(a.desktop.dir, "peer.out")).read()[-3000:])
    # Asked on A, accepted on B once B holds the request, trusted on both.
    a.device(ids["b"], "requestPair")
    if not L.wait_for(lambda: "true" in b.device(ids["a"], "hasPairingRequests"), 15):
        raise RuntimeError("the peer's pairing request did not arrive")
    b.device(ids["a"], "acceptPairing")
    if not L.wait_for(lambda: "true" in a.device(ids["b"], "isTrusted") and "true" in b.device(ids["a"], "isTrusted"), 15):
        raise RuntimeError("the peer's daemons did not pair")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=2, help="alternating blocks per program and condition")
    parser.add_argument("--conditions", default=";".join(CONDITIONS), help="some of, separated by ;: " + "; ".join(CONDITIONS))
    args = parser.parse_args()
    L.require_root()
    if not os.path.exists(KDECONNECTD):
        sys.exit("kdeconnect is not installed: apt-get install --no-install-recommends kdeconnect")
    app = os.path.abspath(os.path.join(args.build, "src", "app", "kovela-sync"))
    clip = os.path.abspath(os.path.join(args.build, "tests", "tools", "kovela-clip"))
    work = L.scratch()
    small = collections.defaultdict(list)
    large = collections.defaultdict(list)
    loads = []
    seen = {"welcomed": True}
    try:
        prefix = os.environ.get("NETNS_PREFIX", "kvpeer")
        subnet = os.environ.get("NETNS_SUBNET", "10.47.236")
        with L.Lan(2, prefix=prefix, subnet=subnet) as lan:
            for round_ in range(args.rounds):
                for condition in args.conditions.split(";"):
                    order = PROGRAMS if round_ % 2 == 0 else tuple(reversed(PROGRAMS))
                    for program in order:
                        where = os.path.join(work, f"{round_}-{CONDITIONS.index(condition)}-{program[:4]}")
                        a = Desktop(lan, 1, app, KEY, "Alfa", where, settings=seen)
                        b = Desktop(lan, 2, app, KEY, "Bravo", where, settings=seen)
                        trays = [a.spawn_tray()] + ([b.spawn_tray()] if condition != "no tray" else [])
                        peers = []
                        try:
                            if program == "this program":
                                a.start()
                                b.start()
                                L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10)
                                if condition == "no tray":
                                    L.wait_for(lambda: b.windows("Kovela Sync"), 20)
                                    # For its first seconds the panel is still loading (Qt Quick's
                                    # loader thread parses the rest of its QML): measured after that.
                                    time.sleep(PANEL_SETTLE_S)
                                elif condition == "tray, panel open":
                                    b.run(app, bus=True, timeout=20)
                                    L.wait_for(lambda: b.windows("Kovela Sync"), 10)
                            else:
                                peers = [Peer(a), Peer(b)]
                                pair(*peers)
                            time.sleep(2)
                            latency.measure(a, b, clip, 5)  # warm-up
                            small[(condition, program)] += latency.measure(a, b, clip, latency.SMALL_RUNS)
                            large[(condition, program)] += latency.measure(a, b, clip, latency.LARGE_RUNS, 1000, latency.LARGE)
                            loads.append(procstat.load())
                        finally:
                            for peer in peers:
                                peer.stop()
                            for tray in trays:
                                tray.kill()
                            a.close()
                            b.close()
        print(f"load average after each block: {'; '.join(loads)}")
        for condition in args.conditions.split(";"):
            for size, figures, runs in (("small text", small, latency.SMALL_RUNS), ("1 MiB text", large, latency.LARGE_RUNS)):
                for program in PROGRAMS:
                    print(latency.summary(f"{condition}, {size}, {program}", figures[(condition, program)], runs * args.rounds))
                ours, theirs = figures[(condition, PROGRAMS[0])], figures[(condition, PROGRAMS[1])]
                if ours and theirs:
                    p99 = lambda v: statistics.quantiles(sorted(v), n=100, method="inclusive")[98]  # noqa: E731
                    print(f"{condition}, {size}: ratio p50 {statistics.median(ours) / statistics.median(theirs):.2f}, "
                          f"p99 {p99(ours) / p99(theirs):.2f}")
    finally:
        L.remove(work)


if __name__ == "__main__":
    main()
