#!/usr/bin/python3
"""Someone with the key announces 600 made-up machines to B, each from its own address, every half
second for 20 s; the addresses never answer (B's pushes to them die at the attacker). Real copies go
both ways between A and B during the flood and right after it: each must arrive within 3 s, B's
memory must stay within 64 MiB of idle, and B must not find every made-up machine again and again.
Figures are printed."""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import KEY, L, Scene  # noqa: E402
from watch import Watch, copies_both_ways  # noqa: E402


def main():
    app = sys.argv[1]
    with Scene("keyed_peers", app, hosts=3) as s:
        watch = Watch(s, s.attacker(3), "10.98")
        flood = watch.spoof("peers", s.lan.ip(2), 47821, "10.98", 600, 20, KEY)
        during = []
        while flood.poll() is None:
            # About one copy a second each way, as a person copies: every copy of B's goes to all
            # the machines it knows, and each push that fails is a line in B's log.
            during += copies_both_ways(s, "sahte eşler", 1)
            time.sleep(1)
        sent = json.loads(flood.stdout.readline() or "{}")
        after = copies_both_ways(s, "sonra", 3)
        grown, new_log = watch.finish(during + after)

        found = new_log.count("cihaz bulundu: ")
        print(f"flood: {sent}; first copy after it {after[0] * 1000 if after[0] else float('nan'):.0f} ms")
        kinds = {}
        for line in new_log.splitlines():
            kind = line.split(" ", 1)[-1].split(":", 1)[0]
            kinds[kind] = kinds.get(kind, 0) + 1
        print(f"B's log: {found} 'cihaz bulundu' lines, {len(new_log)} bytes: {kinds}")

        L.check(sent.get("sent", 0) >= 600 * 30, "the attacker announced its 600 machines all along")
        L.check(len(during) >= 4 and all(t is not None for t in during),
                "every real copy during the flood arrives within 3 s, both ways")
        L.check(all(t is not None for t in after), "B answers at once after the flood: every copy arrives within 3 s")
        L.check(grown < 64 * 1024, f"B's memory stays within 64 MiB of idle (+{grown / 1024:.1f} MiB)")
        L.check(found <= 256, f"made-up machines are not found again and again ({found} lines)")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
