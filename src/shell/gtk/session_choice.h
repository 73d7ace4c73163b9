#pragma once
// Which display the shell opens, chosen once at start and printed in the
// start-up line. A Wayland session whose compositor offers the layer shell
// gets GTK's Wayland backend and layer surfaces (the compositor places the
// tarnel, keeps it above windows and keeps its strip free); one without it
// (GNOME) runs the windows through XWayland, where they place themselves; an
// X11 session, or a user who asks for it, gets X11.
#include <optional>
#include <string>

namespace tarnel::shell::gtk {

enum class SessionBackend {
  X11,                // an X11 session, or X11 asked for by the user
  WaylandLayerShell,  // GTK on Wayland; the tarnel and the ring as layer surfaces
  XWayland,           // a Wayland session without the layer shell, through its X server
  WaylandPlain,       // neither the layer shell nor an X server: ordinary Wayland windows
};

// What the environment and the compositor said before any display was opened.
struct SessionFacts {
  bool wayland_display = false;  // WAYLAND_DISPLAY names a compositor
  bool x11_display = false;      // DISPLAY names an X server
  bool force_x11 = false;        // TARNEL_FORCE_X11 asks for X11
  // Whether the compositor offers `zwlr_layer_shell_v1`; none when it could
  // not be asked (no answer in time, or no connection).
  std::optional<bool> layer_shell;
};

struct SessionChoice {
  SessionBackend backend = SessionBackend::X11;
  // Why, in a few words, for the start-up line.
  std::string reason;
};

SessionChoice choose_session(const SessionFacts& facts);

// The value GDK is allowed to open ("x11" or "wayland").
const char* gdk_backend_of(SessionBackend backend);

// The start-up line, "[session] <backend>: <reason>".
std::string session_line(const SessionChoice& choice);

// TARNEL_FORCE_X11 set to anything but "" or "0".
bool force_x11_asked(const char* value);

// The choice for this process: made at the first call from the environment
// and the compositor's registry (wayland/compositor_globals.h), which the
// run function's environment step makes before any thread runs
// (desktop_shell_environment names it in GDK_BACKEND); the same answer,
// read-only, from then on.
const SessionChoice& session_at_start();

}  // namespace tarnel::shell::gtk
