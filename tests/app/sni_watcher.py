#!/usr/bin/python3
"""A StatusNotifierWatcher (and host) on the session bus, for tests: items register with it as
they would with a desktop's tray; the items registered so far are written, one per line, to the
file given as the first argument.

Usage: sni_watcher.py ITEMS_FILE   (lines: "<item> <monotonic ns when it registered>")
"""
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus, items_file):
        self.items = []
        self.items_file = items_file
        self.bus = bus
        super().__init__(bus, "/StatusNotifierWatcher")

    def save(self):
        # One line per item: the item, then the monotonic time (ns) it registered. Replaced whole, so
        # that a reader never sees the file empty between two versions.
        with open(self.items_file + ".new", "w") as f:
            f.write("".join(f"{item} {stamp}\n" for item, stamp in self.items))
        os.replace(self.items_file + ".new", self.items_file)

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its service, or its object path on the caller's connection.
        item = service if not service.startswith("/") else f"{sender}{service}"
        if not item.startswith(":") and "/" not in item:
            item = f"{service}/StatusNotifierItem"
        elif "/" not in item:
            item = f"{item}/StatusNotifierItem"
        if item not in [known for known, _ in self.items]:
            self.items.append((item, time.monotonic_ns()))
            self.save()
            self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                         path_keyword="object_path", connection_keyword="connection")
    def Introspect(self, object_path, connection):
        # dbus-python leaves properties out of its introspection data; clients such as Qt read
        # them through it, so they are added here.
        xml = super().Introspect(object_path, connection)
        properties = ('<property name="RegisteredStatusNotifierItems" type="as" access="read"/>'
                      '<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>'
                      '<property name="ProtocolVersion" type="i" access="read"/>')
        return xml.replace(f'<interface name="{WATCHER}">', f'<interface name="{WATCHER}">{properties}', 1)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array([item for item, _ in self.items], signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0)}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)  # noqa: F841 (kept for the life of the process)
    Watcher(bus, sys.argv[1]).save()
    print("watching", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
