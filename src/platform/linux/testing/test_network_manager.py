# A NetworkManager for the Wi-Fi tests that lists one Wi-Fi device with many
# access points and never answers a question about any of them.
#   test_network_manager.py ADDRESS LOG ACCESS-POINTS
# Every access point asked about is appended to LOG, one line each.
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

address, log, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
NM = "org.freedesktop.NetworkManager"
PROPS = "org.freedesktop.DBus.Properties"
DEVICE = "/org/freedesktop/NetworkManager/Devices/1"


class Manager(dbus.service.Object):
    @dbus.service.method(NM, in_signature="", out_signature="ao")
    def GetDevices(self):
        return dbus.Array([dbus.ObjectPath(DEVICE)], signature="o")


class Device(dbus.service.Object):
    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, iface, prop):
        if prop == "DeviceType":
            return dbus.UInt32(2)
        if prop == "AccessPoints":
            return dbus.Array([dbus.ObjectPath(f"/org/freedesktop/NetworkManager/AccessPoint/{i}")
                               for i in range(count)], signature="o")
        raise dbus.exceptions.DBusException("no such property")


class AccessPoint(dbus.service.Object):
    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}", async_callbacks=("ok", "err"))
    def GetAll(self, iface, ok, err):
        with open(log, "a") as f:
            f.write(self.__dbus_object_path__ + "\n")


DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
keep = [Manager(bus, "/org/freedesktop/NetworkManager"), Device(bus, DEVICE)]
keep += [AccessPoint(bus, f"/org/freedesktop/NetworkManager/AccessPoint/{i}") for i in range(count)]
bus.request_name(NM, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
GLib.MainLoop().run()
