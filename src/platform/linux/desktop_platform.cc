#include "platform/linux/desktop_platform.h"

#include <chrono>

#include "platform/linux/atspi_clock.h"
#include "platform/linux/buses/desktop_buses.h"
#include "platform/linux/media/media_desktop.h"
#include "platform/linux/status/status_facilities.h"
#include "platform/linux/wayland/wayland_desktop.h"
#include "platform/linux/x11/x11_desktop.h"

namespace tarnel::platform::linux_desktop {

std::vector<FacilityState> adopt_desktop(Platform& base, const DesktopBuses& buses) {
  // A bus that answered when it was tried answers ours in moments: it is
  // waited for, so that the start-up line says what is real. One that had
  // not answered is used as it is: its facilities attach when it comes.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusOpenLimitMs);
  if (buses.session && buses.session_answered) (void)(*buses.session)->wait_connected(deadline);
  if (buses.system && buses.system_answered) (void)(*buses.system)->wait_connected(deadline);
  std::vector<FacilityState> states = buses.states;
  const auto& session = buses.session;
  const auto& system = buses.system;
  // Each facility of the desktop adds itself here: it replaces its members of
  // `base` when its service answers, and pushes what it found either way.
  adopt_media(base, states, session);
  adopt_status(base, states, machine_status_sources(system ? *system : nullptr));
  adopt_x11_desktop(base, states);
  // After the X11 path: on a Wayland session it sees XWayland's windows only.
  adopt_wayland_desktop(base, states);
  adopt_clock_app(base, states, session);
  return states;
}

std::string describe(const std::vector<FacilityState>& states) {
  std::string real, absent, awaited;
  for (const auto& s : states) {
    std::string& list = s.real ? real : s.awaited ? awaited : absent;
    if (!list.empty()) list += ", ";
    list += s.name;
    if (!s.detail.empty()) list += " (" + s.detail + ")";
  }
  std::string line = "real: " + (real.empty() ? std::string("none") : real);
  if (!awaited.empty()) line += "; awaited: " + awaited;
  line += "; absent: " + (absent.empty() ? std::string("none") : absent);
  return line;
}

}  // namespace tarnel::platform::linux_desktop
