#!/usr/bin/python3
"""kovela-share says "Gönderildi" only once the receiver has the file. A 90 MB file goes from A to B
over a 40 Mbit/s link: kovela-share prints "Gönderiliyor… %N" while it travels and "✓ Gönderildi"
only after B has the whole file under its name (both times are printed and compared). A second
file, sent with kovela-share's window (a screenshot shows its progress), is cancelled on B with its
panel row's İptal: kovela-share tells only the failure, with B's words, and exits 1.

Usage: share_wait_e2e.py path/to/kovela-sync path/to/kovela-share SCREENSHOT_DIR   (needs root; 77 means skipped)
"""
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, HERE)
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402
from transfer_e2e import CANCEL_FROM_FOOT, panel_window  # noqa: E402

KEY = "SHAR-EWAI-TE2E-KEYB"
SIZE = 90_000_000


class Share:
    """kovela-share run as A's user in A's namespace; every output line with the time it came."""

    def __init__(self, desktop, share, *args, window=False):
        self.lines = []  # (wall-clock time, stream, text)
        self.process = subprocess.Popen(["ip", "netns", "exec", desktop.ns, share, *([] if window else ["--no-window"]), *args],
                                        env=desktop.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.readers = [threading.Thread(target=self.read, args=(stream, name), daemon=True)
                        for stream, name in ((self.process.stdout, "out"), (self.process.stderr, "err"))]
        for reader in self.readers:
            reader.start()

    def read(self, stream, name):
        for line in stream:
            self.lines.append((time.time(), name, line.rstrip("\n")))

    def wait(self, timeout):
        code = self.process.wait(timeout=timeout)
        for reader in self.readers:
            reader.join(5)
        return code

    def first(self, text):
        return next(((t, line) for t, _, line in self.lines if text in line), (None, None))


def stamp(t):
    return time.strftime("%H:%M:%S", time.localtime(t)) + f".{int(t * 1000) % 1000:03d}"


def main():
    L.require_root()
    app, share, shots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    os.makedirs(shots, exist_ok=True)
    work = L.scratch()
    desktops = []
    try:
        with L.Lan(2, prefix="kvswe", subnet="10.47.219") as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work, {"welcomed": True})
            b = Desktop(lan, 2, app, KEY, "Bravo", work, {"welcomed": True})
            desktops = [a, b]
            a.start()
            b.start(args=("--open-panel",))  # B's panel, for the İptal of its incoming row
            L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "A and B find each other")
            lan.run(1, "tc", "qdisc", "replace", "dev", "eth0", "root", "tbf", "rate", "40mbit", "burst", "256kb",
                    "latency", "300ms", check=True)

            # 1. The whole file: "Gönderildi" after B has it.
            path = os.path.join(a.home, "arşiv 90.bin")
            with open(path, "wb") as f:
                f.write(os.urandom(SIZE))
            started = time.time()
            run = Share(a, share, path)
            arrived = L.wait_for(lambda: "arşiv 90.bin" in b.inbox_files(), 120, step=0.05)
            code = run.wait(120)
            received = os.path.join(b.inbox, "arşiv 90.bin")
            whole_at = os.stat(received).st_ctime if arrived else None  # when it got its name, whole
            said_at, said = run.first("Gönderildi")
            progress = [(t, line) for t, name, line in run.lines if line.startswith("Gönderiliyor…")]
            print(f"started {stamp(started)}; first progress {stamp(progress[0][0]) if progress else '-'} "
                  f"({progress[0][1] if progress else ''}); last progress {stamp(progress[-1][0]) if progress else '-'} "
                  f"({progress[-1][1] if progress else ''}); B has it whole {stamp(whole_at) if whole_at else '-'}; "
                  f"A says {said!r} {stamp(said_at) if said_at else '-'}; exit {code}")
            L.check(bool(arrived) and open(received, "rb").read() == open(path, "rb").read(), "B has the file whole")
            L.check(code == 0 and said == "✓ Gönderildi", f"kovela-share ends with ✓ Gönderildi, exit 0 ({code}, {said!r})")
            L.check(bool(whole_at) and bool(said_at) and said_at >= whole_at,
                    "and says so only after B had the whole file")
            L.check(len(progress) >= 3 and all(t < (said_at or 0) for t, _ in progress),
                    f"while it travels it says Gönderiliyor… with the percentage ({len(progress)} lines)")
            L.check((said_at or 0) - started > 10, f"a 90 MB file at 40 Mbit/s takes its time ({(said_at or 0) - started:.1f} s)")

            # 2. B cancels the next file: the sender shows the failure only.
            panel = L.wait_for(lambda: panel_window(b), 15)
            L.check(panel is not None, "B's panel is open")
            before = panel[1] if panel else 0
            second = os.path.join(a.home, "iptal edilecek.bin")
            with open(second, "wb") as f:
                f.write(os.urandom(SIZE))
            # This one with its window, as a file manager starts it.
            run = Share(a, share, second, window=True)
            grown = L.wait_for(lambda: (panel_window(b) or (None, 0))[1] > before + 30, 30)
            L.check(bool(grown), "B's panel shows the incoming transfer")
            sheet = L.wait_for(lambda: next((w for w in a.windows("Kovela Sync") if w[3] == 300), None), 10)
            if sheet:
                a.screenshot(os.path.join(shots, "share-sending-progress.png"), sheet[0])
            wid, height, x, y = panel_window(b) or (None, 0, 0, 0)
            b.screenshot(os.path.join(shots, "share-wait-receiver.png"), wid)
            b.run("xdotool", "mousemove", str(x + 340 - 45), str(y + height - CANCEL_FROM_FOOT), "click", "1")
            code = run.wait(60)
            lines = [line for _, _, line in run.lines]
            print(f"after B's İptal: exit {code}, output {lines[-3:]}")
            L.check(code == 1, f"kovela-share exits 1 ({code})")
            L.check(not any("Gönderildi" in line for line in lines), "it never says Gönderildi")
            L.check(any("Gönderilemedi" in line and "Alıcı iptal etti" in line for _, name, line in run.lines if name == "err"),
                    "it says the receiver cancelled it")
            L.check("iptal edilecek.bin" not in b.inbox_files(), "B keeps nothing of it")
    finally:
        for desktop in desktops:
            desktop.close()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
