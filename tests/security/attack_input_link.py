#!/usr/bin/python3
"""Silent connections to B's input link listener (TCP 47822), without the key: 1,000 from one
address, then 1,000 from 1,000 rotating addresses. While each flood runs, a real machine with the
key (host 4, an independent implementation of the link) keeps dialling B: every one of its
handshakes must succeed, and a real push from A must still reach B. B's memory and the slowest
handshake are printed for the record."""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from scene import KEY, L, Scene, memory_kb, settled_memory_kb  # noqa: E402

LINK_PEER_DIR = os.path.join(HERE, "..", "input")

# Runs on the attacker's host: opens `count` connections to the listener from the given source
# addresses (round robin), as fast as it can, and holds every one it got without sending a byte.
# Prints how many were opened, then, when told on stdin, how many the listener had closed.
FLOOD = r"""
import json, resource, select, socket, sys, time
target, count, sources = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(",")
resource.setrlimit(resource.RLIMIT_NOFILE, (count + 256, count + 256))
held, refused = [], 0
for i in range(count):
    s = socket.socket()
    s.bind((sources[i % len(sources)], 0))
    s.settimeout(2)
    try:
        s.connect((target, 47822))
        held.append(s)
    except OSError:
        refused += 1
        s.close()
print(json.dumps({"opened": len(held), "refused": refused}), flush=True)
sys.stdin.readline()
closed = 0
for s in held:
    s.setblocking(False)
    try:
        while True:
            data = s.recv(4096)
            if not data:
                closed += 1
                break
    except BlockingIOError:
        pass
    except OSError:
        closed += 1
print(json.dumps({"closed by B": closed, "still open": len(held) - closed}), flush=True)
"""

# Runs on host 4, a machine with the key: dials B one handshake after another until stdin closes,
# then prints the tally (each dial: handshake, a ping and its pong).
DIALER = r"""
import json, sys, threading, time
sys.path.insert(0, sys.argv[3])
from link_peer import LinkPeer, derive
import link_peer
target, key = sys.argv[1], sys.argv[2]
aes_key = derive(key)
link_peer.derive = lambda _key: aes_key   # one key derivation for every dial
stop = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
ok, failed, times, why = 0, 0, [], []
print(json.dumps({"started": True}), flush=True)
while not stop.is_set():
    t = time.monotonic()
    try:
        peer = LinkPeer.dial(target, 47822, key, timeout=5, device_id="dddddddddddd", name="Delta", os_word="win")
        peer.send({"t": "ping"})
        peer.expect("pong", 5)
        peer.sock.close()
        ok += 1
        times.append(time.monotonic() - t)
    except Exception as e:  # every failure is one to count, whatever its kind
        failed += 1
        why.append(repr(e)[:80])
    print(json.dumps({"done": ok + failed}), flush=True)
    time.sleep(0.05)
print(json.dumps({"ok": ok, "failed": failed, "slowest_ms": round(max(times) * 1000) if times else None,
                  "why": why[:5]}), flush=True)
"""


def flood_round(s, what, attacker, sources, count):
    rss0, _ = memory_kb(s.b)
    dialer = subprocess.Popen(["ip", "netns", "exec", s.lan.namespace(4), "/usr/bin/python3", "-c", DIALER, s.lan.ip(2),
                               KEY, LINK_PEER_DIR], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    dialer.stdout.readline()
    t0 = time.monotonic()
    flood = attacker.spawn("/usr/bin/python3", "-c", FLOOD, s.lan.ip(2), str(count), ",".join(sources),
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    opened = json.loads(flood.stdout.readline() or "{}")
    seconds = time.monotonic() - t0
    peak, _ = memory_kb(s.b)
    t = time.monotonic()
    arrived = s.push_arrives()
    push_ms = (time.monotonic() - t) * 1000
    # The keyed machine dials on while the flood's connections are held, five times at least (a
    # flood from one address is opened within a tenth of a second).
    line = {}
    while line.get("done", 0) < 5 and "ok" not in line:
        text = dialer.stdout.readline()
        if not text:
            break
        line = json.loads(text)
    dialer.stdin.close()
    tally = line
    while "ok" not in tally:
        text = dialer.stdout.readline()
        if not text:
            break
        tally = json.loads(text)
    dialer.wait()
    flood.stdin.write("\n")
    flood.stdin.flush()
    ended = json.loads(flood.stdout.readline() or "{}")
    flood.stdin.close()
    flood.wait()
    print(f"{what}: {count} silent connections in {seconds:.1f} s: {opened}, at the end {ended}; "
          f"keyed handshakes {tally.get('ok')} ok / {tally.get('failed')} failed {tally.get('why')}, slowest "
          f"{tally.get('slowest_ms')} ms; push {'arrived' if arrived else 'LOST'} in {push_ms:.0f} ms; "
          f"B RSS {rss0 / 1024:.1f} MB before, {peak / 1024:.1f} MB during", flush=True)
    L.check(tally.get("ok", 0) >= 5 and tally.get("failed") == 0,
            f"{what}: every keyed handshake during the flood succeeds ({tally.get('ok')} ok, {tally.get('failed')} failed)")
    L.check(arrived, f"{what}: a real push arrives during the flood")
    L.check(peak - rss0 < 64 * 1024, f"{what}: B's memory stays within 64 MiB (+{(peak - rss0) / 1024:.1f} MiB)")
    return peak


def main():
    app = sys.argv[1]
    settings = {"shareInput": True, "welcomed": True}
    with Scene("input-link", app, hosts=4, settings=settings) as s:
        L.check(L.wait_for(lambda: "fare: dinleyici açık" in s.log(s.b), 10), "B listens for input links")
        attacker = s.attacker(3)
        rss0, _ = settled_memory_kb(s.b)
        print(f"B idle: RSS {rss0 / 1024:.1f} MB", flush=True)

        # 1. One address.
        flood_round(s, "one address", attacker, [attacker.ip], 1000)
        L.check("fare: " + attacker.ip + " 10 dk engellendi" in s.log(s.b), "the flooding address is locked out")

        # 2. Rotating addresses: 1,000 addresses of another range on the attacker's host. B reaches
        # the whole range through the attacker's one address, so the kernel's neighbour table,
        # which all namespaces share, gains one entry and not a thousand.
        tag = int(s.subnet.rsplit(".", 1)[1])
        net = f"10.{100 + tag % 100}"
        sources = [f"{net}.{i // 250}.{1 + i % 250}" for i in range(1000)]
        batch = "".join(f"addr add {a}/32 dev eth0\n" for a in sources)
        attacker.run("ip", "-batch", "-", input=batch, text=True, check=True)
        s.lan.run(2, "ip", "route", "add", f"{net}.0.0/16", "via", attacker.ip, check=True)
        flood_round(s, "rotating addresses", attacker, sources, 1000)

        rss1, _ = settled_memory_kb(s.b)
        print(f"B after both floods: RSS {rss1 / 1024:.1f} MB (idle {rss0 / 1024:.1f} MB)", flush=True)
        L.check(rss1 - rss0 < 64 * 1024, f"B settles within 64 MiB of idle (+{(rss1 - rss0) / 1024:.1f} MiB)")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
