#!/usr/bin/python3
"""kovela-share as a program: what it puts on the wire, how it reads replies, its window, and a
share that reaches another computer through the real kovela-sync.

Usage: share_program_test.py kovela-share kovela-sync kovela-engine-host DOCS_DIR   (needs root)
Parts 1 and 2 run in a private network namespace of their own, against a stand-in server on
127.0.0.1:47820; part 3 builds a two-host LAN.
"""
import json
import os
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "lan"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import lan as L  # noqa: E402



class StandIn:
    """Answers POST /local/share with the replies it is given, in turn, and keeps every request."""

    def __init__(self):
        self.requests = []
        self.replies = []
        self.progress_asked = 0
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 47820))
        self.listener.listen(8)
        threading.Thread(target=self.serve, daemon=True).start()

    def answer(self, *replies):
        """Each reply: (status, body) or (status, body, delay_s) or the raw bytes to send."""
        self.requests = []
        self.replies = list(replies)

    def close(self):
        # shutdown() wakes the thread blocked in accept(); close() alone leaves the port listening.
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            lines = head.decode("utf-8").split("\r\n")
            headers = [tuple(line.split(": ", 1)) for line in lines[1:]]
            length = int(dict((k.lower(), v) for k, v in headers).get("content-length", 0))
            while len(body) < length:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                body += chunk
            if lines[0].startswith("GET /local/progress"):
                # The share program asking how far a waiting share has come: not one of the items.
                self.progress_asked += 1
                connection.sendall(b"HTTP/1.1 404 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                connection.close()
                continue
            self.requests.append({"line": lines[0], "headers": headers, "body": body})
            reply = self.replies.pop(0) if self.replies else (200, '{"ok":true}')
            if isinstance(reply, bytes):
                connection.sendall(reply)
            else:
                if len(reply) > 2:
                    time.sleep(reply[2])
                payload = reply[1].encode()
                connection.sendall(f"HTTP/1.1 {reply[0]} OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                                   f"Content-Length: {len(payload)}\r\nConnection: close\r\n\r\n".encode() + payload)
            connection.close()


def run(share, *args, stdin=b"", env=None):
    result = subprocess.run([share, *args], input=stdin, capture_output=True, env=env, timeout=60)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def header(request, name):
    return dict(request["headers"]).get(name)


def part_wire(share, work):
    server = StandIn()
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)

    # Text first, then files, one group.
    files = []
    for name, data in (("Öz rapor.v2.txt", b"birinci"), ("ikinci dosya.bin", os.urandom(300_000))):
        path = os.path.join(work, name)
        open(path, "wb").write(data)
        files.append((path, data))
    server.answer()
    code, out, err = run(share, files[0][0], "--text", "paylaşılan metin", "https://ornek.com.tr/sayfa?a=1",
                         "file://" + files[1][0].replace(" ", "%20"), env=env)
    L.check(code == 0 and out.strip() == "✓ Gönderildi", f"success is reported on standard output ({code}, {out!r}, {err!r})")
    reqs = server.requests
    L.check(len(reqs) == 4, f"four requests ({len(reqs)})")
    if len(reqs) == 4:
        L.check([r["body"] for r in reqs[:2]] == ["paylaşılan metin".encode(), b"https://ornek.com.tr/sayfa?a=1"],
              "texts first, in the order given (the web link as its text)")
        L.check(all(header(r, "X-Kind") == "text" and header(r, "X-File-Name") is None for r in reqs[:2]),
              "texts carry X-Kind: text and no file headers")
        L.check(all(r["line"] == "POST /local/share HTTP/1.1" for r in reqs), "every request is POST /local/share")
        L.check(header(reqs[2], "X-File-Name") == "Öz%20rapor%2Ev2%2Etxt", f"file name encoding ({header(reqs[2], 'X-File-Name')})")
        L.check(header(reqs[3], "X-File-Name") == "ikinci%20dosya%2Ebin", "a file:// URL is sent as its file")
        group = header(reqs[2], "X-Group") or ""
        L.check(len(group) == 12 and group[8] == "-" and header(reqs[3], "X-Group") == group, f"one group id ({group})")
        L.check([header(r, "X-Index") for r in reqs[2:]] == ["0", "1"] and [header(r, "X-Count") for r in reqs[2:]] == ["2", "2"],
              "X-Index 0 and 1, X-Count 2")
        L.check(reqs[2]["body"] == files[0][1] and reqs[3]["body"] == files[1][1], "file contents as they are")
        L.check(all(header(r, "Content-Type") is None for r in reqs), "no Content-Type of its own")
        L.check(all(header(r, "X-Wait") == "1" for r in reqs), "it waits for the receivers' confirmation (X-Wait: 1)")

    # --no-wait: handed over, and said so; the exit statuses are in --help.
    server.answer((200, '{"ok":true,"pending":true}'))
    code, out, err = run(share, "--no-wait", "--text", "bırak gitsin", env=env)
    L.check(code == 0 and "Kovela Sync'e verildi" in out and "Gönderildi" not in out,
            f"--no-wait says handed over, not sent ({code}, {out!r})")
    L.check(header(server.requests[0], "X-Wait") is None, "and does not ask to wait")
    code, out, err = run(share, "--help", env=env)
    L.check(code == 0 and "--no-wait" in out and "Çıkış durumu" in out, "--help tells --no-wait and the exit statuses")
    code, out, err = run(share, "--bilinmeyen", env=env)
    L.check(code == 64 and "Bilinmeyen seçenek" in err, f"an unknown option is refused ({code})")
    # A receiver that did not confirm: its words after the failure text, exit 1, never "Gönderildi".
    server.answer((502, '{"ok":false,"error":"failed","reason":"Bravo: Alıcı iptal etti"}'))
    code, out, err = run(share, "--text", "x", env=env)
    L.check(code == 1 and err.strip() == "Gönderilemedi: Bravo: Alıcı iptal etti" and "Gönderildi" not in out,
            f"a receiver's cancel is the failure only ({code}, {err.strip()!r})")
    # The clipboard image without a window (a documented option that once crashed): no display here.
    code, out, err = run(share, "--no-window", "--clipboard-image", env=env)
    L.check(code == 1 and "Pano okunamadı" in err, f"--no-window --clipboard-image without a display ends cleanly ({code}, {err.strip()!r})")

    # A folder in the middle stops the sequence.
    folder = os.path.join(work, "klasör")
    os.makedirs(folder, exist_ok=True)
    server.answer()
    code, out, err = run(share, files[0][0], folder, files[1][0], env=env)
    L.check(code == 1 and err.strip() == "Klasörler şimdilik gönderilemiyor.", f"a folder stops with its message ({err.strip()!r})")
    L.check(len(server.requests) == 1 and header(server.requests[0], "X-Index") == "0", "the file before the folder was sent, not the one after")

    # Replies.
    table = [
        ((409, '{"ok":false,"error":"nopeers"}'), "Bağlı cihaz yok. Diğer bilgisayarda Kovela Sync açık ve aynı ağda olmalı."),
        ((409, '{"ok":false,"error":"disabled"}'), "Eşitleme kapalı. Kovela Sync menüsünden aç."),
        ((413, '{"ok":false}'), "Dosya çok büyük (en fazla 100 MB)."),
        ((413, '{"ok":false,"error":"nopeers"}'), "Bağlı cihaz yok. Diğer bilgisayarda Kovela Sync açık ve aynı ağda olmalı."),
        ((500, '{"ok":false}'), "Gönderilemedi."),
        (b"hello, not http\r\n", "Kovela Sync açık değil. Uygulama menüsünden başlatıp tekrar dene."),
    ]
    for reply, shown in table:
        server.answer(reply)
        code, out, err = run(share, "--text", "x", "--text", "y", env=env)
        L.check(code == 1 and err.strip() == shown and len(server.requests) == 1, f"reply {reply!r} shows {shown!r}")

    # Standard input: text, image bytes, nothing.
    server.answer()
    code, out, err = run(share, stdin="borudan gelen metin\n".encode(), env=env)
    L.check(code == 0 and server.requests[-1]["body"] == "borudan gelen metin\n".encode(), "text on standard input")
    server.answer()
    code, out, err = run(share, stdin=b"\xff\xd8\xff\xe0 looks like a jpeg", env=env)
    L.check(code == 0 and header(server.requests[-1], "X-File-Name") == "Görsel%2Epng", "image bytes on standard input go as Görsel.png")
    code, out, err = run(share, stdin=b"", env=env)
    L.check(code == 1 and err.strip() == "Gönderilecek bir şey bulunamadı.", "nothing to send")
    server.close()

    # Nothing listening.
    code, out, err = run(share, "--text", "x", env=env)
    L.check(code == 1 and err.strip() == "Kovela Sync açık değil. Uygulama menüsünden başlatıp tekrar dene.", "not running")


def part_window(share, docs, work):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp", "-nolisten", "unix",
                             "-screen", "0", "800x500x24"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    display = ":" + os.fdopen(read).readline().strip()
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=work)
    server = StandIn()

    def window_id():
        r = subprocess.run(["xdotool", "search", "--name", "^Kovela Sync$"], env=env, capture_output=True, text=True)
        return r.stdout.split()[0] if r.stdout.split() else None

    def shoot(name):
        wid = L.wait_for(window_id, 5)
        if wid:
            subprocess.run(["import", "-window", wid, os.path.join(docs, name)], env=env, check=False)
        return wid

    try:
        # The clipboard's image without a window (a documented option that once ended in a
        # segmentation fault): read from the display, sent as Görsel.png.
        picture = os.path.join(work, "pano.png")
        subprocess.run(["convert", "-size", "6x4", "xc:red", picture], check=True)
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", picture], env=env, check=True)
        server.answer()
        code, out, err = run(share, "--no-window", "--clipboard-image", env=env)
        sent = server.requests
        L.check(code == 0 and len(sent) == 1 and header(sent[0], "X-File-Name") == "Görsel%2Epng"
                and sent[0]["body"].startswith(b"\x89PNG"), f"--no-window --clipboard-image sends the clipboard's image ({code}, {err.strip()!r})")

        # Success: the spinner while the reply is on its way, then "✓ Gönderildi" for 0.7 s.
        server.answer((200, '{"ok":true}', 2.0))
        started = time.monotonic()
        process = subprocess.Popen([share, "--text", "pencere"], env=env)
        time.sleep(1.0)
        L.check(shoot("share-sheet-sending.png") is not None, "the window appears while sending")
        time.sleep(1.2)
        shoot("share-sheet-sent.png")
        process.wait(timeout=10)
        elapsed = time.monotonic() - started
        L.check(process.returncode == 0 and 2.6 <= elapsed <= 4.5, f"the window closes 0.7 s after success ({elapsed:.1f} s in all)")

        server.answer((409, '{"ok":false,"error":"nopeers"}'))
        started = time.monotonic()
        process = subprocess.Popen([share, "--text", "pencere"], env=env)
        time.sleep(0.8)
        shoot("share-sheet-error.png")
        process.wait(timeout=10)
        elapsed = time.monotonic() - started
        L.check(process.returncode == 1 and 2.5 <= elapsed <= 4.5, f"the window stays 2.5 s after a failure ({elapsed:.1f} s in all)")
    finally:
        server.close()
        xvfb.kill()


