#!/usr/bin/python3
# A pointer and a keyboard on a headless mutter's seat, through its own
# remote-desktop interface on its session bus: mutter makes the devices when
# the session starts and drops them when this connection closes, so one
# process holds them for the whole test file.
#
# Usage: mutter_input.py WIDTH HEIGHT. Prints "ready" once the devices are
# there, then reads one command a line and answers "ok" (or "error: ...")
# once mutter has taken it:
#   move X Y    the pointer to (X, Y) on the screen
#   down | up   the left button
#   type TEXT   TEXT's characters, each pressed and released
#
# Absolute moves would need a screen-cast stream, and so PipeWire; relative
# moves need neither and mutter applies them unaccelerated, clamped to the
# screen. So the pointer is first pushed into the top-left corner, where it
# stands at (0, 0), and every move after that is the difference from where
# it stands.
import sys

import dbus

BTN_LEFT = 0x110
SHIFT_L = 0xFFE1
BUS_NAME = "org.gnome.Mutter.RemoteDesktop"


def keysym(char):
    code = ord(char)
    # Latin-1 characters are their own keysyms; the rest of Unicode sits above 0x01000000.
    return code if 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF else 0x01000000 + code


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    bus = dbus.SessionBus()
    manager = bus.get_object(BUS_NAME, "/org/gnome/Mutter/RemoteDesktop")
    path = manager.CreateSession(dbus_interface=BUS_NAME)
    session = dbus.Interface(bus.get_object(BUS_NAME, path), BUS_NAME + ".Session")
    session.Start()
    session.NotifyPointerMotionRelative(-4.0 * width, -4.0 * height)
    # The first key of a new session's keyboard never reaches an X client
    # (seen with xev on XWayland): a Shift takes its place, long before the
    # tests type.
    session.NotifyKeyboardKeysym(SHIFT_L, True)
    session.NotifyKeyboardKeysym(SHIFT_L, False)
    at = [0, 0]
    print("ready", flush=True)

    for line in sys.stdin:
        word, _, rest = line.rstrip("\n").partition(" ")
        try:
            if word == "move":
                x, y = (min(max(int(v), 0), limit - 1) for v, limit in zip(rest.split(), (width, height)))
                session.NotifyPointerMotionRelative(float(x - at[0]), float(y - at[1]))
                at = [x, y]
            elif word in ("down", "up"):
                session.NotifyPointerButton(BTN_LEFT, word == "down")
            elif word == "type":
                for char in rest:
                    session.NotifyKeyboardKeysym(keysym(char), True)
                    session.NotifyKeyboardKeysym(keysym(char), False)
            else:
                raise ValueError(f"unknown command {word!r}")
            print("ok", flush=True)
        except (ValueError, dbus.DBusException) as err:
            print(f"error: {err}", flush=True)


if __name__ == "__main__":
    main()
