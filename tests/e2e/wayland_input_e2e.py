#!/usr/bin/python3
"""End to end: an X11 desktop drives a Wayland desktop. A is an X11 desktop (Xvfb) that watches
its input; B is headless sway with no Xwayland, where the program posts through the compositor's
virtual pointer and keyboard. B sits to the right of A and has approved A.

What B's applications get is read in a native Wayland window: a terminal (foot) over the whole
output running terminal_reader.py, which reports the pointer in pixels, buttons, wheel steps and
the text typed. A's user acts through the Xvfb input devices (kovela-input-tool user).

Then B becomes headless KWin, where the program posts through KWin's fake-input protocol, which
KWin grants only to a program whose menu entry names it (the build's entry is installed for the
session with Exec set to the program's full path); what B's applications get is read in a
full-screen Qt window (kovela-event-window), since foot cannot run on KWin's virtual output. A
third host plays a Mac that B approved (tests/input/link_peer.py): its Command key and its smooth
scrolling.

Usage: wayland_input_e2e.py path/to/kovela-sync path/to/kovela-input-tool path/to/kovela-event-window
       (needs root; the KWin round is skipped where kwin_wayland is not installed)
"""
import json
import os
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, HERE)
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402
from input_e2e import Controller, User  # noqa: E402
from wayland import KWinDesktop, MutterDesktop, SwayDesktop  # noqa: E402

STANDIN = os.path.join(HERE, "screensaver_standin.py")
READER = os.path.join(HERE, "terminal_reader.py")
KEY = "INPT-WAYL-ANDE-2E00"
A_ID, B_ID, MAC_ID = "aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc"
# The relative route pins B's pointer again after it rested this long (MutterInputInjector::kRepinMs).
MUTTER_REPIN_S = 1.2
KC = {"a": 38, "b": 56, "c": 54, "1": 10, "shift": 50, "control": 37}  # X keycodes on A (evdev + 8)