def part_real(share, app, engine_host, work):
    from desktop import Desktop
    key = "SHAR-EKEY-SHAR-EKEY"
    with L.Lan(2, prefix="kvshare", subnet="10.47.245") as lan:
        a = Desktop(lan, 1, app, key, "Alfa", work)
        b = None
        try:
            a.start()
            # No peer yet: the real program refuses, and the share program says why.
            r = a.run(share, "--no-window", "--text", "kimse yok", capture_output=True, text=True)
            L.check(r.returncode == 1 and r.stderr.strip().startswith("Bağlı cihaz yok."), f"no peers yet ({r.stderr.strip()!r})")

            b = L.Host(lan, 2, engine_host, key, "Bravo", work)
            L.check(L.wait_for(lambda: a.has_active_peers(), 10), "A finds the peer B")
            paths = []
            for i, name in enumerate(("bir.txt", "iki ş.pdf", "üç.bin")):
                path = os.path.join(a.home, name)
                open(path, "wb").write(os.urandom(10_000 * (i + 1)))
                paths.append(path)
            r = a.run(share, "--no-window", "--text", "önce metin", *paths, capture_output=True, text=True)
            L.check(r.returncode == 0, f"kovela-share reports success ({r.stdout.strip()!r} {r.stderr.strip()!r})")
            L.check(L.wait_for(lambda: len(b.state()["inbox"]) == 3, 10), "the three files reach B")
            state = b.state()
            L.check(sorted(state["inbox"]) == sorted(os.path.basename(p) for p in paths), f"with their names {state['inbox']}")
            files_items = [i for i in state["history"] if i["kind"] == "files"]
            L.check(len(files_items) == 1 and files_items[0]["text"].startswith("3 dosya · ") and files_items[0]["from"] == "Alfa",
                  "as one group: one history item on B")
            L.check(any(i["kind"] == "text" and i["text"] == "önce metin" for i in state["history"]), "the text reached B too")
            L.check(len(state["clipboard"]["files"]) == 3, "B's clipboard offers the three files")

            # Those went over A's Unix socket, as paths; the same share over loopback TCP (no runtime
            # folder) carries the bytes. Either way nothing stays in A's temporary folder.
            sock = os.path.join(a.env["XDG_RUNTIME_DIR"], "kovela-sync", "share.sock")
            L.check(os.path.exists(sock) and os.stat(sock).st_mode & 0o777 == 0o600, "A's Unix socket is private (0600)")
            tcp_env = dict(a.env)
            tcp_env.pop("XDG_RUNTIME_DIR")
            r = subprocess.run(["ip", "netns", "exec", a.ns, share, "--no-window", paths[0]], env=tcp_env,
                               capture_output=True, text=True)
            L.check(r.returncode == 0 and L.wait_for(lambda: len(b.state()["inbox"]) == 4, 10),
                    f"without the socket the bytes go over loopback TCP ({r.returncode} {r.stdout.strip()!r} "
                    f"{r.stderr.strip()!r} {b.state()['inbox']})")
            temp = os.path.join(a.env["XDG_CACHE_HOME"], "kovela-sync", "tmp")
            # (has_active_peers() leaves an unfinished "probe" group on purpose.)
            copies = lambda: [n for n in os.listdir(temp) if n.startswith("kovelasync-share-") and "probe" not in n]  # noqa: E731
            L.check(L.wait_for(lambda: not copies(), 5), f"A's temporary folder holds no share copies afterwards: {copies()}")
        finally:
            if b:
                b.stop()
            a.close()


def main():
    share, app, engine_host, docs = (os.path.abspath(p) for p in sys.argv[1:5])
    L.require_root()
    work = L.scratch()
    try:
        if os.environ.get("KOVELA_SHARE_NS") != "1":
            # Parts 1 and 2 in a namespace of their own: port 47820 is ours there.
            env = dict(os.environ, KOVELA_SHARE_NS="1")
            code = subprocess.run(["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
                                   sys.executable, *sys.argv], env=env).returncode
            if code != 0:
                L.failures.append("parts 1 and 2")
            part_real(share, app, engine_host, work)
        else:
            part_wire(share, work)
            part_window(share, docs, work)
    finally:
        L.remove(work)
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
