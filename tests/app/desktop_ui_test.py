#!/usr/bin/python3
"""kovela-sync at home on a Linux desktop, tried as a user would on real parts: a 1366x768 Xvfb
display without a compositor, an XEmbed tray (trayer) that reserves no screen space, no
notification server, a second machine with our key and a third with another key on a namespace
LAN. What the program shows is read through the accessibility bus (as a screen reader reads it),
windows are found with xdotool and looked at in screenshots.

It shows: --help, --version and a wrong switch answered without a display; a taken HTTP port
posting its notice and the program listening once the port is free; the key typed with blanks
pairing; a second start opening the first's panel; with no Secret Service, the key made for the run
kept in the private file from the menu and used by three restarts; the panel under the tray icon, cut to the room
on 1366x768 and scrolling; "Diğer…" opening the classic menu; the balloon under the icon; no black
corners without a compositor; Qt's own dialogs in Turkish; the panel opening by itself when no
tray shows up; SIGTERM ending with a log line. The pictures (the panel while the port is taken,
with the machine of another key listed by address under CİHAZLAR) are looked at by a person: Qt
Quick windows do not reach the accessibility bus here, widgets do.

Usage: desktop_ui_test.py BUILD_DIR SCREENSHOT_DIR   (needs root)
"""
import json
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "DSKT-UIKE-YABC-DEFG"
OTHER_KEY = "6LV4-655D-DH6T-MY8V"
ROOT_COLOUR = (0x3a, 0x6e, 0xa5)
ATSPI = os.path.join(HERE, "atspi_view.py")


# --- looking at the desktop -------------------------------------------------------------------
def shown(desktop):
    """What the program shows, through the accessibility bus: a list of {role, name, extents}."""
    out = desktop.run("/usr/bin/python3", ATSPI, "Kovela Sync", bus=True, capture_output=True, text=True, timeout=30).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def names(desktop):
    return [node["name"] for node in shown(desktop) if node["showing"]]


def press(desktop, name):
    """The first action (a click) of what is called `name`."""
    return desktop.run("/usr/bin/python3", ATSPI, "Kovela Sync", "--do", name, bus=True, capture_output=True, timeout=30).returncode == 0


def windows(desktop, name="Kovela Sync"):
    return desktop.windows(name)


def panel(desktop):
    return next((w for w in windows(desktop) if w[3] == 340 and w[4] > 150), None)


def balloon(desktop):
    return next((w for w in windows(desktop) if 280 <= w[3] <= 360 and w[4] < 150), None)


def tray_icon(desktop):
    """trayer's window once the icon docked into it: (x, y, width, height)."""
    found = []
    for wid in desktop.run("xdotool", "search", "--onlyvisible", "--class", "trayer", capture_output=True, text=True).stdout.split():
        geometry = desktop.run("xdotool", "getwindowgeometry", wid, capture_output=True, text=True).stdout
        m = re.search(r"Position: (\d+),(\d+).*?Geometry: (\d+)x(\d+)", geometry, re.S)
        if m and int(m.group(3)) >= 16:
            found.append(tuple(int(v) for v in m.groups()))
    return max(found, key=lambda g: g[2] * g[3]) if found else None


def pixel(desktop, x, y):
    """The colour of one screen pixel."""
    out = desktop.run("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-", capture_output=True, text=True).stdout
    m = re.search(r"#([0-9A-Fa-f]{6})", out)
    return tuple(int(m.group(1)[i:i + 2], 16) for i in (0, 2, 4)) if m else None


def near(colour, wanted, tolerance=24):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def click(desktop, x, y, button=1):
    desktop.run("xdotool", "mousemove", str(x), str(y), "click", str(button), check=False)


def key(desktop, *keys):
    desktop.run("xdotool", "key", *keys, check=False)


def log_text(desktop):
    path = os.path.join(desktop.dir, "state", "kovela-sync", "Kovela Sync.log")
    return open(path, encoding="utf-8").read() if os.path.exists(path) else ""


