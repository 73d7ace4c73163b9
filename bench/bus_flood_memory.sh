#!/bin/bash
# The tarnel's resident memory around 64 MB messages on its session bus,
# each build given in turn under a display of its own (run it under
# xvfb-run -a), on a private bus with a status notifier watcher and a
# document portal standing in for the desktop's:
#   - a 64 MB call to GLib's shared connection (the tray's), then 20 s;
#   - a 64 MB call to our own connection, then 20 s;
#   - a watcher that answers every registration with 64 MB, for a minute:
#     how often the tray registered and the memory rose past 1 GB.
#   bench/bus_flood_memory.sh BUILD_DIR [BUILD_DIR...]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
flooder=$here/src/platform/linux/testing/test_bus_flood.py

watcher=$here/src/platform/linux/testing/test_tray_watcher.py
portal='
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
class Portal(dbus.service.Object):
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.UInt32(1)
bus = dbus.SessionBus()
Portal(bus, "/org/freedesktop/portal/documents")
bus.request_name("org.freedesktop.portal.Documents")
GLib.MainLoop().run()
'

rss() { echo $(($(awk '/VmRSS/ {print $2}' /proc/$1/status) / 1024)); }

# Starts a private bus and the tarnel of build $1 with the watcher in mode $2;
# sets dir, pids.
start() {
  dir=$(mktemp -d)
  mkdir -p "$dir/config" "$dir/data" "$dir/cache"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$dir/bus XDG_RUNTIME_DIR=$dir HOME=$dir XDG_CONFIG_HOME=$dir/config \
    XDG_DATA_HOME=$dir/data XDG_CACHE_HOME=$dir/cache WEBKIT_DISABLE_COMPOSITING_MODE=1
  dbus-daemon --session --fork --address="$DBUS_SESSION_BUS_ADDRESS" --print-pid=4 4>"$dir/bus.pid" 2>/dev/null
  /usr/bin/python3 -c "$portal" & portal_pid=$!
  /usr/bin/python3 "$watcher" $2 >"$dir/watcher" & watcher_pid=$!
  sleep 2
  "$1/tarnel" >"$dir/out" 2>&1 & tarnel_pid=$!
  until grep -q registered "$dir/watcher"; do sleep 0.2; done
  sleep 5
}
stop() {
  kill $tarnel_pid $watcher_pid $portal_pid 2>/dev/null
  sleep 1
  kill "$(cat "$dir/bus.pid")"
  rm -rf "$dir"
}
# Floods connection $1 and prints before -> peak -> 20 s after.
flood() {
  local before peak=0 r
  before=$(rss $tarnel_pid)
  /usr/bin/python3 "$flooder" "$DBUS_SESSION_BUS_ADDRESS" "$1" 8000000 2>/dev/null &
  local f=$!
  while kill -0 $f 2>/dev/null; do r=$(rss $tarnel_pid); ((r > peak)) && peak=$r; sleep 0.05; done
  for _ in $(seq 400); do r=$(rss $tarnel_pid); ((r > peak)) && peak=$r; sleep 0.05; done
  echo "$before -> $peak -> $(rss $tarnel_pid) MiB"
}

for build in "$@"; do
  echo "== $build"
  start "$build" ""
  shared=$(grep registered "$dir/watcher" | head -1 | cut -d' ' -f2)
  own=""
  for n in $(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.ListNames |
             grep -o "':1\.[0-9]*'" | tr -d "'"); do
    pid=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.GetConnectionUnixProcessID "$n" 2>/dev/null | grep -o 'uint32 [0-9]*' | cut -d' ' -f2)
    [ "$pid" = "$tarnel_pid" ] && [ "$n" != "$shared" ] && own=$n
  done
  echo "shared connection: $(flood "$shared")"
  echo "own connection: $(flood "$own")"
  grep "held elsewhere" "$dir/out"
  stop

  start "$build" large
  peak=0 rises=0 previous=0
  for _ in $(seq 1200); do
    r=$(rss $tarnel_pid)
    ((r > peak)) && peak=$r
    ((r > 1000 && previous <= 1000)) && rises=$((rises + 1))
    previous=$r
    sleep 0.05
  done
  echo "watcher answering 64 MB, the first minute or so: $(grep -c registered "$dir/watcher") registrations," \
       "$rises rises past 1 GB, peak $peak MiB, $(rss $tarnel_pid) MiB at the end"
  stop
done
