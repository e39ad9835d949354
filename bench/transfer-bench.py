#!/usr/bin/python3
"""100 MiB from A to B on a namespace LAN, by both roads a user takes, against curl to an in-memory
sink measured in the same run.

  anchor     curl -H 'Expect:' --data-binary @file to kovela-sink (keeps the body in memory) on B;
  share      kovela-share FILE on A (it hands the file's path to A's program over its Unix socket),
             until the file has its name in B's inbox (it gets one only once complete and verified);
  file list  the file copied on A (a uri-list on A's clipboard), until the same.
The three alternate in blocks. For each: elapsed time and throughput (min / p50 / max), CPU seconds
per side (sender = A's program, plus kovela-share for the share road; receiver = B's program), and
peak resident memory per side above that side's resident size just before the run (VmHWM after a
reset of the peak) and above that side's idle size after start-up. Idle resident size of both
programs and the load average are printed too.

Usage: bench/transfer-bench.py BUILD_DIR [RUNS]   (needs root; targets kovela-engine-host,
kovela-sink and kovela-share)
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lan"))
import lan as L  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from procstat import cpu_seconds, reset_peak, status  # noqa: E402

KEY = "BENC-HKEY-BENC-HKEY"
SIZE = 100 * 1024 * 1024


def spread(values):
    ordered = sorted(values)
    return ordered[0], statistics.median(ordered), ordered[-1]


def main():
    L.require_root()
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    engine = os.path.join(build, "tests", "tools", "kovela-engine-host")
    sink = os.path.join(build, "bench", "kovela-sink")
    share = os.path.join(build, "src", "share", "kovela-share")
    work = L.scratch()
    hosts, sink_process = [], None
    try:
        with L.Lan(2, prefix="kvtrb", subnet="10.47.216") as lan:
            source = os.path.join(work, "payload.bin")
            with open(source, "wb") as f:
                f.write(os.urandom(SIZE))
            runtime = os.path.join(work, "run")
            os.makedirs(os.path.join(runtime, "kovela-sync"), mode=0o700)
            socket_path = os.path.join(runtime, "kovela-sync", "share.sock")

            sink_process = subprocess.Popen(["ip", "netns", "exec", lan.namespace(2), sink, "47830"],
                                            stdout=subprocess.PIPE, text=True)
            sink_process.stdout.readline()
            # A listens on the Unix socket kovela-share looks for.
            a = L.Host(lan, 1, engine, KEY, "Alfa", work, extra=("--local-socket", socket_path))
            b = L.Host(lan, 2, engine, KEY, "Bravo", work)
            hosts = [a, b]
            L.wait_for(lambda: any(p["active"] for p in a.state()["peers"]), 15)
            pa, pb = a.process.pid, b.process.pid
            inbox = os.path.join(b.dir, "Downloads", "Kovela Sync")
            time.sleep(1)
            idle_a, idle_b = status(pa, "VmRSS"), status(pb, "VmRSS")

            def anchor():
                curl = ["/usr/bin/time", "-f", "%U %S", "curl", "-s", "-o", "/dev/null", "-H", "Expect:",
                        "--data-binary", "@" + source, f"http://{lan.ip(2)}:47830/"]
                sink_cpu = cpu_seconds(sink_process.pid)
                t = time.monotonic()
                result = lan.run(1, *curl, check=True, capture_output=True, text=True)
                elapsed = time.monotonic() - t
                time.sleep(0.2)
                user, system = result.stderr.split()[-2:]
                return {"s": elapsed, "cpu_a": float(user) + float(system),
                        "cpu_b": cpu_seconds(sink_process.pid) - sink_cpu, "peak_a": 0, "peak_b": 0}

            def ours(road):
                name = "payload.bin"
                target = os.path.join(inbox, name)
                if os.path.exists(target):
                    os.remove(target)
                for pid in (pa, pb):
                    reset_peak(pid)
                base_a, base_b = status(pa, "VmRSS"), status(pb, "VmRSS")
                cpu_a, cpu_b = cpu_seconds(pa), cpu_seconds(pb)
                tool_cpu = 0.0
                t = time.monotonic()
                if road == "share":
                    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
                    env.pop("DISPLAY", None)
                    result = subprocess.run(["ip", "netns", "exec", lan.namespace(1), "/usr/bin/time", "-f", "%U %S",
                                             share, "--no-window", source], env=env, capture_output=True, text=True)
                    user, system = result.stderr.split()[-2:]
                    tool_cpu = float(user) + float(system)
                    if result.returncode != 0:
                        raise RuntimeError("kovela-share failed: " + result.stderr)
                else:
                    a.command(cmd="copyFiles", paths=[source])
                if not L.wait_for(lambda: os.path.exists(target), 120, step=0.002):
                    raise RuntimeError(f"{road}: the file did not arrive")
                elapsed = time.monotonic() - t
                time.sleep(0.3)  # let both sides finish their bookkeeping
                return {"s": elapsed, "cpu_a": cpu_seconds(pa) - cpu_a + tool_cpu, "cpu_b": cpu_seconds(pb) - cpu_b,
                        "peak_a": status(pa, "VmHWM") - base_a, "peak_b": status(pb, "VmHWM") - base_b,
                        "hwm_a": status(pa, "VmHWM"), "hwm_b": status(pb, "VmHWM")}

            # Warm the page cache and every path once.
            anchor()
            ours("share")
            ours("list")
            results = {"anchor": [], "share": [], "list": []}
            for _ in range(runs):
                results["anchor"].append(anchor())
                results["share"].append(ours("share"))
                results["list"].append(ours("list"))
            intact = open(os.path.join(inbox, "payload.bin"), "rb").read() == open(source, "rb").read()
            load = open("/proc/loadavg").read().split()[:3]

        mb = SIZE / 1e6
        print(f"100 MiB, {runs} runs per road, alternating; load average {' '.join(load)}; "
              f"idle RSS A {idle_a / 1e6:.1f} MB, B {idle_b / 1e6:.1f} MB; received file intact: {intact}")
        anchor_p50 = spread([mb / r["s"] for r in results["anchor"]])[1]
        for road, label in (("anchor", "curl -> in-memory sink"), ("share", "kovela-share"), ("list", "copied file list")):
            rs = results[road]
            rate = spread([mb / r["s"] for r in rs])
            line = (f"{label:24s} MB/s min {rate[0]:.0f} p50 {rate[1]:.0f} max {rate[2]:.0f}"
                    f" | s p50 {spread([r['s'] for r in rs])[1]:.3f}"
                    f" | CPU s sender p50 {spread([r['cpu_a'] for r in rs])[1]:.2f} (max {spread([r['cpu_a'] for r in rs])[2]:.2f})"
                    f" receiver p50 {spread([r['cpu_b'] for r in rs])[1]:.2f} (max {spread([r['cpu_b'] for r in rs])[2]:.2f})")
            if road != "anchor":
                line += (f" | peak RSS MB above idle: sender max {(max(r['hwm_a'] for r in rs) - idle_a) / 1e6:.1f},"
                         f" receiver max {(max(r['hwm_b'] for r in rs) - idle_b) / 1e6:.1f};"
                         f" above the run's start: sender max {spread([r['peak_a'] for r in rs])[2] / 1e6:.1f},"
                         f" receiver max {spread([r['peak_b'] for r in rs])[2] / 1e6:.1f}"
                         f" | p50 vs anchor {rate[1] / anchor_p50:.2f}")
            print(line)
    finally:
        for host in hosts:
            host.stop()
        if sink_process:
            sink_process.kill()
        L.remove(work)


if __name__ == "__main__":
    main()
