# A player on a private bus for the MPRIS tests, as hostile as its spec says.
#   test_mpris_player.py ADDRESS SPEC-JSON
# spec: {"silent": N}            N names that never answer anything
#       {"name": word, "identity": text, "status": "Playing",
#        "position": [type, value], "metadata": [[key, type, value], ...],
#        "answer_commands": bool, "log": path, "flood": N}
# A value's type is a D-Bus signature ("s", "x", "t", "i", "d", "o", "as")
# or "repeat": [text, count], a long string made here (argv is bounded).
# Every command received is appended to the log, one line each.
# With "flood", the first PlayPause is answered, then followed by one
# PropertiesChanged whose xesam:artist holds N one-byte strings, and the log
# says "flooded" once it has left.
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPS = "org.freedesktop.DBus.Properties"

address, spec = sys.argv[1], json.loads(sys.argv[2])

if "silent" in spec:
    # Without a main loop nothing read from the bus is ever answered.
    bus = dbus.bus.BusConnection(address)
    for i in range(spec["silent"]):
        bus.request_name(f"org.mpris.MediaPlayer2.silent{i}", dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    while True:
        time.sleep(3600)


def typed(kind, value):
    if kind == "repeat":
        return dbus.String(value[0] * value[1])
    if kind == "as":
        if isinstance(value, list) and len(value) == 2 and isinstance(value[1], int):
            return dbus.Array([value[0]] * value[1], signature="s")
        return dbus.Array(value, signature="s")
    return {"s": dbus.String, "x": dbus.Int64, "t": dbus.UInt64, "i": dbus.Int32, "d": dbus.Double,
            "o": dbus.ObjectPath, "b": dbus.Boolean}[kind](value)


class Player(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.flooded = False
        metadata = dbus.Dictionary({k: typed(t, v) for k, t, v in spec.get("metadata", [])}, signature="sv")
        self.props = {
            ROOT: {"Identity": dbus.String(spec.get("identity", "Hostile")), "CanQuit": dbus.Boolean(False)},
            PLAYER: {"PlaybackStatus": dbus.String(spec.get("status", "Playing")), "Metadata": metadata,
                     "Rate": dbus.Double(1.0), "CanControl": dbus.Boolean(True)},
        }
        if "position" in spec:
            self.props[PLAYER]["Position"] = typed(*spec["position"])

    def command(self, name, ok):
        self.log(name)
        if spec.get("answer_commands", True):
            ok()
        if name == "PlayPause" and spec.get("flood") and not self.flooded:
            self.flooded = True
            GLib.idle_add(self.flood)

    def log(self, line):
        if "log" in spec:
            with open(spec["log"], "a") as f:
                f.write(line + "\n")

    def flood(self):
        artists = dbus.Array(["a"] * spec["flood"], signature="s")
        changed = dbus.Dictionary({"Metadata": dbus.Dictionary({"xesam:artist": artists}, signature="sv")},
                                  signature="sv")
        self.PropertiesChanged(PLAYER, changed, dbus.Array([], signature="s"))
        self.connection.flush()
        self.log("flooded")
        return False

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return dbus.Dictionary(self.props.get(iface, {}), signature="sv")

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, iface, prop):
        return self.props[iface][prop]

    @dbus.service.method(PLAYER, in_signature="", out_signature="", async_callbacks=("ok", "err"))
    def PlayPause(self, ok, err):
        self.command("PlayPause", ok)

    @dbus.service.method(PLAYER, in_signature="", out_signature="", async_callbacks=("ok", "err"))
    def Next(self, ok, err):
        self.command("Next", ok)

    @dbus.service.method(PLAYER, in_signature="", out_signature="", async_callbacks=("ok", "err"))
    def Previous(self, ok, err):
        self.command("Previous", ok)

    @dbus.service.method(PLAYER, in_signature="ox", out_signature="", async_callbacks=("ok", "err"))
    def SetPosition(self, track, position, ok, err):
        self.command("SetPosition", ok)


DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
player = Player(bus)
bus.request_name("org.mpris.MediaPlayer2." + spec["name"], dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
GLib.MainLoop().run()
