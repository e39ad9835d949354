#!/usr/bin/python3
"""A large file on a slow link between two desktops: while it travels, A's panel shows it with its
name, direction, peer, percent and rate (a screenshot is kept), B's inbox shows nothing under its
name, and at the end B has it whole and both panels drop the row. A second file is cancelled
with the row's İptal: the row leaves and B keeps nothing of it.

Usage: transfer_e2e.py path/to/kovela-sync SCREENSHOT_DIR   (needs root; 77 means skipped)
"""
import os
import re
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, HERE)
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "TRAN-SFER-E2EK-EYAB"
CANCEL_FROM_FOOT = 181  # the İptal button's middle, above the panel's foot (settings folded)


def panel_window(desktop):
    """The panel: the 340-wide window called Kovela Sync, as (id, height, x, y)."""
    found = desktop.run("xdotool", "search", "--onlyvisible", "--name", "^Kovela Sync$", capture_output=True, text=True)
    for wid in found.stdout.split():
        geometry = desktop.run("xdotool", "getwindowgeometry", wid, capture_output=True, text=True).stdout
        place = re.search(r"Position: (\d+),(\d+).*?Geometry: (\d+)x(\d+)", geometry, re.S)
        if place and int(place.group(3)) == 340:
            return wid, int(place.group(4)), int(place.group(1)), int(place.group(2))
    return None


def main():
    L.require_root()
    app, shots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(shots, exist_ok=True)
    work = L.scratch()
    desktops = []
    try:
        with L.Lan(2, prefix="kvtre", subnet="10.47.217") as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work, {"welcomed": True})
            b = Desktop(lan, 2, app, KEY, "Bravo", work, {"welcomed": True})
            desktops = [a, b]
            a.start(args=("--open-panel",))  # the panel opens by itself 8 s after the start
            b.start()
            L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "A and B find each other")

            # 40 Mbit/s from A: 60 MB take about 12 s.
            lan.run(1, "tc", "qdisc", "replace", "dev", "eth0", "root", "tbf", "rate", "40mbit", "burst", "256kb",
                    "latency", "300ms", check=True)
            path = os.path.join(a.home, "tatil videosu.mp4")
            with open(path, "wb") as f:
                f.write(os.urandom(60_000_000))
            panel = L.wait_for(lambda: panel_window(a), 15)
            L.check(panel is not None, "A's panel is open")
            small_height = panel[1] if panel else 0
            a.copy("file://" + urllib.parse.quote(path) + "\r\n", "text/uri-list")
            # The row makes the panel taller while the transfer runs.
            grown = L.wait_for(lambda: (panel_window(a) or (None, 0))[1] > small_height + 30, 10)
            L.check(bool(grown), "a transfer row appears in A's panel")
            time.sleep(3)  # a measured rate
            with_row = (panel_window(a) or (None, 0))[1]
            shot = os.path.join(shots, "panel-transfer.png")
            if panel:
                a.screenshot(shot, panel_window(a)[0])
            L.check(os.path.exists(shot), f"screenshot of the transfer: {shot}")
            L.check("tatil videosu.mp4" not in b.inbox_files(), "B's inbox has nothing under the name while it travels")
            arrived = L.wait_for(lambda: "tatil videosu.mp4" in b.inbox_files(), 60)
            L.check(bool(arrived) and open(os.path.join(b.inbox, "tatil videosu.mp4"), "rb").read() == open(path, "rb").read(),
                    "B has the file whole at the end")
            L.check(bool(L.wait_for(lambda: (panel_window(a) or (None, 10_000))[1] < with_row - 30, 5)),
                    "and the row leaves A's panel")

            # The row's İptal, clicked as a user would, stops the next file on its way: the row
            # leaves and B keeps nothing of it, not even a nameless part. The button sits at the
            # right end of the transfer row, a fixed distance above the panel's foot.
            before = (panel_window(a) or (None, 0))[1]
            second = os.path.join(a.home, "iptal edilecek.bin")
            with open(second, "wb") as f:
                f.write(os.urandom(60_000_000))
            a.copy("file://" + urllib.parse.quote(second) + "\r\n", "text/uri-list")
            # The history gains a row at once; the transfer row comes on top of it.
            grown = L.wait_for(lambda: (panel_window(a) or (None, 0))[1] > before + 70, 10)
            L.check(bool(grown), "the second file shows a transfer row")
            L.wait_for(lambda: any(n.startswith(".kovela-") for n in os.listdir(b.inbox)), 5)
            wid, height, x, y = panel_window(a) or (None, 0, 0, 0)
            a.screenshot(os.path.join(shots, "panel-transfer-cancel.png"), wid)
            a.run("xdotool", "mousemove", str(x + 340 - 45), str(y + height - CANCEL_FROM_FOOT), "click", "1")
            L.check(bool(L.wait_for(lambda: (panel_window(a) or (None, 10_000))[1] < height - 30, 5)),
                    "clicking the row's İptal takes the row out of A's panel")
            L.check(bool(L.wait_for(lambda: b.inbox_files() == ["tatil videosu.mp4"], 10)),
                    f"B's inbox holds only the first file: {b.inbox_files()}")
            time.sleep(2)
            L.check(b.inbox_files() == ["tatil videosu.mp4"], "and nothing of the cancelled one appears later")
    finally:
        for desktop in desktops:
            desktop.close()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
