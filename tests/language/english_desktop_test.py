#!/usr/bin/python3
"""The tray program in English on a desktop of real parts (Xvfb with a compositor, an XEmbed tray,
no notification daemon, a second machine on a namespace LAN): the permissions checklist of the
first start, the balloon of a notice and the panel with what arrived, photographed for
docs/screenshots (*-en.png beside the Turkish pictures). The balloon is read through the
accessibility bus (its English texts, not the Turkish ones); the checklist and the panel are Qt Quick
scenes that the software renderer does not expose there, so their pictures are what shows them.

Usage: english_desktop_test.py BUILD_DIR SCREENSHOT_DIR   (needs root; 77 means skipped)
"""
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "LANG-UIKE-YABC-DEFG"
ATSPI = os.path.join(HERE, "..", "app", "atspi_view.py")


def names(desktop):
    """The names of what the program shows, as a screen reader reads them."""
    out = desktop.run("/usr/bin/python3", ATSPI, "Kovela Sync", bus=True, capture_output=True, text=True, timeout=30).stdout
    return [node["name"] for node in map(json.loads, (line for line in out.splitlines() if line.startswith("{")))
            if node["showing"]]


def windows(desktop):
    return [(wid, w, h) for wid, x, y, w, h in desktop.windows("Kovela Sync")]


def shows_english(desktop, expected, turkish, what):
    seen = L.wait_for(lambda: (lambda shown: shown if all(any(e in n for n in shown) for e in expected) else None)(names(desktop)), 10)
    shown = seen or names(desktop)
    missing = [e for e in expected if not any(e in n for n in shown)]
    left = [t for t in turkish if any(t in n for n in shown)]
    L.check(not missing and not left, f"{what} is in English (missing {missing}, Turkish {left})")


def main():
    L.require_root()
    build, shots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(shots, exist_ok=True)
    app = os.path.join(build, "src", "app", "kovela-sync")
    engine_host = os.path.join(build, "tests", "tools", "kovela-engine-host")
    work = L.scratch()
    a = None
    hosts = []
    try:
        with L.Lan(2, prefix="kvlang", subnet="10.47.249") as lan:
            a = Desktop(lan, 1, app, KEY, "office-pc", work)
            a.env.update(LANGUAGE="en", LANG="en_US.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            a.spawn("xcompmgr")
            a.spawn("trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
                    "--SetDockType", "true", "--transparent", "false", "--tint", "0x2b2f36", "--expand", "false")
            L.wait_for(lambda: a.run("xdotool", "search", "--onlyvisible", "--class", "trayer", capture_output=True, text=True).stdout.strip(), 10)
            a.start()

            # The first start opens the checklist by itself.
            checklist = L.wait_for(lambda: next((w for w in windows(a) if w[1] == 480), None), 8)
            L.check(checklist is not None, "the first start opens the permissions window")
            if checklist:
                a.settled(checklist[0])
                a.screenshot(os.path.join(shots, "permissions-en.png"), checklist[0])
                a.run("xdotool", "windowclose", checklist[0], check=False)

            # Another machine sends a text: the notice is a balloon (no notification daemon).
            hosts.append(L.Host(lan, 2, engine_host, KEY, "Home Laptop", work))
            L.check(L.wait_for(lambda: a.has_active_peers(), 10), "the other machine is found")
            hosts[0].command(cmd="copyText", text="Meeting at 15:30, third floor")
            balloon = L.wait_for(lambda: next((w for w in windows(a) if 280 <= w[1] <= 360 and w[2] < 150), None), 10)
            L.check(balloon is not None, "the notice shows as a balloon")
            if balloon:
                shows_english(a, ["Copied from Home Laptop", "Meeting at 15:30, third floor"], ["cihazından kopyalandı"], "the notice")
                a.settled(balloon[0])
                a.screenshot(os.path.join(shots, "toast-en.png"))
                L.wait_for(lambda: not any(280 <= w[1] <= 360 and w[2] < 150 for w in windows(a)), 15)

            # The panel, opened as the program's second start does it.
            a.run(app, "--open-panel", check=False, capture_output=True, timeout=30)
            panel = L.wait_for(lambda: next((w for w in windows(a) if w[1] == 340 and w[2] > 150), None), 8)
            L.check(panel is not None, "the panel opens")
            if panel:
                a.settled(panel[0])
                a.screenshot(os.path.join(shots, "panel-en.png"), panel[0])
            for host in hosts:
                host.stop()
            a.stop()
    finally:
        if a:
            a.close()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
