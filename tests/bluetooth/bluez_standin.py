#!/usr/bin/python3
"""A BlueZ 5.66 stand-in for tests: serves org.bluez on a private "system" bus with one adapter
(hci0), its GATT and LE advertising managers, and links to the stand-ins of other machines through
unix sockets in a shared folder, so that what one machine registers and advertises appears on the
others as a discovered org.bluez.Device1 with its remote GATT service, and their ReadValue /
WriteValue calls are relayed to the registered application objects.

Interface names, method signatures and property names follow BlueZ 5.66 (doc/adapter-api.txt,
device-api.txt, gatt-api.txt, advertising-api.txt). Radio behaviour is modelled where the program
depends on it: reads longer than MTU - 1 become read-blob requests at growing offsets, writes
longer than MTU - 3 become prepared writes of MTU - 5 bytes delivered at their offsets, every
advertisement of a discovered device changes its RSSI (one PropertiesChanged per advertisement,
as with DuplicateData). The MTU of a link is the one the connecting side announces (--mtu).

Usage: bluez_standin.py --bus ADDRESS --address AA:BB:CC:DD:EE:01 --link-dir DIR [--mtu 185]
       [--powered off] [--refuse-advertising] [--refuse-gatt] [--ready FILE]
Test control on the same bus, object /io/kovela/test, interface io.kovela.Test1:
  InjectWrite(s uuid, ay value, s central) and InjectRead(s uuid, s central) -> ay
  call the registered application as if a central with that address wrote or read.
"""
import argparse
import json
import os
import socket
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BLUEZ = "org.bluez"
ADAPTER = "/org/bluez/hci0"
PROPS = "org.freedesktop.DBus.Properties"
OM = "org.freedesktop.DBus.ObjectManager"


class Failed(dbus.DBusException):
    def __init__(self, name, message=""):
        super().__init__(message)
        self._dbus_error_name = name


def device_path(address):
    return ADAPTER + "/dev_" + address.replace(":", "_")


def address_of(path):
    return str(path).rsplit("/dev_", 1)[-1].split("/")[0].replace("_", ":")


