/*
 * Swaps compositor-backed objects into a Platform that other code has already filled, and records
 * each outcome by name in the list of states. One connection lists the globals and then goes to
 * the foreground object; a second one serves the screen. The previous window and process objects
 * live on inside the new wrappers. A facility that fails still installs its object or a
 * BlindScreen, so no XWayland answer shows through.
 */
#include "platform/linux/wayland/wayland_desktop.h"

#include <algorithm>

#include "platform/linux/proc_processes.h"
#include "platform/linux/wayland/app_id_program.h"
#include "platform/linux/wayland/screencopy_screen.h"
#include "platform/linux/wayland/toplevel_foreground.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr std::string_view kOfNote[] = {"zwlr_layer_shell_v1", "zwlr_foreign_toplevel_manager_v1",
                                        "zwlr_screencopy_manager_v1", "org_kde_kwin_blur_manager"};

// Replaces the state of `name`, or adds it.
void set_state(std::vector<FacilityState>& states, FacilityState state) {
  // The name is the key: a replaced entry keeps its place in the list but loses its old detail.
  auto it = std::ranges::find(states, state.name, &FacilityState::name);
  if (it == states.end()) states.push_back(std::move(state));
  else *it = std::move(state);
}

}  // namespace

// Walks the table, not the offer, so the result has the table's order and names a global once even
// if it is offered twice.
std::vector<std::string> wayland_globals_of_note(const std::vector<std::string>& offered) {
  std::vector<std::string> out;
  for (auto name : kOfNote)
    if (std::ranges::find(offered, name) != offered.end()) out.emplace_back(name);
  return out;
}

void adopt_wayland_desktop(Platform& base, std::vector<FacilityState>& states) {
  std::string display = wayland_display_from_environment();
  if (!display.empty()) adopt_wayland_desktop(base, states, display);
}

void adopt_wayland_desktop(Platform& base, std::vector<FacilityState>& states, const std::string& display) {
  auto first = WaylandConnection::open(display);
  if (!first) {
    states.push_back({"wayland", false, first.error()});
    // Nothing can be read of a compositor we cannot reach.
    base.screen = std::make_shared<BlindScreen>();
    set_state(states, {"backdrop", false, "no connection to the compositor: nothing behind the tarnel can be seen"});
    return;
  }
  // The globals are copied out now because the connection is moved into the foreground object
  // below.
  std::vector<std::string> offered;
  for (const auto& g : (*first)->globals()) offered.push_back(g.interface);
  std::string noted;
  for (const auto& name : wayland_globals_of_note(offered)) noted += (noted.empty() ? "" : ", ") + name;
  states.push_back({"wayland", true, display + (noted.empty() ? "" : ": " + noted)});

  // The toplevel list replaces the X11 path's view, which on a Wayland
  // session sees XWayland's windows only; without a list there is no
  // foreground program.
  auto foreground = std::make_shared<ToplevelForeground>(
      base.windows, std::move(*first), [](const std::string& app_id) { return program_of_app_id(app_id, xdg_data_folders()); });
  base.windows = foreground;
  // Shares the foreground object with base.windows, so a process id handed out there can be
  // resolved here to the toplevel's program.
  base.processes = std::make_shared<ToplevelPrograms>(
      base.processes ? base.processes : std::make_shared<ProcProcesses>(), foreground);
  if (auto why = foreground->error(); why.empty())
    set_state(states, {"foreground program", true, "Wayland zwlr_foreign_toplevel_manager_v1, desktop entries"});
  else
    set_state(states, {"foreground program", false, why});

  // The first connection has been given away, so the screen needs another, and this open can fail
  // by itself.
  auto copier = WaylandConnection::open(display);
  // A failed open is turned into the same Result type as a failed create, so one branch below
  // handles both.
  auto screen = copier ? ScreencopyScreen::create(std::move(*copier))
                       : Result<std::shared_ptr<ScreencopyScreen>>(fail(copier.error()));
  if (screen) {
    base.screen = *screen;
    set_state(states, {"backdrop", true, "Wayland zwlr_screencopy_manager_v1"});
  } else {
    base.screen = std::make_shared<BlindScreen>();
    set_state(states, {"backdrop", false, screen.error() + ": nothing behind the tarnel can be seen"});
  }

  // XDND on XWayland tells of drags from X11 programs only.
  auto drags = std::ranges::find(states, std::string("file drags"), &FacilityState::name);
  // Searched for only after the set_state calls, whose push_back could invalidate the iterator. An
  // entry already there keeps its real flag and gains text: "X11 XDND selection, XFixes" becomes
  // "X11 XDND selection, XFixes; X11 programs only, drags from ...".
  std::string wayland_drags = "drags from Wayland programs are seen only as they enter the tarnel";
  if (drags == states.end()) states.push_back({"file drags", false, wayland_drags});
  else if (drags->real) drags->detail += "; X11 programs only, " + wayland_drags;
  else drags->detail += "; " + wayland_drags;
}

}  // namespace tarnel::platform::linux_desktop
