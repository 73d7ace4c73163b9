#!/usr/bin/python3
# Takes one screenshot of a headless mutter through its screen-cast
# interface on its session bus: a session records the primary monitor
# without the pointer, mutter names the PipeWire stream it sends the frames
# on, and GStreamer writes the first frame to a PNG file. PipeWire (and a
# session manager, which links the stream to its reader) must run on the
# same runtime folder as mutter. The session ends with this connection.
#
# mutter sends frames as it paints; on a loaded machine a new stream now and
# then gets none while the screen stands still (about one screenshot in
# fifty with two busy cores), so a frame that does not come in a few
# seconds is asked for again by a new session.
#
# Usage: mutter_screenshot.py FILE.png
import subprocess
import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.gnome.Mutter.ScreenCast"
CALL_MS = 10000
STREAM_WAIT_MS = 10000
FRAME_WAIT_S = 5
ATTEMPTS = 4
CURSOR_HIDDEN = 0


def shoot(bus, out):
    """One session's first frame to `out`; False if none came in time."""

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

    watch = bus.signal_subscribe(BUS_NAME, BUS_NAME + ".Stream", "PipeWireStreamAdded", stream, None,
                                 Gio.DBusSignalFlags.NONE, added)
    call(session, BUS_NAME + ".Session", "Start")
    timer = GLib.timeout_add(STREAM_WAIT_MS, loop.quit)
    loop.run()
    bus.signal_unsubscribe(watch)
    if not node:
        sys.exit("mutter named no stream")
    GLib.source_remove(timer)
    try:
        subprocess.run(["/usr/bin/gst-launch-1.0", "-q", "pipewiresrc", f"path={node[0]}", "num-buffers=1", "!",
                        "videoconvert", "!", "pngenc", "!", "filesink", f"location={out}"],
                       check=True, timeout=FRAME_WAIT_S)
        return True
    except subprocess.TimeoutExpired:
        return False
    finally:
        call(session, BUS_NAME + ".Session", "Stop")


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    for _ in range(ATTEMPTS):
        if shoot(bus, sys.argv[1]):
            return
    sys.exit(f"no frame in {ATTEMPTS} screen casts")


if __name__ == "__main__":
    main()
