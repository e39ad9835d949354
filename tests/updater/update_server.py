#!/usr/bin/python3
"""The update server of the end-to-end test: HTTPS on port 443 with the test authority's
certificate, serving the files of SITE_DIR. SITE_DIR/_routes.json (read on every request) can
make a path redirect ({"redirect": url}) or answer only after a delay ({"delay": seconds}); every
requested path is appended to SITE_DIR/_requests.log.

Usage: update_server.py SITE_DIR CERT KEY
"""
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SITE, CERT, KEY = sys.argv[1:4]
LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        with LOG_LOCK, open(os.path.join(SITE, "_requests.log"), "a") as log:
            log.write(path + "\n")
        try:
            with open(os.path.join(SITE, "_routes.json")) as f:
                route = json.load(f).get(path, {})
        except (OSError, ValueError):
            route = {}
        time.sleep(route.get("delay", 0))
        if "redirect" in route:
            self.send_response(302)
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        file = os.path.normpath(os.path.join(SITE, path.lstrip("/")))
        if not file.startswith(os.path.abspath(SITE) + os.sep) or not os.path.isfile(file):
            body = b"not found"
            self.send_response(404)
        else:
            with open(file, "rb") as f:
                body = f.read()
            self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    server = ThreadingHTTPServer(("0.0.0.0", 443), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("serving", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
