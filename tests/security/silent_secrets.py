#!/usr/bin/python3
"""A Secret Service that takes every call and never answers: it owns org.freedesktop.secrets on the
session bus and swallows every method call made to it."""
import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


def swallow(connection, message):
    if isinstance(message, dbus.lowlevel.MethodCallMessage) and message.get_destination() in (
            "org.freedesktop.secrets", bus.get_unique_name()):
        return dbus.lowlevel.HANDLER_RESULT_HANDLED  # taken: no reply, ever
    return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED


bus.add_message_filter(swallow)
bus.request_name("org.freedesktop.secrets", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
print("owning org.freedesktop.secrets", flush=True)
GLib.MainLoop().run()
