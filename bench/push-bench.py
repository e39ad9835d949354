#!/usr/bin/python3
"""One 100 MB file push between two engines on a namespace LAN, against curl to an in-memory sink.

Measured in one run:
  anchor  curl -H 'Expect:' --data-binary @file to kovela-sink (keeps the body in memory) in B's namespace;
  ours    A's sendFiles of the same file until it is complete in B's inbox (history item recorded);
  memory  peak resident size of each engine (VmHWM) as a multiple of the payload;
  CPU     user+system seconds each engine spends on the push;
  idle    200 idle connections held open on B while a push of the same file still succeeds.
Usage: bench/push-bench.py BUILD_DIR   (needs root; build the targets kovela-engine-host and kovela-sink)
"""
import hashlib
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lan"))
import lan as L  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from procstat import cpu_seconds, reset_peak, status  # noqa: E402

KEY = "BENC-HKEY-BENC-HKEY"
SIZE = 100_000_000


def proc_pid(host):
    # The engine is the only child of `ip netns exec` (which execs it): same pid.
    return host.process.pid


def push(a, b, path, name):
    before = len([i for i in b.state()["history"] if i["kind"] == "files"])
    start = time.monotonic()
    a.command(cmd="sendFiles", paths=[path])
    done = L.wait_for(lambda: len([i for i in b.state()["history"] if i["kind"] == "files"]) > before, 120, step=0.005)
    elapsed = time.monotonic() - start
    if not done:
        raise RuntimeError("the push did not arrive")
    return elapsed


def main():
    L.require_root()
    build = sys.argv[1]
    engine = os.path.join(build, "tests", "tools", "kovela-engine-host")
    sink = os.path.join(build, "bench", "kovela-sink")
    work = L.scratch()
    hosts = []
    sink_process = None
    try:
        with L.Lan(2, prefix="kvbench", subnet="10.47.250") as lan:
            path = os.path.join(work, "payload.bin")
            with open(path, "wb") as f:
                f.write(os.urandom(SIZE))
            digest = hashlib.sha256(open(path, "rb").read()).hexdigest()

            # Anchor.
            sink_process = subprocess.Popen(["ip", "netns", "exec", lan.namespace(2), sink, "47830"],
                                            stdout=subprocess.PIPE, text=True)
            sink_process.stdout.readline()
            curl = ["/usr/bin/time", "-f", "%U %S", "curl", "-s", "-o", "/dev/null", "-H", "Expect:",
                    "--data-binary", "@" + path, f"http://{lan.ip(2)}:47830/"]
            lan.run(1, *curl, check=True, capture_output=True)  # warm the page cache and the path
            anchor = []
            for _ in range(3):
                sink_cpu = cpu_seconds(sink_process.pid)
                t = time.monotonic()
                result = lan.run(1, *curl, check=True, capture_output=True, text=True)
                elapsed = time.monotonic() - t
                time.sleep(0.2)
                user, system = result.stderr.split()[-2:]
                anchor.append((elapsed, float(user) + float(system), cpu_seconds(sink_process.pid) - sink_cpu))
            anchor_s, anchor_send_cpu, anchor_receive_cpu = min(anchor)

            a = L.Host(lan, 1, engine, KEY, "Alfa", work)
            b = L.Host(lan, 2, engine, KEY, "Bravo", work)
            hosts = [a, b]
            L.wait_for(lambda: any(p["active"] for p in a.state()["peers"]), 10)
            pa, pb = proc_pid(a), proc_pid(b)

            runs = []
            for i in range(3):
                reset_peak(pa)
                reset_peak(pb)
                base_a, base_b = status(pa, "VmRSS"), status(pb, "VmRSS")
                cpu_a, cpu_b = cpu_seconds(pa), cpu_seconds(pb)
                elapsed = push(a, b, path, f"run{i}")
                time.sleep(0.3)  # let the sender finish its bookkeeping
                runs.append({
                    "s": elapsed,
                    "cpu_a": cpu_seconds(pa) - cpu_a, "cpu_b": cpu_seconds(pb) - cpu_b,
                    "peak_a": status(pa, "VmHWM"), "peak_b": status(pb, "VmHWM"),
                    "base_a": base_a, "base_b": base_b,
                })
            received = sorted(os.listdir(os.path.join(b.dir, "Downloads", "Kovela Sync")))
            intact = all(hashlib.sha256(open(os.path.join(b.dir, "Downloads", "Kovela Sync", n), "rb").read()).hexdigest() == digest
                         for n in received)

            # 200 idle connections on B, then the same push.
            idle = []
            def open_idle():
                script = ("import socket,time\n"
                          f"s=[socket.create_connection(('{lan.ip(2)}',47820)) for _ in range(200)]\n"
                          "[c.send(b'GET / HTTP/1.1\\r\\n') for c in s]\nprint('open',flush=True)\ntime.sleep(60)\n")
                return subprocess.Popen(["ip", "netns", "exec", lan.namespace(1), "/usr/bin/python3", "-c", script],
                                        stdout=subprocess.PIPE, text=True)
            idle_process = open_idle()
            idle_process.stdout.readline()
            rss_idle = status(pb, "VmRSS")
            idle_elapsed = push(a, b, path, "idle")
            rss_after = status(pb, "VmRSS")
            idle_process.kill()

        first = runs[0]
        best = min(runs, key=lambda r: r["s"])
        mb = SIZE / 1e6
        print(f"anchor curl -> in-memory sink: {anchor_s:.3f} s = {mb / anchor_s:.0f} MB/s (best of 3); "
              f"CPU curl {anchor_send_cpu:.2f} s, sink {anchor_receive_cpu:.2f} s")
        for i, r in enumerate(runs):
            print(f"push {i + 1}: {r['s']:.3f} s = {mb / r['s']:.0f} MB/s, ratio to anchor {anchor_s / r['s']:.2f}; "
                  f"CPU sender {r['cpu_a']:.2f} s, receiver {r['cpu_b']:.2f} s; "
                  f"peak sender {r['peak_a'] / SIZE:.2f}x, receiver {r['peak_b'] / SIZE:.2f}x of the payload "
                  f"(growth {(r['peak_a'] - r['base_a']) / SIZE:.2f}x / {(r['peak_b'] - r['base_b']) / SIZE:.2f}x)")
        print(f"best push: ratio to anchor {anchor_s / best['s']:.2f}")
        print(f"files intact: {intact} ({len(received)} received)")
        print(f"with 200 idle connections open: push took {idle_elapsed:.3f} s; receiver RSS {rss_idle / 1e6:.0f} MB "
              f"before, {rss_after / 1e6:.0f} MB after")
    finally:
        for host in hosts:
            host.stop()
        if sink_process:
            sink_process.kill()
        L.remove(work)


if __name__ == "__main__":
    main()
