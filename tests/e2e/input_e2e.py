#!/usr/bin/python3
"""End to end: one mouse and keyboard for two desktops. A and B are whole desktops on a private LAN
of network namespaces (each with its own Xvfb started with -nolisten unix, D-Bus session and
kovela-sync); B sits to the right of A and has approved A. A third host plays other machines: a
Mac that B approved, a stranger with the right key, and one with another key.

The test acts as the user through the Xvfb input devices (kovela-input-tool user) and watches what
applications get with a window over each screen (kovela-input-tool record).

Usage: input_e2e.py path/to/kovela-sync path/to/kovela-input-tool SCREENSHOT_DIR   (needs root)
"""
import json
import os
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, HERE)
import lan as L  # noqa: E402
from desktop import Desktop, LineTool  # noqa: E402

LINK_PEER = os.path.join(HERE, "..", "input", "link_peer.py")
STANDIN = os.path.join(HERE, "screensaver_standin.py")
KEY = "INPT-E2EK-EYAB-CDEF"
OTHER = "ZZZZ-YYYY-XXXX-WWWW"
A_ID, B_ID, MAC_ID, STRANGER_ID = "aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd"
KC = {"c": 54, "a": 38, "shift": 50}  # X keycodes (evdev + 8)


class User(LineTool):
    """The person at a desktop: kovela-input-tool user on one persistent connection."""

    def __init__(self, desktop, tool):
        super().__init__(desktop, tool, "user")

    def pos(self):
        x, y = self.do("pos").split()
        return int(x), int(y)

    def click(self, button):
        self.do("click", button)

    def tap(self, keycode):
        self.do("key", keycode, 1)
        self.do("key", keycode, 0)


