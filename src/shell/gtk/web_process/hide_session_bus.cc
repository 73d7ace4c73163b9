// Loaded by WebKit into each of our web processes before the page runs (the
// shell names this module's folder as the web context's extensions folder).
//
// Once the page's sounds play (its Web Audio context, or a sound element),
// WebKit's media session manager in the web process owns an MPRIS name on
// the session bus, Identity the program's name, from then until the process
// ends: the desktop's media controls and playerctl list the tarnel as a
// media player. A web process that reaches no session bus publishes none,
// and its sounds play the same, to the sound server. The page needs nothing
// else of that bus, so it is hidden here, before anything in the process
// connects to it.
//
// The variable is always set (the tarnel's environment step names a bus or
// "disabled:", and WebKit's sandbox names its proxy), so this replaces it:
// glibc then stores one pointer in its table, which neither moves nor frees
// what a thread of WebKit's may be reading.
#include <webkit2/webkit-web-extension.h>

#include <cstdlib>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}
