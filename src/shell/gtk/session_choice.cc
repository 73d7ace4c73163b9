/*
 * Picks the windowing backend from environment variables and, where it matters, the compositor's
 * own answer. read_session_facts gathers the facts, choose_session turns them into a backend with
 * a reason, and session_at_start keeps that result for the rest of the process.
 */
#include "shell/gtk/session_choice.h"

#include <cstdlib>
#include <string_view>

#include "shell/desktop.h"
#include "shell/gtk/wayland/compositor_globals.h"

namespace tarnel::shell::gtk {

// The checks run in order of precedence: without a Wayland display nothing else is looked at, and
// a forced X11 wins even where the layer shell is offered.
SessionChoice choose_session(const SessionFacts& f) {
  if (!f.wayland_display) return {SessionBackend::X11, "an X11 session"};
  if (f.force_x11) return {SessionBackend::X11, "asked for by TARNEL_FORCE_X11"};
  if (f.layer_shell.value_or(false)) return {SessionBackend::WaylandLayerShell, "the compositor offers the layer shell"};
  // An empty layer_shell means no answer came, which is kept apart from a plain no so that the
  // reason tells them apart; both fall back alike.
  const char* why = f.layer_shell ? "the compositor offers no layer shell" : "the compositor did not answer in time";
  if (f.x11_display) return {SessionBackend::XWayland, why};
  return {SessionBackend::WaylandPlain, std::string(why) + " and there is no X server"};
}

const char* gdk_backend_of(SessionBackend backend) {
  switch (backend) {
    case SessionBackend::WaylandLayerShell:
    case SessionBackend::WaylandPlain:
      return "wayland";
    // Under XWayland the program is still an X11 client, so GDK gets the same backend name as in a
    // real X11 session.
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

// Setting the variable to 0 counts as not asking.
bool force_x11_asked(const char* value) {
  if (value == nullptr) return false;
  std::string_view v(value);
  return !v.empty() && v != "0";
}

namespace {

SessionFacts read_session_facts() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0;
  };
  SessionFacts facts;
  facts.wayland_display = set("WAYLAND_DISPLAY");
  facts.x11_display = set("DISPLAY");
  facts.force_x11 = force_x11_asked(std::getenv("TARNEL_FORCE_X11"));
  // The compositor is asked just when the answer can matter; otherwise choose_session returns
  // before it reads layer_shell.
  if (facts.wayland_display && !facts.force_x11)
    facts.layer_shell = wayland::compositor_offers(std::getenv("WAYLAND_DISPLAY"), "zwlr_layer_shell_v1");
  return facts;
}

}  // namespace

const SessionChoice& session_at_start() {
  // Initialised on the first call, once even if threads race; later changes to the environment
  // have no effect.
  static const SessionChoice choice = choose_session(read_session_facts());
  return choice;
}

}  // namespace tarnel::shell::gtk

namespace tarnel::shell {

std::optional<std::string> desktop_shell_keeps_strip() {
  if (gtk::session_at_start().backend != gtk::SessionBackend::WaylandLayerShell) return std::nullopt;
  return std::string("Wayland layer surface's exclusive zone");
}

}  // namespace tarnel::shell
