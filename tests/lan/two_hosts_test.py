#!/usr/bin/python3
"""Two engines with one key find each other by broadcast and push text, an image and three files
to each other; a third engine with another key sees nothing and is not seen.

Usage: two_hosts_test.py path/to/kovela-engine-host
"""
import hashlib
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import lan as L  # noqa: E402

KEY = "TEST-LANK-EY23-4567"
OTHER = "ZZZZ-YYYY-XXXX-WWWW"


def active_names(host):
    return sorted(p["name"] for p in host.state()["peers"] if p["active"])


def main():
    L.require_root()
    binary = sys.argv[1]
    work = L.scratch()
    hosts = []
    try:
        with L.Lan(3) as lan:
            a = L.Host(lan, 1, binary, KEY, "Alfa", work)
            b = L.Host(lan, 2, binary, KEY, "Bravo", work)
            c = L.Host(lan, 3, binary, OTHER, "Charlie", work)
            hosts = [a, b, c]
            both_running = max(a.started, b.started)

            found = L.wait_for(lambda: active_names(a) == ["Bravo"] and active_names(b) == ["Alfa"], 10)
            elapsed = time.monotonic() - both_running
            L.check(found, "A and B list each other")
            # The later host's first hello reaches the earlier one at once; the earlier one's next
            # hello, at most one period (3 s) later, reaches the later one.
            L.check(elapsed <= 3.5, f"found within one hello period ({elapsed:.2f} s after both were ready)")
            peer_b = [p for p in a.state()["peers"] if p["name"] == "Bravo"]
            L.check(bool(peer_b) and peer_b[0]["host"] == lan.ip(2), "A has B at its LAN address")

            # Text, A -> B.
            a.command(cmd="copyText", text="Merhaba, dünya! ğüşiöç")
            got = L.wait_for(lambda: b.state()["clipboard"].get("text") == "Merhaba, dünya! ğüşiöç", 5)
            L.check(got, "text is on B's clipboard")
            top = b.state()["history"][0]
            L.check(top["kind"] == "text" and top["from"] == "Alfa", "B's history shows the text from Alfa")

            # An image, B -> A.
            png = L.png_bytes(64, 48, seed=3)
            image_path = os.path.join(work, "copy.png")
            with open(image_path, "wb") as f:
                f.write(png)
            b.command(cmd="copyImage", path=image_path)
            want = hashlib.sha256(png).hexdigest()
            L.check(L.wait_for(lambda: a.state()["clipboard"].get("pngSha") == want, 5), "the image is on A's clipboard, byte for byte")
            top = a.state()["history"][0]
            L.check(top["kind"] == "image" and top["from"] == "Bravo" and top["text"].startswith("Görsel · "),
                  "A's history shows the image from Bravo")

            # Three files, A -> B.
            contents = {"bir.txt": b"1" * 10, "iki rapor.pdf": os.urandom(200_000), "üç.bin": os.urandom(3_000_000)}
            paths = []
            for name, data in contents.items():
                path = os.path.join(work, name)
                with open(path, "wb") as f:
                    f.write(data)
                paths.append(path)
            a.command(cmd="copyFiles", paths=paths)
            inbox = os.path.join(b.dir, "Downloads", "Kovela Sync")
            L.check(L.wait_for(lambda: len(b.state()["inbox"]) == 3, 10), "three files in B's inbox")
            state = b.state()
            L.check(sorted(state["inbox"]) == sorted(contents), f"inbox names {state['inbox']}")
            for name, data in contents.items():
                with open(os.path.join(inbox, name), "rb") as f:
                    L.check(f.read() == data, f"{name} arrived intact")
            L.check(len(state["clipboard"]["files"]) == 3, "B's clipboard offers the three files")
            top = state["history"][0]
            L.check(top["kind"] == "files" and top["text"].startswith("3 dosya · ") and top["from"] == "Alfa",
                  "B's history shows one item for the group")
            time.sleep(1)
            L.check(all(not i["kind"] == "files" or i["from"] == "Alfa" for i in a.state()["history"]),
                  "nothing came back to A")

            # The stranger.
            L.check(c.state()["peers"] == [] and c.state()["history"] == [], "C with another key sees nothing")
            L.check(all(p["name"] != "Charlie" for h in (a, b) for p in h.state()["peers"]), "C is not listed")

            # The loopback-only route from the LAN.
            reply = lan.run(1, "curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST",
                            "--data-binary", "x", "-H", "X-Kind: text", f"http://{lan.ip(2)}:47820/local/share",
                            capture_output=True, text=True)
            L.check(reply.stdout == "403", f"/local/share from the LAN gets 403 ({reply.stdout})")
    finally:
        for host in hosts:
            host.stop()
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
