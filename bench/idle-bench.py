#!/usr/bin/python3
"""Idle cost of kovela-sync beside KDE Connect's daemon, with each kind of system tray and without
one, the panel closed and open; and small text latency with the panel closed and open.

Each condition is a fresh desktop on a namespace host (Xvfb, its own session bus) with the tray
named: trayer, tint2 (under openbox: tint2 starts its tray only once a window manager runs),
stalonetray (when installed), xfce4-panel (a StatusNotifierItem host on the session bus, as a KDE or
Xfce panel is: the program shows its icon over D-Bus there, which the bench checks) or none. The program is started, left to settle (without a tray it
opens its panel by itself after 10 s; that one is closed), then measured for --idle seconds with
the panel closed, and again after a second start asked it to open the panel (from 11 s after it
opened: its search caret blinks for the first 10 s). kdeconnectd is then measured for the same time on the same desktop, so that both see the
same machine load. For each: CPU share of one core, wake-ups per second (context switches of all
threads) as min/p50/p99 of one-second samples, and the resident memory at the end.

Latency: kovela-clip writes a unique text on A and watches B's clipboard (as in
latency-bench.py), 50 copies with B's panel closed and 50 with it open; min/p50/p99.

Install the peer and the trays with: apt-get install --no-install-recommends kdeconnect tint2 openbox xfce4-panel
(stalonetray is not in Debian 12; it is measured where present).

Usage: bench/idle-bench.py BUILD_DIR [--idle SECONDS] [--rounds N] [--trays trayer,tint2,...]
       (needs root; targets kovela-sync and kovela-clip; NETNS_PREFIX/NETNS_SUBNET pick the LAN)
"""
import argparse
import collections
import importlib.util
import os
import shutil
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

_spec = importlib.util.spec_from_file_location("latency_bench", os.path.join(HERE, "latency-bench.py"))
latency = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(latency)

KEY = "IDLE-BENC-HKEY-ABCD"
CARET_S = 11
KDECONNECTD = "/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd"
TRAYS = {
    "trayer": ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28", "--expand", "false"],
    "tint2": ["tint2"],  # its tray starts once a window manager runs (openbox here)
    "stalonetray": ["stalonetray", "--geometry", "4x1-0+0"],
    "none": None,
}
# Trays that live on the session bus start inside the program's session, before it.
SESSION_TRAYS = {
    "xfce4-panel": "XFCE_PANEL_MIGRATE_DEFAULT=1 xfce4-panel --disable-wm-check >/dev/null 2>&1 &",
}


def tasks(pid):
    """Per thread: (CPU seconds, context switches)."""
    out = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            cpu = int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0]) / 1e9
            switches = sum(int(line.split()[1]) for line in open(f"/proc/{pid}/task/{task}/status") if "ctxt_switches" in line)
            out[task] = (cpu, switches)
        except OSError:
            pass
    return out


def sample(pid, seconds):
    """Per-second wake-ups and CPU over `seconds` (threads that ended or began within a second
    count for the part both readings saw), and the resident memory at the end."""
    wakes, cpus = [], []
    last, t_last = tasks(pid), time.monotonic()
    for _ in range(seconds):
        time.sleep(1)
        now, t_now = tasks(pid), time.monotonic()
        span = t_now - t_last
        both = [t for t in now if t in last]
        wakes.append(sum(now[t][1] - last[t][1] for t in both) / span)
        cpus.append(100 * sum(now[t][0] - last[t][0] for t in both) / span)
        last, t_last = now, t_now
    return wakes, cpus, latency.rss(pid)


def spread(values):
    values = sorted(values)
    q = statistics.quantiles(values, n=100, method="inclusive") if len(values) > 1 else values * 99
    return f"min {values[0]:.2f} p50 {statistics.median(values):.2f} p99 {q[98]:.2f} mean {statistics.fmean(values):.2f}"


def peer_pid(desktop, session):
    """kdeconnectd started in `session` (its own dbus-run-session) on this desktop."""
    def find():
        for pid in os.listdir("/proc"):
            if pid.isdigit():
                try:
                    if os.readlink(f"/proc/{pid}/exe") == KDECONNECTD and desktop.dir in open(f"/proc/{pid}/environ").read():
                        return int(pid)
                except OSError:
                    pass
        return None
    return L.wait_for(find, 15)


