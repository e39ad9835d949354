#!/usr/bin/python3
"""Guessing the phone key from many addresses. Wrong keys are refused with 401 per address as
before, but changing the source address no longer buys more tries: after 100 wrong keys from
anywhere within ten minutes every address gets 429, the program says so once, and pushes between
the machines keep arriving."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import L, Scene, memory_kb, settled_memory_kb  # noqa: E402

ADDRESSES = 150

# On the attacker's host: two wrong keys from each of its addresses, one address after another.
GUESS = r"""
import http.client, json, sys
target, prefix, first, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
statuses = []
for n in range(first, first + count):
    for attempt in range(2):
        c = http.client.HTTPConnection(target, 47820, timeout=10, source_address=(f"{prefix}.{n}", 0))
        c.request("GET", "/api/clip", headers={"x-key": f"GUESS-{n}-{attempt}"})
        statuses.append(c.getresponse().status)
        c.close()
print(json.dumps(statuses))
"""


def main():
    app = sys.argv[1]
    with Scene("phone-guess", app, hosts=3) as s:
        attacker = s.attacker(3)
        prefix = s.lan.env["NETNS_SUBNET"]
        for n in range(100, 100 + ADDRESSES):
            attacker.run("ip", "addr", "add", f"{prefix}.{n}/24", "dev", "eth0", check=True)
        rss_before, _ = settled_memory_kb(s.b)
        guess = attacker.spawn("/usr/bin/python3", "-c", GUESS, s.lan.ip(2), prefix, "100", str(ADDRESSES),
                               stdout=subprocess.PIPE, text=True)
        arrived = s.push_arrives()
        statuses = json.loads(guess.stdout.read() or "[]")
        guess.wait()
        rss_after, _ = memory_kb(s.b)
        L.check(len(statuses) == 2 * ADDRESSES, f"{len(statuses)} guesses from {ADDRESSES} addresses")
        L.check(statuses[:100] == [401] * 100, "the first 100 wrong keys get 401")
        L.check(set(statuses[100:]) == {429}, f"every later guess gets 429, whatever its address ({sorted(set(statuses[100:]))})")
        L.check(arrived, "a push between the machines arrives during the guessing")
        L.check(s.b.curl("/api/clip", "-H", f"x-key: {s.b.key}")[0] == "429",
                "the right key waits too until the rate drops")
        L.check(rss_after - rss_before < 5_000, f"B's memory stays put ({rss_before} -> {rss_after} KiB)")
        L.check(s.push_arrives(), "pushes still arrive afterwards")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
