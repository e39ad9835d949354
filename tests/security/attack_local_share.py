#!/usr/bin/python3
"""Another user on A's machine posing as kovela-share. While A pushes a large file to B, the
intruder reads A's outgoing connections from the kernel's socket table, binds 127.0.0.N to the local
port of one of them and posts a text to /local/share on loopback: the same-user check must see its
own four-tuple (and its uid), not the port it borrowed. The intruder also connects to A's Unix
socket (made reachable for the test): the kernel names it, and it is refused. A legitimate push
still arrives meanwhile, and the same post from A's own user goes through."""
import json
import os
import pwd
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import L, Scene, limit_rate  # noqa: E402

INTRUDER = r"""
import json, socket, sys, time
seconds, unix_path = float(sys.argv[1]), sys.argv[2]
body = "sızma denemesi".encode()
request = b"POST /local/share HTTP/1.1\r\nX-Kind: text\r\nContent-Length: %d\r\n\r\n" % len(body) + body

def status_of(sock):
    sock.settimeout(5)
    reply = b""
    try:
        sock.sendall(request)
        while True:
            chunk = sock.recv(4096)
            if not chunk:
                break
            reply += chunk
    except OSError:
        pass
    sock.close()
    return reply.split(b" ")[1].decode() if reply.startswith(b"HTTP/") else "none"

def pushing_ports():
    # Local ports of this host's established connections to a peer's port 47820 (not loopback).
    ports = set()
    for line in open("/proc/net/tcp").read().splitlines()[1:]:
        fields = line.split()
        remote_ip, remote_port = fields[2].split(":")
        if int(remote_port, 16) == 47820 and fields[3] == "01" and remote_ip != "0100007F":
            ports.add(int(fields[1].split(":")[1], 16))
    return ports

statuses, seen, n = {}, set(), 1
end = time.monotonic() + seconds
while time.monotonic() < end:
    for port in pushing_ports():
        seen.add(port)
        n = n % 250 + 1
        sock = socket.socket()
        try:
            sock.bind((f"127.0.0.{n + 1}", port))  # the borrowed port, on another loopback address
            sock.connect(("127.0.0.1", 47820))
        except OSError:
            sock.close()
            continue
        status = status_of(sock)
        statuses[status] = statuses.get(status, 0) + 1
    time.sleep(0.005)

unix = socket.socket(socket.AF_UNIX)
try:
    unix.connect(unix_path)
    unix_status = status_of(unix)
except OSError as e:
    unix_status = "connect: " + e.__class__.__name__
print(json.dumps({"statuses": statuses, "ports": len(seen), "unix": unix_status}), flush=True)
"""

CONTROL = r"""
import socket, sys
body = sys.argv[1].encode()
s = socket.create_connection(("127.0.0.1", 47820))
s.sendall(b"POST /local/share HTTP/1.1\r\nX-Kind: text\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
print(s.recv(4096).split(b" ")[1].decode())
"""


def make_intruder():
    name = f"kvi{os.getpid() % 100000}"
    subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return name, pwd.getpwnam(name)


def main():
    app = sys.argv[1]
    name, intruder = make_intruder()
    try:
        with Scene("localshare", app, hosts=2) as s:
            # Make A's Unix socket reachable for this test (its folders are private, and it is 0600),
            # so that only the kernel's word on who connects stands between the intruder and it.
            sock = os.path.join(s.a.env["XDG_RUNTIME_DIR"], "kovela-sync", "share.sock")
            L.check(os.path.exists(sock) and os.stat(sock).st_mode & 0o777 == 0o600, "A's Unix socket exists, mode 0600")
            folder = os.path.dirname(sock)
            while folder != "/":
                os.chmod(folder, os.stat(folder).st_mode | 0o011)
                folder = os.path.dirname(folder)
            os.chmod(sock, 0o666)

            # A large file on its way to B over a slow link: a long-lived outgoing connection.
            limit_rate(s.lan, 1, "40mbit")
            big = os.path.join(s.a.home, "büyük.bin")
            with open(big, "wb") as f:
                f.write(os.urandom(40_000_000))
            s.send_file(big)

            started = time.monotonic()
            attack = s.a.spawn("setpriv", f"--reuid={intruder.pw_uid}", f"--regid={intruder.pw_gid}", "--clear-groups",
                               "/usr/bin/python3", "-c", INTRUDER, "6", sock)
            arrived = [s.push_arrives() for _ in range(3)]
            result = json.loads(attack.stdout.readline() or "{}")
            attack.wait()
            elapsed = time.monotonic() - started
            statuses = result.get("statuses", {})
            tries = sum(statuses.values())
            print(f"intruder: {tries} posts from borrowed ports ({result.get('ports')} pushing connections) in "
                  f"{elapsed:.1f} s: {statuses}; Unix socket: {result.get('unix')}")
            L.check(result.get("ports", 0) >= 1 and tries >= 20, "the intruder found A's pushing connection and tried often")
            L.check(statuses.get("200", 0) == 0 and statuses.get("403", 0) == tries,
                    "every post from a borrowed port is refused (403)")
            L.check(result.get("unix") == "403", "on the Unix socket the kernel names the intruder: refused (403)")
            L.check(all(arrived), "A's copies reach B during the attack")
            time.sleep(0.5)
            L.check(all(i["text"] != "sızma denemesi" for i in (s.b.history() or [])), "nothing the intruder sent reached B")

            # The same post from A's own user is taken (and sent on to B).
            control = s.a.run("/usr/bin/python3", "-c", CONTROL, "kendi kullanıcımdan", capture_output=True, text=True)
            L.check(control.stdout.strip() == "200", f"A's own user gets through ({control.stdout.strip()})")
            L.check(L.wait_for(lambda: any(i["text"] == "kendi kullanıcımdan" for i in (s.b.history() or [])), 10),
                    "and its text reaches B")
    finally:
        subprocess.run(["userdel", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
