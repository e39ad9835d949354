#!/usr/bin/python3
"""A notification server (org.freedesktop.Notifications) for tests: every notice the program
posts is appended to LOG_FILE as one JSON line {"title": ..., "body": ...}.

Usage: notification_log.py LOG_FILE
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log_file):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log_file = log_file
        self.next_id = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, title, body, actions, hints, timeout):
        with open(self.log_file, "a") as f:
            f.write(json.dumps({"title": str(title), "body": str(body)}, ensure_ascii=False) + "\n")
        self.next_id += 1
        return self.next_id

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("notification-log", "kovela-tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus)  # noqa: F841 (kept for the life of the process)
    Server(bus, sys.argv[1])
    print("listening", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