class Reader:
    """The terminal over B's whole output and what it reported."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.path = os.path.join(desktop.dir, "reader.jsonl")
        open(self.path, "w").close()
        self.process = subprocess.Popen(["ip", "netns", "exec", desktop.ns, "foot", "--app-id", "kovela-reader",
                                         "/usr/bin/python3", READER, self.path],
                                        env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.ready = L.wait_for(lambda: self.events("ready"), 20)
        if self.ready:
            desktop.run("swaymsg", "[app_id=kovela-reader] fullscreen enable, focus", capture_output=True)
            self.ready = L.wait_for(lambda: desktop.focused() == "kovela-reader", 10)

    def events(self, kind=None, since=0):
        with open(self.path) as f:
            lines = [json.loads(line) for line in f if line.endswith("\n")]
        return [e for e in lines[since:] if kind is None or e["type"] == kind]

    def mark(self):
        return len(self.events())

    def pointer(self, since=0):
        """Where the last mouse report put the pointer (terminal pixels from 1), or None."""
        moves = self.events("mouse", since)
        return (moves[-1]["x"], moves[-1]["y"]) if moves else None

    def text(self, since=0):
        return "".join(e["text"] for e in self.events("text", since))

    def close(self):
        self.process.kill()
        self.process.wait()


def push_right(ua, window, on_b, y, attempts=8):
    """Pushes A's pointer against its right edge at height y, then 5 px on, until `window` on B
    reports the pointer at on_b(6, y) (B's left edge is x 1; the link may still be on its way)."""
    for _ in range(attempts):
        ua.do("warp", 1000, y)
        ua.do("move", 300, 0)
        mark = window.mark()
        ua.do("move", 5, 0)
        if L.wait_for(lambda: window.pointer(mark) == on_b(6, y), 2.5, step=0.05):
            return True
    return False


def type_ab1_control_c(ua):
    """Types Shift+A, B, 1 and Control+C on A's keyboard."""
    ua.do("key", KC["shift"], 1)
    ua.tap(KC["a"])
    ua.do("key", KC["shift"], 0)
    ua.tap(KC["b"])
    ua.tap(KC["1"])
    ua.do("key", KC["control"], 1)
    ua.tap(KC["c"])
    ua.do("key", KC["control"], 0)


def wheel_runs(reader, mark):
    """The terminal's wheel reports since mark as runs [button, count]: it reports each step as a
    few lines (its scroll multiplier)."""
    out = []
    for button in [e["button"] for e in reader.events("mouse", mark) if e["button"] >= 64]:
        if out and out[-1][0] == button:
            out[-1][1] += 1
        else:
            out.append([button, 1])
    return out


def one_up_two_down(reader, mark):
    """Wheel clicks 4, 5, 5 of another program on A (xdotool through XTEST), read back in the
    terminal as one run up, then a run down twice as long."""
    runs = L.wait_for(lambda: len(wheel_runs(reader, mark)) == 2 and wheel_runs(reader, mark)[1][1] == 2 * wheel_runs(reader, mark)[0][1]
                      and wheel_runs(reader, mark), 3)
    return bool(runs) and [r[0] for r in runs] == [64, 65]


def refuses(ua, reader, what):
    """A's pointer pushed at B's edge is sent back at once and B's window sees nothing."""
    mark = reader.mark()
    ua.do("warp", 1000, 400)
    ua.do("move", 300, 0)
    L.check(L.wait_for(lambda: ua.pos() == (1277, 400), 3), f"{what}: B sends A's pointer back at once ({ua.pos()})")
    L.check(L.holds_for(lambda: not reader.events(None, mark), 0.5), f"{what}: B's window sees nothing ({reader.events(None, mark)})")


def tell(standin, word):
    standin.stdin.write(word + "\n")
    standin.stdin.flush()
    standin.stdout.readline()


def locks(b, ua, window, standin, crossed, what):
    """The stand-in says locked while A drives B: B hands the pointer back to A, then refuses A's
    push; unlocked again, A drives B and gets its pointer back through B's left edge."""
    L.check(crossed(300), f"{what} A drives B")
    handed = b.log().count("fare: ekran kilitlendi; Alfa denetimi bıraktı")
    tell(standin, "true")
    L.check(L.wait_for(lambda: b.log().count("fare: ekran kilitlendi; Alfa denetimi bıraktı") > handed, 3),
            f"{what} locked while driven: B ends A's control")
    L.check(L.wait_for(lambda: ua.pos()[0] == 1277, 3), f"{what} locked while driven: A gets its pointer back ({ua.pos()})")
    refuses(ua, window, f"{what} locked")
    tell(standin, "false")
    # At another height than before the lock: B's pointer still rests where A left it, and an entry
    # onto that very pixel moves nothing that a window could report.
    L.check(crossed(250), f"{what} unlocked: A drives B again")
    ua.do("move", -50, 0)
    L.check(L.wait_for(lambda: ua.pos()[0] == 1277, 3), f"{what} unlocked: A gets its pointer back ({ua.pos()})")


LOCAL_MOVE = """
import dbus, sys
bus = dbus.SessionBus()
desktop = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                         "org.gnome.Mutter.RemoteDesktop")
session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", desktop.CreateSession()),
                         "org.gnome.Mutter.RemoteDesktop.Session")
session.Start()
session.NotifyPointerMotionRelative(float(sys.argv[1]), float(sys.argv[2]))
session.Stop()
"""


def mutter_round(lan, a, ua, app, window, work, closers):
    """B is headless mutter (GNOME), driven through mutter's remote-desktop interface: first
    without PipeWire (relative motion), then with it (absolute motion through a screen cast).
    What B's applications get is read in a full-screen Qt window (kovela-event-window), which also
    reports where the pointer entered it."""
    b = MutterDesktop(lan, 2, app, KEY, "Bravo", work,
                      settings={"deviceId": B_ID, "shareInput": True, "inputApproved": [A_ID], "welcomed": True})
    closers.append(b.close)
    # logind stands on mutter's bus, which the program takes for its system bus: the session's
    # LockedHint says whether the screen is locked.
    logind = b.spawn_in_gnome("/usr/bin/python3", STANDIN, "--logind", "false", stdin=subprocess.PIPE)
    closers.append(logind.kill)
    L.check(logind.stdout.readline().strip() == "ready", "GNOME: B's logind stand-in is up")
    events = EventWindow(b, window)
    closers.append(events.close)
    L.check(bool(L.wait_for(lambda: events.events("ready"), 20)), "GNOME: a native Wayland window covers B's output")

    def crossed(y):
        return push_right(ua, events, lambda x, y: (x, y), y)

    def routes():
        return [line for line in b.log().splitlines() if "fare:" in line]

    b.start_in_gnome()
    L.check(L.wait_for(lambda: "fare: Wayland'de yönetilir: GNOME'un uzak masaüstü arayüzü" in b.log(), 15)
            and "göreli hareket" in b.log(), f"GNOME without PipeWire: B logs that it is driven by relative motion ({routes()})")
    L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "GNOME: A and B find each other")
    L.check(crossed(200), f"GNOME, relative: A's pointer pushed at the right edge appears at B's left edge ({events.pointer()})")
    ua.do("move", 30, 40)
    L.check(L.wait_for(lambda: events.pointer() == (36, 240), 3), f"GNOME, relative: a relative move on A moves B's pointer as much ({events.pointer()})")
    ua.do("move", -50, 0)
    L.check(L.wait_for(lambda: ua.pos() == (1277, 240), 3), f"GNOME, relative: moving out through B's left edge returns to A ({ua.pos()})")
    # B's own user moves its pointer; after a rest B pins it again, and A's next entry lands right.
    mark = events.mark()
    b.spawn_in_gnome("/usr/bin/python3", "-c", LOCAL_MOVE, "400", "300").wait()
    L.check(bool(L.wait_for(lambda: events.pointer(mark) == (436, 540), 3)), f"GNOME, relative: B's own pointer moved ({events.pointer(mark)})")
    mark = events.mark()
    L.check(L.holds_for(lambda: not events.events("move", mark), MUTTER_REPIN_S), "GNOME, relative: B's pointer rests")
    L.check(crossed(300), f"GNOME, relative: the next entry lands at B's left edge all the same ({events.pointer()})")
    ua.do("move", -50, 0)
    L.check(L.wait_for(lambda: ua.pos()[0] == 1277, 3), f"and A gets its pointer back ({ua.pos()})")

    # With PipeWire: absolute motion through a screen cast of the session.
    b.stop()
    pipewire = b.spawn_in_gnome("pipewire")
    closers.append(pipewire.kill)
    b.start_in_gnome()
    L.check(L.wait_for(lambda: "mutlak konum" in b.log(), 15), f"GNOME with PipeWire: B logs that it is driven by absolute positions ({routes()})")
    L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "GNOME: A and B find each other again")
    drive(a, ua, events, "GNOME")

    # logind's LockedHint says the session is locked: B refuses; unlocked, it is driven again.
    locks(b, ua, events, logind, crossed, "GNOME, LockedHint:")
    events.close()
    b.close()


