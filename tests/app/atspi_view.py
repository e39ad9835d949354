#!/usr/bin/python3
"""Reads what a program shows through the accessibility bus, as a screen reader would: every
showing object of the application's windows as a JSON line (role, name, extents). With --do NAME
it performs the first action of the first object whose name is NAME instead.

Usage: atspi_view.py APP_NAME [--do NAME]   (in the desktop's session: DISPLAY and its bus)
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def application(name, wait=5.0):
    """The application called `name`; a program that has just started registers within moments."""
    end = time.monotonic() + wait
    while True:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        if time.monotonic() > end:
            return None
        time.sleep(0.2)


def main():
    app = application(sys.argv[1])
    if app is None:
        return 1
    wanted = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--do" else None
    for node in walk(app):
        try:
            name = node.get_name() or ""
            role = node.get_role_name()
        except Exception:
            continue
        if wanted is not None:
            if name == wanted:
                action = node.get_action_iface()
                if action is not None and action.get_n_actions() > 0:
                    action.do_action(0)
                    return 0
            continue
        try:
            rect = node.get_extents(Atspi.CoordType.SCREEN)
            extents = [rect.x, rect.y, rect.width, rect.height]
        except Exception:
            extents = None
        states = node.get_state_set()
        print(json.dumps({"role": role, "name": name, "extents": extents,
                          "showing": states.contains(Atspi.StateType.SHOWING)}, ensure_ascii=False))
    return 0 if wanted is None else 2


if __name__ == "__main__":
    sys.exit(main())
