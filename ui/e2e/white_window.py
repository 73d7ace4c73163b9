#!/usr/bin/python3
# A white, undecorated, maximised GTK window: the light program below the
# tarnel in the end-to-end tests on a compositor whose terminal would not
# run there. Prints "ready" once it is mapped.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

css = Gtk.CssProvider()
css.load_from_data(b"window { background-color: #ffffff; }")
window = Gtk.Window(title="white")
Gtk.StyleContext.add_provider_for_screen(window.get_screen(), css, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
window.set_decorated(False)
window.connect("map-event", lambda *_: print("ready", flush=True))
window.connect("destroy", Gtk.main_quit)
window.maximize()
window.show_all()
sys.exit(Gtk.main())
