#!/usr/bin/python3
"""Files that cannot be saved. B's inbox is read-only, then a small full disk (a tmpfs as its
Downloads folder): B answers 5xx with a short reason, A shows that reason to its user, and nothing
is left under a final name. Then B is killed (kill -9) in the middle of writing a 90 MB file: no
file appears under its final name and A is told. A legitimate push arrives during each."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import L, Scene, limit_rate, program_pid  # noqa: E402


def everything(folder, pid=None):
    """A folder's entries as the program sees them (in its own mount namespace when pid is given)."""
    where = f"/proc/{pid}/root{folder}" if pid else folder
    return sorted(os.listdir(where)) if os.path.isdir(where) else []


def in_mounts_of(pid, *command):
    """Runs a command in the program's mount namespace (`ip netns exec` gave it one of its own)."""
    return subprocess.run(["nsenter", "-t", str(pid), "-m", *command], check=True, capture_output=True, text=True)


def failure_notices(s):
    return [n for n in s.notices(s.a) if n.startswith("Dosya gönderilemedi|")]


def main():
    app = sys.argv[1]
    with Scene("disk", app, hosts=2, notices=True) as s:
        os.makedirs(s.b.inbox, exist_ok=True)
        pid = program_pid(s.b)
        mounts = []
        try:
            # 1. A read-only inbox.
            in_mounts_of(pid, "mount", "-t", "tmpfs", "-o", "ro,size=1m", "tmpfs", s.b.inbox)
            mounts.append(s.b.inbox)
            small = os.path.join(s.a.home, "rapor.pdf")
            with open(small, "wb") as f:
                f.write(os.urandom(5_000_000))
            t0 = time.monotonic()
            s.send_file(small)
            told = L.wait_for(lambda: failure_notices(s), 15)
            print(f"read-only inbox: A told after {time.monotonic() - t0:.1f} s: {told}")
            L.check(told == ["Dosya gönderilemedi|rapor.pdf → Bravo: Klasöre yazılamıyor"],
                    f"A shows B's reason for the read-only inbox ({told})")
            L.check(any(n == "Dosya kaydedilemedi|rapor.pdf" for n in s.notices(s.b)), "B tells its own user too")
            L.check(s.push_arrives(), "a real push arrives meanwhile")
            in_mounts_of(pid, "umount", s.b.inbox)
            mounts.remove(s.b.inbox)

            # 2. A full disk: an 8 MB tmpfs as B's Downloads, and a 20 MB file.
            downloads = os.path.dirname(s.b.inbox)
            in_mounts_of(pid, "mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", downloads)
            mounts.append(downloads)
            big = os.path.join(s.a.home, "yedek.tar")
            with open(big, "wb") as f:
                f.write(os.urandom(20_000_000))
            t0 = time.monotonic()
            s.send_file(big)
            # The next copy must not take the clipboard before A has read the file's: a copy that
            # is replaced at once is never seen, as on any desktop.
            L.check(bool(L.wait_for(lambda: "yedek.tar" in s.a.run(s.a.app, "history", "--json", bus=True, capture_output=True,
                                                                     text=True).stdout, 10)), "A takes the copied file")
            arrived = s.push_arrives()
            told = L.wait_for(lambda: [n for n in failure_notices(s) if "yedek.tar" in n], 20)
            print(f"full disk: A told after {time.monotonic() - t0:.1f} s: {told}; inbox {everything(s.b.inbox, pid)}")
            if not told:
                log = os.path.join(s.a.dir, "state", "kovela-sync", "Kovela Sync.log")
                print("A's log:", open(log).read()[-1500:], "\nB's notices:", s.notices(s.b))
            L.check(told == ["Dosya gönderilemedi|yedek.tar → Bravo: Disk dolu"], f"A shows B's reason for the full disk ({told})")
            L.check(everything(s.b.inbox, pid) == [], "nothing partial is left in B's inbox")
            df = in_mounts_of(pid, "df", "--output=used", downloads).stdout.split()[-1]
            L.check(int(df) < 1024, f"and the space is given back ({df} KB used)")
            L.check(arrived, "a real push arrives meanwhile")
            in_mounts_of(pid, "umount", downloads)
            mounts.remove(downloads)
            L.check(everything(s.b.inbox) == [], "nothing of either file was saved anywhere else")

            # 3. kill -9 of B while it writes a 90 MB file (A sends at 80 Mbit/s: about 9 s).
            limit_rate(s.lan, 1, "80mbit")
            huge = os.path.join(s.a.home, "film.mkv")
            with open(huge, "wb") as f:
                f.write(os.urandom(90_000_000))
            s.send_file(huge)

            def writing():
                # B holds the file it is receiving: nameless (or hidden) in its inbox's folder.
                try:
                    links = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
                except OSError:
                    return False
                return any(link.startswith(s.b.inbox) for link in links)
            L.check(bool(L.wait_for(writing, 10)), "B is writing the incoming file")
            time.sleep(2)
            os.kill(pid, signal.SIGKILL)
            killed = time.monotonic()
            L.check("film.mkv" not in everything(s.b.inbox), f"no file under its final name after kill -9 ({everything(s.b.inbox)})")
            L.check(all(not n.startswith("film") for n in everything(s.b.inbox)), "and no part of it under any name")
            told = L.wait_for(lambda: [n for n in failure_notices(s) if "film.mkv" in n], 90)
            print(f"kill -9 during the write: A told {time.monotonic() - killed:.1f} s later: {told}")
            L.check(told == ["Dosya gönderilemedi|film.mkv → Bravo: Bağlantı koptu"], f"A is told the transfer broke ({told})")
            s.lan.run(1, "tc", "qdisc", "del", "dev", "eth0", "root")
            s.restart(s.b)
            L.check(L.wait_for(lambda: s.a.has_active_peers(), 15), "B is back")
            L.check(s.push_arrives(), "and real pushes arrive again")
            L.check("film.mkv" not in everything(s.b.inbox), "still no film.mkv in B's inbox after the restart")
        finally:
            for mount in reversed(mounts):
                subprocess.run(["nsenter", "-t", str(pid), "-m", "umount", "-l", mount])
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
