#!/usr/bin/python3
"""Reads the open dialogs of a program as a screen reader does (AT-SPI on the session bus) and
prints them as JSON: [{"title": window name, "texts": [label texts...]}].

Usage: atspi_dialogs.py PROGRAM_NAME   (the program runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def labels(node, out):
    if node.get_role_name() == "label":
        out.append(node.get_name() or "")
    for i in range(node.get_child_count()):
        labels(node.get_child_at_index(i), out)
    return out


def main():
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if not app or app.get_name() != sys.argv[1]:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window and window.get_role_name() in ("alert", "dialog"):
                found.append({"title": window.get_name(), "texts": labels(window, [])})
    print(json.dumps(found))


if __name__ == "__main__":
    main()
