#!/usr/bin/python3
"""A stand-in org.freedesktop.ScreenSaver on the session bus whose GetActive answers as told.

Usage: screensaver_standin.py true|false   (prints "ready" once the name is taken; runs until killed)
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, active):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.active = active

    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="b")
    def GetActive(self):
        return self.active


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.freedesktop.ScreenSaver", bus)  # noqa: F841 - holds the name
    ScreenSaver(bus, sys.argv[1] == "true")
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
