#!/usr/bin/python3
"""An hour of everyday use on three desktops: does anything grow or go missing?

Three kovela-sync programs on their own Xvfb desktops on a namespace LAN, each with a tray (or none
with --no-tray: the panel then opens by itself and stays open). On A, every second a new text is
copied (xclip); every tenth second an image (a PNG of its own) instead; every minute a 10 MB file
of random bytes is sent with kovela-share. Every item is checked by content on B and C: the text and the image on their clipboards (the image byte for byte), the file
in their inboxes (SHA-256). A's resident memory, open file descriptors and threads are sampled
every 10 s; the report gives them at the start, after the first ten minutes and at the end, the
growth after the first ten minutes (goal: within 5 MB, descriptors and threads constant), what
arrived late or not at all, with the load. (Copy-to-paste times are latency-bench.py's: here each item
is looked at once, 0.9 s after its copy.)

Usage: bench/soak-bench.py BUILD_DIR [--minutes 60] [--no-tray]   (needs root; targets kovela-sync,
       kovela-share)
"""
import argparse
import hashlib
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import lan as L  # noqa: E402
import procstat  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "SOAK-BENC-HKEY-ABCD"
FILE_SIZE = 10 * 1000 * 1000


def sample(pid):
    return {"rss": procstat.rss(pid), "fds": len(os.listdir(f"/proc/{pid}/fd")), "threads": len(os.listdir(f"/proc/{pid}/task"))}


class Sender:
    """kovela-share runs one after another in the background; each result is kept."""

    def __init__(self, desktop, share):
        self.desktop, self.share = desktop, share
        self.results = []  # (name, digest, exit status, seconds)
        self.busy = None

    def send(self, path, digest):
        if self.busy and self.busy.is_alive():
            self.results.append((os.path.basename(path), digest, "skipped: the previous send still runs", 0))
            return
        self.busy = threading.Thread(target=self._run, args=(path, digest), daemon=True)
        self.busy.start()

    def _run(self, path, digest):
        t0 = time.monotonic()
        code = self.desktop.run(self.share, "--no-window", path, capture_output=True, timeout=600).returncode
        self.results.append((os.path.basename(path), digest, code, time.monotonic() - t0))


def inbox_digest(desktop, name):
    path = os.path.join(desktop.inbox, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def in_history(desktop, data):
    items = desktop.history() or []
    return any(item.get("text") == data.decode() for item in items)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--no-tray", action="store_true", help="desktops without a tray (the panel open)")
    args = parser.parse_args()
    L.require_root()
    app = os.path.join(os.path.abspath(args.build), "src", "app", "kovela-sync")
    share = os.path.join(os.path.abspath(args.build), "src", "share", "kovela-share")
    work = L.scratch()
    desktops = []
    try:
        with L.Lan(3, prefix="kvsk") as lan:
            for n, name in ((1, "soak-a"), (2, "soak-b"), (3, "soak-c")):
                d = Desktop(lan, n, app, KEY, name, work, settings={"welcomed": True})
                if not args.no_tray:
                    d.spawn_tray()
                d.start()
                desktops.append(d)
            a, receivers = desktops[0], desktops[1:]
            if not L.wait_for(lambda: all(d.has_active_peers() for d in desktops), 30):
                print("the three desktops did not see each other", flush=True)
                return 1
            pid = a.app_pid()
            sender = Sender(a, share)
            files = os.path.join(work, "files")
            os.makedirs(files)
            samples = []  # (seconds since start, sample)
            on_time, late, missing = 0, [], []
            sent_files = []
            start = time.monotonic()
            end = start + args.minutes * 60
            tick = 0
            print(f"soak: {args.minutes:g} min, load at start {procstat.load()}", flush=True)
            while time.monotonic() < end:
                due = start + tick
                time.sleep(max(0.0, due - time.monotonic()))
                elapsed = time.monotonic() - start
                if tick % 10 == 0:
                    samples.append((elapsed, sample(pid)))
                if tick % 60 == 30:
                    name = f"dosya-{tick // 60:03d}.bin"
                    data = os.urandom(FILE_SIZE)
                    path = os.path.join(files, name)
                    with open(path, "wb") as f:
                        f.write(data)
                    digest = hashlib.sha256(data).hexdigest()
                    sent_files.append((name, digest))
                    sender.send(path, digest)
                if tick % 10 == 5:
                    target, data = "image/png", L.png_bytes(64 + tick % 50, 48, seed=tick)
                else:
                    target, data = "UTF8_STRING", f"soak {tick} {time.time_ns()}".encode()
                a.copy(data, target)
                # Looked at once, 0.9 s on (the copy-to-paste time is latency-bench.py's), then again
                # for a while before it counts as lost.
                time.sleep(max(0.0, due + 0.9 - time.monotonic()))
                def arrived():
                    # A text may already have given way on the clipboard to a file that came
                    # after it (a received file list is put on the clipboard): then its history has it.
                    return all(d.paste(target) == data or (target == "UTF8_STRING" and in_history(d, data)) for d in receivers)
                if arrived():
                    on_time += 1
                elif L.wait_for(arrived, 5, step=0.1):
                    late.append((tick, target))
                else:
                    missing.append((tick, target))
                tick += 1
            samples.append((time.monotonic() - start, sample(pid)))
            # The last file may still travel.
            if sender.busy:
                sender.busy.join(600)
            files_ok = [name for name, digest in sent_files
                        if all(inbox_digest(d, name) == digest for d in receivers)]

            def at(seconds):
                return min(samples, key=lambda s: abs(s[0] - seconds))[1]
            first, settled, last = samples[0][1], at(600), samples[-1][1]
            after = [s for t, s in samples if t >= 600] or [last]
            print(f"items copied: {tick} ({tick - tick // 10} texts, {tick // 10} images), files sent: {len(sent_files)}", flush=True)
            print(f"on B and C within 0.9 s: {on_time}; later (within 5 s): {len(late)} {late[:10]}; "
                  f"never: {len(missing)} {missing[:10]}", flush=True)
            print(f"files whole on B and C (SHA-256): {len(files_ok)}/{len(sent_files)}; kovela-share results: "
                  f"{sorted(set(str(r[2]) for r in sender.results))}, slowest {max([r[3] for r in sender.results] or [0]):.1f} s",
                  flush=True)
            for label, s in (("start", first), ("after 10 min", settled), ("end", last)):
                print(f"A {label}: RSS {s['rss']:.1f} MB, {s['fds']} descriptors, {s['threads']} threads", flush=True)
            rss_after = [s["rss"] for s in after]
            print(f"A after the first 10 min: RSS {min(rss_after):.1f}-{max(rss_after):.1f} MB "
                  f"(spread {max(rss_after) - min(rss_after):.1f} MB, goal within 5), descriptors "
                  f"{sorted(set(s['fds'] for s in after))}, threads {sorted(set(s['threads'] for s in after))}", flush=True)
            print(f"load at the end {procstat.load()}", flush=True)
            for d in desktops:
                d.stop()
    finally:
        for d in desktops:
            d.close()
        L.remove(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
