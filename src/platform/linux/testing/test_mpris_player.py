# A player on a private bus for the MPRIS tests, as hostile as its spec says.
#   test_mpris_player.py ADDRESS SPEC-JSON
# spec: {"silent": N}            N names that never answer anything, each on
#                                a connection of its own (N players)
#       {"name": word, "identity": text, "status": "Playing",
#        "position": [type, value], "metadata": [[key, type, value], ...],
#        "answer_commands": bool, "log": path, "flood": N,
#        "also": [word, ...],    more names owned by the same connection
#        "fail_reads": N,        the first N GetAll of the player fail
#        "on_usr1": {"release": [word, ...], "metadata": [...],
#                    "cycle": [[...], ...]}}
#                                at SIGUSR1 these names are let go, and the
#                                metadata changes (signalled): to "metadata",
#                                or to the next of "cycle", from its first
#                                again after its last
# A value's type is a D-Bus signature ("s", "x", "t", "i", "d", "o", "as")
# or "repeat": [text, count], a long string made here (argv is bounded).
# Every command received, and every read refused, is appended to the log,
# one line each.
# With "flood", the first PlayPause is answered, then followed by one
# PropertiesChanged whose xesam:artist holds N one-byte strings, and the log
# says "flooded" once it has left.
import json
import signal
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
    buses = [dbus.bus.BusConnection(address) for _ in range(spec["silent"])]
    for i, bus in enumerate(buses):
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


def metadata_of(entries):
    return dbus.Dictionary({k: typed(t, v) for k, t, v in entries}, signature="sv")


class Player(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.flooded = False
        self.failing_reads = spec.get("fail_reads", 0)
        self.cycled = 0
        metadata = metadata_of(spec.get("metadata", []))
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

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        if iface == PLAYER and self.failing_reads > 0:
            self.failing_reads -= 1
            self.log("refused")
            raise dbus.exceptions.DBusException("busy", name="org.freedesktop.DBus.Error.LimitsExceeded")
        return dbus.Dictionary(self.props.get(iface, {}), signature="sv")

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass

    def on_usr1(self):
        change = spec.get("on_usr1", {})
        for word in change.get("release", []):
            self.connection.release_name("org.mpris.MediaPlayer2." + word)
        entries = change.get("metadata")
        if "cycle" in change:
            entries = change["cycle"][self.cycled % len(change["cycle"])]
            self.cycled += 1
        if entries is not None:
            self.props[PLAYER]["Metadata"] = metadata_of(entries)
            self.PropertiesChanged(PLAYER, {"Metadata": self.props[PLAYER]["Metadata"]}, [])
        return True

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
for word in [spec["name"]] + spec.get("also", []):
    bus.request_name("org.mpris.MediaPlayer2." + word, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, player.on_usr1)
GLib.MainLoop().run()