def control_c(events, since):
    """Control+C key presses the event window reported since `since`."""
    return [e for e in events.events("key", since) if e["key"] == 0x43 and e["modifiers"] & 0x04000000]


def drive(a, ua, events, tag):
    """A drives B, whose full-screen event window reports pointer, clicks, wheel and keys: across
    A's right edge, a relative move, a click, wheel clicks, typed text, and back."""
    def crossed(y):
        return push_right(ua, events, lambda x, y: (x, y), y)

    L.check(crossed(200), f"{tag}: A's pointer pushed at the right edge appears at B's left edge ({events.pointer()})")
    ua.do("move", 30, 40)
    L.check(L.wait_for(lambda: events.pointer() == (36, 240), 3), f"{tag}: a relative move on A moves B's pointer as much ({events.pointer()})")
    mark = events.mark()
    ua.click(1)
    clicks = L.wait_for(lambda: len(events.events(None, mark)) >= 2 and
                        [(e["type"], e["button"], round(e["x"]), round(e["y"])) for e in events.events(None, mark) if "button" in e], 3)
    L.check(clicks == [("press", 1, 36, 240), ("release", 1, 36, 240)], f"{tag}: a click arrives where the pointer is ({clicks})")

    mark = events.mark()
    for button in ("4", "5", "5"):
        a.run("xdotool", "click", button, check=False)

    def turns():
        return [e["y"] for e in events.events("wheel", mark)]

    L.check(L.wait_for(lambda: turns() == [120, -120, -120], 3), f"{tag}: wheel clicks arrive as one click each, one up and two down ({turns()})")

    mark = events.mark()
    type_ab1_control_c(ua)

    def typed():
        return "".join(e["text"] for e in events.events("key", mark) if e["text"].isprintable())

    L.check(L.wait_for(lambda: typed() == "Ab1" and control_c(events, mark), 3),
            f"{tag}: keys typed on A spell Ab1 and Control+C on B ({typed()!r}, {events.events('key', mark)[-2:]})")
    ua.do("move", -50, 0)
    L.check(L.wait_for(lambda: ua.pos() == (1277, 240), 3), f"{tag}: moving out through B's left edge returns to A ({ua.pos()})")


