#!/usr/bin/python3
# A white window that fills the screen and says which clicks reach it: one
# line "press X Y" for each button press, at (X, Y) in its own coordinates,
# after "ready" once it is mapped. Run it on the backend to test
# (GDK_BACKEND).
import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def say(*words):
    print(*words, flush=True)


window = Gtk.Window(title="click recorder")
# White, whatever the theme (the call's deprecation is of no matter here).
window.override_background_color(Gtk.StateFlags.NORMAL, Gdk.RGBA(1, 1, 1, 1))
window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
last_press = [None]


def pressed(_window, event):
    # GTK hands this handler each press twice (the compositor sent one):
    # the second, of the same time, is not told.
    if event.type == Gdk.EventType.BUTTON_PRESS and event.time != last_press[0]:
        last_press[0] = event.time
        say("press", round(event.x), round(event.y))


window.connect("button-press-event", pressed)
window.connect("map-event", lambda *_: say("ready"))
window.connect("destroy", Gtk.main_quit)
window.maximize()
window.show_all()
Gtk.main()
