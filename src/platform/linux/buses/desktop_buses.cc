#include "platform/linux/buses/desktop_buses.h"

#include <string>

namespace tarnel::platform::linux_desktop {

std::vector<EnvironmentSetting> toolkit_bus_environment(const BusAddresses& addresses, const BusVerdict& verdict) {
  std::vector<EnvironmentSetting> out;
  auto bus = [&](const char* variable, const Result<std::string>& address, const Status& answered) {
    out.push_back({variable, address && answered ? *address : std::string(kHiddenBusAddress)});
  };
  bus("DBUS_SESSION_BUS_ADDRESS", addresses.session, verdict.session);
  bus("DBUS_SYSTEM_BUS_ADDRESS", addresses.system, verdict.system);
  const auto& a11y = verdict.accessibility;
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
  // A bus that is not there at all is said by the facilities that need it.
  if (addresses.session && !verdict.session) buses.states.push_back({"session bus", false, verdict.session.error()});
  if (addresses.system && !verdict.system) buses.states.push_back({"system bus", false, verdict.system.error()});
  if (verdict.accessibility && !*verdict.accessibility)
    buses.states.push_back({"accessibility bridge", false, verdict.accessibility->error()});
  return buses;
}

}  // namespace tarnel::platform::linux_desktop