class PropertyObject(dbus.service.Object):
    """An object with the standard Properties interface over a dict per interface."""

    def __init__(self, standin, path, interfaces):
        self.standin = standin
        self.path = path
        self.props = interfaces  # interface -> {name: value}
        super().__init__(standin.bus, path)

    def set(self, interface, **changes):
        changed = {k: v for k, v in changes.items() if self.props[interface].get(k) != v}
        self.props[interface].update(changes)
        if changed:
            self.PropertiesChanged(interface, changed, [])

    def announce(self, interface, **changes):
        """Like set, but signals even when the values stay (a repeated report)."""
        self.props[interface].update(changes)
        self.PropertiesChanged(interface, changes, [])

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface not in self.props or name not in self.props[interface]:
            raise Failed("org.freedesktop.DBus.Error.InvalidArgs", "no such property")
        return self.props[interface][name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props.get(interface, {})

    @dbus.service.method(PROPS, in_signature="ssv")
    def Set(self, interface, name, value):
        if (interface, name) != ("org.bluez.Adapter1", "Powered"):
            raise Failed("org.bluez.Error.NotPermitted", "read-only")
        self.standin.set_powered(bool(value))

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Root(dbus.service.Object):
    def __init__(self, standin):
        self.standin = standin
        super().__init__(standin.bus, "/")

    @dbus.service.method(OM, out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return {obj.path: obj.props for obj in self.standin.objects.values()}

    @dbus.service.signal(OM, signature="oa{sa{sv}}")
    def InterfacesAdded(self, path, interfaces):
        pass

    @dbus.service.signal(OM, signature="oas")
    def InterfacesRemoved(self, path, interfaces):
        pass


class Adapter(PropertyObject):
    def __init__(self, standin, powered):
        super().__init__(standin, ADAPTER, {
            "org.bluez.Adapter1": {
                "Address": standin.address, "AddressType": "public", "Name": "standin", "Alias": "standin",
                "Class": dbus.UInt32(0), "Powered": dbus.Boolean(powered), "Discoverable": dbus.Boolean(False),
                "Pairable": dbus.Boolean(True), "Discovering": dbus.Boolean(False),
                "UUIDs": dbus.Array([], signature="s"), "Modalias": "usb:v1D6Bp0246d0542"},
            "org.bluez.GattManager1": {},
            "org.bluez.LEAdvertisingManager1": {
                "ActiveInstances": dbus.Byte(0), "SupportedInstances": dbus.Byte(4),
                "SupportedIncludes": dbus.Array(["tx-power", "appearance", "local-name"], signature="s")},
        })

    # --- org.bluez.Adapter1 ---
    @dbus.service.method("org.bluez.Adapter1", in_signature="a{sv}")
    def SetDiscoveryFilter(self, filter):
        self.standin.filter = {str(k): v for k, v in filter.items()}

    @dbus.service.method("org.bluez.Adapter1")
    def StartDiscovery(self):
        if not self.props["org.bluez.Adapter1"]["Powered"]:
            raise Failed("org.bluez.Error.NotReady", "Resource Not Ready")
        self.set("org.bluez.Adapter1", Discovering=dbus.Boolean(True))

    @dbus.service.method("org.bluez.Adapter1")
    def StopDiscovery(self):
        self.set("org.bluez.Adapter1", Discovering=dbus.Boolean(False))

    # --- org.bluez.GattManager1 ---
    @dbus.service.method("org.bluez.GattManager1", in_signature="oa{sv}", sender_keyword="sender",
                         async_callbacks=("ok", "err"))
    def RegisterApplication(self, application, options, sender=None, ok=None, err=None):
        if self.standin.args.refuse_gatt:
            return err(Failed("org.bluez.Error.Failed", "Failed to register application"))
        if self.standin.app:
            return err(Failed("org.bluez.Error.AlreadyExists", "Already Exists"))
        proxy = self.standin.bus.get_object(sender, application, introspect=False)

        def managed(objects):
            service = None
            chars = {}
            for path, interfaces in objects.items():
                if "org.bluez.GattService1" in interfaces:
                    service = (str(path), str(interfaces["org.bluez.GattService1"]["UUID"]).lower())
                if "org.bluez.GattCharacteristic1" in interfaces:
                    c = interfaces["org.bluez.GattCharacteristic1"]
                    chars[str(c["UUID"]).lower()] = {"path": str(path), "flags": [str(f) for f in c["Flags"]],
                                                     "service": str(c["Service"])}
            if not service:
                return err(Failed("org.bluez.Error.InvalidArguments", "No service"))
            self.standin.app = {"owner": sender, "root": str(application), "service": service[1],
                                "chars": {u: c for u, c in chars.items() if c["service"] == service[0]}}
            ok()
        proxy.GetManagedObjects(dbus_interface=OM, reply_handler=managed,
                                error_handler=lambda e: err(Failed("org.bluez.Error.Failed", str(e))))

    @dbus.service.method("org.bluez.GattManager1", in_signature="o")
    def UnregisterApplication(self, application):
        if not self.standin.app or self.standin.app["root"] != str(application):
            raise Failed("org.bluez.Error.DoesNotExist", "Does Not Exist")
        self.standin.app = None

    # --- org.bluez.LEAdvertisingManager1 ---
    @dbus.service.method("org.bluez.LEAdvertisingManager1", in_signature="oa{sv}", sender_keyword="sender",
                         async_callbacks=("ok", "err"))
    def RegisterAdvertisement(self, advertisement, options, sender=None, ok=None, err=None):
        if self.standin.args.refuse_advertising:
            return err(Failed("org.bluez.Error.Failed", "Failed to register advertisement"))
        if self.standin.advertisement:
            return err(Failed("org.bluez.Error.AlreadyExists", "Already Exists"))
        proxy = self.standin.bus.get_object(sender, advertisement, introspect=False)

        def props(values):
            if str(values.get("Type", "")) not in ("peripheral", "broadcast"):
                return err(Failed("org.bluez.Error.InvalidArguments", "Invalid Arguments"))
            self.standin.advertisement = {"path": str(advertisement), "owner": sender,
                                          "name": str(values.get("LocalName", "")),
                                          "uuids": [str(u).lower() for u in values.get("ServiceUUIDs", [])]}
            self.set("org.bluez.LEAdvertisingManager1", ActiveInstances=dbus.Byte(1))
            ok()
        proxy.GetAll("org.bluez.LEAdvertisement1", dbus_interface=PROPS, reply_handler=props,
                     error_handler=lambda e: err(Failed("org.bluez.Error.Failed", str(e))))

    @dbus.service.method("org.bluez.LEAdvertisingManager1", in_signature="o")
    def UnregisterAdvertisement(self, advertisement):
        if not self.standin.advertisement or self.standin.advertisement["path"] != str(advertisement):
            raise Failed("org.bluez.Error.DoesNotExist", "Does Not Exist")
        self.standin.advertisement = None
        self.set("org.bluez.LEAdvertisingManager1", ActiveInstances=dbus.Byte(0))


class Device(PropertyObject):
    """A machine heard advertising on the link, with its remote GATT objects while connected."""

    def __init__(self, standin, address, name, uuids):
        super().__init__(standin, device_path(address), {"org.bluez.Device1": {
            "Address": address, "AddressType": "random", "Name": name, "Alias": name,
            "UUIDs": dbus.Array(uuids, signature="s"), "Paired": dbus.Boolean(False), "Trusted": dbus.Boolean(False),
            "Blocked": dbus.Boolean(False), "LegacyPairing": dbus.Boolean(False), "Connected": dbus.Boolean(False),
            "ServicesResolved": dbus.Boolean(False), "Adapter": dbus.ObjectPath(ADAPTER), "RSSI": dbus.Int16(-50)}})
        self.address = address
        self.remote = None  # (service uuid, [(char uuid, flags)]) from the last advertisement
        self.gatt = []

    def connected(self):
        return bool(self.props["org.bluez.Device1"]["Connected"])

    @dbus.service.method("org.bluez.Device1", async_callbacks=("ok", "err"))
    def Connect(self, ok=None, err=None):
        if self.connected():
            return ok()
        if not self.standin.powered():
            return err(Failed("org.bluez.Error.NotReady", "Resource Not Ready"))

        def answered(reply):
            if reply.get("error"):
                return err(Failed("org.bluez.Error.Failed", reply["error"]))
            self.set("org.bluez.Device1", Connected=dbus.Boolean(True))
            self.resolve()
            ok()
        if not self.standin.request(self.address, {"op": "connect"}, answered, timeout_ms=3000):
            GLib.timeout_add(2000, lambda: err(Failed("org.bluez.Error.Failed", "le-connection-abort-by-local")) and False)

    @dbus.service.method("org.bluez.Device1")
    def Disconnect(self):
        if self.connected():
            self.standin.send(self.address, {"op": "disconnect"})
        self.drop()

    def resolve(self):
        if not self.remote:
            return
        service_uuid, chars = self.remote
        service = PropertyObject(self.standin, self.path + "/service000a", {"org.bluez.GattService1": {
            "UUID": service_uuid, "Primary": dbus.Boolean(True), "Device": dbus.ObjectPath(self.path),
            "Includes": dbus.Array([], signature="o")}})
        self.gatt = [service]
        for n, (uuid, flags) in enumerate(chars):
            char = RemoteCharacteristic(self, service.path + "/char%04x" % (0x0b + 2 * n), uuid, flags, service.path)
            self.gatt.append(char)
        for obj in self.gatt:
            self.standin.add(obj)
        self.set("org.bluez.Device1", ServicesResolved=dbus.Boolean(True))

    def drop(self):
        for obj in reversed(self.gatt):
            self.standin.remove(obj)
        self.gatt = []
        self.set("org.bluez.Device1", ServicesResolved=dbus.Boolean(False))
        self.set("org.bluez.Device1", Connected=dbus.Boolean(False))


class RemoteCharacteristic(PropertyObject):
    def __init__(self, device, path, uuid, flags, service_path):
        super().__init__(device.standin, path, {"org.bluez.GattCharacteristic1": {
            "UUID": uuid, "Service": dbus.ObjectPath(service_path), "Value": dbus.Array([], signature="y"),
            "Flags": dbus.Array(flags, signature="s"), "MTU": dbus.UInt16(device.standin.mtu)}})
        self.device = device
        self.uuid = uuid

    @dbus.service.method("org.bluez.GattCharacteristic1", in_signature="a{sv}", out_signature="ay",
                         async_callbacks=("ok", "err"))
    def ReadValue(self, options, ok=None, err=None):
        mtu = self.standin.mtu
        gathered = bytearray()

        def step():
            def answered(reply):
                if not self.device.connected():
                    return err(Failed("org.bluez.Error.Failed", "Not connected"))
                if reply.get("error"):
                    return err(Failed(reply["error"], reply.get("message", "")))
                chunk = bytes.fromhex(reply["value"])[:mtu - 1]
                gathered.extend(chunk)
                if len(chunk) == mtu - 1:
                    return step()
                ok(dbus.ByteArray(bytes(gathered)))
            if not self.device.connected() or not self.standin.request(
                    self.device.address, {"op": "read", "char": self.uuid, "offset": len(gathered), "mtu": mtu}, answered):
                err(Failed("org.bluez.Error.Failed", "Not connected"))
        step()

    @dbus.service.method("org.bluez.GattCharacteristic1", in_signature="aya{sv}", async_callbacks=("ok", "err"))
    def WriteValue(self, value, options, ok=None, err=None):
        mtu = self.standin.mtu
        value = bytes(value)
        if len(value) <= mtu - 3:
            pieces = [(0, value)]
        else:  # prepared writes, executed one after another at their offsets
            pieces = [(o, value[o:o + mtu - 5]) for o in range(0, len(value), mtu - 5)]

        def step(i):
            if i == len(pieces):
                return ok()

            def answered(reply):
                if not self.device.connected():
                    return err(Failed("org.bluez.Error.Failed", "Not connected"))
                if reply.get("error"):
                    return err(Failed(reply["error"], reply.get("message", "")))
                step(i + 1)
            offset, piece = pieces[i]
            if not self.device.connected() or not self.standin.request(
                    self.device.address, {"op": "write", "char": self.uuid, "offset": offset, "mtu": mtu,
                                          "value": piece.hex()}, answered):
                err(Failed("org.bluez.Error.Failed", "Not connected"))
        step(0)


class Control(dbus.service.Object):
    def __init__(self, standin):
        self.standin = standin
        super().__init__(standin.bus, "/io/kovela/test")

    @dbus.service.method("io.kovela.Test1", in_signature="says", async_callbacks=("ok", "err"))
    def InjectWrite(self, uuid, value, central, ok=None, err=None):
        self.standin.app_call("write", str(uuid).lower(), 0, self.standin.mtu, bytes(value), str(central),
                              lambda reply: err(Failed(reply["error"], "")) if reply.get("error") else ok())

    @dbus.service.method("io.kovela.Test1", in_signature="ss", out_signature="ay", async_callbacks=("ok", "err"))
    def InjectRead(self, uuid, central, ok=None, err=None):
        self.standin.app_call("read", str(uuid).lower(), 0, 512, b"", str(central),
                              lambda reply: err(Failed(reply["error"], "")) if reply.get("error")
                              else ok(dbus.ByteArray(bytes.fromhex(reply["value"]))))


class StandIn:
    def __init__(self, args):
        self.args = args
        self.address = args.address.upper()
        self.mtu = args.mtu
        self.bus = dbus.bus.BusConnection(args.bus)
        self.name = dbus.service.BusName(BLUEZ, self.bus)
        self.objects = {}
        self.app = None
        self.advertisement = None
        self.filter = {}
        self.devices = {}
        self.links = {}  # peer address -> socket
        self.buffers = {}
        self.pending = {}
        self.serial = 0
        self.root = Root(self)
        self.adapter = Adapter(self, args.powered == "on")
        self.objects[ADAPTER] = self.adapter
        self.control = Control(self)
        self.bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")
        self.listen()
        GLib.timeout_add(250, self.connect_peers)
        GLib.timeout_add(1000, self.advertise)

    # --- objects ---
    def add(self, obj):
        self.objects[obj.path] = obj
        self.root.InterfacesAdded(obj.path, obj.props)

    def remove(self, obj):
        self.objects.pop(obj.path, None)
        self.root.InterfacesRemoved(obj.path, list(obj.props.keys()))
        obj.remove_from_connection()

    def powered(self):
        return bool(self.adapter.props["org.bluez.Adapter1"]["Powered"])

    def set_powered(self, on):
        self.adapter.set("org.bluez.Adapter1", Powered=dbus.Boolean(on))
        if not on:
            self.adapter.set("org.bluez.Adapter1", Discovering=dbus.Boolean(False))
            for device in self.devices.values():
                if device.connected():
                    self.send(device.address, {"op": "disconnect"})
                    device.drop()

    def owner_changed(self, name, old, new):
        # An application that leaves the bus loses its registrations, as with BlueZ.
        if not new and old:
            if self.app and self.app["owner"] == old:
                self.app = None
            if self.advertisement and self.advertisement["owner"] == old:
                self.advertisement = None

    # --- the link between stand-ins ---
    def socket_path(self, address):
        return os.path.join(self.args.link_dir, address.replace(":", "") + ".sock")

    def listen(self):
        path = self.socket_path(self.address)
        if os.path.exists(path):
            os.unlink(path)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        server.listen(8)
        GLib.io_add_watch(server.fileno(), GLib.IO_IN, lambda *a: self.accept(server) or True)

    def accept(self, server):
        conn, _ = server.accept()
        self.watch(conn, None)

    def connect_peers(self):
        for entry in os.listdir(self.args.link_dir):
            if not entry.endswith(".sock"):
                continue
            raw = entry[:-5]
            address = ":".join(raw[i:i + 2] for i in range(0, 12, 2))
            if address == self.address or address in self.links:
                continue
            conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                conn.connect(os.path.join(self.args.link_dir, entry))
            except OSError:
                continue
            self.links[address] = conn
            self.watch(conn, address)
            self.write(conn, {"op": "hello", "from": self.address})
        return True

    def watch(self, conn, address):
        self.buffers[conn.fileno()] = b""
        GLib.io_add_watch(conn.fileno(), GLib.IO_IN | GLib.IO_HUP, lambda fd, cond: self.readable(conn, cond))

    def readable(self, conn, cond):
        data = conn.recv(65536) if cond & GLib.IO_IN else b""
        if not data:
            for address, c in list(self.links.items()):
                if c is conn:
                    del self.links[address]
            return False
        buffer = self.buffers[conn.fileno()] + data
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            self.received(conn, json.loads(line))
        self.buffers[conn.fileno()] = buffer
        return True

    def write(self, conn, message):
        try:
            conn.sendall(json.dumps(message).encode() + b"\n")
            return True
        except OSError:
            return False

    def send(self, address, message):
        conn = self.links.get(address)
        return bool(conn) and self.write(conn, dict(message, **{"from": self.address}))

    def request(self, address, message, on_reply, timeout_ms=30000):
        self.serial += 1
        serial = self.serial
        self.pending[serial] = on_reply
        if not self.send(address, dict(message, id=serial)):
            del self.pending[serial]
            return False

        def expire():
            callback = self.pending.pop(serial, None)
            if callback:
                callback({"error": "org.bluez.Error.Failed", "message": "Operation timed out"})
            return False
        GLib.timeout_add(timeout_ms, expire)
        return True

    def received(self, conn, message):
        op = message.get("op")
        sender = message.get("from")
        if op == "hello":
            if sender not in self.links:
                self.links[sender] = conn
            return
        if op == "reply":
            callback = self.pending.pop(message["id"], None)
            if callback:
                callback(message)
            return
        if op == "adv":
            return self.heard(message)
        reply = lambda **fields: self.send(sender, dict(fields, op="reply", id=message.get("id")))  # noqa: E731
        if op == "connect":
            ok = self.powered() and self.app is not None
            return reply(error=None if ok else "le-connection-abort-by-remote")
        if op == "disconnect":
            device = self.devices.get(sender)
            if device and device.connected():
                device.drop()
            return
        if op in ("read", "write"):
            self.app_call(op, message["char"], message["offset"], message["mtu"], bytes.fromhex(message.get("value", "")),
                          sender, lambda answer: reply(**answer))

    def app_call(self, op, uuid, offset, mtu, value, central, done):
        """Calls the registered application's characteristic as BlueZ would for a central."""
        char = self.app and self.app["chars"].get(uuid)
        if not char:
            return done({"error": "org.bluez.Error.NotPermitted"})
        proxy = self.bus.get_object(self.app["owner"], char["path"], introspect=False)
        options = dbus.Dictionary({"offset": dbus.UInt16(offset), "mtu": dbus.UInt16(mtu),
                                   "device": dbus.ObjectPath(device_path(central)), "link": "LE"}, signature="sv")
        failed = lambda e: done({"error": e.get_dbus_name() or "org.bluez.Error.Failed", "message": str(e)})  # noqa: E731
        if op == "read":
            proxy.ReadValue(options, dbus_interface="org.bluez.GattCharacteristic1", timeout=25, signature="a{sv}",
                            reply_handler=lambda v: done({"value": bytes(v).hex()}), error_handler=failed)
        else:
            options["type"] = "request"
            proxy.WriteValue(dbus.ByteArray(value), options, dbus_interface="org.bluez.GattCharacteristic1", timeout=25,
                             signature="aya{sv}",
                             reply_handler=lambda: done({}), error_handler=failed)

    # --- advertising and discovery ---
    def advertise(self):
        if self.powered() and self.advertisement and self.app:
            chars = [(u, c["flags"]) for u, c in self.app["chars"].items()]
            for address in list(self.links):
                self.send(address, {"op": "adv", "name": self.advertisement["name"], "uuids": self.advertisement["uuids"],
                                    "service": self.app["service"], "chars": chars})
        return True

    def heard(self, message):
        adapter = self.adapter.props["org.bluez.Adapter1"]
        if not adapter["Powered"] or not adapter["Discovering"]:
            return
        wanted = [str(u).lower() for u in self.filter.get("UUIDs", [])]
        if wanted and not set(wanted) & set(message["uuids"]):
            return
        address = message["from"]
        device = self.devices.get(address)
        if not device:
            device = Device(self, address, message["name"], message["uuids"])
            self.devices[address] = device
            self.objects[device.path] = device
            self.root.InterfacesAdded(device.path, device.props)
        device.remote = (message["service"], message["chars"])
        rssi = -50 if device.props["org.bluez.Device1"]["RSSI"] != -50 else -51
        device.announce("org.bluez.Device1", RSSI=dbus.Int16(rssi))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bus", required=True)
    parser.add_argument("--address", required=True)
    parser.add_argument("--link-dir", required=True)
    parser.add_argument("--mtu", type=int, default=185)
    parser.add_argument("--powered", default="on")
    parser.add_argument("--refuse-advertising", action="store_true")
    parser.add_argument("--refuse-gatt", action="store_true")
    parser.add_argument("--ready")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    StandIn(args)
    if args.ready:
        open(args.ready, "w").close()
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
