#!/usr/bin/python3
"""End to end: three desktops on one private LAN (network namespaces), each with its own Xvfb,
D-Bus session, Secret Service, HOME and kovela-sync; A and B share a key, C has another. The test
acts as the user with xclip and a small X client.

Usage: clipboard_e2e.py path/to/kovela-sync path/to/kovela-clip
"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, HERE)
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402

KEY = "E2EA-BCDE-FGHJ-KLMN"
OTHER = "ZZZZ-YYYY-XXXX-WWWW"


class Connections:
    """New TCP connections to port 47820 seen on the LAN's bridge, as (source, destination) pairs."""

    def __init__(self, lan):
        self.lan = lan
        self.process = subprocess.Popen(
            ["ip", "netns", "exec", lan.env["NETNS_PREFIX"] + "-sw", "tcpdump", "-l", "-n", "-i", "br0",
             "tcp dst port 47820 and tcp[tcpflags] & (tcp-syn|tcp-ack) == tcp-syn"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        os.set_blocking(self.process.stdout.fileno(), False)
        time.sleep(1)
        self.lines = []

    def take(self):
        time.sleep(1)  # lines still on their way from tcpdump belong to what happened before
        while True:
            line = self.process.stdout.readline()
            if not line:
                break
            self.lines.append(line)
        pairs = []
        for line in self.lines:
            parts = line.split()
            if "IP" in parts:
                i = parts.index("IP")
                src = parts[i + 1].rsplit(".", 1)[0]
                dst = parts[i + 3].rstrip(":").rsplit(".", 1)[0]
                pairs.append((src, dst))
        self.lines = []
        return pairs

    def close(self):
        self.process.kill()


def main():
    L.require_root()
    app, clip = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = L.scratch()
    desktops = []
    try:
        with L.Lan(3, prefix=os.environ.get("NETNS_PREFIX", "kve2e"), subnet=os.environ.get("NETNS_SUBNET", "10.47.240")) as lan:
            a = Desktop(lan, 1, app, KEY, "Alfa", work)
            b = Desktop(lan, 2, app, KEY, "Bravo", work)
            c = Desktop(lan, 3, app, OTHER, "Charlie", work)
            desktops = [a, b, c]
            ip = {lan.ip(1): "A", lan.ip(2): "B", lan.ip(3): "C"}
            wire = Connections(lan)
            for d in desktops:
                d.start()
            L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10), "A and B find each other")
            L.check(not c.has_active_peers(), "C, with another key, finds nobody")
            wire.take()

            # Text A -> B within a second, never to C; B's copy back to A without a loop.
            text = "Uçtan uca metin: ğüşiöç ĞÜŞİÖÇ " + str(time.monotonic_ns())
            t0 = time.monotonic()
            a.copy(text)
            arrived = L.wait_for(lambda: b.paste() == text.encode(), 5, step=0.01)
            elapsed = time.monotonic() - t0
            L.check(arrived and elapsed < 1.0, f"A's text is on B's clipboard within 1 s ({elapsed * 1000:.0f} ms)")
            time.sleep(1)
            L.check(c.paste() != text.encode(), "A's text never reaches C")
            reply = "B'den geri: " + str(time.monotonic_ns())
            b.copy(reply)
            L.check(L.wait_for(lambda: a.paste() == reply.encode(), 5, step=0.01), "B's copy is on A's clipboard")
            time.sleep(2)
            pairs = [(ip.get(s, s), ip.get(d, d)) for s, d in wire.take()]
            L.check(sorted(pairs) == [("A", "B"), ("B", "A")], f"each side sent once, nothing looped: {pairs}")
            L.check(a.history()[0]["text"] == reply and a.history()[0]["from"] == "Bravo", "A's history shows B's text from Bravo")

            # A PNG.
            png = L.png_bytes(120, 80, seed=9)
            a.copy(png, "image/png")
            L.check(L.wait_for(lambda: "image/png" in b.targets(), 5, step=0.05), "B's clipboard offers image/png")
            L.check(b.paste("image/png") == png, "B pastes the very same PNG bytes")

            # Three files A -> B: once each in B's inbox, a uri-list on B's clipboard, nothing back to A.
            wire.take()
            names = ["bir.txt", "iki rapor.pdf", "üç.bin"]
            contents = {n: os.urandom(1000 * (i + 1) ** 3) for i, n in enumerate(names)}
            paths = []
            for n in names:
                path = os.path.join(a.home, n)
                with open(path, "wb") as f:
                    f.write(contents[n])
                paths.append(path)
            uris = "".join("file://" + subprocess.run(["/usr/bin/python3", "-c", "import sys,urllib.parse;print(urllib.parse.quote(sys.argv[1]))", p],
                                                      capture_output=True, text=True).stdout.strip() + "\r\n" for p in paths)
            a.copy(uris, "text/uri-list")
            L.check(L.wait_for(lambda: len(b.inbox_files()) == 3, 10), "three files land in B's inbox")
            L.check(all(open(os.path.join(b.inbox, n), "rb").read() == contents[n] for n in names if os.path.exists(os.path.join(b.inbox, n))),
                  "the files arrive intact")
            uri_list = L.wait_for(lambda: (b.paste("text/uri-list") or b"").decode().split(), 5)
            L.check(len(uri_list or []) == 3 and all(u.startswith("file://" + b.inbox.replace(" ", "%20")) for u in uri_list),
                  f"B's clipboard offers the three received files as a uri-list")
            time.sleep(10)
            L.check(b.inbox_files() == sorted(names), f"no copies appear in B's inbox after 10 s: {b.inbox_files()}")
            L.check(a.inbox_files() == [], "nothing was sent back to A")
            pairs = [(ip.get(s, s), ip.get(d, d)) for s, d in wire.take()]
            L.check(pairs == [("A", "B")] * 3, f"three pushes A -> B and none back: {pairs}")

            # A secret: text offered together with the password-manager hint is not sent.
            secret = "parola-" + str(time.monotonic_ns())
            owner = a.spawn(clip, "offer", secret, "x-kde-passwordManagerHint=secret")
            owner.stdout.readline()
            time.sleep(2)
            L.check(a.paste() == secret.encode(), "A's clipboard holds the secret")
            L.check(b.paste() != secret.encode(), "the secret is not sent to B")
            owner.kill()

            # B goes away: A stops listing it; B comes back: they find each other again.
            b.stop()
            stopped = time.monotonic()
            gone = L.wait_for(lambda: not a.has_active_peers(), 20, step=0.25)
            after = time.monotonic() - stopped
            L.check(gone and after <= 15.5, f"A lists B no more {after:.1f} s after B stopped")
            b.start()
            L.check(L.wait_for(lambda: a.has_active_peers(), 10), "after B restarts, A finds it again")
            again = "yeniden " + str(time.monotonic_ns())
            a.copy(again)
            L.check(L.wait_for(lambda: b.paste() == again.encode(), 5, step=0.05), "and pushes reach B again")

            # Broadcasts blocked between A and B: a manual peer entry still carries A's copies to B.
            for d in (a, b):
                d.stop()
                d.run("nft", "add", "table", "inet", "kovela", check=True)
                d.run("nft", "add", "chain", "inet", "kovela", "input", "{ type filter hook input priority 0; }", check=True)
                d.run("nft", "add", "rule", "inet", "kovela", "input", "udp", "dport", "47821", "drop", check=True)
            settings_path = os.path.join(a.dir, "config", "kovela-sync", "settings.json")
            settings = json.load(open(settings_path))
            settings["manualPeers"] = [lan.ip(2)]
            json.dump(settings, open(settings_path, "w"))
            b.start()
            a.start()
            time.sleep(4)
            L.check(not a.has_active_peers(), "with broadcasts blocked A hears no hello")
            manual = "elle girilen adres " + str(time.monotonic_ns())
            a.copy(manual)
            L.check(L.wait_for(lambda: b.paste() == manual.encode(), 5, step=0.05), "A still pushes to B through its manual peer entry")
            wire.close()
    finally:
        for d in desktops:
            d.close()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
