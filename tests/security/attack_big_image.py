#!/usr/bin/python3
"""Images that a decoder would choke on. A 50-megapixel PNG copied on A must reach B's clipboard
byte for byte (it is offered as it is, never decoded); an "image" that is not a PNG, sent by a
machine with the key, must give B a notice instead of vanishing; real pushes still arrive.

Usage: attack_big_image.py kovela-sync kovela-clip
"""
import base64
import hashlib
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scene import KEY, L, Scene, seal, seal_blob  # noqa: E402

WIDTH, HEIGHT = 10_000, 5_000  # 50 megapixels: 200 MB once decoded, beyond what the toolkit decodes

POST_BLOB = r"""
import http.client, sys
host, meta = sys.argv[1], sys.argv[2]
c = http.client.HTTPConnection(host, 47820, timeout=30)
c.request("POST", "/push-blob", sys.stdin.buffer.read(), {"Content-Type": "application/octet-stream", "X-Meta": meta})
print(c.getresponse().status)
"""


def big_png():
    """A 10,000 x 5,000 RGB PNG of about 20 MB: a pattern with a random stretch in every row."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    base = bytes((i * 7) % 256 for i in range(WIDTH * 3 + 256))
    compress = zlib.compressobj(1)
    parts = []
    for y in range(HEIGHT):
        row = bytearray(base[y % 256:y % 256 + WIDTH * 3])
        at = (y * 4099) % (WIDTH * 3 - 4096)
        row[at:at + 4096] = os.urandom(4096)
        parts.append(compress.compress(b"\x00" + bytes(row)))
    parts.append(compress.flush())
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b""))


def image_meta(content):
    return {"v": 1, "id": os.urandom(8).hex(), "from": "feedfeedfeed", "name": "Eski Makine", "ts": time.time() * 1000,
            "kind": "image", "fileName": "Görsel.png", "size": len(content), "sha": hashlib.sha256(content).hexdigest(),
            "group": os.urandom(6).hex(), "index": 0, "count": 1}


def main():
    app = sys.argv[1]
    png = big_png()
    with Scene("big-image", app, hosts=3, notices=True) as s:
        L.check(s.push_arrives(), "a real push arrives before the attack")

        # The 50-megapixel PNG, copied on A.
        s.a.copy(png, "image/png")
        offered = L.wait_for(lambda: "image/png" in s.b.targets(), 60, step=0.2)
        L.check(bool(offered), f"B's clipboard offers the {len(png) / 1e6:.1f} MB PNG of {WIDTH} x {HEIGHT} pixels")
        pasted = s.b.paste("image/png") if offered else None
        L.check(pasted == png, "B pastes the very same bytes")
        history = s.b.history() or []
        L.check(bool(history) and history[0]["text"].startswith("🖼 Görsel"), "B's history records the image")

        # A machine with the key sends an "image" that is a JPEG.
        jpeg = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + os.urandom(2000) + b"\xff\xd9"
        meta = base64.b64encode(seal(KEY, image_meta(jpeg))).decode()
        status = s.attacker(3).python(POST_BLOB, s.lan.ip(2), meta, input=seal_blob(KEY, jpeg),
                                      capture_output=True).stdout.decode().strip()
        L.check(status == "200", f"the push of the JPEG is taken ({status})")
        shown = lambda: "\n".join(s.notices(s.b))  # noqa: E731
        said = L.wait_for(lambda: "Görsel kullanılamadı" in shown(), 5, step=0.2)
        L.check(bool(said), "B's user is told that the image could not be used")
        L.check("Eski Makine cihazından gelen görsel PNG değil" in shown(), "and by which machine")
        L.check(s.b.paste("image/png") == png, "B's clipboard still holds the PNG")
        L.check(s.push_arrives(), "a real push still arrives after the attack")
    return L.result()


if __name__ == "__main__":
    sys.exit(main())
