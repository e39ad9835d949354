#!/usr/bin/python3
"""End to end over Bluetooth: two desktops (network namespaces with no network between them,
each with its own Xvfb, D-Bus session, Secret Service, notification daemon, tray watcher and
kovela-sync) whose private "system" buses each serve the BlueZ stand-in, the two stand-ins
linked, so that the only way from one machine to the other is Bluetooth. The test acts as the
user: it reads and clicks the exported tray menu, answers the code dialogs with xdotool, reads
notices from dunst and the pairing key from the keyring.

Usage: ble_e2e.py path/to/kovela-sync SCREENSHOT_DIR   (needs root; 77 means skipped)
"""
import base64
import json
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402
from tray_ui_test import gdbus, menu_items, panel_window, windows  # noqa: E402
import pairing_peer as P  # noqa: E402

KEY_A = "ALFA-E2EK-EYBL-E123"
KEY_B = "BRAV-OE2E-KEYB-LE45"
KEY_C = "CHAR-LIEK-EYBL-E678"
PREFIX = os.environ.get("NETNS_PREFIX", "kvble")
PAIR_CHAR = "7b0a0003-0000-4f42-8000-4b6f76656c61"
CODE_LABEL = "kovela-pair-v1"
PAIRED_BODY = "Bluetooth ile eşleştin. Artık pano bu cihazla ortak."


class Hosts:
    """Network namespaces with only their loopback: no LAN at all between the machines."""

    def __init__(self, count):
        self.names = [f"{PREFIX}-h{n}" for n in range(1, count + 1)]

    def __enter__(self):
        for name in self.names:
            subprocess.run(["ip", "netns", "del", name], stderr=subprocess.DEVNULL)
            subprocess.run(["ip", "netns", "add", name], check=True)
            subprocess.run(["ip", "-n", name, "link", "set", "lo", "up"], check=True)
        return self

    def __exit__(self, *exc):
        for name in self.names:
            subprocess.run(["ip", "netns", "del", name], stderr=subprocess.DEVNULL)

    def namespace(self, n):
        return self.names[n - 1]


class Radio:
    """A machine's private system bus, with or without the BlueZ stand-in on it."""

    def __init__(self, work, tag, address, mtu, link):
        self.dir = os.path.join(work, f"radio-{tag}")
        os.makedirs(self.dir, exist_ok=True)
        self.address, self.mtu, self.link = address, mtu, link
        self.bus = f"unix:path={self.dir}/bus"
        self.daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address", "--config-file",
                                        os.path.join(HERE, "system-bus.conf"), "--address", self.bus],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.daemon.stdout.readline()
        self.standin = None

    def start_bluez(self):
        ready = os.path.join(self.dir, "ready")
        if os.path.exists(ready):
            os.unlink(ready)
        self.standin = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "bluez_standin.py"), "--bus", self.bus,
                                         "--address", self.address, "--link-dir", self.link, "--mtu", str(self.mtu),
                                         "--ready", ready], stderr=open(os.path.join(self.dir, "standin.err"), "a"))
        L.wait_for(lambda: os.path.exists(ready), 10)

    def control(self):
        import dbus
        bus = dbus.bus.BusConnection(self.bus)
        return dbus.Interface(bus.get_object("org.bluez", "/io/kovela/test"), "io.kovela.Test1")

    def close(self):
        for p in (self.standin, self.daemon):
            if p:
                p.kill()
                p.wait()


