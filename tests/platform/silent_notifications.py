#!/usr/bin/python3
"""A notification server that takes org.freedesktop.Notifications on the session bus and never
answers a call (it runs no main loop): what a hung notification daemon looks like to its callers.
Prints "ready" once it owns the name; ends when its standard input closes."""
import sys

import dbus

bus = dbus.SessionBus()
if bus.request_name("org.freedesktop.Notifications", dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("the name is taken")
print("ready", flush=True)
sys.stdin.read()
