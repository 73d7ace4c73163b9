#!/usr/bin/python3
# Takes one screenshot of a headless mutter through its screen-cast
# interface on its session bus: a session records the primary monitor
# without the pointer, mutter names the PipeWire stream it sends the frames
# on, and GStreamer writes the first frame to a PNG file. PipeWire (and a
# session manager, which links the stream to its reader) must run on the
# same runtime folder as mutter. The session ends with this connection.
#
# Usage: mutter_screenshot.py FILE.png
import subprocess
import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.gnome.Mutter.ScreenCast"
CALL_MS = 10000
STREAM_WAIT_MS = 10000
FRAME_WAIT_S = 20
CURSOR_HIDDEN = 0


def main():
    out = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def call(path, interface, method, args=None, reply=None):
        return bus.call_sync(BUS_NAME, path, interface, method, args, reply and GLib.VariantType(reply),
                             Gio.DBusCallFlags.NONE, CALL_MS)

    session = call("/org/gnome/Mutter/ScreenCast", BUS_NAME, "CreateSession",
                   GLib.Variant("(a{sv})", ({},)), "(o)")[0]
    # An empty connector is the primary monitor.
    stream = call(session, BUS_NAME + ".Session", "RecordMonitor",
                  GLib.Variant("(sa{sv})", ("", {"cursor-mode": GLib.Variant("u", CURSOR_HIDDEN)})), "(o)")[0]
    loop = GLib.MainLoop()
    node = []

    def added(_bus, _sender, _path, _interface, _signal, params):
        node.append(params[0])
        loop.quit()

    bus.signal_subscribe(BUS_NAME, BUS_NAME + ".Stream", "PipeWireStreamAdded", stream, None,
                         Gio.DBusSignalFlags.NONE, added)
    call(session, BUS_NAME + ".Session", "Start")
    GLib.timeout_add(STREAM_WAIT_MS, loop.quit)
    loop.run()
    if not node:
        sys.exit("mutter named no stream")
    subprocess.run(["/usr/bin/gst-launch-1.0", "-q", "pipewiresrc", f"path={node[0]}", "num-buffers=1", "!",
                    "videoconvert", "!", "pngenc", "!", "filesink", f"location={out}"],
                   check=True, timeout=FRAME_WAIT_S)
    call(session, BUS_NAME + ".Session", "Stop")


if __name__ == "__main__":
    main()
