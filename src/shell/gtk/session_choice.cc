#include "shell/gtk/session_choice.h"

#include <string_view>

namespace tarnel::shell::gtk {

SessionChoice choose_session(const SessionFacts& f) {
  if (!f.wayland_display) return {SessionBackend::X11, "an X11 session"};
  if (f.force_x11) return {SessionBackend::X11, "asked for by TARNEL_FORCE_X11"};
  if (f.layer_shell.value_or(false)) return {SessionBackend::WaylandLayerShell, "the compositor offers the layer shell"};
  const char* why = f.layer_shell ? "the compositor offers no layer shell" : "the compositor did not answer in time";
  if (f.x11_display) return {SessionBackend::XWayland, why};
  return {SessionBackend::WaylandPlain, std::string(why) + " and there is no X server"};
}

const char* gdk_backend_of(SessionBackend backend) {
  switch (backend) {
    case SessionBackend::WaylandLayerShell:
    case SessionBackend::WaylandPlain:
      return "wayland";
    case SessionBackend::X11:
    case SessionBackend::XWayland:
      break;
  }
  return "x11";
}

std::string session_line(const SessionChoice& choice) {
  const char* name = "x11";
  switch (choice.backend) {
    case SessionBackend::X11: name = "x11"; break;
    case SessionBackend::WaylandLayerShell: name = "wayland layer-shell"; break;
    case SessionBackend::XWayland: name = "xwayland"; break;
    case SessionBackend::WaylandPlain: name = "wayland"; break;
  }
  return std::string("[session] ") + name + ": " + choice.reason;
}

bool force_x11_asked(const char* value) {
  if (value == nullptr) return false;
  std::string_view v(value);
  return !v.empty() && v != "0";
}

}  // namespace tarnel::shell::gtk