class Machine:
    """A desktop with its radio, its notification daemon and tray watcher, and the exported menu."""

    def __init__(self, hosts, n, app, key, name, work, radio):
        self.desktop = Desktop(hosts, n, app, key, name, work, settings={"welcomed": True})
        self.desktop.env["DBUS_SYSTEM_BUS_ADDRESS"] = radio.bus
        self.desktop.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"  # the dialogs' texts are read as a screen reader does
        self.radio = radio
        self.name = name
        self.items = os.path.join(self.desktop.dir, "sni-items")
        self.menu = None

    def start(self):
        d = self.desktop
        watcher = os.path.join(HERE, "..", "app", "sni_watcher.py")
        wait_for_dunst = ("for i in $(seq 50); do gdbus call --session --dest org.freedesktop.DBus --object-path "
                          "/org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications "
                          "| grep -q true && break; sleep 0.1; done")
        d.start(before=f"dunst >/dev/null 2>&1 &\n{wait_for_dunst}\n/usr/bin/python3 '{watcher}' '{self.items}' >/dev/null 2>&1 &")
        registered = L.wait_for(lambda: os.path.exists(self.items) and open(self.items).read().strip(), 15)
        if not registered:
            raise RuntimeError(f"{self.name}: the tray item did not register")
        service, _, path = registered.splitlines()[0].split()[0].partition("/")
        self.service, self.item = service, "/" + path
        found = re.search(r"objectpath '([^']+)'", gdbus(d, "call", "--session", "--dest", service, "--object-path", self.item,
                                                          "--method", "org.freedesktop.DBus.Properties.Get",
                                                          "org.kde.StatusNotifierItem", "Menu"))
        self.menu = found.group(1)

    def labels(self):
        # The menu is rebuilt each time it is about to show, as when the user opens it.
        gdbus(self.desktop, "call", "--session", "--dest", self.service, "--object-path", self.menu,
              "--method", "com.canonical.dbusmenu.AboutToShow", "--", "0")
        return [label for _, label in menu_items(self.desktop, self.service, self.menu)]

    def choose(self, label):
        self.labels()
        ids = [i for i, text in menu_items(self.desktop, self.service, self.menu) if text == label]
        if ids:
            gdbus(self.desktop, "call", "--session", "--dest", self.service, "--object-path", self.menu,
                  "--method", "com.canonical.dbusmenu.Event", "--", str(ids[0]), "clicked", "<0>", "0")
        return bool(ids)

    def unpaired(self):
        """Names in the menu's Bluetooth list (only unpaired machines are listed there)."""
        labels = self.labels()
        return [name for name in ("Alfa", "Bravo") if name in labels and name != self.name]

    def notices(self):
        # Shown notifications join the history when they close.
        self.desktop.run("dunstctl", "close-all", bus=True, capture_output=True)
        out = self.desktop.run("dunstctl", "history", bus=True, capture_output=True, text=True).stdout
        try:
            entries = json.loads(out)["data"][0]
        except (ValueError, KeyError, IndexError):
            return []
        return [(e["summary"]["data"], e["body"]["data"]) for e in entries]

    def has_notice(self, summary, body):
        return (summary, body) in self.notices()

    def dialog(self):
        """The visible pairing dialog (a "Kovela Sync" window that is not the panel)."""
        found = [w for w in windows(self.desktop, "Kovela Sync") if w[1] != 340 and w[2] > 100]
        return found[0][0] if found else None

    def focus(self, wid):
        self.desktop.run("xdotool", "windowfocus", "--sync", wid, check=False)

    def dialog_code(self):
        """The code the pairing dialog shows, read as a screen reader reads it (AT-SPI)."""
        return L.wait_for(self._dialog_code, 8, step=0.5)

    def _dialog_code(self):
        result = self.desktop.run("/usr/bin/python3", os.path.join(HERE, "atspi_dialogs.py"), "Kovela Sync", bus=True,
                                  capture_output=True, text=True, timeout=20)
        try:
            dialogs = json.loads(result.stdout)
        except ValueError:
            return None
        for dialog in dialogs:
            for text in dialog["texts"]:
                found = re.search(r"Kod iki cihazda da aynı olmalı:\n\n(\d{3}) (\d{3})", text)
                if found:
                    return found.group(1) + found.group(2)
        return None

    def answer(self, wid, yes):
        self.focus(wid)
        self.desktop.run("xdotool", "key", "Return" if yes else "Escape", check=False)
        return L.wait_for(lambda: self.dialog() != wid, 5)

    def keyring_key(self):
        result = self.desktop.run("secret-tool", "lookup", "service", "io.kovela.sync", "account", "pairing-key", bus=True,
                                  capture_output=True, text=True)
        return result.stdout.strip()

    def open_panel(self):
        gdbus(self.desktop, "call", "--session", "--dest", self.service, "--object-path", self.item,
              "--method", "org.kde.StatusNotifierItem.Activate", "--", "1000", "10")
        return L.wait_for(lambda: panel_window(self.desktop), 5)


