/*
 * Fills a Platform with X11-backed objects, one facility after another, and appends a state for
 * each name whether it succeeded or not. The process list is set before the display is tried, so
 * it is there without one. After the first connection opens, the strip and the drags succeed or
 * fail independently, and a failure leaves the base's own object in place.
 */
#include "platform/linux/x11/x11_desktop.h"

#include "platform/linux/x11/ewmh_foreground.h"
#include "platform/linux/proc_processes.h"
#include "platform/linux/x11/strut_app_bar.h"
#include "platform/linux/x11/xdnd_file_drags.h"

namespace tarnel::platform::linux_desktop {

void adopt_x11_desktop(Platform& base, std::vector<FacilityState>& states) {
  // The process list is the system's own wherever the display is.
  base.processes = std::make_shared<ProcProcesses>();

  auto foreground = XConnection::open();
  if (!foreground) {
    // One failed open answers for all three, so each gets the same error and no further open is
    // tried.
    for (const char* name : {"foreground program", "reserved strip", "file drags"})
      states.push_back({name, false, foreground.error()});
    return;
  }
  // Wraps the current base.windows, which must be passed in before it is replaced below.
  auto windows = std::make_shared<EwmhForeground>(base.windows, std::move(*foreground));
  states.push_back({"foreground program", true,
                    windows->manager_announces_active_window()
                        ? "X11 _NET_ACTIVE_WINDOW, /proc"
                        : "X11 _NET_ACTIVE_WINDOW, /proc; no window manager keeps it yet"});
  base.windows = windows;

  if (auto strut = XConnection::open()) {
    base.app_bar = std::make_shared<StrutAppBar>(std::move(*strut));
    states.push_back({"reserved strip", true, "X11 _NET_WM_STRUT_PARTIAL"});
  } else {
    states.push_back({"reserved strip", false, strut.error()});
  }

  auto drags = XConnection::open();
  auto file_drags = drags ? XdndFileDrags::create(std::move(*drags))
                          : Result<std::unique_ptr<XdndFileDrags>>(fail(drags.error()));
  if (file_drags) {
    base.file_drags = std::move(*file_drags);
    states.push_back({"file drags", true, "X11 XDND selection, XFixes"});
  } else {
    states.push_back({"file drags", false, file_drags.error()});
  }
}

}  // namespace tarnel::platform::linux_desktop
