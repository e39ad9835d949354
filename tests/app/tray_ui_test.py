#!/usr/bin/python3
"""The tray application on a desktop made of real parts: an Xvfb display with a compositor, an
XEmbed tray (trayer) or a StatusNotifierWatcher on D-Bus (one that appears after the program), a
notification daemon (dunst) or none, and a second machine on a namespace LAN that sends it
things. The test clicks and calls the tray item like a desktop would, checks what opens, and takes
pictures of every window the user sees.

Usage: tray_ui_test.py BUILD_DIR SCREENSHOT_DIR   (needs root)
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

KEY = "TRAY-UIKE-YABC-DEFG"


def windows(desktop, name):
    """Visible top-level windows whose title is `name`, as (id, width, height, x, y)."""
    return [(wid, w, h, x, y) for wid, x, y, w, h in desktop.windows(name)]


def panel_window(desktop):
    """The panel: the 340-wide window called Kovela Sync."""
    for wid, w, h, x, y in windows(desktop, "Kovela Sync"):
        if w == 340 and h > 150:
            return wid, (x, y, w, h)
    return None


def click(desktop, x, y, button=1):
    desktop.run("xdotool", "mousemove", str(x), str(y), "click", str(button), check=False)


def key(desktop, *keys):
    desktop.run("xdotool", "key", *keys, check=False)


def settings(desktop):
    with open(os.path.join(desktop.dir, "config", "kovela-sync", "settings.json")) as f:
        return json.load(f)


def gdbus(desktop, *args):
    return desktop.run("gdbus", *args, bus=True, capture_output=True, text=True).stdout


def menu_items(desktop, service, path):
    """(id, label) of every entry of an exported D-Bus menu."""
    layout = gdbus(desktop, "call", "--session", "--dest", service, "--object-path", path,
                   "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
    # GLib prints a label in double quotes when it holds an apostrophe.
    return [(int(i), label) for i, _, label in re.findall(r"\((\d+), \{[^}]*?'label': <(['\"])(.*?)\2>", layout)]


def phase_xembed(a, b_start, shots, lan, work, build):
    """An XEmbed tray and no notification daemon: first start, the panel, the menu, the balloon."""
    a.spawn("xcompmgr")
    a.trayer = a.spawn("trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "28",
            "--SetDockType", "true", "--transparent", "false", "--tint", "0x2b2f36", "--expand", "false")
    L.wait_for(lambda: a.run("xdotool", "search", "--onlyvisible", "--class", "trayer", capture_output=True, text=True).stdout.strip(), 10)
    # Pins kept in the keyring from an earlier run.
    pins = json.dumps([{"text": "Wi-Fi şifresi misafir ağı: kovela-misafir", "from": "Ofis Bilgisayarı", "ts": 1.7e12},
                       {"text": "Sunucu adresi: 192.168.1.40", "from": "Ev", "ts": 1.7e12}])
    a.start(before=f"printf '%s' '{pins}' | secret-tool store --label='Kovela Sync (pins)' service io.kovela.sync account pins")

    # First start: the checklist opens by itself.
    L.check(L.wait_for(lambda: windows(a, "Kovela Sync") and any(w[1] == 480 for w in windows(a, "Kovela Sync")), 5),
          "the first start opens the permissions window")
    perm = [w for w in windows(a, "Kovela Sync") if w[1] == 480]
    a.settled(perm[0][0] if perm else None)
    a.screenshot(os.path.join(shots, "permissions.png"))
    if perm:
        a.run("xdotool", "windowclose", perm[0][0], check=False)

    # The icon sits in trayer at the top right; a left click opens the panel, another click closes it.
    # The icon docks into trayer: trayer's visible window grows to hold it.
    def tray_window():
        found = []
        for wid in a.run("xdotool", "search", "--onlyvisible", "--class", "trayer", capture_output=True, text=True).stdout.split():
            geometry = a.run("xdotool", "getwindowgeometry", wid, capture_output=True, text=True).stdout
            m = re.search(r"Position: (\d+),(\d+).*?Geometry: (\d+)x(\d+)", geometry, re.S)
            if m and int(m.group(3)) >= 16:
                found.append(tuple(int(v) for v in m.groups()))
        return max(found, key=lambda g: g[2] * g[3]) if found else None
    tray = L.wait_for(tray_window, 10)
    L.check(tray is not None, "the icon docks into the XEmbed tray")
    icon_x, icon_y = (tray[0] + tray[2] - 12, tray[1] + tray[3] // 2) if tray else (1268, 14)
    click(a, icon_x, icon_y)
    opened = L.wait_for(lambda: panel_window(a), 5)
    L.check(opened is not None, "a left click on the tray icon opens the panel")
    if opened:
        x, y, w, h = opened[1]
        L.check(y <= 40 and abs((x + w / 2) - icon_x) <= 2 or x + w <= 1920 - 8, f"the panel hangs under the icon ({x},{y} {w}x{h})")
        a.settled(opened[0])
        a.screenshot(os.path.join(shots, "panel-empty.png"), opened[0])
    click(a, 200, 700)
    L.check(L.wait_for(lambda: panel_window(a) is None, 3), "a click elsewhere closes the panel")

    # A right click opens the classic menu.
    before = {w[0] for w in a.all_windows()}
    click(a, icon_x, icon_y, 3)
    menu = a.new_window(before, lambda w: w[3] > 150 and w[4] > 300)
    L.check(menu is not None, "a right click opens the classic menu")
    if menu:
        a.settled(menu[0])
    a.screenshot(os.path.join(shots, "tray-menu.png"))
    key(a, "Escape")
    if menu:
        L.wait_for(lambda: menu[0] not in {w[0] for w in a.all_windows()}, 3)

    # Another machine sends things: peers, history, and the balloon (no notification daemon).
    b = b_start()
    L.check(L.wait_for(lambda: a.has_active_peers() and any(p["active"] for p in b.state()["peers"]), 10),
          "the other machine is found, and finds this one")
    # One at a time, each once it arrived, so that the history keeps their order.
    b.command(cmd="copyText", text="Toplantı 15:30'da, 3. kat toplantı odası")
    png = os.path.join(work, "ekran.png")
    with open(png, "wb") as f:
        f.write(L.png_bytes(64, 40, seed=5))
    L.wait_for(lambda: len(a.history() or []) >= 1, 10)
    b.command(cmd="copyImage", path=png)
    L.wait_for(lambda: len(a.history() or []) >= 2, 10)
    files = []
    for name in ("rapor-2026.pdf", "sunum.odp"):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(os.urandom(150_000))
        files.append(path)
    b.command(cmd="copyFiles", paths=files)
    L.check(L.wait_for(lambda: len(a.history() or []) >= 3, 10), "A's history shows what arrived")

    def balloons():
        return [w for w in windows(a, "Kovela Sync") if w[1] in range(280, 361) and w[2] < 150]
    toast = L.wait_for(balloons, 5)
    seen = time.monotonic()
    L.check(bool(toast), "without a notification daemon the notice is a balloon")
    if toast:
        a.settled(toast[0][0])
    a.screenshot(os.path.join(shots, "toast.png"))
    gone = L.wait_for(lambda: not balloons(), 15)
    L.check(gone and time.monotonic() - seen >= 3.5, f"the balloon goes away after 4.5 s ({time.monotonic() - seen:.1f} s)")

    click(a, icon_x, icon_y)
    opened = L.wait_for(lambda: panel_window(a), 5)
    L.check(opened is not None, "the panel opens again")
    if opened:
        a.settled(opened[0])
        a.screenshot(os.path.join(shots, "panel-history.png"), opened[0])
        a.run("xdotool", "type", "--delay", "40", "toplantı", check=False)
        a.settled(opened[0])
        opened = panel_window(a)
        if opened:
            a.screenshot(os.path.join(shots, "panel-search.png"), opened[0])
        key(a, "Escape")
        L.check(L.wait_for(lambda: panel_window(a) is None, 3), "Escape closes the panel")
    # The search text stays while the panel is closed; once it is emptied, Ctrl+1 copies the first
    # row (the first pin) and closes the panel.
    click(a, icon_x, icon_y)
    reopened = L.wait_for(lambda: panel_window(a), 5)
    if reopened:
        a.settled(reopened[0])
        key(a, "ctrl+1")
        L.check(L.holds_for(lambda: panel_window(a) is not None, 0.5), "while searching, Ctrl+1 does nothing")
        key(a, "ctrl+a")
        key(a, "BackSpace")
        a.settled(reopened[0])
        key(a, "ctrl+1")
        L.check(L.wait_for(lambda: a.paste() == "Wi-Fi şifresi misafir ağı: kovela-misafir".encode(), 3),
              "Ctrl+1 in the panel copies the first row")
        L.check(L.wait_for(lambda: panel_window(a) is None, 3), "and closes the panel")
    return b


def phase_sni(a, b, shots, build):
    """A StatusNotifierWatcher that appears after the program, and dunst for notifications."""
    a.stop()
    a.trayer.kill()  # this desktop has no XEmbed tray any more
    # The program was just updated to the version it is.
    settings_path = os.path.join(a.dir, "config", "kovela-sync", "settings.json")
    stored = settings(a)
    version_header = os.path.join(build, "src", "engine", "generated", "engine", "Version.h")
    stored["justUpdatedTo"] = re.search(r'kVersion\[\] = "([^"]+)"', open(version_header).read()).group(1)
    with open(settings_path, "w") as f:
        json.dump(stored, f)
    items = os.path.join(a.dir, "sni-items")
    watcher = os.path.join(HERE, "sni_watcher.py")
    wait_for_dunst = ("for i in $(seq 50); do gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                      "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications | grep -q true && break; sleep 0.1; done")
    a.start(before=f"dunst >/dev/null 2>&1 &\n{wait_for_dunst}\n"
                   f"(sleep 3; exec /usr/bin/python3 '{watcher}' '{items}') >/dev/null 2>&1 &")
    registered = L.wait_for(lambda: os.path.exists(items) and open(items).read().strip(), 15)
    L.check(bool(registered), "the item registers with a watcher that appears 3 s after the program")
    if not registered:
        return
    service, _, path = registered.splitlines()[0].split()[0].partition("/")
    path = "/" + path
    call = lambda method, *args: gdbus(a, "call", "--session", "--dest", service, "--object-path", path,  # noqa: E731
                                       "--method", f"org.kde.StatusNotifierItem.{method}", *args)
    call("Activate", "--", "1800", "10")
    L.check(L.wait_for(lambda: panel_window(a), 5) is not None, "Activate opens the panel")
    call("Activate", "--", "1800", "10")
    L.check(L.wait_for(lambda: panel_window(a) is None, 3), "a second Activate closes it")
    before = {w[0] for w in a.all_windows()}
    call("ContextMenu", "--", "1700", "10")
    menu = a.new_window(before, lambda w: w[3] > 150 and w[4] > 300)
    if menu:
        a.settled(menu[0])
    a.screenshot(os.path.join(shots, "tray-menu-sni.png"))
    key(a, "Escape")

    menu_path = re.search(r"objectpath '([^']+)'", gdbus(a, "call", "--session", "--dest", service, "--object-path", path,
                                                           "--method", "org.freedesktop.DBus.Properties.Get",
                                                           "org.kde.StatusNotifierItem", "Menu"))
    L.check(bool(menu_path), "the item exports its menu")
    if not menu_path:
        return
    entries = menu_items(a, service, menu_path.group(1))
    labels = [label for _, label in entries]
    L.check(labels[:1] == ["Paneli aç"], f"the exported menu starts with Paneli aç ({labels[:3]})")
    L.check("Eşitleme açık" in labels and "Kovela Sync'ten çık" in labels, "and holds the whole classic menu")

    def choose(label):
        ids = [i for i, text in menu_items(a, service, menu_path.group(1)) if text == label]
        if ids:
            gdbus(a, "call", "--session", "--dest", service, "--object-path", menu_path.group(1),
                  "--method", "com.canonical.dbusmenu.Event", "--", str(ids[0]), "clicked", "<0>", "0")
        return bool(ids)

    def dialog_after(action):
        """The window that `action` opens, once it has settled."""
        before = {w[0] for w in a.all_windows()}
        done = action()
        window = a.new_window(before, lambda w: w[3] > 100 and w[4] > 60)
        if window:
            a.settled(window[0])
        return done and window is not None

    L.check(dialog_after(lambda: choose("Cihazı IP ile ekle…")), "the menu item to add a peer opens its dialog")
    a.screenshot(os.path.join(shots, "dialog-add-peer.png"))
    key(a, "ctrl+a")
    a.run("xdotool", "type", "--delay", "20", " 10.0.0.5 ,, 10.0.0.6:50000 ", check=False)
    key(a, "Return")
    stored = L.wait_for(lambda: settings(a).get("manualPeers") == ["10.0.0.5", "10.0.0.6:50000"], 5)
    L.check(stored, f"the typed peers are stored ({settings(a).get('manualPeers')})")

    L.check(dialog_after(lambda: choose("Telefonu bağla…")), "the phone item opens its dialog")
    a.screenshot(os.path.join(shots, "dialog-phone.png"))
    key(a, "Return")
    L.check(L.wait_for(lambda: settings(a).get("phoneAccess") is True, 5), "opening the phone dialog turns phone access on")

    # Starting at login: the XDG autostart entry appears and goes with the menu item.
    autostart = os.path.join(a.dir, "config", "autostart", "kovela-sync.desktop")
    choose("Girişte otomatik başlat")
    L.wait_for(lambda: os.path.exists(autostart), 5)
    entry = open(autostart).read() if os.path.exists(autostart) else ""
    L.check(f'Exec="{a.app}"' in entry or f"Exec={a.app}" in entry, "the autostart entry starts this program")
    choose("Girişte otomatik başlat")
    L.check(L.wait_for(lambda: not os.path.exists(autostart), 5), "and is removed again")

    # A notice through the notification daemon.
    if b is not None:
        L.wait_for(lambda: any(p["active"] for p in b.state()["peers"]) and a.has_active_peers(), 10)
        b.command(cmd="copyText", text="Bildirim denemesi: ğüşiöç")
        dunstctl = lambda *args: a.run("dunstctl", *args, bus=True, capture_output=True, text=True).stdout  # noqa: E731
        shown = L.wait_for(lambda: dunstctl("count", "displayed").strip() not in ("", "0"), 10)
        a.settled()
        a.screenshot(os.path.join(shots, "notification.png"))
        dunstctl("close-all")
        L.wait_for(lambda: "Ev Dizüstü cihazından kopyalandı" in dunstctl("history"), 5)
        L.check(bool(shown) and "Ev Dizüstü cihazından kopyalandı" in dunstctl("history"),
              "a received text is shown by the notification daemon")
    a_post = a.run("gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                   "/org/freedesktop/Notifications", "--method", "org.freedesktop.Notifications.GetServerInformation",
                   bus=True, capture_output=True, text=True).stdout
    L.check("dunst" in a_post, "dunst is the notification server")
    updated = a.run("dunstctl", "history", bus=True, capture_output=True, text=True).stdout
    L.check("Kovela Sync güncellendi" in updated and "Yeni sürüm: " in updated, "the notice after an update was shown")
    L.check("justUpdatedTo" not in settings(a), "and the setting is gone")


def phase_dialogs(a, shots, build):
    preview = os.path.join(build, "tests", "tools", "kovela-dialog-preview")
    for name in ("welcome", "pairing", "approval", "confirm", "enter-key", "no-peers"):
        before = {w[0] for w in a.all_windows()}
        process = a.spawn(preview, name)
        window = a.new_window(before, lambda w: w[3] > 100 and w[4] > 60, timeout=15)
        L.check(window is not None, f"the {name} dialog appears")
        a.settled(window[0] if window else None)
        a.screenshot(os.path.join(shots, f"dialog-{name}.png"))
        key(a, "Escape")
        try:
            process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            process.kill()


def main():
    L.require_root()
    build, shots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(shots, exist_ok=True)
    app = os.path.join(build, "src", "app", "kovela-sync")
    engine_host = os.path.join(build, "tests", "tools", "kovela-engine-host")
    work = L.scratch()
    a = b = None
    try:
        with L.Lan(2, prefix="kvtray", subnet="10.47.246") as lan:
            a = Desktop(lan, 1, app, KEY, "ofis-pc", work)
            hosts = []

            def b_start():
                hosts.append(L.Host(lan, 2, engine_host, KEY, "Ev Dizüstü", work))
                return hosts[-1]

            b = phase_xembed(a, b_start, shots, lan, work, build)
            phase_sni(a, b, shots, build)
            phase_dialogs(a, shots, build)
            for host in hosts:
                host.stop()
            # The panel was open in this run: at quit its views go before the model they read.
            a.stop()
            with open(os.path.join(a.dir, "app.out"), encoding="utf-8", errors="replace") as f:
                said = [line for line in f if "TypeError" in line or "of null" in line]
            L.check(not said, f"nothing is said about a missing model at quit ({said[:2]})")
    finally:
        if a:
            a.close()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