# --- the phases ---------------------------------------------------------------------------------
def phase_command_line(a):
    """--help, --version and a wrong switch: answered at once, without a display or a bus."""
    env = {k: v for k, v in a.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS")}
    run = lambda *args: subprocess.run(["ip", "netns", "exec", a.ns, a.app, *args], env=env, capture_output=True,  # noqa: E731
                                       text=True, timeout=10)
    helped = run("--help")
    L.check(helped.returncode == 0 and "--open-panel" in helped.stdout and "panosunu yerel ağda eşitler" in helped.stdout,
            f"--help answers on stdout without a display ({helped.returncode})")
    version = run("--version")
    L.check(version.returncode == 0 and re.match(r"kovela-sync \d+\.\d+\.\d+", version.stdout.strip()) is not None,
            f"--version answers without a display ({version.stdout.strip()!r})")
    wrong = run("--yok-boyle")
    L.check(wrong.returncode != 0 and "yok-boyle" in wrong.stderr and wrong.stdout == "",
            f"an unknown switch is named on stderr ({wrong.stderr.strip()!r})")
    L.check(not log_text(a), "and nothing was started (no log line)")


def phase_taken_port_notice(a):
    """Port 47820 held by another program: the notice, as a balloon under the icon."""
    notice = L.wait_for(lambda: "Bağlantı noktası açılamadı" in names(a), 8)
    L.check(bool(notice), "a taken port posts the notice 'Bağlantı noktası açılamadı'")
    shot = balloon(a)
    L.check(shot is not None, "as a balloon (no notification server)")
    if shot:
        a.screenshot(os.path.join(a.shots, "balloon.png"))
        tray = tray_icon(a)
        _, x, y, w, h = shot
        if tray:
            L.check(y >= tray[1] + tray[3], f"the balloon sits under the tray, not over it ({x},{y} under {tray})")
            L.check(abs((x + w // 2) - (tray[0] + tray[2] - 12)) <= w // 2 + 12, "and next to the icon")
        L.check(near(pixel(a, x + 1, y + 1), ROOT_COLOUR), f"its corner shows the desktop, not black ({pixel(a, x + 1, y + 1)})")


def phase_taken_port(a, blocker, b):
    """While the port is taken nothing arrives; once it is free the program listens."""
    L.check(L.wait_for(lambda: a.peers_heard() >= 1, 10), "the machine with our key is heard (hellos still arrive)")
    opened = open_panel(a)
    if opened:
        a.settled(opened[0])
        # Looked at: the header says the port could not be opened (not "1 cihaza bağlı"), and the
        # machine with another key is listed under CİHAZLAR by its address.
        a.screenshot(os.path.join(a.shots, "panel-port-taken.png"), opened[0])
    key(a, "Escape")
    L.wait_for(lambda: panel(a) is None, 3)
    b.command(cmd="copyText", text="port kapalıyken")
    L.check(L.holds_for(lambda: a.paste() != "port kapalıyken".encode(), 1.5), "nothing arrives while the port is taken")

    blocker.kill()
    blocker.wait()
    L.check(L.wait_for(lambda: a.curl("/", quiet=True)[0] == "200", 15), "once the port is free the program listens (retried every 10 s)")
    b.command(cmd="copyText", text="port açıldı")
    L.check(L.wait_for(lambda: a.paste() == "port açıldı".encode(), 10), "and what the other machine copies arrives")


def open_panel(a):
    tray = tray_icon(a)
    if panel(a) is None and tray:
        click(a, tray[0] + tray[2] - 12, tray[1] + tray[3] // 2)
    return L.wait_for(lambda: panel(a), 5)


def phase_panel_on_a_small_screen(a, b):
    """1366x768: the panel hangs under the icon, is cut to the room below it and scrolls; its
    corners show the desktop; "Diğer…" at its foot opens the classic menu."""
    def arrived(text):
        return any(item.get("text") == text for item in a.history() or [])
    for i in range(4):
        b.command(cmd="copyText", text=f"geçmiş satırı {i}")
        L.wait_for(lambda: arrived(f"geçmiş satırı {i}"), 10)
    opened = open_panel(a)
    L.check(opened is not None, "a click on the icon opens the panel")
    if not opened:
        return
    tray = tray_icon(a)
    wid, x, y, w, h = opened
    if tray:
        L.check(y >= tray[1] + tray[3], f"the panel never covers the tray icon (top {y}, tray bottom {tray[1] + tray[3]})")
    L.check(y + h == 768 - 8, f"a long panel is cut to the room under the icon ({y}+{h})")
    a.settled(wid)
    a.screenshot(os.path.join(a.shots, "panel-1366x768.png"))
    L.check(near(pixel(a, x + 1, y + h - 2), ROOT_COLOUR), f"no black corner without a compositor ({pixel(a, x + 1, y + h - 2)})")
    top = os.path.join(a.dir, "panel-top.png")
    a.screenshot(top, wid)
    for _ in range(40):
        click(a, x + w // 2, y + h // 2, 5)
    a.settled(wid)
    bottom = os.path.join(a.dir, "panel-bottom.png")
    a.screenshot(bottom, wid)
    a.screenshot(os.path.join(a.shots, "panel-1366x768-scrolled.png"))
    differs = a.run("compare", "-metric", "AE", top, bottom, "null:", capture_output=True, text=True).stderr.strip()
    L.check(differs not in ("", "0"), f"the wheel scrolls it ({differs} pixels changed)")

    # "Diğer…" sits at the foot, left of "Çık": it opens the classic menu.
    before = {wd[0] for wd in a.all_windows()}
    click(a, x + w - 62, y + h - 21)
    menu = a.new_window(before, lambda wd: wd[3] > 150 and wd[4] > 300)
    L.check(menu is not None, "'Diğer…' opens the classic menu")
    if menu:
        a.settled(menu[0])
    a.screenshot(os.path.join(a.shots, "classic-menu-from-panel.png"))
    key(a, "Escape")
    if menu:
        L.wait_for(lambda: menu[0] not in {wd[0] for wd in a.all_windows()}, 3)
    key(a, "Escape")
    L.wait_for(lambda: panel(a) is None, 3)


def choose_in_key_menu(a, downs):
    """Opens the classic menu's "Eşleştirme anahtarı: …" submenu (copy, enter, new, and "keep in the
    file" when the keyring cannot keep the key) and takes its item `downs` below the first."""
    tray = tray_icon(a)
    if not tray:
        L.check(False, "the tray icon is there for the menu")
        return False
    before = {wd[0] for wd in a.all_windows()}
    click(a, tray[0] + tray[2] - 12, tray[1] + tray[3] // 2, 3)
    menu = a.new_window(before, lambda wd: wd[3] > 150 and wd[4] > 300)
    L.check(menu is not None, "a right click opens the classic menu")
    if menu:
        a.settled(menu[0])
    # From the foot of the classic menu: "Kovela Sync'ten çık", "Sürüm …", "Bluetooth ile eşleştir",
    # "Cihazı IP ile ekle…", "Eşleştirme anahtarı: …".
    before = {wd[0] for wd in a.all_windows()}
    key(a, "Up", "Up", "Up", "Up", "Up", "Right")
    submenu = a.new_window(before, lambda wd: wd[3] > 50, timeout=4)
    if submenu:
        a.settled(submenu[0])
    key(a, *(["Down"] * downs), "Return")
    return True


def phase_key_typed_with_blanks(a, c):
    """The other machine's key typed with blanks and lower case: stored dashed, and they pair."""
    if not choose_in_key_menu(a, 1):
        return
    dialog = L.wait_for(lambda: "Eşleştirme anahtarı" in names(a), 10)
    L.check(bool(dialog), "the key dialog opens from the menu")
    a.settled()
    typed = OTHER_KEY.lower().replace("-", " ")
    a.run("xdotool", "type", "--delay", "30", typed, check=False)
    a.screenshot(os.path.join(a.shots, "dialog-enter-key-typed.png"))
    key(a, "Return")
    stored = L.wait_for(lambda: a.run("secret-tool", "lookup", "service", "io.kovela.sync", "account", "pairing-key", bus=True,
                                      capture_output=True, text=True).stdout.strip() == OTHER_KEY, 5)
    L.check(bool(stored), f"'{typed}' is stored as {OTHER_KEY}")
    told = L.wait_for(lambda: any(n.startswith("Bu anahtarla bulunan cihazlar: ") and "Kiler" in n for n in names(a)), 15)
    L.check(bool(told), "and the program says which machines answered with it")
    if told:
        a.screenshot(os.path.join(a.shots, "balloon-key-works.png"))
    # The other machine sends to the machines it knows: it must have heard this one's hello under
    # the new key first (its copy would otherwise go to nobody, as a real copy would).
    L.check(L.wait_for(lambda: any(p["active"] for p in c.state()["peers"]), 15), "the machine with that key hears this one")
    c.command(cmd="copyText", text="anahtar boşluklu yazıldı")
    L.check(L.wait_for(lambda: a.paste() == "anahtar boşluklu yazıldı".encode(), 10), "the machine with that key now reaches this one")


def phase_second_start(a):
    """A second start while one runs: no second copy, the first opens its panel."""
    L.check(L.wait_for(lambda: panel(a) is None, 3), "the panel is closed before the second start")
    second = a.run(a.app, bus=True, capture_output=True, text=True, timeout=15)
    L.check(second.returncode == 0 and "zaten çalışıyor" in second.stdout, f"a second start ends at once ({second.returncode}, {second.stdout.strip()!r})")
    L.check(L.wait_for(lambda: panel(a), 5) is not None, "and the first one opens its panel")
    count = len(a.app_pids())
    L.check(count == 1, f"one kovela-sync runs on this desktop ({count})")
    key(a, "Escape")
    L.wait_for(lambda: panel(a) is None, 3)


def phase_key_kept_in_file(a):
    """No Secret Service at all (no session bus) and no older key file: the program makes a key for
    this run and offers to keep it in a private file; once chosen, three restarts use that key."""
    key_file = os.path.join(a.dir, "config", "kovela-sync", "pairing-key")
    old_file = os.path.join(a.home, ".kovelasync.json")
    os.rename(old_file, old_file + ".saved")
    a.stop()
    a.start(session_bus=False)
    api = lambda k: a.curl("/api/clip", "-H", f"x-key: {k}", quiet=True)[0]  # noqa: E731
    L.check(api(KEY) != "200" and not os.path.exists(key_file), "without a keyring or key file, a key for this run only")
    L.wait_for(lambda: tray_icon(a), 10)
    choose_in_key_menu(a, 3)  # "Anahtarı dosyada sakla"
    L.check(bool(L.wait_for(lambda: os.path.exists(key_file), 10)), "the menu's \"Anahtarı dosyada sakla\" writes the key file")
    if not os.path.exists(key_file):
        os.rename(old_file + ".saved", old_file)
        return
    kept = open(key_file).read().strip()
    L.check(os.stat(key_file).st_mode & 0o777 == 0o600, f"readable by the user only ({oct(os.stat(key_file).st_mode & 0o777)})")
    L.check(re.fullmatch(r"[0-9A-Z]{4}(-[0-9A-Z]{4}){3}", kept) is not None and api(kept) == "200",
            "it holds the key this run uses (never logged)")
    for start in range(1, 4):
        a.stop()
        a.start(session_bus=False)
        L.check(open(key_file).read().strip() == kept and api(kept) == "200" and api(KEY) != "200",
                f"restart {start}: the key kept in the file is the one in use")
    L.check("önceki anahtar hiçbir yerde bulunamadı" not in log_text(a).split("anahtar dosyada saklanıyor")[-1],
            "and no restart says the key was lost")
    L.check(kept not in log_text(a), "the key never reaches the log")
    os.rename(old_file + ".saved", old_file)
    a.stop()
    a.start()


def phase_dialogs(a, build):
    """The dialogs a user meets, each looked at; Qt's own file dialog speaks Turkish."""
    preview = os.path.join(build, "tests", "tools", "kovela-dialog-preview")
    for name in ("welcome", "phone", "files"):
        before = {wd[0] for wd in a.all_windows()}
        process = a.spawn(preview, name, bus=True)
        shown_window = a.new_window(before, lambda wd: wd[3] > 100 and wd[4] > 60, timeout=15)
        L.check(shown_window is not None, f"the {name} dialog appears")
        a.settled(shown_window[0] if shown_window else None)
        if name == "files":
            seen = [n["name"] for n in shown_by(a, "kovela-dialog-preview")]
            L.check("İptal" in seen, f"Qt's own file dialog speaks Turkish ({[n for n in seen if n in ('İptal', 'Cancel')]})")
        a.screenshot(os.path.join(a.shots, f"dialog-{name}.png"))
        key(a, "Escape")
        try:
            process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            process.kill()


def shown_by(desktop, app_name):
    out = desktop.run("/usr/bin/python3", ATSPI, app_name, bus=True, capture_output=True, text=True, timeout=30).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


NO_TRAY = "sistem tepsisi yok"


def docked_in(desktop, tray_class):
    """Whether the program's tray icon window sits inside the window of the tray called tray_class."""
    tree = desktop.run("xwininfo", "-root", "-tree", capture_output=True, text=True).stdout.splitlines()
    for i, line in enumerate(tree):
        if f'("{tray_class}" ' in line:
            depth = len(line) - len(line.lstrip())
            for inner in tree[i + 1:]:
                if inner.strip() and len(inner) - len(inner.lstrip()) <= depth:
                    break
                if '("kovela-sync" ' in inner:
                    return True
    return False


def phase_no_tray_and_sigterm(a):
    """No tray host: the panel opens by itself after 10 s and the log says so once; a tray started
    later (tint2 under openbox) takes the icon, at once when it comes up during the wait.
    SIGTERM ends with a log line."""
    a.stop()

    def tail():
        log = log_text(a)
        return log[log.rfind("Kovela Sync kapanıyor"):] if "Kovela Sync kapanıyor" in log else log[-300:]
    # The session ends first; the program may still be closing its sockets for a moment.
    L.wait_for(lambda: "Kovela Sync kapandı" in tail(), 10)
    log, tail = log_text(a), tail()
    L.check("Kovela Sync kapanıyor: SIGTERM" in log and "Kovela Sync kapandı" in tail,
            f"SIGTERM ends the program cleanly, with a log line ({tail.strip()[-200:]!r})")
    a.trayer.kill()
    a.trayer.wait()
    started = time.monotonic()
    a.start()
    L.check(L.wait_for(lambda: panel(a), 16) is not None, "with no tray host the panel opens by itself")
    L.check(time.monotonic() - started >= 9.5, f"after the tray's 10 s ({time.monotonic() - started:.1f} s)")
    said = log_text(a).count(NO_TRAY)
    L.check(said == 1, f"and says once that there is no tray ({said} times)")
    # tint2 runs its tray once a window manager runs: started later, the icon docks into it.
    wm = a.spawn("openbox")
    tint2 = a.spawn("tint2")
    try:
        L.check(L.wait_for(lambda: docked_in(a, "tint2"), 10), "a tray started later (tint2) takes the icon")
        key(a, "Escape")
        L.wait_for(lambda: panel(a) is None, 5)
        # Started again with tint2 coming up a moment after it: the tray is taken at once, well
        # before the 10 s wait for a tray ends, and no panel opens by itself.
        a.stop()
        tint2.kill()
        tint2.wait()
        started = time.monotonic()
        a.start()
        tint2 = a.spawn("tint2")
        L.check(L.wait_for(lambda: docked_in(a, "tint2"), 8) and time.monotonic() - started < 9.5,
                f"an XEmbed tray that starts after the program is taken when it appears ({time.monotonic() - started:.1f} s)")
        L.check(L.holds_for(lambda: panel(a) is None, 12 - (time.monotonic() - started), step=0.5),
                "and no panel opens by itself")
        said = log_text(a).count(NO_TRAY)
        L.check(said == 1, f"nothing more is said about a missing tray ({said} in the log)")
    finally:
        tint2.kill()
        wm.kill()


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
        with L.Lan(3, prefix="kvdk", subnet="10.47.217") as lan:
            a = Desktop(lan, 1, app, KEY, "ofis-pc", work, screen="1366x768x24")
            a.shots = shots
            a.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            a.peers_heard = lambda: 1 if hosts and any(p["active"] for p in hosts[0].state()["peers"]) else 0

            phase_command_line(a)

            a.run("xsetroot", "-solid", "#%02x%02x%02x" % ROOT_COLOUR, check=False)
            a.trayer = a.spawn("trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
                               "--SetDockType", "true", "--SetPartialStrut", "false", "--transparent", "false", "--tint", "0x2b2f36",
                               "--expand", "false")
            blocker = a.spawn("/usr/bin/python3", "-c", "import socket, time\ns = socket.socket()\n"
                              "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\ns.bind(('0.0.0.0', 47820))\n"
                              "s.listen()\ntime.sleep(600)")
            L.wait_for(lambda: ":47820 " in a.run("ss", "-Hltn", capture_output=True, text=True).stdout, 10)
            hosts.append(L.Host(lan, 2, engine_host, KEY, "Ev Dizüstü", work))
            hosts.append(L.Host(lan, 3, engine_host, OTHER_KEY, "Kiler", work))
            # A knows the other machine from before: its hello (answered at once) brings no
            # "new device" notice that would take the port notice's place in the one balloon.
            settings_path = os.path.join(a.dir, "config", "kovela-sync", "settings.json")
            with open(settings_path) as f:
                seeded = json.load(f)
            seeded["knownDevices"] = [hosts[0].state()["id"]]
            with open(settings_path, "w") as f:
                json.dump(seeded, f)
            # Five pins kept in the keyring from an earlier run: with them the panel is taller than
            # the screen's room under the tray.
            pins = json.dumps([{"text": f"Sabit not {i}: kovela", "from": "Ev", "ts": 1.7e12} for i in range(5)])
            a.start(wait=False, before=f"printf '%s' '{pins}' | secret-tool store --label='Kovela Sync (pins)' "
                                       "service io.kovela.sync account pins")
            phase_taken_port_notice(a)

            first = L.wait_for(lambda: any(w[3] == 480 for w in windows(a)), 8)
            L.check(bool(first), "the first start opens the permissions window")
            perm = next((w for w in windows(a) if w[3] == 480), None)
            if perm:
                a.settled(perm[0])
                perm = next((w for w in windows(a) if w[3] == 480), perm)
                a.screenshot(os.path.join(shots, "first-start.png"))
                kept = L.holds_for(lambda: any(w[3] == 480 and w[4] >= perm[4] for w in windows(a)), 1.5, step=0.3)
                L.check(kept, f"never cut short of its natural height ({perm[4]})")
                a.run("xdotool", "windowclose", perm[0], check=False)

            phase_taken_port(a, blocker, hosts[0])
            phase_panel_on_a_small_screen(a, hosts[0])
            phase_key_typed_with_blanks(a, hosts[1])
            phase_second_start(a)
            phase_key_kept_in_file(a)
            phase_dialogs(a, build)
            phase_no_tray_and_sigterm(a)

            log = log_text(a)
            L.check(re.search(r"Kovela Sync \S+ başladı: ofis-pc, adresler .*10\.47\.217\.1.*, port 47820", log) is not None,
                    "the log starts with the version, the addresses and the port")
            L.check("sunucu açılamadı: port 47820" in log and "sunucu dinliyor: port 47820" in log, "it tells the server's failure and recovery")
            L.check("cihaz bulundu: Ev Dizüstü (10.47.217.2)" in log, "the peers found")
            L.check(re.search(r"alındı: metin, \d+ bayt, 10\.47\.217\.3: kabul edildi", log) is not None, "the pushes received")
            L.check("anahtar değişti" in log and OTHER_KEY not in log and KEY not in log, "a key change, never the key")
            for host in hosts:
                host.stop()
    finally:
        if a:
            a.close()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
