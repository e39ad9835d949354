#!/usr/bin/python3
"""Floods of request heads against B, without the key. 64 heads with Content-Length 1 from one
address must not hold B's slots (a real push still arrives, every time); 200 heads that declare
100 MB each, from 20 addresses, must not make B reserve memory (they are refused at the head), not
even under an address-space limit that a few such reservations would break. Memory and time under
each flood are printed for the record."""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import L, Scene, memory_kb, program_pid, settled_memory_kb  # noqa: E402

# Runs on the attacker's host: opens the heads (from several source addresses), holds them, and
# reports how each connection ended. Each head is one of the attacker's choice of routes.
FLOOD = r"""
import json, socket, sys, time
target, count, length, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
sources, paths = sys.argv[5].split(","), sys.argv[6].split(",")
held, refused = [], 0
for i in range(count):
    s = socket.socket()
    s.bind((sources[i % len(sources)], 0))
    s.settimeout(2)
    try:
        s.connect((target, 47820))
        path = paths[i % len(paths)]
        extra = "X-Meta: bm90IHNlYWxlZA==\r\n" if path == "/push-blob" else ""
        s.sendall(f"POST {path} HTTP/1.1\r\n{extra}Content-Length: {length}\r\n\r\n".encode())
        held.append(s)
    except OSError:
        refused += 1
        s.close()
print(json.dumps({"opened": len(held), "refused": refused}), flush=True)
# How each held connection ends: an answer, a close without one, or still open at the end.
answered, closed, open_at_end = {}, 0, 0
end = time.monotonic() + seconds
for s in held:
    s.settimeout(max(0.01, end - time.monotonic()))
    try:
        data = s.recv(4096)
        if data.startswith(b"HTTP/"):
            status = data.split(b" ")[1].decode()
            answered[status] = answered.get(status, 0) + 1
        else:
            closed += 1
    except socket.timeout:
        open_at_end += 1
    except OSError:
        closed += 1
print(json.dumps({"answered": answered, "closed": closed, "open": open_at_end}), flush=True)
time.sleep(0.5)
"""


def flood(s, attacker, count, length, seconds, sources, paths):
    process = attacker.spawn("/usr/bin/python3", "-c", FLOOD, s.lan.ip(2), str(count), str(length), str(seconds),
                             ",".join(sources), ",".join(paths), stdout=subprocess.PIPE, text=True)
    first = json.loads(process.stdout.readline() or "{}")
    return process, first


def main():
    app = sys.argv[1]
    with Scene("flood", app, hosts=3) as s:
        attacker = s.attacker(3)
        base = int(s.lan.ip(3).rsplit(".", 1)[1])
        extra = [f"{s.lan.ip(3).rsplit('.', 1)[0]}.{100 + i}" for i in range(20)]
        for address in extra:
            attacker.run("ip", "addr", "add", address + "/24", "dev", "eth0", check=True)
        rss0, vsz0 = settled_memory_kb(s.b)
        print(f"B idle: RSS {rss0 / 1024:.1f} MB, VSZ {vsz0 / 1024:.0f} MB")

        # 1. 64 heads with Content-Length 1 from one address, held for 20 s.
        t0 = time.monotonic()
        process, opened = flood(s, attacker, 64, 1, 20, [s.lan.ip(3)], ["/push"])
        pushes = []
        for _ in range(8):
            t = time.monotonic()
            pushes.append((s.push_arrives(), time.monotonic() - t))
        rss1, vsz1 = memory_kb(s.b)
        ended = json.loads(process.stdout.readline() or "{}")
        process.wait()
        good = sum(1 for ok, _ in pushes if ok)
        print(f"flood 1 (64 x Content-Length 1, one address): {opened}, then {ended}; real pushes {good}/8, "
              f"slowest {max(t for _, t in pushes) * 1000:.0f} ms; B RSS {rss1 / 1024:.1f} MB, VSZ {vsz1 / 1024:.0f} MB; "
              f"{time.monotonic() - t0:.1f} s")
        L.check(good == 8, "every real push arrives during the flood of held heads (8/8)")
        L.check(ended.get("open", 64) == 0, "no held head keeps its connection: each is refused, or closed once its body stalls")

        # 2. 200 heads declaring 100 MB each, from 20 addresses, to every route that takes a body.
        routes = ["/push", "/push-blob", "/local/share", "/api/clip", "/"]
        t0 = time.monotonic()
        process, opened = flood(s, attacker, 200, 104_857_600, 5, extra, routes)
        arrived = s.push_arrives()
        rss2, vsz2 = memory_kb(s.b)
        ended = json.loads(process.stdout.readline() or "{}")
        process.wait()
        print(f"flood 2 (200 x 100 MB declared, 20 addresses): {opened}, then {ended}; B RSS {rss2 / 1024:.1f} MB, "
              f"VSZ {vsz2 / 1024:.0f} MB (idle {vsz0 / 1024:.0f} MB); {time.monotonic() - t0:.1f} s")
        L.check(arrived, "a real push arrives during the flood of large declarations")
        L.check(vsz2 - vsz0 < 200 * 1024, f"B reserved no memory for the declared bodies (+{(vsz2 - vsz0) / 1024:.0f} MB)")
        answered = ended.get("answered", {})
        L.check(set(answered) <= {"403", "413"} and sum(answered.values()) > 0,
                f"the heads are refused at once (403 without the key or from the LAN, 413 over a route's limit): {answered}")

        # 3. The same under an address-space limit a few 100 MB reservations would break.
        wrapper = os.path.join(s.work, "kovela-sync")
        limit = (vsz0 + 400 * 1024) * 1024
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec prlimit --as={limit} -- '{s.b.app}' \"$@\"\n")
        os.chmod(wrapper, 0o755)
        real_app = s.b.app
        s.b.app = wrapper
        s.restart(s.b)
        s.b.app = real_app  # the process is named after the real program
        L.check(L.wait_for(lambda: s.b.has_active_peers() and s.a.has_active_peers(), 15), "B is back, under the limit")
        pid = program_pid(s.b)
        limits = open(f"/proc/{pid}/limits").read() if pid else ""
        L.check(str(limit) in limits, f"B runs with an address-space limit of {limit / 2**20:.0f} MB")
        t0 = time.monotonic()
        process, opened = flood(s, attacker, 200, 104_857_600, 5, extra, routes)
        arrived = s.push_arrives()
        ended = json.loads(process.stdout.readline() or "{}")
        process.wait()
        rss3, vsz3 = memory_kb(s.b)
        print(f"flood 3 (as 2, address space limited to {limit / 2**20:.0f} MB): {opened}, then {ended}; "
              f"B RSS {rss3 / 1024:.1f} MB, VSZ {vsz3 / 1024:.0f} MB; {time.monotonic() - t0:.1f} s")
        L.check(program_pid(s.b) == pid, "B is still running")
        L.check(arrived, "a real push arrives during the flood under the limit")
        # And a real 60 MB file still goes through under the same limit: it is streamed.
        big = os.path.join(s.a.home, "sığar.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(60_000_000))
        t0 = time.monotonic()
        s.send_file(big)
        landed = L.wait_for(lambda: "sığar.bin" in s.b.inbox_files(), 60)
        print(f"60 MB file under the limit: {time.monotonic() - t0:.1f} s")
        L.check(bool(landed) and open(os.path.join(s.b.inbox, "sığar.bin"), "rb").read() == open(big, "rb").read(),
                "a 60 MB file reaches B intact under the limit")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
