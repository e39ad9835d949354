#!/usr/bin/python3
"""A stand-in for the parts of mutter that the GNOME input injector talks to, on the session bus:
org.gnome.Mutter.DisplayConfig (GetCurrentState: two monitors, one scaled by 2 in the logical
layout mode, one turned a quarter and primary), org.gnome.Mutter.RemoteDesktop (sessions with a
SessionId, Start, Stop and the Notify calls) and org.gnome.Mutter.ScreenCast (sessions joined to a
remote-desktop session, RecordMonitor giving one stream per connector).

Usage: mutter_standin.py [--no-pipewire]
  --no-pipewire: Start fails for a session with streams and closes it, as mutter does where
  PipeWire is not running.

Prints "ready" once the names are taken, then one line per Notify call: its name and arguments,
space-separated (numbers as Python prints them). A line "close" on stdin closes the started
session (its Closed signal).
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

RD = "org.gnome.Mutter.RemoteDesktop"
RD_SESSION = RD + ".Session"
SC = "org.gnome.Mutter.ScreenCast"
DC = "org.gnome.Mutter.DisplayConfig"


def say(*words):
    print(" ".join(str(w) for w in words), flush=True)


class DisplayConfig(dbus.service.Object):
    @dbus.service.method(DC, out_signature="ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}")
    def GetCurrentState(self):
        def mode(w, h, current):
            return (f"{w}x{h}@60", w, h, 60.0, 1.0, dbus.Array([1.0, 2.0], signature="d"),
                    dbus.Dictionary({"is-current": dbus.Boolean(current)}, signature="sv"))
        left = ("DP-1", "V", "P", "1")
        right = ("HDMI-1", "V", "P", "2")
        monitors = [(left, [mode(1024, 768, False), mode(2560, 1600, True)], dbus.Dictionary({}, signature="sv")),
                    (right, [mode(1920, 1080, True)], dbus.Dictionary({}, signature="sv"))]
        logical = [(0, 0, 2.0, dbus.UInt32(0), False, [left], dbus.Dictionary({}, signature="sv")),
                   (1280, 0, 1.0, dbus.UInt32(1), True, [right], dbus.Dictionary({}, signature="sv"))]
        return (dbus.UInt32(1), monitors, logical, dbus.Dictionary({"layout-mode": dbus.UInt32(1)}, signature="sv"))


class Session(dbus.service.Object):
    def __init__(self, bus, path, service):
        super().__init__(bus, path)
        self.path, self.service = path, service
        self.streams = 0

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return "id-" + self.path.rsplit("/", 1)[1]

    @dbus.service.method(RD_SESSION)
    def Start(self):
        if self.service.no_pipewire and self.streams:
            GLib.idle_add(self.Closed)
            raise dbus.exceptions.DBusException("org.freedesktop.DBus.Error.Failed", "Failed to create pipewire context")
        self.service.started = self

    @dbus.service.method(RD_SESSION)
    def Stop(self):
        say("Stop")

    @dbus.service.signal(RD_SESSION)
    def Closed(self):
        pass

    @dbus.service.method(RD_SESSION, in_signature="sdd")
    def NotifyPointerMotionAbsolute(self, stream, x, y):
        say("NotifyPointerMotionAbsolute", stream, x, y)

    @dbus.service.method(RD_SESSION, in_signature="dd")
    def NotifyPointerMotionRelative(self, dx, dy):
        say("NotifyPointerMotionRelative", dx, dy)

    @dbus.service.method(RD_SESSION, in_signature="ib")
    def NotifyPointerButton(self, button, down):
        say("NotifyPointerButton", button, bool(down))

    @dbus.service.method(RD_SESSION, in_signature="ui")
    def NotifyPointerAxisDiscrete(self, axis, steps):
        say("NotifyPointerAxisDiscrete", axis, steps)

    @dbus.service.method(RD_SESSION, in_signature="ddu")
    def NotifyPointerAxis(self, dx, dy, flags):
        say("NotifyPointerAxis", dx, dy, flags)

    @dbus.service.method(RD_SESSION, in_signature="ub")
    def NotifyKeyboardKeycode(self, code, down):
        say("NotifyKeyboardKeycode", code, bool(down))


class CastSession(dbus.service.Object):
    def __init__(self, bus, path, joined):
        super().__init__(bus, path)
        self.joined = joined

    @dbus.service.method(SC + ".Session", in_signature="sa{sv}", out_signature="o")
    def RecordMonitor(self, connector, properties):
        self.joined.streams += 1
        return dbus.ObjectPath("/org/gnome/Mutter/ScreenCast/Stream/" + connector.replace("-", "_"))


class Service(dbus.service.Object):
    def __init__(self, bus, no_pipewire):
        super().__init__(bus, "/org/gnome/Mutter/RemoteDesktop")
        self.bus, self.no_pipewire = bus, no_pipewire
        self.sessions = {}
        self.started = None

    @dbus.service.method(RD, out_signature="o")
    def CreateSession(self):
        path = f"/org/gnome/Mutter/RemoteDesktop/Session/u{len(self.sessions) + 1}"
        self.sessions["id-" + path.rsplit("/", 1)[1]] = Session(self.bus, path, self)
        return dbus.ObjectPath(path)


class Cast(dbus.service.Object):
    def __init__(self, bus, service):
        super().__init__(bus, "/org/gnome/Mutter/ScreenCast")
        self.bus, self.service, self.count = bus, service, 0

    @dbus.service.method(SC, in_signature="a{sv}", out_signature="o")
    def CreateSession(self, properties):
        self.count += 1
        path = f"/org/gnome/Mutter/ScreenCast/Session/u{self.count}"
        CastSession(self.bus, path, self.service.sessions[str(properties["remote-desktop-session-id"])])
        return dbus.ObjectPath(path)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    names = [dbus.service.BusName(name, bus) for name in (RD, SC, DC)]  # noqa: F841 - holds the names
    service = Service(bus, "--no-pipewire" in sys.argv)
    Cast(bus, service)
    DisplayConfig(bus, "/org/gnome/Mutter/DisplayConfig")

    def on_input(source, condition):
        line = source.readline()
        if not line:
            return False
        if line.strip() == "close" and service.started:
            service.started.Closed()
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
