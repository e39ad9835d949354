#!/usr/bin/python3
"""Runs inside a terminal window (foot) and writes what the window gets, one JSON line per event,
to the file named by its argument: the terminal's own mouse reports in pixels (SGR, any motion)
and the text typed. It makes a native Wayland window that says where the pointer is in it, which
buttons and wheel steps reach it, and what the keys typed into it spell.

  {"type": "ready", "cols": C, "rows": R, "width": W, "height": H}
  {"type": "mouse", "button": B, "x": X, "y": Y, "press": true|false}   B: 0 left, 1 middle,
        2 right, +32 for motion, 64/65 wheel up/down, 66/67 wheel left/right
  {"type": "text", "text": "..."}                                       bytes as the terminal sent them

Each event line also has "mono": the monotonic clock in nanoseconds when the bytes were read.
"""
import fcntl
import json
import os
import re
import struct
import sys
import termios
import time
import tty

SGR = re.compile(rb"\x1b\[<(\d+);(-?\d+);(-?\d+)([Mm])")


def main():
    out = open(sys.argv[1], "a", buffering=1)
    tty.setraw(0)
    rows, cols, width, height = struct.unpack("HHHH", fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))
    # Any-motion tracking, SGR encoding, pixel coordinates.
    os.write(1, b"\x1b[?1003h\x1b[?1006h\x1b[?1016h")
    out.write(json.dumps({"type": "ready", "cols": cols, "rows": rows, "width": width, "height": height}) + "\n")
    pending = b""
    while True:
        data = os.read(0, 4096)
        if not data:
            return
        mono = time.monotonic_ns()
        pending += data
        while pending:
            match = SGR.search(pending)
            start = match.start() if match else len(pending)
            # An escape at the end may be the first part of a report still on its way.
            text = pending[:start]
            tail = b""
            if not match and b"\x1b" in text:
                cut = text.rindex(b"\x1b")
                text, tail = text[:cut], text[cut:]
            if text:
                out.write(json.dumps({"type": "text", "text": text.decode("utf-8", "replace"), "mono": mono}) + "\n")
            if not match:
                pending = tail
                break
            button, x, y, kind = match.groups()
            out.write(json.dumps({"type": "mouse", "button": int(button), "x": int(x), "y": int(y), "press": kind == b"M", "mono": mono}) + "\n")
            pending = pending[match.end():]


if __name__ == "__main__":
    main()
