#!/usr/bin/python3
"""Copy-to-paste latency and idle cost of the Wayland clipboard beside the X11 one, in one run.

Three hosts on a namespace LAN with one key: A runs headless sway (the program follows the
clipboard through data-control) with a native Wayland window holding the focus, X an X11 desktop
(Xvfb, the X11 clipboard), B an X11 desktop that receives. Latency = B holding the whole text
(kovela-clip watch) - the writer's change: on A `kovela-wl-offer --series` (one persistent Wayland
connection), on X `kovela-clip write` (one persistent X connection), in alternating blocks so that
both see the same machine load. Then idle: each program 60 s without copies, wake-ups per second
by thread.

Usage: bench/wayland-bench.py BUILD_DIR [--rounds N] [--runs N] [--idle SECONDS]
       (needs root; targets kovela-sync, kovela-clip and kovela-wl-offer)
"""
import argparse
import importlib.util
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402
from wayland import SwayDesktop  # noqa: E402

_spec = importlib.util.spec_from_file_location("latency_bench", os.path.join(HERE, "latency-bench.py"))
latency = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(latency)

KEY = "WAYL-ANDB-ENCH-KEYS"


def measure_wayland(writer, reader, clip, offer, runs, interval_ms=300):
    watch = reader.spawn(clip, "watch", str(runs), "120000")
    watch.stdout.readline()  # "watching"
    write = writer.spawn(offer, "--series", str(runs), str(interval_ms))
    sent = dict(reversed(line.split(" ", 1)) for line in write.communicate()[0].splitlines())
    got = dict(reversed(line.split(" ", 1)) for line in watch.communicate()[0].splitlines())
    return [(int(got[t]) - int(sent[t])) / 1e6 for t in sent if t in got]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--idle", type=int, default=60)
    args = parser.parse_args()
    L.require_root()
    app = os.path.abspath(os.path.join(args.build, "src", "app", "kovela-sync"))
    clip = os.path.abspath(os.path.join(args.build, "tests", "tools", "kovela-clip"))
    offer = os.path.abspath(os.path.join(args.build, "tests", "tools", "kovela-wl-offer"))
    work = L.scratch()
    desktops = []
    figures = {"Wayland (data-control) -> X11": [], "X11 -> X11": []}
    try:
        with L.Lan(3, prefix=os.environ.get("NETNS_PREFIX", "kvwlb"), subnet=os.environ.get("NETNS_SUBNET", "10.47.234")) as lan:
            seen = {"welcomed": True}
            a = SwayDesktop(lan, 1, app, KEY, "Alfa", work, settings=seen)
            x = Desktop(lan, 2, app, KEY, "Xray", work, settings=seen)
            b = Desktop(lan, 3, app, KEY, "Bravo", work, settings=seen)
            desktops = [a, x, b]
            for d in desktops:
                d.start()
            L.wait_for(lambda: all(d.has_active_peers() for d in desktops), 15)
            time.sleep(4)
            measure_wayland(a, b, clip, offer, 5)  # warm-up
            latency.measure(x, b, clip, 5)
            for round_ in range(args.rounds):
                blocks = [("Wayland (data-control) -> X11", lambda: measure_wayland(a, b, clip, offer, args.runs)),
                          ("X11 -> X11", lambda: latency.measure(x, b, clip, args.runs))]
                if round_ % 2:
                    blocks.reverse()
                for label, block in blocks:
                    figures[label] += block()
            load = latency.load()
            idle_a = latency.idle(a, args.idle)
            idle_x = latency.idle(x, args.idle)
        print(f"load average: {load}")
        for label, values in figures.items():
            print(latency.summary(f"small text, {label}", values, args.runs * args.rounds))
        print(f"idle with two peers, Wayland clipboard (sway): {idle_a}")
        print(f"idle with two peers, X11 clipboard (Xvfb): {idle_x}")
    finally:
        for d in desktops:
            d.close()
        L.remove(work)


if __name__ == "__main__":
    main()
