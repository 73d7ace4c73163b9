# A status notifier watcher standing in for the desktop's tray on a session
# bus: prints "ready", then who registered what ("registered SENDER SERVICE");
# given "large", it answers each registration with 64 MB.
import sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
WATCHER = "org.kde.StatusNotifierWatcher"
# "large": each registration is answered with 8,000,000 one-byte strings.
LARGE = sys.argv[1:] == ["large"]
class Watcher(dbus.service.Object):
    items = []
    @dbus.service.method(WATCHER, in_signature="s", out_signature="as" if LARGE else "", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.items.append(service)
        print("registered", sender, service, flush=True)
        if LARGE:
            return ["a"] * 8000000
    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass
    def props(self):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": True, "ProtocolVersion": dbus.Int32(0)}
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[name]
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props()
bus = dbus.SessionBus()
Watcher(bus, "/StatusNotifierWatcher")
bus.request_name(WATCHER)
print("ready", flush=True)
GLib.MainLoop().run()
