/*
 * Chooses the bus addresses that toolkits see in their environment, and opens the program's own
 * session and system connections. toolkit_bus_environment() hides a bus that has no address or did
 * not answer, while connect_desktop_buses() tries every address it has, whatever the verdict, and
 * records which buses had answered. take_up_late_buses() takes that result and, once a bus that
 * had not answered connects, puts its real address in the process environment and tells the
 * caller.
 */
#include "platform/linux/buses/desktop_buses.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace tarnel::platform::linux_desktop {

std::vector<EnvironmentSetting> toolkit_bus_environment(const BusAddresses& addresses, const BusVerdict& verdict) {
  std::vector<EnvironmentSetting> out;
  auto bus = [&](const char* variable, const Result<std::string>& address, const Status& answered) {
    // Needs both an address and an answer: a known address whose bus stayed silent is hidden too,
    // until it is taken up late.
    out.push_back({variable, address && answered ? *address : std::string(kHiddenBusAddress)});
  };
  bus("DBUS_SESSION_BUS_ADDRESS", addresses.session, verdict.session);
  bus("DBUS_SYSTEM_BUS_ADDRESS", addresses.system, verdict.system);
  const auto& a11y = verdict.accessibility;
  // Two layers: the outer is empty when there is no verdict on accessibility, the inner holds an
  // address or an error. Both failures turn the bridge off, but only an error is reported as a
  // state in connect_desktop_buses().
  if (a11y && *a11y) {
    out.push_back({"AT_SPI_BUS_ADDRESS", **a11y});
    out.push_back({"WEBKIT_A11Y_BUS_ADDRESS", **a11y});
  } else {
    out.push_back({"NO_AT_BRIDGE", "1"});
    // WebKit's main process asks for the address itself, GTK's bridge or
    // not, unless this names one; its web processes take theirs from the
    // second, where an empty one connects nowhere.
    out.push_back({"AT_SPI_BUS_ADDRESS", kHiddenBusAddress});
    out.push_back({"WEBKIT_A11Y_BUS_ADDRESS", ""});
  }
  return out;
}

DesktopBuses connect_desktop_buses(const BusAddresses& addresses, const BusVerdict& verdict) {
  DesktopBuses buses;
  auto connect = [](const Result<std::string>& address) -> Result<std::shared_ptr<Bus>> {
    if (!address) return fail(address.error());
    return Bus::connect_address(*address);
  };
  buses.session = connect(addresses.session);
  buses.system = connect(addresses.system);
  buses.session_answered = bool(verdict.session);
  buses.system_answered = bool(verdict.system);
  if (addresses.session) buses.session_address = *addresses.session;
  if (addresses.system) buses.system_address = *addresses.system;
  // A bus that is not there at all is said by the facilities that need it;
  // one that did not answer in time is awaited.
  auto awaited = [](const char* name, const Status& answer) {
    return FacilityState{name, false, answer.error() + "; taken up when it answers", true};
  };
  if (addresses.session && !verdict.session) buses.states.push_back(awaited("session bus", verdict.session));
  if (addresses.system && !verdict.system) buses.states.push_back(awaited("system bus", verdict.system));
  if (verdict.accessibility && !*verdict.accessibility)
    buses.states.push_back({"accessibility bridge", false, verdict.accessibility->error()});
  return buses;
}

namespace {

void take_up_when_connected(const Result<std::shared_ptr<Bus>>& bus, bool answered, LateBus which,
                            const char* variable, const std::string& address,
                            const std::shared_ptr<std::function<void(LateBus)>>& taken_up) {
  // A bus that had answered needs no late step, and one without a Bus object can never connect.
  if (!bus || answered) return;
  // Shared by the connect handler and the direct check below, which may both fire; on_connect
  // handlers also run again after a reconnect. Only the first exchange sees false and goes on.
  auto once = std::make_shared<std::atomic<bool>>(false);
  auto take_up = [once, which, variable, address, taken_up] {
    if (once->exchange(true)) return;
    // Done before the callback, so that whatever it starts finds the real address. A failure is
    // printed and the callback still runs.
    if (auto replaced = replace_process_variable(variable, address); !replaced)
      std::fprintf(stderr, "bus: %s\n", replaced.error().c_str());
    (*taken_up)(which);
  };
  (*bus)->on_connect(take_up);
  // Connected before the handler was in place: taken up now.
  if ((*bus)->connected()) take_up();
}

}  // namespace

void take_up_late_buses(const DesktopBuses& buses, std::function<void(LateBus)> taken_up) {
  // One callback serves both buses, kept alive by their handlers after this function returns; it
  // runs at most once for each bus.
  auto shared = std::make_shared<std::function<void(LateBus)>>(std::move(taken_up));
  take_up_when_connected(buses.session, buses.session_answered, LateBus::Session, "DBUS_SESSION_BUS_ADDRESS",
                         buses.session_address, shared);
  take_up_when_connected(buses.system, buses.system_answered, LateBus::System, "DBUS_SYSTEM_BUS_ADDRESS",
                         buses.system_address, shared);
}

const char* late_bus_name(LateBus bus) { return bus == LateBus::Session ? "session bus" : "system bus"; }

}  // namespace tarnel::platform::linux_desktop
