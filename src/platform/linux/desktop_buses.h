#pragma once
// The session and system buses of a run on the real desktop, connected from
// the first moment of the process on their own threads, and settled before
// the toolkit starts: GTK and WebKit open the session bus (portals), the
// system bus (the network process's connectivity monitor) and the
// accessibility bus (the accessibility bridge) themselves, on their main
// threads and without a time limit, and their web and network processes
// inherit where those buses are. A bus that has not answered within kBusOpenLimitMs is
// therefore hidden from them and from every process we start; our own Bus
// keeps trying it and its facilities attach when it comes.
#include <chrono>
#include <memory>
#include <vector>

#include "common/result.h"
#include "platform/linux/dbus.h"
#include "platform/linux/desktop_platform.h"

namespace tarnel::platform::linux_desktop {

// What a bus becomes for the toolkit when it does not answer: an
// address GLib and libdbus refuse at once, which starts nothing.
inline constexpr const char* kHiddenBusAddress = "disabled:";

struct DesktopBuses {
  Result<std::shared_ptr<Bus>> session = fail(std::string("not connected"));
  Result<std::shared_ptr<Bus>> system = fail(std::string("not connected"));
  // What settling found about a bus that did not answer, for the start-up line.
  std::vector<FacilityState> states;
};

// Starts connecting both buses; returns at once.
DesktopBuses connect_desktop_buses();

// Waits for the buses and, when the toolkit's bridge is on, the
// accessibility bus, all together at most kBusOpenLimitMs from `started`.
// Then, before the toolkit starts (it reads
// the environment; nothing else may run beside this):
// - a session or system bus that did not answer: DBUS_SESSION_BUS_ADDRESS
//   or DBUS_SYSTEM_BUS_ADDRESS becomes kHiddenBusAddress;
// - an accessibility bus that answered: AT_SPI_BUS_ADDRESS names it, so the
//   bridge connects where we checked; one that did not (or none): the
//   bridge is left off (NO_AT_BRIDGE=1), since it would wait for it.
void settle_desktop_buses(DesktopBuses& buses, std::chrono::steady_clock::time_point started);

}  // namespace tarnel::platform::linux_desktop