class EventWindow:
    """kovela-event-window over B's output: the events it printed."""

    def __init__(self, desktop, program):
        self.process = subprocess.Popen(["ip", "netns", "exec", desktop.ns, program],
                                        env=dict(desktop.env, QT_QPA_PLATFORM="wayland"),
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(json.loads(line))

    def events(self, kind=None, since=0):
        with self.lock:
            return [e for e in self.lines[since:] if kind is None or e["type"] == kind]

    def mark(self):
        with self.lock:
            return len(self.lines)

    def pointer(self, since=0):
        moves = self.events("move", since)
        return (round(moves[-1]["x"]), round(moves[-1]["y"])) if moves else None

    def close(self):
        self.process.kill()
        self.process.wait()


def kwin_receiver(lan, n, app, key, name, work, settings):
    """Headless KWin on host n, with the build's menu entry installed for its session (Exec set to
    this program's full path), which is what KWin grants its fake input by. Returns the desktop
    and the entry's text."""
    with open(os.path.join(os.path.dirname(app), "desktop", "kovela-sync.desktop")) as f:
        entry = "".join(f"Exec={app}\n" if line.startswith("Exec=") else line for line in f)
    applications = os.path.join(work, f"desktop{n}", "data", "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "kovela-sync.desktop"), "w") as f:
        f.write(entry)
    return KWinDesktop(lan, n, app, key, name, work, settings=settings), entry


def kwin_round(lan, a, ua, app, window, work, closers):
    b, entry = kwin_receiver(lan, 2, app, KEY, "Bravo", work,
                             {"deviceId": B_ID, "shareInput": True, "inputApproved": [A_ID, MAC_ID], "welcomed": True})
    L.check("X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input" in entry, "the menu entry names KWin's fake-input protocol")
    closers.append(b.close)
    events = EventWindow(b, window)
    closers.append(events.close)
    L.check(bool(L.wait_for(lambda: events.events("ready"), 20)), "KWin: a native Wayland window covers B's output")
    b.start()
    b_lock = b.spawn("/usr/bin/python3", STANDIN, "false", bus=True)
    closers.append(b_lock.kill)
    L.check(b_lock.stdout.readline().strip() == "ready", "KWin: B's session has a screen saver service")
    L.check(L.wait_for(lambda: "fare: Wayland'de yönetilir: KWin'in sahte giriş arayüzü" in b.log(), 10),
            f"KWin: B logs that it is driven through KWin's fake input ({[l for l in b.log().splitlines() if 'fare:' in l]})")
    L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "KWin: A and B find each other")

    drive(a, ua, events, "KWin")

    # A Mac that B approved (host 3): Command+C arrives as Control+C; a wheel line is one click,
    # a third of a line is smooth scrolling, less than a click.
    mac = Controller(lan, lan.ip(2), KEY, MAC_ID, "Mac mini")
    closers.append(mac.close)
    L.check(bool(mac.hello.get("ready")), f"KWin: a Mac controller links to B ({mac.hello})")
    mark = events.mark()
    mac.send({"t": "enter", "edge": "left", "y": 0.5})
    mac.send({"t": "m", "x": 10, "y": 0})
    L.check(L.wait_for(lambda: events.pointer(mark) == (11, 400), 3), f"KWin: the Mac's pointer enters B ({events.pointer(mark)})")
    mark = events.mark()
    for usage, down in ((227, True), (6, True), (6, False), (227, False)):
        mac.send({"t": "k", "h": usage, "d": down})
    L.check(bool(L.wait_for(lambda: control_c(events, mark), 3)), f"KWin: Command+C from a Mac arrives as Control+C ({events.events('key', mark)})")
    mark = events.mark()
    mac.send({"t": "w", "x": 0, "y": 120})
    mac.send({"t": "w", "x": 0, "y": 40})

    def turns():
        return [e["y"] for e in events.events("wheel", mark)]

    L.check(L.wait_for(lambda: len(turns()) >= 2, 3) and turns()[:2] == [120, 40],
            f"KWin: a wheel line is one click up, a third of a line a third of a click ({turns()})")
    mac.close()


def main():
    L.require_root()
    for tool in ("sway", "foot", "setpriv"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            print(f"{tool} is not installed (scripts/install-deps.sh)", file=sys.stderr)
            return 77 if os.environ.get("KOVELA_REQUIRE_SERVICES") != "1" else 1
    app, tool, window = (os.path.abspath(arg) for arg in sys.argv[1:4])
    work = L.scratch()
    closers = []
    try:
        with L.Lan(3, prefix=os.environ.get("NETNS_PREFIX", "kvwin"), subnet=os.environ.get("NETNS_SUBNET", "10.47.221")) as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work,
                        settings={"deviceId": A_ID, "shareInput": True, "shareSide": "right", "welcomed": True})
            closers.append(a.close)
            b = SwayDesktop(lan, 2, app, KEY, "Bravo", work, x11=False,
                            settings={"deviceId": B_ID, "shareInput": True, "inputApproved": [A_ID], "welcomed": True})
            closers.append(b.close)
            tray = a.spawn("trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24",
                           "--SetDockType", "true", "--expand", "false")
            closers.append(tray.kill)
            a.start()
            b.start()
            # B's session says its screen is open (without a word it would refuse control).
            b_lock = b.spawn("/usr/bin/python3", STANDIN, "false", bus=True, stdin=subprocess.PIPE)
            closers.append(b_lock.kill)
            L.check(b_lock.stdout.readline().strip() == "ready", "B's session has a screen saver service")
            L.check(L.wait_for(lambda: "fare: Wayland'de yönetir ve yönetilir: Wayland sanal fare ve klavyesi" in b.log(), 10),
                    "B logs that it is driven through the compositor's virtual pointer and keyboard")
            L.check("fare: dinleyici açık" in b.log(), "and that on sway it watches its own input as well (it can drive too)")
            L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 15), "A and B find each other")

            reader = Reader(b)
            closers.append(reader.close)
            L.check(bool(reader.ready), "a native Wayland window covers B's output and has the focus")
            ua = User(a, tool)
            closers.append(ua.close)

            # Where the terminal puts a layout pixel: sway's own cursor command places the pointer,
            # each time once the last place was reported (the terminal reports motion within it,
            # not the pointer's entering it, and one report for moves that come together).
            placed = []
            for xy in (90, 100, 110, 120):
                mark = reader.mark()
                b.run("swaymsg", f"seat seat0 cursor set {xy} {xy}", capture_output=True)
                got = L.wait_for(lambda: reader.pointer(mark), 1)
                if got:
                    placed.append((got[0] - xy, got[1] - xy))
            L.check(len(placed) >= 2 and len(set(placed)) == 1, f"the window reports the pointer where sway placed it (offsets {placed})")
            offset = placed[-1] if placed else (0, 0)

            def on_b(x, y):
                return (x + offset[0], y + offset[1])

            # Across A's right edge at the same height: B's pointer appears at its left edge (x 1),
            # then follows A's relative motion.
            def crossed(y):
                return push_right(ua, reader, on_b, y)

            L.check(crossed(200), f"A's pointer pushed at the right edge appears at B's left edge ({reader.pointer()}, offset {offset})")
            ua.do("move", 30, 40)
            L.check(L.wait_for(lambda: reader.pointer() == on_b(36, 240), 3), f"a relative move on A moves B's pointer as much ({reader.pointer()})")
            L.check(L.wait_for(lambda: ua.pos() == (1279, 200), 3), f"A's pointer stays parked ({ua.pos()})")

            mark = reader.mark()
            ua.click(1)
            presses = L.wait_for(lambda: [e for e in reader.events("mouse", mark) if e["button"] == 0], 3)
            L.check(bool(presses) and [e["press"] for e in presses] == [True, False] and (presses[0]["x"], presses[0]["y"]) == on_b(36, 240),
                    f"a click arrives where the pointer is, press and release ({presses})")

            # Wheel clicks of another program on A (xdotool through XTEST) go as the mouse's do.
            mark = reader.mark()
            for button in ("4", "5", "5"):
                a.run("xdotool", "click", button, check=False)
            L.check(one_up_two_down(reader, mark), f"wheel clicks arrive as steps: one up, two down ({wheel_runs(reader, mark)})")

            # Typed text with Shift, and Control as a modifier the window sees (Control+C is ETX).
            mark = reader.mark()
            type_ab1_control_c(ua)
            L.check(L.wait_for(lambda: reader.text(mark) == "Ab1\x03", 3), f"keys typed on A spell Ab1 and Control+C on B ({reader.text(mark)!r})")

            # Back through B's left edge.
            ua.do("move", -50, 0)
            L.check(L.wait_for(lambda: ua.pos() == (1277, 240), 3), f"moving out through B's left edge returns to A ({ua.pos()})")

            # B's screen locks: A's push is sent back at once and B's window sees nothing. Open
            # again, B is driven again; then the lock service goes away, and a state that cannot be
            # known counts as locked too.
            locks(b, ua, reader, b_lock, crossed, "screen saver:")
            b_lock.kill()
            b_lock.wait()
            refuses(ua, reader, "lock state unknown")

            reader.close()
            b.close()
            if shutil.which("mutter") and shutil.which("pipewire"):
                mutter_round(lan, a, ua, app, window, work, closers)
            else:
                print("SKIP GNOME: mutter or pipewire is not installed")
            if shutil.which("kwin_wayland"):
                kwin_round(lan, a, ua, app, window, work, closers)
            else:
                print("SKIP KWin: kwin_wayland is not installed")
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
