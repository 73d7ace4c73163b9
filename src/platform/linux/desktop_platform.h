#pragma once
// The real Linux desktop behind the seam. A run that names no scenario starts
// from a base platform whose facilities answer as a machine without them
// (no media session, no battery, …) and lays over it, facility by facility,
// the desktop's own service wherever the machine offers one. Never simulated
// data: what the machine lacks stays absent.
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarnel::platform::linux_desktop {

// What one facility turned out to be on this machine.
struct FacilityState {
  std::string name;    // "media sessions", "sound", "power", …
  bool real = false;   // the desktop's service serves it
  std::string detail;  // the service it uses, or why it is absent
  // Not there yet, and taken up when it comes (a bus that did not answer in
  // time): said apart from what is absent for the run.
  bool awaited = false;
};

struct DesktopBuses;

// Replaces the members of `base` that the desktop serves, over the buses
// settled at start (desktop_buses.h), and says, for every facility it looked
// for, what it found. Called once, on the main thread, before any worker
// reads the platform.
std::vector<FacilityState> adopt_desktop(Platform& base, const DesktopBuses& buses);

// One line for standard error, e.g.
// "real: sound (pulse: …); absent: power (no UPower on the system bus)".
std::string describe(const std::vector<FacilityState>& states);

}  // namespace tarnel::platform::linux_desktop
