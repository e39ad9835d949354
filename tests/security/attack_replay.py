#!/usr/bin/python3
"""Played-back traffic. A hello recorded from B and sent again from another address must not make A
push there instead of B; a push sent again after 500 other messages must not be applied twice."""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import KEY, L, Scene, seal  # noqa: E402

# Runs on the attacker's host: records one hello from B, then sends it to A again and again from its
# own address, and counts the pushes that reach it.
REPLAY = r"""
import json, socket, sys, time
a, b, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
udp.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
udp.bind(("0.0.0.0", 47821))
udp.settimeout(10)
hello = None
while hello is None:
    data, (host, port) = udp.recvfrom(65536)
    if host == b:
        hello = data
tcp = socket.socket()
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind(("0.0.0.0", 47820))
tcp.listen(64)
tcp.setblocking(False)
print(json.dumps({"captured": len(hello)}), flush=True)
sent = connections = 0
end = time.monotonic() + seconds
while time.monotonic() < end:
    for where in (a, "255.255.255.255"):
        udp.sendto(hello, (where, 47821))
        sent += 1
    try:
        while True:
            tcp.accept()[0].close()
            connections += 1
    except BlockingIOError:
        pass
    time.sleep(0.1)
print(json.dumps({"sent": sent, "connections": connections}), flush=True)
"""

POST = r"""
import http.client, sys
host, count = sys.argv[1], int(sys.argv[2])
statuses = []
for i in range(count):
    body = sys.stdin.buffer.readline().rstrip(b"\n")
    c = http.client.HTTPConnection(host, 47820, timeout=10)
    c.request("POST", "/push", body, {"Content-Type": "application/json"})
    statuses.append(c.getresponse().status)
    c.close()
print(" ".join(map(str, statuses)))
"""


def message(text, msg_id):
    return {"v": 1, "id": msg_id, "from": "feedfeedfeed", "name": "Kayıt", "ts": time.time() * 1000, "text": text}


def main():
    app = sys.argv[1]
    with Scene("replay", app, hosts=3) as s:
        attacker = s.attacker(3)
        replay = attacker.spawn("/usr/bin/python3", "-c", REPLAY, s.lan.ip(1), s.lan.ip(2), "12",
                                stdout=subprocess.PIPE, text=True)
        first = json.loads(replay.stdout.readline() or "{}")
        L.check(first.get("captured", 0) > 0, "the attacker recorded one of B's hellos")
        arrived = [s.push_arrives() for _ in range(3)]
        done = json.loads(replay.stdout.readline() or "{}")
        replay.wait()
        L.check(all(arrived), "A's copies reach B while B's hello is played back from elsewhere")
        L.check(done.get("sent", 0) > 50 and done.get("connections", -1) == 0,
                f"A never pushed to the attacker ({done})")

        # A push recorded once and sent again after 500 other messages.
        recorded = seal(KEY, message("kaydedilmiş itme", "r" * 16))
        others = [seal(KEY, message(f"araya giren {i}", f"{i:016x}")) for i in range(500)]
        post = lambda bodies: attacker.python(POST, s.lan.ip(2), len(bodies), input=b"\n".join(bodies) + b"\n",
                                              capture_output=True).stdout.decode().split()
        L.check(post([recorded]) == ["200"] and L.wait_for(lambda: s.b.paste() == "kaydedilmiş itme".encode(), 5),
                "the recorded push was applied once")
        statuses = post(others)
        L.check(statuses.count("200") == 500, "500 other messages were taken")
        s.b.copy("yerel metin")
        L.check(post([recorded]) == ["200"], "the played-back push is answered like any other")
        time.sleep(1)
        L.check(s.b.paste() == "yerel metin".encode(), "but it is not applied again")
        L.check(s.push_arrives(), "a real push still arrives")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
