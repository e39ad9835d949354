#!/usr/bin/env python3
"""Stand-in for the phone side of Kovela Sync's HTTP port, for working on telefon.html.

Serves the page at "/" and answers GET/POST /api/clip with the same JSON replies as the program:
403 when phone access is off, 429 after too many wrong keys, 401 for a wrong key, 400 for a broken
body or empty text. It keeps its history in memory and listens on 127.0.0.1 only.

    python3 tests/phone/stand_in_server.py --port 47820 --key K7QM-2XPA-9RTE-HW4N
    python3 tests/phone/stand_in_server.py --empty          # start with no history
    python3 tests/phone/stand_in_server.py --phone-off      # phone access switched off
"""

import argparse
import json
import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PAGE = os.path.join(HERE, "..", "..", "src", "engine", "resources", "telefon.html")

ERR_PHONE_OFF = "Telefon erişimi kapalı. Bilgisayarda Kovela Sync menüsünden “Telefonu bağla…”yı seç."
ERR_WRONG_KEY = "Anahtar yanlış"
ERR_LOCKED = "Çok fazla yanlış deneme. 10 dakika sonra tekrar dene."
ERR_BAD_JSON = "JSON bozuk"
ERR_EMPTY = "Metin boş"

MAX_ITEMS = 100
WRONG_LIMIT = 10
LOCK_SECONDS = 600
MAX_BODY = 1 << 20


def now_ms():
    return time.time() * 1000.0


def seed_items():
    t = now_ms()
    minute = 60_000.0
    return [
        {"text": "Toplantı notları: Perşembe 14:00, ağ kurulumu ve yedekleme planı konuşulacak.",
         "from": "Çalışma Masası", "ts": t - 20_000},
        {"text": "🖼 Görsel · 2,5 MB (bilgisayarda)", "from": "Dizüstü", "ts": t - 4 * minute},
        {"text": "https://ornek.com.tr/belgeler/2024/ekim/yillik-rapor-ozet-sayfasi?kaynak=paylasim&dil=tr",
         "from": "Dizüstü", "ts": t - 38 * minute},
        {"text": "📄 rapor.pdf · 1 MB (bilgisayarda)", "from": "Çalışma Masası", "ts": t - 2 * 60 * minute},
        {"text": "Şu adrese kargo gelecek:\nAtatürk Cad. No: 12/4\nKadıköy, İstanbul 34710\n"
                 "Kapı kodu 4821, zili çalışmıyor; lütfen arayın. Görüşmek üzere, iyi günler!",
         "from": "iPhone", "ts": t - 5 * 60 * minute},
        {"text": "WIFI-PAROLA-ÇĞİÖŞÜ-9f3k", "from": "Dizüstü", "ts": t - 3 * 24 * 60 * minute},
    ]


class State:
    def __init__(self, key, name, phone_on, items):
        self.key = key.strip().upper()
        self.name = name
        self.phone_on = phone_on
        self.items = items
        self.wrong = 0
        self.locked_until = 0.0
        self.lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    server_version = "KovelaStandIn/1"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        # Print method and path only; request headers (the key) never reach the log.
        if not self.server.quiet:
            print("%s %s" % (self.command, self.path.split("?")[0]), flush=True)

    def send_body(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, obj):
        self.send_body(status, json.dumps(obj, ensure_ascii=False).encode("utf-8"),
                       "application/json; charset=utf-8")

    def fail(self, status, message):
        self.send_json(status, {"ok": False, "error": message})

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            return None
        return self.rfile.read(length) if length > 0 else b""

    def authorised(self):
        """Sends the refusal and returns False unless phone access is on and the key is right."""
        st = self.server.state
        with st.lock:
            if not st.phone_on:
                self.fail(403, ERR_PHONE_OFF)
                return False
            if time.time() < st.locked_until:
                self.fail(429, ERR_LOCKED)
                return False
            # Header bytes arrive as Latin-1 from http.server; the program reads them as UTF-8.
            raw = self.headers.get("x-key") or ""
            candidate = raw.encode("latin-1", "replace").decode("utf-8", "replace").strip().upper()
            if candidate != st.key:
                st.wrong += 1
                if st.wrong >= WRONG_LIMIT:
                    st.wrong = 0
                    st.locked_until = time.time() + LOCK_SECONDS
                    self.fail(429, ERR_LOCKED)
                else:
                    self.fail(401, ERR_WRONG_KEY)
                return False
            st.wrong = 0
            return True

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/":
            with open(self.server.page, "rb") as f:
                page = f.read()
            self.send_body(200, page, "text/html; charset=utf-8")
        elif path == "/api/clip":
            if not self.authorised():
                return
            st = self.server.state
            with st.lock:
                items = list(st.items[:MAX_ITEMS])
            self.send_json(200, {"ok": True, "name": st.name, "items": items})
        elif path.startswith("/api/"):
            self.fail(404, "Bulunamadı")
        else:
            self.send_body(404, "Bulunamadı".encode("utf-8"), "text/plain; charset=utf-8")

    def do_POST(self):
        path = self.path.split("?")[0]
        if path != "/api/clip":
            body = self.read_body()
            self.fail(404, "Bulunamadı")
            return
        body = self.read_body()
        if not self.authorised():
            return
        try:
            if body is None:
                raise ValueError("too large")
            obj = json.loads(body.decode("utf-8"))
            if not isinstance(obj, dict):
                raise ValueError("not an object")
        except (ValueError, UnicodeDecodeError):
            self.fail(400, ERR_BAD_JSON)
            return
        text = obj.get("text")
        if not isinstance(text, str) or text == "":
            self.fail(400, ERR_EMPTY)
            return
        device = (self.headers.get("x-device") or "").strip() or "Telefon"
        st = self.server.state
        with st.lock:
            st.items.insert(0, {"text": text, "from": device, "ts": now_ms()})
            del st.items[MAX_ITEMS:]
        self.send_json(200, {"ok": True})


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=47820)
    ap.add_argument("--key", default="K7QM-2XPA-9RTE-HW4N")
    ap.add_argument("--name", default="Ofis Bilgisayarı")
    ap.add_argument("--page", default=DEFAULT_PAGE)
    ap.add_argument("--empty", action="store_true", help="start with an empty history")
    ap.add_argument("--phone-off", action="store_true", help="answer 403 to every /api/ call")
    ap.add_argument("--quiet", action="store_true")
    args = ap.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.page = os.path.abspath(args.page)
    server.quiet = args.quiet
    server.state = State(args.key, args.name, not args.phone_off, [] if args.empty else seed_items())
    print("stand-in listening on http://127.0.0.1:%d" % args.port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
