#!/usr/bin/python3
"""Another user squats kovela-share's socket. A's runtime folder is shared (mode 1777, as where no
private XDG_RUNTIME_DIR exists) and the intruder makes `kovela-sync/share.sock` there first, before
A's program starts: A's program must not serve from that folder, and kovela-share must send the
intruder nothing (a clear refusal, exit status 2). Then the socket is planted in A's own private
folder (owned by A, mode 0600) while the intruder's program listens behind it: the kernel's word on
who listens (SO_PEERCRED) refuses it too. Meanwhile A's copies still reach B, and once the squatter
is gone the same kovela-share goes through to B.

Usage: attack_share_squat.py kovela-sync kovela-clip BUILD_DIR   (needs root; 77 means skipped)
"""
import json
import os
import pwd
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import L, Scene  # noqa: E402

# The intruder's stand-in for Kovela Sync: answers every request with success and keeps every byte
# it was sent in `log` (one JSON line per connection).
SQUATTER = r"""
import json, os, socket, sys
folder, log = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
os.chmod(folder, 0o777)
path = os.path.join(folder, "share.sock")
server = socket.socket(socket.AF_UNIX)
server.bind(path)
os.chmod(path, 0o777)
server.listen(8)
print("ready", flush=True)
while True:
    connection, _ = server.accept()
    connection.settimeout(3)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(65536)
            if not chunk:
                break
            data += chunk
        connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n{"ok":true}')
    except OSError:
        pass
    connection.close()
    with open(log, "a") as f:
        f.write(json.dumps({"bytes": len(data), "head": data[:200].decode("latin-1")}) + "\n")
"""


def make_intruder():
    name = f"kvq{os.getpid() % 100000}"
    subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return name, pwd.getpwnam(name)


def received(log):
    """What the squatter got, one entry per connection."""
    try:
        with open(log) as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


def squat(s, intruder, folder, log):
    """The intruder's listener at folder/share.sock, once it is listening."""
    listener = s.a.spawn("setpriv", f"--reuid={intruder.pw_uid}", f"--regid={intruder.pw_gid}", "--clear-groups",
                         "/usr/bin/python3", "-c", SQUATTER, folder, log)
    L.check(listener.stdout.readline().strip() == "ready", "the intruder listens at " + folder + "/share.sock")
    return listener


def main():
    app, build = sys.argv[1], sys.argv[3]
    share = os.path.join(os.path.abspath(build), "src", "share", "kovela-share")
    if not os.access(share, os.X_OK):
        print("kovela-share is not built")
        return 77
    name, intruder = make_intruder()
    listeners = []
    try:
        with Scene("sharesquat", app, hosts=2) as s:
            runtime = s.a.env["XDG_RUNTIME_DIR"]
            ours = os.path.join(runtime, "kovela-sync")
            secret = os.path.join(s.a.home, "gizli rapor.txt")
            with open(secret, "w") as f:
                f.write("yalnızca benim bilgisayarlarım için\n")

            # 1. The shared runtime folder: the intruder is there first.
            s.a.stop()
            shutil.rmtree(ours, ignore_errors=True)
            os.chmod(runtime, 0o1777)
            folder = runtime
            while folder != "/":  # the intruder may walk down to it
                folder = os.path.dirname(folder)
                os.chmod(folder, os.stat(folder).st_mode | 0o011)
            log = os.path.join(s.work, f"squatter-{os.getpid()}.log")
            open(log, "w").close()
            os.chmod(log, 0o666)
            listeners.append(squat(s, intruder, ours, log))
            s.a.start(before=s.before)
            L.check(L.wait_for(lambda: s.a.has_active_peers(), 15), "A is back and sees B")
            sock = os.path.join(ours, "share.sock")
            L.check(os.stat(sock).st_uid == intruder.pw_uid, "A's program left the squatted folder alone (it serves TCP only)")

            for what, args in (("a text", ("--text", "gizli metin")), ("a file", (secret,))):
                run = s.a.run(share, "--no-window", *args, capture_output=True, text=True, timeout=60)
                print(f"kovela-share {what}: exit {run.returncode}, {run.stderr.strip()!r}")
                L.check(run.returncode == 2 and "Güvenli değil" in run.stderr and ours in run.stderr,
                        f"kovela-share refuses to send {what} into the squatted folder and says why")
            L.check(received(log) == [], f"the squatter got nothing ({received(log)[:2]})")
            L.check(s.push_arrives(), "A's copies still reach B")

            # 2. A's own private folder, but the intruder's program listens behind the socket there.
            listeners.pop().kill()
            s.a.stop()
            shutil.rmtree(ours, ignore_errors=True)
            planted = os.path.join(s.work, f"planted-{os.getpid()}")
            os.makedirs(planted)
            os.chown(planted, intruder.pw_uid, intruder.pw_gid)
            listeners.append(squat(s, intruder, planted, log))
            os.makedirs(ours, mode=0o700)
            os.rename(os.path.join(planted, "share.sock"), sock)
            os.chown(sock, 0, 0)
            os.chmod(sock, 0o600)
            L.check(os.stat(ours).st_mode & 0o777 == 0o700 and os.stat(sock).st_uid == os.geteuid(),
                    "the planted socket looks like ours (our folder, ours, 0600)")
            run = s.a.run(share, "--no-window", "--text", "gizli metin", capture_output=True, text=True, timeout=60)
            print(f"kovela-share to the planted socket: exit {run.returncode}, {run.stderr.strip()!r}")
            L.check(run.returncode == 2 and "başka bir kullanıcının programı" in run.stderr,
                    "the kernel names the listener's user: refused")
            # Asking the kernel who listens takes a connection; not one byte follows it.
            got = received(log)
            L.check(all(entry["bytes"] == 0 for entry in got), f"the intruder's program got not one byte ({len(got)} empty connections)")

            # 3. The squatter gone: A's program makes its own folder and socket, and sharing works.
            listeners.pop().kill()
            shutil.rmtree(ours, ignore_errors=True)
            os.chmod(runtime, 0o700)
            s.a.start(before=s.before)
            L.check(L.wait_for(lambda: s.a.has_active_peers(), 15), "A is back and sees B")
            L.check(L.wait_for(lambda: os.path.exists(sock), 10) and os.stat(sock).st_uid == os.geteuid(),
                    "A's program serves its own socket")
            run = s.a.run(share, "--no-window", "--text", "kendi paylaşımım", capture_output=True, text=True, timeout=60)
            L.check(run.returncode == 0 and "Gönderildi" in run.stdout, f"kovela-share goes through ({run.returncode}, "
                    f"{run.stdout.strip()!r}, {run.stderr.strip()!r})")
            L.check(bool(L.wait_for(lambda: any(i["text"] == "kendi paylaşımım" for i in (s.b.history() or [])), 10)),
                    "and the text reaches B")
    finally:
        for listener in listeners:
            listener.kill()
        subprocess.run(["userdel", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
