#!/usr/bin/python3
"""Stand-ins for the services that tell whether the screen is locked, on the session bus.

Usage:
  screensaver_standin.py true|false
      org.freedesktop.ScreenSaver at /org/freedesktop/ScreenSaver: GetActive answers as told.
  screensaver_standin.py --logind true|false
      org.freedesktop.login1 (for a test that hands the program this bus as its system bus):
      Manager.GetSessionByPID gives one session whose LockedHint is as told.

Prints "ready" once the name is taken and runs until killed. Lines on stdin change the state as
the real services do: "true"/"false" set the state and send its notice (ActiveChanged, or
PropertiesChanged of LockedHint); with --logind, "lock"/"unlock" send the Lock/Unlock signals.
Each line is answered with "ok" once its notice is out.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SESSION = "/org/freedesktop/login1/session/_1"
SESSION_IFACE = "org.freedesktop.login1.Session"


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, active):
        super().__init__(bus, "/org/freedesktop/ScreenSaver")
        self.active = active

    @dbus.service.method("org.freedesktop.ScreenSaver", out_signature="b")
    def GetActive(self):
        return self.active

    @dbus.service.signal("org.freedesktop.ScreenSaver", signature="b")
    def ActiveChanged(self, active):
        pass

    def command(self, word):
        if word in ("true", "false"):
            self.active = word == "true"
            self.ActiveChanged(self.active)


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/login1")

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(SESSION)


class Session(dbus.service.Object):
    def __init__(self, bus, locked):
        super().__init__(bus, SESSION)
        self.locked = locked

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SESSION_IFACE and name == "LockedHint":
            return dbus.Boolean(self.locked)
        raise dbus.exceptions.DBusException("org.freedesktop.DBus.Error.UnknownProperty", name)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"LockedHint": dbus.Boolean(self.locked)} if interface == SESSION_IFACE else {}

    @dbus.service.signal("org.freedesktop.DBus.Properties", signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.signal(SESSION_IFACE)
    def Lock(self):
        pass

    @dbus.service.signal(SESSION_IFACE)
    def Unlock(self):
        pass

    def command(self, word):
        if word in ("true", "false"):
            self.locked = word == "true"
            self.PropertiesChanged(SESSION_IFACE, {"LockedHint": dbus.Boolean(self.locked)}, dbus.Array([], signature="s"))
        elif word == "lock":
            self.Lock()
        elif word == "unlock":
            self.Unlock()


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    args = sys.argv[1:]
    if args and args[0] == "--logind":
        name = dbus.service.BusName("org.freedesktop.login1", bus)  # noqa: F841 - holds the name
        Manager(bus)
        target = Session(bus, args[1] == "true")
    else:
        name = dbus.service.BusName("org.freedesktop.ScreenSaver", bus)  # noqa: F841 - holds the name
        target = ScreenSaver(bus, args[0] == "true")

    def on_input(source, condition):
        line = source.readline()
        if not line:
            return False  # stdin closed: keep serving as we are
        target.command(line.strip())
        print("ok", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