class Recorder:
    """A window over the whole screen: what applications get."""

    def __init__(self, desktop, tool):
        self.process = subprocess.Popen(["ip", "netns", "exec", desktop.ns, tool, "record"], env=desktop.env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.process.stdout.readline()  # ready
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.events.append(json.loads(line))

    def mark(self):
        with self.lock:
            return len(self.events)

    def since(self, mark, kind=None):
        with self.lock:
            return [e for e in self.events[mark:] if kind is None or e["type"] == kind]

    def wait(self, mark, kind, count=1, timeout=5):
        return L.wait_for(lambda: len(self.since(mark, kind)) >= count, timeout) and self.since(mark, kind)

    def close(self):
        self.process.kill()
        self.process.wait()


class Controller:
    """Another machine on host 3 (or `host`) speaking the link protocol (tests/input/link_peer.py play)."""

    def __init__(self, lan, target_ip, key, device_id, name, os_word="mac", host=3):
        self.process = subprocess.Popen(["ip", "netns", "exec", lan.namespace(host), "/usr/bin/python3", LINK_PEER, "play",
                                         target_ip, "47822", key, device_id, name, os_word],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.hello = json.loads(self.process.stdout.readline() or '{"fail": "ended"}')

    def ask(self, **command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline() or '{"fail": "ended"}')

    def send(self, message):
        return self.ask(send=message)

    def close(self):
        self.process.kill()
        self.process.wait()


def dial_once(lan, target_ip, key):
    """One handshake attempt from host 3: "ok <os>" or "fail <why>"."""
    result = lan.run(3, "/usr/bin/python3", LINK_PEER, "dial", target_ip, "47822", key, capture_output=True, text=True,
                     timeout=20)
    return result.stdout.strip()


def push_right(user, b_user, y, expect_on_b, attempts=6):
    """Pushes A's pointer against its right edge until B's pointer is at expect_on_b (the link may
    still be on its way: a push without it waits 2 s before the next counts)."""
    for _ in range(attempts):
        user.do("warp", 1000, y)
        user.do("move", 300, 0)
        if L.wait_for(lambda: b_user.pos() == expect_on_b, 2.5, step=0.05):
            return True
    return False


def main():
    L.require_root()
    app, tool, shots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    os.makedirs(shots, exist_ok=True)
    work = L.scratch()
    closers = []
    try:
        with L.Lan(3, prefix="kvin", subnet="10.47.213") as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work,
                        settings={"deviceId": A_ID, "shareInput": True, "shareSide": "right", "welcomed": True})
            b = Desktop(lan, 2, app, KEY, "Bravo", work,
                        settings={"deviceId": B_ID, "shareInput": True, "inputApproved": [A_ID, MAC_ID], "welcomed": True})
            closers += [a.close, b.close]
            # A tray on each desktop, as a user has (without one the program opens its panel by itself,
            # and the open panel holds the keyboard).
            for d in (a, b):
                tray = d.spawn("trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24",
                               "--SetDockType", "true", "--expand", "false")
                closers.append(tray.kill)
            # The self-test, asked of the running program by a second start (A is alone on the LAN, so
            # that nothing else links to it): one line per check on the terminal, and the status.
            a.start()
            selftest = a.run(a.app, "--input-selftest", bus=True, capture_output=True, text=True, timeout=30)
            out = selftest.stdout.splitlines()
            L.check(selftest.returncode == 0 and len(out) == 4 and all(line.startswith("PASS ") for line in out),
                    f"self-test: four checks pass, exit 0 ({selftest.returncode}, {out})")
            L.check("PASS anahtarla el sıkışma (karşı uç Alfa/win)" in out, "self-test: the link to itself is ready, the other end speaks win")
            L.check("PASS anahtarsız bağlantı düşürüldü (gelen bağlantı: 1, 1 olmalı)" in out, "self-test: the garbage link is dropped")
            log = a.log()
            L.check("fare: dinleyici açık" in log, "A watches its input")
            b.start()
            # B's session tells whether its screen is locked (without any word B refuses control).
            b_lock = b.spawn("/usr/bin/python3", STANDIN, "false", bus=True, stdin=subprocess.PIPE)
            closers.append(b_lock.kill)
            L.check(b_lock.stdout.readline().strip() == "ready", "B's session has a screen saver service")
            L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "A and B find each other")

            ua, ub = User(a, tool), User(b, tool)
            ra, rb = Recorder(a, tool), Recorder(b, tool)
            closers += [ua.close, ub.close, ra.close, rb.close]

            # Across the edge at the same height, then relative moves.
            crossed = push_right(ua, ub, 200, (1, 200))
            L.check(crossed, f"A's pointer pushed at the right edge appears at B's left edge, same height ({ub.pos()})")
            on_b = ra.mark()
            ua.do("move", 30, 40)
            L.check(L.wait_for(lambda: ub.pos() == (31, 240), 3), f"a relative move on A moves B's pointer as much ({ub.pos()})")
            L.check(L.wait_for(lambda: ua.pos() == (1279, 200), 3), f"A's pointer stays parked ({ua.pos()})")

            # A double click: two presses with the gap they had.
            mark = rb.mark()
            ua.click(1)
            time.sleep(0.12)
            ua.click(1)
            presses = rb.wait(mark, "ButtonPress", 2)
            gap = presses[1]["time"] - presses[0]["time"] if presses and len(presses) == 2 else -1
            L.check(bool(presses) and all(p["button"] == 1 for p in presses) and 80 <= gap <= 400,
                    f"a double click arrives as two presses of button 1, {gap} ms apart")

            # Keys, with their keysyms.
            mark = rb.mark()
            ua.tap(KC["c"])
            ua.do("key", KC["shift"], 1)
            ua.tap(KC["a"])
            ua.do("key", KC["shift"], 0)
            keys = rb.wait(mark, "KeyPress", 3)
            L.check(bool(keys) and [k["keysym"] for k in keys] == ["c", "Shift_L", "A"], f"keys arrive as typed ({[k['keysym'] for k in keys or []]})")
            L.check(bool(rb.wait(mark, "KeyRelease", 3)), "and are released")

            # Another program on A posting through XTEST (a remote-desktop server, an on-screen
            # keyboard, automation) is the user's input as well: it goes to B like the mouse's.
            mark = rb.mark()
            a.run("xdotool", "click", "3", check=False)
            a.run("xdotool", "key", "b", check=False)
            clicks, keys = rb.wait(mark, "ButtonPress"), rb.wait(mark, "KeyPress")
            L.check(bool(clicks) and clicks[0]["button"] == 3 and bool(keys) and keys[0]["keysym"] == "b",
                    f"another program's XTEST click and key on A arrive on B ({clicks}, {keys})")

            L.check(not ra.since(on_b), f"while B has control, A's windows get nothing ({ra.since(on_b)[:3]})")

            # Back through B's left edge.
            ua.do("move", -50, 0)
            L.check(L.wait_for(lambda: ua.pos() == (1277, 240), 3), f"moving out through B's left edge returns to A at the same height ({ua.pos()})")
            mark = ra.mark()
            ua.do("move", -5, 0)
            ua.tap(KC["a"])
            L.check(bool(ra.wait(mark, "MotionNotify")) and bool(ra.wait(mark, "KeyPress")), "A's windows get input again")
            b_pos = ub.pos()
            L.check(b_pos == (31, 240), f"B's pointer stays where it was when it left ({b_pos})")

            # A Mac that B approved: Command+C arrives as Control+C; wheel lines and smooth deltas.
            mac = Controller(lan, lan.ip(2), KEY, MAC_ID, "Mac mini")
            closers.append(mac.close)
            L.check(mac.hello.get("ready") and mac.hello.get("os") == "win", f"a Mac controller links to B ({mac.hello})")
            mac.send({"t": "enter", "edge": "left", "y": 0.5})
            L.check(L.wait_for(lambda: ub.pos() == (1, 400), 3), f"the Mac's pointer enters B ({ub.pos()})")
            mark = rb.mark()
            for usage, down in ((227, True), (6, True), (6, False), (227, False)):
                mac.send({"t": "k", "h": usage, "d": down})
            keys = rb.wait(mark, "KeyPress", 2)
            L.check(bool(keys) and keys[0]["keysym"] == "Control_L" and keys[1]["keysym"] == "c" and keys[1]["state"] & 4,
                    f"Command+C from a Mac arrives as Control+C ({keys})")
            mark = rb.mark()
            mac.send({"t": "w", "x": 0, "y": 120})
            mac.send({"t": "w", "x": 0, "y": -240})
            for _ in range(40):
                mac.send({"t": "w", "x": 0, "y": 3})
            mac.send({"t": "w", "x": 120, "y": 0})
            wheel = rb.wait(mark, "ButtonPress", 5)
            buttons = [p["button"] for p in wheel or []]
            L.check(buttons == [4, 5, 5, 4, 7], f"wheel: a line up, two down, 40 smooth points up as one click, a line right ({buttons})")
            mac.send({"t": "m", "x": -100, "y": 0})
            L.check("y" in mac.ask(expect="leave", timeout=3), "the Mac gets control back at B's left edge")
            mac.close()

            # B's screen locks while A drives it with a key held: the key is released at the lock
            # (it would repeat into the locker), A gets its pointer back at once, and B refuses
            # control while locked.
            L.check(push_right(ua, ub, 400, (1, 400)), "A drives B again")
            mark = rb.mark()
            ua.do("key", KC["shift"], 1)
            L.check(bool(rb.wait(mark, "KeyPress")), "a key held on A is held on B")
            b_lock.stdin.write("true\n")
            b_lock.stdin.flush()
            b_lock.stdout.readline()
            L.check(bool(rb.wait(mark, "KeyRelease")), "B's lock releases the held key")
            L.check(L.wait_for(lambda: ua.pos()[0] == 1277, 3), f"and hands the pointer back to A at once ({ua.pos()})")
            ua.do("key", KC["shift"], 0)
            b_before, mark = ub.pos(), rb.mark()
            ua.do("warp", 1000, 400)
            ua.do("move", 300, 0)
            L.check(L.wait_for(lambda: ua.pos() == (1277, 400), 3), f"B, locked, sends the pointer back to A at once ({ua.pos()})")
            L.check(ub.pos() == b_before and not rb.since(mark), "and B's pointer and windows see nothing")
            b_lock.stdin.write("false\n")
            b_lock.stdin.flush()
            b_lock.stdout.readline()

            # A stranger with the right key: one question, and "Reddet" keeps it out.
            stranger = Controller(lan, lan.ip(2), KEY, STRANGER_ID, "Delta")
            closers.append(stranger.close)
            L.check(stranger.hello.get("ready"), "a stranger with the key completes the handshake")
            stranger.send({"t": "enter", "edge": "left", "y": 0.5})
            stranger.send({"t": "enter", "edge": "left", "y": 0.5})
            leaves = stranger.ask(drain=1.5)["got"]
            L.check(len([m for m in leaves if m.get("t") == "leave"]) == 2, "each entry is refused with a leave")
            # The question's window: not the panel (wider), nor a notice balloon (a few lines, no buttons).
            def questions():
                return [w for w in b.windows("Kovela Sync") if w[3] < 700 and w[4] >= 120]
            dialogs = L.wait_for(questions, 5) or []
            L.check(len(dialogs) == 1, f"one approval question for two entries ({dialogs})")
            if dialogs:
                time.sleep(0.5)
                b.screenshot(os.path.join(shots, "input-approval.png"), dialogs[0][0])
                b.run("xdotool", "key", "Return", check=False)  # the default button: Reddet
            L.check(L.wait_for(lambda: not questions(), 5), "Reddet closes the question")
            with open(os.path.join(b.dir, "config", "kovela-sync", "settings.json")) as f:
                L.check(STRANGER_ID not in json.load(f).get("inputApproved", []), "and stores nothing")
            b_before = ub.pos()
            stranger.send({"t": "m", "x": 50, "y": 50})
            L.check(L.holds_for(lambda: ub.pos() == b_before, 0.5), "the refused machine moves nothing")
            stranger.send({"t": "enter", "edge": "left", "y": 0.5})
            L.check(L.holds_for(lambda: not questions(), 1.5, step=0.3), "its next entry raises no new question")
            stranger.close()

            # A's process dies while B has control: B lets go of what A held, and A is free.
            L.check(push_right(ua, ub, 400, (1, 400)), "control goes to B again")
            mark = rb.mark()
            ua.do("key", KC["shift"], 1)
            L.check(bool(rb.wait(mark, "KeyPress")), "A holds Shift on B")
            os.kill(a.app_pid(), signal.SIGKILL)
            L.check(bool(rb.wait(mark, "KeyRelease", timeout=5)), "A killed: B releases the held Shift")
            mark = rb.mark()
            ub.do("move", 10, 10)
            ub.tap(KC["a"])
            keys = rb.wait(mark, "KeyPress")
            L.check(ub.pos() == (11, 410) and bool(keys) and keys[0]["keysym"] == "a", "B is usable by its own user")
            ua.do("key", KC["shift"], 0)
            a.stop()
            a.start()
            mark = ra.mark()
            ua.do("warp", 600, 300)
            ua.do("move", -5, 5)
            ua.tap(KC["c"])
            L.check(bool(ra.wait(mark, "MotionNotify")) and bool(ra.wait(mark, "KeyPress")),
                    "after the restart A's pointer and keyboard are not grabbed")
            L.check(L.wait_for(lambda: a.has_active_peers(), 15) and push_right(ua, ub, 600, (1, 600)), "and sharing works again")
            ua.do("move", -50, 0)
            L.wait_for(lambda: ua.pos()[0] == 1277, 3)

            # Another key: the handshake fails; ten failures lock the address.
            results = [dial_once(lan, lan.ip(2), OTHER) for _ in range(10)]
            L.check(all(r.startswith("fail") for r in results), "a machine with another key fails the handshake")
            L.check(L.wait_for(lambda: "fare: 10.47.213.3 10 dk engellendi" in b.log(), 3), "after ten failures its address is locked")
            L.check(dial_once(lan, lan.ip(2), KEY).startswith("fail"), "then even the right key is turned away from it")

            # The panel with sharing on.
            for close in (ra.close, ua.close):
                close()
            a.stop()
            a.start(args=["--open-panel"])
            panel = L.wait_for(lambda: [w for w in a.windows("Kovela Sync") if w[3] == 340], 20)
            L.check(bool(panel), "the panel opens")
            if panel:
                time.sleep(1.0)
                a.screenshot(os.path.join(shots, "panel-sharing.png"), panel[0][0])
    finally:
        for close in reversed(closers):
            try:
                close()
            except Exception:  # noqa: BLE001 - cleaning up whatever is left
                pass
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