def fake_central(radio, central):
    """A third machine that pairs with `radio`'s machine through the stand-in's test controls."""
    control = radio.control()
    own = P.key("0c" * 31 + "0d")
    pub = P.x963(own)
    request = {"t": "req", "id": "cccccccccccc", "name": "Charlie", "pub": base64.b64encode(pub).decode()}
    control.InjectWrite(PAIR_CHAR, json.dumps(request).encode(), central)
    return control, own, pub


def main():
    L.require_root()
    app, shots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(shots, exist_ok=True)
    work = L.scratch()
    link = os.path.join(work, "link")
    os.makedirs(link)
    radios, machines = [], []
    try:
        with Hosts(2) as hosts:
            ra = Radio(work, "a", "AA:00:00:00:00:01", 23, link)
            rb = Radio(work, "b", "BB:00:00:00:00:02", 185, link)
            radios = [ra, rb]
            a = Machine(hosts, 1, app, KEY_A, "Alfa", work, ra)
            b = Machine(hosts, 2, app, KEY_B, "Bravo", work, rb)
            machines = [a, b]

            # Bluetooth is a feature, not a condition: without BlueZ the program starts and says so;
            # when BlueZ appears later, Bluetooth comes up without a restart.
            a.start()
            L.check(a.desktop.curl("/", quiet=True)[0] == "200", "with no BlueZ on the system bus the program starts and serves")
            L.check(L.wait_for(lambda: "Bluetooth kullanılamıyor" in a.labels(), 10), "and its menu says Bluetooth kullanılamıyor")
            ra.start_bluez()
            L.check(L.wait_for(lambda: "Bluetooth açık" in a.labels(), 10), "BlueZ appearing later turns Bluetooth on")
            rb.start_bluez()
            b.start()

            # Nearby and unpaired, both ways.
            L.check(L.wait_for(lambda: a.unpaired() == ["Bravo"] and b.unpaired() == ["Alfa"], 30),
                    f"each lists the other as a nearby, unpaired machine ({a.unpaired()}, {b.unpaired()})")
            panel = a.open_panel()
            if panel:
                x, y, w, h = panel[1]
                # The "Bluetooth ile eşleştir" tile under the device list opens the nearby list.
                a.desktop.run("xdotool", "mousemove", str(x + w // 2), str(y + 150), "click", "1", check=False)
                time.sleep(0.8)
                opened = panel_window(a.desktop)
                a.desktop.screenshot(os.path.join(shots, "panel-nearby.png"), (opened or panel)[0])
                a.desktop.run("xdotool", "key", "Escape", check=False)
                L.wait_for(lambda: panel_window(a.desktop) is None, 3)

            def start_pairing():
                L.check(a.choose("Bravo"), "the menu offers Bravo for pairing")

            # Busy: a third machine's pairing is waiting for Bravo's user.
            control, own, pub = fake_central(rb, "CC:00:00:00:00:03")
            dc = L.wait_for(b.dialog, 10)
            L.check(bool(dc), "a third machine's request shows its dialog on Bravo")
            start_pairing()
            L.check(L.wait_for(lambda: a.has_notice("Eşleştirilemedi", "Bravo şu an başka bir eşleştirmeyle meşgul."), 15),
                    "meanwhile Alfa is told that Bravo is busy")
            L.check(a.dialog() is None, "and shows no code")
            # The third machine completes its pairing, computing with an independent implementation.
            reply = json.loads(bytes(control.InjectRead(PAIR_CHAR, "CC:00:00:00:00:03")))
            theirs = base64.b64decode(reply.get("pub", ""))
            _, pair_key, code = P.schedule(own, theirs, pub, theirs, CODE_LABEL.encode())
            shown = b.dialog_code()
            L.check(shown == code, f"Bravo's dialog shows the code the third machine computed ({shown}, {code})")
            from cryptography.hazmat.primitives.ciphers.aead import AESGCM
            nonce = os.urandom(12)
            box = nonce + AESGCM(pair_key).encrypt(nonce, KEY_C.encode(), None)
            control.InjectWrite(PAIR_CHAR, json.dumps({"t": "key", "box": base64.b64encode(box).decode()}).encode(),
                                "CC:00:00:00:00:03")
            if dc:
                b.answer(dc, True)
            L.check(L.wait_for(lambda: b.keyring_key() == KEY_C, 10), "Bravo adopts the third machine's key once its user agrees")
            L.check(L.wait_for(lambda: b.has_notice("Eşleşti: Charlie", PAIRED_BODY), 10), "and says it is paired with Charlie")

            # Refused by the other user.
            start_pairing()
            da = L.wait_for(a.dialog, 10)
            db = L.wait_for(b.dialog, 10)
            L.check(bool(da and db), "asking to pair shows a code dialog on both machines")
            if da and db:
                time.sleep(0.5)
                a.desktop.screenshot(os.path.join(shots, "ble-pairing-code.png"), da)
                code_a, code_b = a.dialog_code(), b.dialog_code()
                L.check(code_a is not None and code_a == code_b, f"both dialogs show the same six-digit code ({code_a}, {code_b})")
                a.answer(da, True)
                b.answer(db, False)
            L.check(L.wait_for(lambda: a.has_notice("Eşleştirilemedi", "Bravo eşleştirmeyi onaylamadı."), 15),
                    "when Bravo's user refuses, Alfa says so")

            # Not answered in time: Alfa gives up after 90 polls.
            start_pairing()
            da = L.wait_for(a.dialog, 10)
            db = L.wait_for(b.dialog, 10)
            L.check(bool(da and db), "both show the code again")
            if da:
                a.answer(da, True)
            L.check(L.wait_for(lambda: a.has_notice("Eşleştirilemedi", "Bravo zamanında onay vermedi."), 110),
                    f"when Bravo's user does not answer, Alfa gives up after 90 s ({a.notices()[:3]})")
            if db:
                b.answer(db, False)

            # Paired.
            start_pairing()
            da = L.wait_for(a.dialog, 10)
            db = L.wait_for(b.dialog, 10)
            if da and db:
                code_a, code_b = a.dialog_code(), b.dialog_code()
                L.check(code_a is not None and code_a == code_b, "the codes agree again")
                a.answer(da, True)
                b.answer(db, True)
            L.check(L.wait_for(lambda: b.keyring_key() == KEY_A, 15), "Bravo holds Alfa's key in its keyring")
            L.check(L.wait_for(lambda: a.has_notice("Eşleşti: Bravo", PAIRED_BODY) and b.has_notice("Eşleşti: Alfa", PAIRED_BODY), 10),
                    "both say they are paired")
            L.check(L.wait_for(lambda: a.unpaired() == [] and b.unpaired() == [], 75),
                    "neither lists the other as unpaired any more")
            panel = a.open_panel()
            if panel:
                time.sleep(0.6)
                a.desktop.screenshot(os.path.join(shots, "panel-paired.png"), panel[0])
                a.desktop.run("xdotool", "key", "Escape", check=False)

            # A text over Bluetooth alone, both ways (the machines have no network between them).
            L.check(not a.desktop.has_active_peers() and not b.desktop.has_active_peers(), "no LAN peer exists on either side")
            text = "Bluetooth ile metin: ğüşiöç " + str(time.monotonic_ns())
            a.desktop.copy(text)
            L.check(L.wait_for(lambda: b.desktop.paste() == text.encode(), 15, step=0.1), "a text copied on Alfa reaches Bravo's clipboard")
            reply_text = "geri: " + str(time.monotonic_ns())
            b.desktop.copy(reply_text)
            L.check(L.wait_for(lambda: a.desktop.paste() == reply_text.encode(), 15, step=0.1), "and one copied on Bravo reaches Alfa's")
    finally:
        for m in machines:
            m.desktop.close()
        for r in radios:
            r.close()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
