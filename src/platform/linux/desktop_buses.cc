/*
 * Connects the session and system bus side by side, then settles which of them the process goes on
 * with. connect_desktop_buses() only starts the attempts; settle_desktop_buses() waits for them
 * against one deadline counted from `started` and leaves its findings in environment variables and
 * buses.states. The accessibility bus is probed on a task of its own meanwhile.
 */
#include "platform/linux/desktop_buses.h"

#include <cstdlib>
#include <future>
#include <string>

#include "platform/linux/dbus_values.h"

namespace tarnel::platform::linux_desktop {

namespace {

using SteadyClock = std::chrono::steady_clock;

int ms_left(SteadyClock::time_point deadline) {
  // Cut to whole milliseconds and held at 0: GDBus reads a timeout of -1 as its own default, so a
  // passed deadline must not come out negative.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return int(std::max<int64_t>(left, 0));
}

bool bridge_off() {
  const char* off = std::getenv("NO_AT_BRIDGE");
  return off && std::string(off) == "1";
}

// Where the accessibility bus is, as the bridge would find it: its variable,
// else the launcher's answer on the session bus.
Result<std::string> accessibility_address(Bus& session, SteadyClock::time_point deadline) {
  if (const char* set = std::getenv("AT_SPI_BUS_ADDRESS"); set && *set) return std::string(set);
  int left = ms_left(deadline);
  if (left == 0) return fail(std::string("no time left to ask for it"));
  auto reply = session.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, left);
  if (!reply) return fail(reply.error());
  return string_or(reply->child(0), "");
}

// Whether the accessibility bus answers before `deadline`; its address when it does.
Result<std::string> answering_accessibility_bus(Bus& session, SteadyClock::time_point deadline) {
  auto address = accessibility_address(session, deadline);
  if (!address) return fail(address.error());
  // This connection is only a probe: it is dropped on return and the address alone is kept.
  auto bus = Bus::connect_address(*address);
  if (!bus) return fail(bus.error());
  if (auto s = (*bus)->wait_connected(deadline); !s) return fail(s.error());
  return address;
}

}  // namespace

DesktopBuses connect_desktop_buses() {
  DesktopBuses buses;
  buses.session = Bus::connect(G_BUS_TYPE_SESSION);
  buses.system = Bus::connect(G_BUS_TYPE_SYSTEM);
  return buses;
}

void settle_desktop_buses(DesktopBuses& buses, SteadyClock::time_point started) {
  // The time is shared, not granted to each bus: when the session bus takes 1500 of the 2000 ms,
  // 500 are left for the rest.
  auto deadline = started + std::chrono::milliseconds(kBusOpenLimitMs);
  bool session_answers = false;
  if (buses.session) {
    auto s = (*buses.session)->wait_connected(deadline);
    session_answers = bool(s);
    if (!s) {
      buses.states.push_back({"session bus", false, s.error()});
      setenv("DBUS_SESSION_BUS_ADDRESS", kHiddenBusAddress, 1);
    }
  }
  // The accessibility bus is tried while the system bus is waited for.
  bool check_bridge = !bridge_off() && session_answers;
  std::future<Result<std::string>> a11y;
  // check_bridge implies that buses.session holds a bus, so it may be dereferenced; the task keeps
  // a reference of its own.
  if (check_bridge)
    a11y = std::async(std::launch::async, [session = *buses.session, deadline] {
      return answering_accessibility_bus(*session, deadline);
    });
  if (buses.system) {
    if (auto s = (*buses.system)->wait_connected(deadline); !s) {
      buses.states.push_back({"system bus", false, s.error()});
      setenv("DBUS_SYSTEM_BUS_ADDRESS", kHiddenBusAddress, 1);
    }
  }
  if (bridge_off()) return;
  // get() is reached only where a task was started; calling it on an empty future is undefined.
  auto answer = check_bridge ? a11y.get() : Result<std::string>(fail(std::string("no session bus")));
  if (answer) {
    setenv("AT_SPI_BUS_ADDRESS", answer->c_str(), 1);
  } else {
    // A bridge that was not tried gets no entry of its own, but it is switched off all the same.
    if (check_bridge) buses.states.push_back({"accessibility bridge", false, answer.error()});
    setenv("NO_AT_BRIDGE", "1", 1);
  }
}

}  // namespace tarnel::platform::linux_desktop