def sni_items(d):
    """The StatusNotifierItems the desktop's panel shows (the program's icon once it is there)."""
    out = d.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems",
                bus=True, capture_output=True, text=True).stdout
    return "StatusNotifierItem" in out


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--idle", type=int, default=30, help="seconds of each idle measurement")
    parser.add_argument("--rounds", type=int, default=1, help="blocks per condition")
    parser.add_argument("--trays", default="trayer,tint2,stalonetray,xfce4-panel,none")
    parser.add_argument("--no-latency", action="store_true")
    args = parser.parse_args()
    L.require_root()
    app = os.path.abspath(os.path.join(args.build, "src", "app", "kovela-sync"))
    clip = os.path.abspath(os.path.join(args.build, "tests", "tools", "kovela-clip"))
    peer = os.path.exists(KDECONNECTD)
    work = L.scratch()
    figures = collections.defaultdict(lambda: ([], [], []))  # label -> wake samples, CPU samples, RSS values
    loads = []
    seen = {"welcomed": True}
    try:
        prefix = os.environ.get("NETNS_PREFIX", "kvidle")
        subnet = os.environ.get("NETNS_SUBNET", "10.47.231")
        with L.Lan(2, prefix=prefix, subnet=subnet) as lan:
            for round_ in range(args.rounds):
                for tray in args.trays.split(","):
                    command = TRAYS.get(tray)
                    before = SESSION_TRAYS.get(tray, "")
                    if (command or before) and not shutil.which(command[0] if command else tray):
                        print(f"{tray}: not installed, skipped", flush=True)
                        continue
                    d = Desktop(lan, 1, app, KEY, "Alfa", os.path.join(work, f"{tray}{round_}"), settings=seen)
                    wm = d.spawn("openbox") if tray == "tint2" and shutil.which("openbox") else None
                    tray_process = d.spawn(*command) if command else None
                    try:
                        d.start(before=before)
                        pid = d.app_pid()
                        if before:
                            L.wait_for(lambda: sni_items(d), 15)
                        # Past the tray's 10 s wait (and, without a tray, the panel it opens then).
                        time.sleep(13)
                        if d.windows("Kovela Sync"):
                            d.run("xdotool", "key", "Escape")
                            L.wait_for(lambda: not d.windows("Kovela Sync"), 5)
                            time.sleep(2)
                        block = sample(pid, args.idle)
                        for i, part in enumerate(block):
                            figures[(tray, "this program, panel closed")][i].extend(part if i < 2 else [part])
                        d.run(app, bus=True, timeout=20)  # a second start asks the running one for its panel
                        L.wait_for(lambda: d.windows("Kovela Sync"), 10)
                        time.sleep(CARET_S)  # past the search caret's blinking after the panel opens
                        block = sample(pid, args.idle)
                        for i, part in enumerate(block):
                            figures[(tray, "this program, panel open")][i].extend(part if i < 2 else [part])
                        d.stop()
                        if peer:
                            session = d.spawn("dbus-run-session", "--", KDECONNECTD)
                            ppid = peer_pid(d, session)
                            if ppid:
                                time.sleep(8)
                                block = sample(ppid, args.idle)
                                for i, part in enumerate(block):
                                    figures[(tray, "kdeconnectd")][i].extend(part if i < 2 else [part])
                            session.terminate()
                            session.wait()
                        loads.append(load())
                    finally:
                        if tray_process:
                            tray_process.kill()
                        if wm:
                            wm.kill()
                        d.close()
            if not args.no_latency:
                a = Desktop(lan, 1, app, KEY, "Alfa", os.path.join(work, "lat"), settings=seen)
                b = Desktop(lan, 2, app, KEY, "Bravo", os.path.join(work, "lat"), settings=seen)
                trays = [a.spawn_tray(), b.spawn_tray()]
                try:
                    a.start()
                    b.start()
                    L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10)
                    time.sleep(4)
                    latency.measure(a, b, clip, 5)
                    closed = latency.measure(a, b, clip, latency.SMALL_RUNS)
                    b.run(app, bus=True, timeout=20)
                    L.wait_for(lambda: b.windows("Kovela Sync"), 10)
                    time.sleep(2)
                    opened = latency.measure(a, b, clip, latency.SMALL_RUNS)
                    loads.append(load())
                    print(latency.summary("small text A -> B, B's panel closed", closed, latency.SMALL_RUNS))
                    print(latency.summary("small text A -> B, B's panel open", opened, latency.SMALL_RUNS))
                finally:
                    for t in trays:
                        t.kill()
                    a.close()
                    b.close()
        print(f"load average after each block: {'; '.join(loads)}")
        for (tray, label), (wakes, cpus, rsses) in figures.items():
            print(f"tray {tray}, {label}: wake-ups/s {spread(wakes)}; CPU % of a core {spread(cpus)}; "
                  f"RSS {max(rsses):.1f} MB")
    finally:
        L.remove(work)


if __name__ == "__main__":
    main()
