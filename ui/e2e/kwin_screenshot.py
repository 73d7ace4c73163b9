#!/usr/bin/python3
# Reads KWin's screen through its screenshot interface on the session bus
# (KWin must run with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1: it lends the
# screen otherwise only to programs of its own desktop files). Writes the
# pixels, 4 bytes each in memory order B, G, R, A (a little-endian machine's), to the file named by the
# first argument, and prints their width, height and stride as JSON.
import json
import os
import sys

from gi.repository import Gio, GLib

# The image formats KWin hands over (QImage's RGB32, ARGB32 and its
# premultiplied form): each pixel a 32-bit 0xAARRGGBB in the machine's order.
FORMATS_32_BIT = (4, 5, 6)
LIMIT_BYTES = 64 << 20

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
read_end, write_end = os.pipe()
fds = Gio.UnixFDList.new()
index = fds.append(write_end)
os.close(write_end)
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureActiveScreen",
    GLib.Variant("(a{sv}h)", ({"native-resolution": GLib.Variant("b", True)}, index)),
    GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 20000, fds, None)
# Our copies of the write end go, so that KWin's closing it ends the reading.
for fd in fds.steal_fds():
    os.close(fd)
facts = reply.unpack()[0]
if facts.get("format") not in FORMATS_32_BIT:
    sys.exit(f"unexpected image format {facts.get('format')}")
data = bytearray()
while len(data) <= LIMIT_BYTES:
    chunk = os.read(read_end, 1 << 20)
    if not chunk:
        break
    data += chunk
if len(data) != facts["stride"] * facts["height"]:
    sys.exit(f"read {len(data)} bytes of {facts['stride']} x {facts['height']}")
with open(sys.argv[1], "wb") as out:
    out.write(data)
print(json.dumps({"width": facts["width"], "height": facts["height"], "stride": facts["stride"]}))
