#!/usr/bin/python3
"""End to end on a Wayland desktop: host A runs headless sway (wlroots, data-control) with a native
Wayland window (foot) holding the focus, host B an X11 desktop; both on one private LAN of network
namespaces; then A runs headless KWin (KDE Plasma's compositor, data-control too) where it is
installed. A is acted on with wl-copy / wl-paste and a copier of several types; B with xclip.
Then A starts again with only WAYLAND_DISPLAY, and with no display at all.

Usage: wayland_e2e.py path/to/kovela-sync path/to/kovela-wl-offer path/to/kovela-dialog-preview
"""
import os
import shutil
import struct
import subprocess
import sys
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, HERE)
import lan as L  # noqa: E402
from desktop import Desktop  # noqa: E402
from wayland import KWinDesktop, MutterDesktop, SwayDesktop  # noqa: E402

KEY = "E2EW-BCDE-FGHJ-KLMN"


def noise_png(width, height):
    """A PNG of random pixels, stored without compression: its size is about width*height*3."""
    rows = b"".join(b"\x00" + os.urandom(width * 3) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))


def uri_list(paths):
    return "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in paths)


def history_texts(desktop):
    return [item.get("text") for item in (desktop.history() or [])]


def clipboard_both_ways(a, b, offer, where, data_control=True):
    """The clipboard between Wayland desktop A (a native window holding the focus) and X11 desktop B.
    Without data_control (GNOME) the program follows Xwayland's clipboard and the copiers that need
    data-control (several types at once, one that never writes) are left out."""
    check = lambda condition, what: L.check(condition, f"{where}: {what}")  # noqa: E731
    focused = getattr(a, "focused", None)
    mark = len(a.log())  # the log of an earlier round on the same host is not this round's

    def logged():
        return a.log()[mark:]
    # A copier that stays (wl-copy serves in the background) -> B.
    text = "Wayland metni: ğüşiöç " + str(time.monotonic_ns())
    t0 = time.monotonic()
    a.copy(text)
    arrived = L.wait_for(lambda: b.paste() == text.encode(), 5, step=0.01)
    check(arrived, f"wl-copy on A reaches B's clipboard ({(time.monotonic() - t0) * 1000:.0f} ms)")

    # A copier that exits after its one paste (ours).
    once = "bir kez " + str(time.monotonic_ns())
    a.copy(once, "text/plain;charset=utf-8", "--paste-once")
    if not check(L.wait_for(lambda: b.paste() == once.encode(), 5, step=0.02), "a --paste-once copy reaches B"):
        print(logged()[-2000:])
    # A copier in the foreground, killed once its copy was read: the emptied clipboard sends nothing.
    held = "ön planda " + str(time.monotonic_ns())
    copier = a.spawn("wl-copy", "--foreground", held)
    check(L.wait_for(lambda: b.paste() == held.encode(), 5, step=0.02), "a --foreground copy reaches B")
    copier.kill()
    copier.wait()
    time.sleep(1)
    check(b.paste() == held.encode(), "the copier's exit leaves B's clipboard as it was")

    # B -> A: text, image and a file list paste byte-identical in native Wayland programs.
    reply = "B'den geri " + str(time.monotonic_ns())
    b.copy(reply)
    check(L.wait_for(lambda: a.paste() == reply.encode(), 5, step=0.02), "B's text pastes on A with wl-paste")
    if focused:
        check(focused() == "kovela-focus", "receiving took no focus from the Wayland window")
    png = L.png_bytes(160, 90, seed=4)
    b.copy(png, "image/png")
    check(L.wait_for(lambda: a.paste("image/png") == png, 5, step=0.05), "B's PNG pastes on A byte-identical")
    names = [f"{where} bir.txt", f"{where} iki rapor.pdf"]  # a round of its own in A's inbox
    paths = []
    for i, name in enumerate(names):
        path = os.path.join(b.home, name)
        with open(path, "wb") as f:
            f.write(os.urandom(3000 * (i + 1)))
        paths.append(path)
    b.copy(uri_list(paths), "text/uri-list")
    want = uri_list(sorted(os.path.join(a.inbox, n) for n in names))
    got = L.wait_for(lambda: (lambda u: u if u and sorted(u.split()) == sorted(want.split()) else None)(
        (a.paste("text/uri-list") or b"").decode()), 15, step=0.1)
    check(got is not None, f"B's files arrive and A's clipboard offers them as a uri-list: {got!r}")
    gnome = a.paste("x-special/gnome-copied-files") or b""
    check(gnome.startswith(b"copy\n") and len(gnome.split(b"\n")) == 3, "and as GNOME's copied-files list")

    if not data_control:
        large_both_ways(a, b, check, logged)
        return

    # A copy marked with the password-manager hint stays on A.
    secret = "parola-" + str(time.monotonic_ns())
    owner = subprocess.Popen(
        ["ip", "netns", "exec", a.ns, offer, "text/plain;charset=utf-8", secret, "x-kde-passwordManagerHint", "secret"],
        env=a.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    check(owner.stdout.readline().strip() == "ready", "the secret's copier holds A's clipboard")
    check(L.wait_for(lambda: "gizli içerik kopyalandı" in logged(), 5), "A logs the secret as not sent")
    time.sleep(1)
    check(b.paste() != secret.encode() and secret not in history_texts(b), "the secret is not sent to B")
    owner.kill()

    # A copier that offers a type and never writes: left at the deadline, pushes go on meanwhile.
    hung = subprocess.Popen(["ip", "netns", "exec", a.ns, offer, "text/plain;charset=utf-8", "@never"],
                            env=a.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    check(hung.stdout.readline().strip() == "ready", "a copier that never writes holds A's clipboard")
    during = "takılı kopyalayıcı varken " + str(time.monotonic_ns())
    b.copy(during)
    t0 = time.monotonic()
    check(L.wait_for(lambda: a.paste() == during.encode(), 3, step=0.02),
            f"B's push pastes on A while the copier hangs ({(time.monotonic() - t0) * 1000:.0f} ms)")
    hung.kill()
    hung = subprocess.Popen(["ip", "netns", "exec", a.ns, offer, "text/plain;charset=utf-8", "@never"],
                            env=a.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    hung.stdout.readline()
    check(L.wait_for(lambda: "pano okuması yarıda bırakıldı: text/plain;charset=utf-8 (süre doldu)" in logged(), 8),
            "A leaves the hung copier at the deadline and logs it")
    hung.kill()
    after = "sonra " + str(time.monotonic_ns())
    a.copy(after)
    check(L.wait_for(lambda: b.paste() == after.encode(), 5, step=0.02), "A's next copy reaches B")

    large_both_ways(a, b, check, logged)


def large_both_ways(a, b, check, logged):
    # Large content. A 10 MB text is beyond what is sent as text: left as too large, logged,
    # and nothing stalls. A 10 MB image goes through both ways byte-identical.
    big = ("x" * 99 + "\n") * 100_000
    a.copy(big)
    check(L.wait_for(lambda: "(çok büyük)" in logged(), 10), "A leaves a 10 MB text as too large")
    after = "büyükten sonra " + str(time.monotonic_ns())
    a.copy(after)
    check(L.wait_for(lambda: b.paste() == after.encode(), 5, step=0.02), "and the next copy still reaches B")
    image = noise_png(1830, 1830)
    b.copy(image, "image/png")
    check(L.wait_for(lambda: a.paste("image/png") == image, 20, step=0.2), f"B's {len(image) >> 20} MB PNG pastes on A byte-identical")
    image2 = noise_png(1830, 1831)
    a.copy(image2, "image/png")
    check(L.wait_for(lambda: b.paste("image/png") == image2, 20, step=0.2), "A's 10 MB PNG pastes on B byte-identical")



def main():
    L.require_root()
    for tool in ("sway", "wl-copy", "foot", "setpriv"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            print(f"{tool} is not installed (scripts/install-deps.sh)", file=sys.stderr)
            return 77 if os.environ.get("KOVELA_REQUIRE_SERVICES") != "1" else 1
    app, offer, preview = (os.path.abspath(arg) for arg in sys.argv[1:4])
    work = L.scratch()
    desktops = []
    try:
        with L.Lan(2, prefix=os.environ.get("NETNS_PREFIX", "kvwl"), subnet=os.environ.get("NETNS_SUBNET", "10.47.236")) as lan:
            # Welcomed already: the first start's checklist window would take the focus.
            a = SwayDesktop(lan, 1, app, KEY, "Alfa", work, settings={"welcomed": True})
            b = Desktop(lan, 2, app, KEY, "Bravo", work, settings={"welcomed": True})
            desktops = [a, b]
            a.start()
            b.start()
            L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10), "A and B find each other")
            L.check("zwlr_data_control_manager_v1" in a.log(), "A's log names the data-control clipboard")
            L.check("arayüz: X11 (Xwayland" in a.log(), "A keeps its interface on Xwayland")
            L.check(a.focused() == "kovela-focus", "a native Wayland window has the focus on A")

            clipboard_both_ways(a, b, offer, "sway")

            if shutil.which("kwin_wayland"):
                a.stop()
                a.close()
                a = KWinDesktop(lan, 1, app, KEY, "Alfa", work, settings={"welcomed": True}, window=[preview, "welcome"])
                desktops[0] = a
                mark = len(a.log())
                a.start()
                L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10), "KWin: A and B find each other")
                L.check("zwlr_data_control_manager_v1" in a.log()[mark:], "KWin: A's log names the data-control clipboard")
                clipboard_both_ways(a, b, offer, "KWin")
            else:
                print("SKIP KWin: kwin_wayland is not installed")

            if shutil.which("mutter"):
                a.stop()
                a.close()
                a = MutterDesktop(lan, 1, app, KEY, "Alfa", work, settings={"welcomed": True})
                desktops[0] = a
                mark = len(a.log())
                a.start()
                L.check(L.wait_for(lambda: a.has_active_peers() and b.has_active_peers(), 10), "mutter: A and B find each other")
                L.check("Pano Xwayland üzerinden izleniyor" in a.log()[mark:], "mutter: A follows Xwayland's clipboard and says why")
                clipboard_both_ways(a, b, offer, "mutter", data_control=False)
            else:
                print("SKIP mutter: mutter is not installed")

            a.stop()
            a.close()
            # Only WAYLAND_DISPLAY (no Xwayland): the program runs on Qt's Wayland platform.
            a = SwayDesktop(lan, 1, app, KEY, "Alfa", work, x11=False, settings={"welcomed": True})
            desktops[0] = a
            mark = len(a.log())
            a.start()
            L.check("Qt'nin Wayland platformu" in a.log()[mark:], "with only WAYLAND_DISPLAY A logs Qt's Wayland platform")
            L.check(L.wait_for(lambda: a.has_active_peers(), 10), "and finds B")
            pushed = "yalnız Wayland " + str(time.monotonic_ns())
            b.copy(pushed)
            L.check(L.wait_for(lambda: a.paste() == pushed.encode(), 5, step=0.02), "B's push pastes on A with wl-paste")
            L.check(L.wait_for(lambda: "sistem tepsisi yok" in a.log()[mark:], 15), "without a tray A logs that no panel opens by itself")
            L.check(a.focused() == "kovela-focus", "no window of the program took the focus on Qt's Wayland platform")
            a.stop()
            a.close()

            # No display at all: the network side runs, the log says why there is no clipboard and no tray.
            bare = Desktop(lan, 1, app, KEY, "Alfa", work, settings={"welcomed": True})
            bare.xvfb.kill()
            bare.xvfb.wait()
            bare.env.pop("DISPLAY", None)
            bare.env.pop("WAYLAND_DISPLAY", None)
            desktops[0] = bare
            bare.start()
            L.check(bare.app_pid() is not None, "with no display the program runs")
            log = bare.log()
            L.check("arayüz yok" in log and "Bu oturumda pano izlenemiyor" in log, "and logs why (no interface, no clipboard)")
            L.check(L.wait_for(lambda: bare.has_active_peers(), 10), "and finds B")
            last = "ekransız " + str(time.monotonic_ns())
            b.copy(last)
            L.check(L.wait_for(lambda: last in history_texts(bare), 5, step=0.05), "B's push lands in its history")
            # kovela-share's way in (the local share route) sends a file from the display-less host.
            content = os.urandom(20000)
            source = os.path.join(bare.dir, "share.bin")
            with open(source, "wb") as f:
                f.write(content)
            status, _ = bare.curl("/local/share", "-X", "POST", "--data-binary", "@" + source, "-H", "X-File-Name: ekransiz.bin",
                                  "-H", f"X-Group: g{time.monotonic_ns()}", "-H", "X-Index: 0", "-H", "X-Count: 1")
            L.check(status == "200", f"a share on the display-less host is taken ({status})")
            path = os.path.join(b.inbox, "ekransiz.bin")
            L.check(L.wait_for(lambda: os.path.exists(path) and open(path, "rb").read() == content, 10),
                    "and the file arrives whole in B's inbox")
    finally:
        for d in desktops:
            try:
                d.close()
            except Exception as error:  # noqa: BLE001  (cleanup goes on)
                print("cleanup:", error, file=sys.stderr)
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
