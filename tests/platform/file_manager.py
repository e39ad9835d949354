#!/usr/bin/python3
"""A file manager on the session bus, for tests: org.freedesktop.FileManager1 whose ShowItems
prints the URIs it was asked to show (one JSON line per call) and answers, or with --silent takes
the call and never answers (a hung file manager). Prints "ready" once the name is taken."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    def __init__(self, bus, silent):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.silent = silent

    @dbus.service.method(NAME, in_signature="ass", async_callbacks=("answer", "fail"))
    def ShowItems(self, uris, startup_id, answer, fail):
        print(json.dumps([str(u) for u in uris]), flush=True)
        if not self.silent:
            answer()


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus)  # noqa: F841 - holds the name
    FileManager(bus, "--silent" in sys.argv[1:])
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
