#pragma once
// The session, system and accessibility buses of a run on the real desktop.
// GTK and WebKit open them themselves (portals, the network process's
// connectivity monitor, the accessibility bridge), on their main threads and
// without a time limit, and where there is no session bus they start one of
// their own (dbus-launch, an accessibility bus launcher) that outlives us;
// their web and network processes inherit where the buses are. So at
// start-up every bus is tried against one deadline (bus_probe.h), and the
// process environment then tells GTK, WebKit and their processes where the
// buses that answered are, and hides every other. Our own Bus connects to
// the addresses as they came: its facilities attach when a late bus comes.
#include <functional>
#include <memory>
#include <vector>

#include "common/process_environment.h"
#include "common/result.h"
#include "platform/linux/buses/bus_probe.h"
#include "platform/linux/buses/dbus.h"
#include "platform/linux/desktop_platform.h"

namespace tarnel::platform::linux_desktop {

// What a bus becomes for the toolkit when it does not answer: an
// address GLib and libdbus refuse at once, which starts nothing.
inline constexpr const char* kHiddenBusAddress = "disabled:";

// The settings that tell the toolkit what answered, for the process's one
// environment step:
// - a session or system bus that answered: DBUS_SESSION_BUS_ADDRESS or
//   DBUS_SYSTEM_BUS_ADDRESS names the address that was tried; one that did
//   not, or none at all: the variable becomes kHiddenBusAddress, so nothing
//   waits for it and nothing starts a bus in its place;
// - an accessibility bus that answered: AT_SPI_BUS_ADDRESS names it for GTK's
//   bridge and WEBKIT_A11Y_BUS_ADDRESS for WebKit's, so neither asks its
//   launcher again; otherwise (or with the bridge off) GTK's bridge is left
//   off (NO_AT_BRIDGE=1), and WebKit, which asks on its main thread with a
//   limit of 30 s whatever GTK does, finds the accessibility bus hidden
//   (AT_SPI_BUS_ADDRESS) and gives its web processes none.
std::vector<EnvironmentSetting> toolkit_bus_environment(const BusAddresses& addresses, const BusVerdict& verdict);

struct DesktopBuses {
  Result<std::shared_ptr<Bus>> session = fail(std::string("not connected"));
  Result<std::shared_ptr<Bus>> system = fail(std::string("not connected"));
  // Whether the bus answered when it was tried: ours then answers in moments.
  bool session_answered = false;
  bool system_answered = false;
  // The addresses our buses connect to, which the toolkit is told of once a
  // bus hidden from it answers.
  std::string session_address, system_address;
  // What trying found about a bus that did not answer, for the start-up line.
  std::vector<FacilityState> states;
};

// Starts connecting our own buses to the addresses as they came; returns at
// once. After the environment step: the buses' threads read it. A session or
// system bus that has an address and did not answer in time (or was not
// tried, the probe having failed to run) is awaited: our own connection
// keeps trying it (each attempt bounded, the rests between them doubling up
// to a minute), and take_up_late_buses tells the toolkit once it answers.
DesktopBuses connect_desktop_buses(const BusAddresses& addresses, const BusVerdict& verdict);

enum class LateBus { Session, System };

// For each awaited bus: once our own connection to it is made, its
// variable (DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS) names it
// again in place of kHiddenBusAddress, so that GLib's g_bus_get and the web
// engine's processes started from then on reach it, and `taken_up` runs,
// once per bus, on that bus's thread. The accessibility bridge, which GTK
// and WebKit decide on at start, is not taken up. Call once, with the
// buses' owner keeping them.
void take_up_late_buses(const DesktopBuses& buses, std::function<void(LateBus)> taken_up);

// How a bus taken up late is told in the log.
const char* late_bus_name(LateBus bus);

}  // namespace tarnel::platform::linux_desktop
