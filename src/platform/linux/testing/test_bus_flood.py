# A peer that sends one method call of COUNT one-byte strings (8,000,000 make
# 64 MB on the wire, the most a D-Bus array holds) to DESTINATION, asking no
# answer, then pings it: the ping's answer comes once the large call has been
# read. Exits 0 then.
#   test_bus_flood.py ADDRESS DESTINATION COUNT
import sys

import dbus

address, destination, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
bus = dbus.bus.BusConnection(address)
flood = dbus.lowlevel.MethodCallMessage(destination, "/flood", "org.example.Flood", "Take")
flood.append(dbus.Array(["a"] * count, signature="s"), signature="as")
flood.set_no_reply(True)
bus.send_message(flood)
bus.call_blocking(destination, "/", "org.freedesktop.DBus.Peer", "Ping", "", (), timeout=120)
