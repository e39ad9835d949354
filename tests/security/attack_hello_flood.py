#!/usr/bin/python3
"""A neighbour without the key floods B's hello port with datagrams as large as one frame holds, each
from its own made-up address, two thirds of them hellos sealed with another key and a third junk:
first 100,000 as fast as the attacker can, then 50,000 more at 5,000 a second. Meanwhile real copies go both ways between A and
B: each must reach the other machine within 3 s (B keeps hearing A's hellos), B's memory must stay
within 64 MiB of idle, and B's log must not grow by a line per address. Figures are printed."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import L, Scene  # noqa: E402
from watch import Watch, copies_both_ways  # noqa: E402

OTHER_KEY = "WXYZ-QRST-MNPK-HJFG"


def main():
    app = sys.argv[1]
    with Scene("hello_flood", app, hosts=3) as s:
        watch = Watch(s, s.attacker(3), "10.99")
        # Step 1: 100,000 as fast as possible.
        burst = watch.spoof("junk", s.lan.ip(2), 47821, "10.99", 100000, 0, OTHER_KEY)
        during = copies_both_ways(s, "patlama", 2)
        first = json.loads(burst.stdout.readline() or "{}")
        burst.wait()
        # Step 2: 50,000 more at 5,000 a second (from other addresses), with copies all along.
        steady = watch.spoof("junk", s.lan.ip(2), 47821, "10.99", 50000, 5000, OTHER_KEY, 100000)
        while steady.poll() is None:
            during += copies_both_ways(s, "sel", 1)
        second = json.loads(steady.stdout.readline() or "{}")
        after = copies_both_ways(s, "sonra", 2)
        grown, new_log = watch.finish(during + after)

        stranger_lines = new_log.count("başka anahtarlı cihaz: ")
        print(f"flood: step 1 {first}, step 2 {second}")
        print(f"B's log grew by {len(new_log)} bytes, {stranger_lines} other-key address lines; "
              + "; ".join(line.split(" ", 1)[1] for line in new_log.splitlines() if "keşif:" in line or "adres daha" in line)[:600])

        L.check(first.get("sent", 0) > 90_000 and second.get("sent", 0) > 45_000,
                "the attacker sent its 150,000 datagrams")
        L.check(all(t is not None for t in during), "every real copy during the flood arrives within 3 s, both ways")
        L.check(all(t is not None for t in after), "and after it")
        L.check(grown < 64 * 1024, f"B's memory stays within 64 MiB of idle (+{grown / 1024:.1f} MiB)")
        L.check(stranger_lines <= 16, f"other-key addresses are not logged one by one ({stranger_lines} lines)")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
