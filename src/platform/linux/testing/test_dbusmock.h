#pragma once
// python3-dbusmock templates standing in for the system services on a
// private bus, for one test: each template runs in its own process (Debian's
// /usr/bin/python3), owns its service's name on the bus and is ended with
// the fixture. The test drives it through the mock's own interface.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/buses/dbus.h"
#include "platform/linux/testing/test_child.h"

namespace tarnel::platform::linux_desktop {

inline constexpr const char* kMockIface = "org.freedesktop.DBus.Mock";

class MockService {
 public:
  // Starts `template_name` on the bus at `address` (as its system bus) and
  // waits until `name` has an owner there.
  MockService(Bus& bus, const std::string& address, const std::string& template_name, const std::string& name,
              const std::string& parameters = "")
      : name_(name) {
    std::vector<std::string> argv{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", template_name};
    if (!parameters.empty()) {
      argv.push_back("--parameters");
      argv.push_back(parameters);
    }
    service_ = Child(argv, {{"DBUS_SYSTEM_BUS_ADDRESS", address}});
    // Waits for the name (a condition), or for the service to give up.
    wait_until([&] {
      auto names = bus.list_names(5000);
      ready_ = names && std::find(names->begin(), names->end(), name) != names->end();
      return ready_ || !service_.running();
    });
  }
  ~MockService() { stop(); }
  MockService(const MockService&) = delete;
  MockService& operator=(const MockService&) = delete;

  bool ready() const { return ready_; }
  // Ends the service (its name goes away).
  void stop() { service_.end(); }

 private:
  std::string name_;
  Child service_;
  bool ready_ = false;
};

}  // namespace tarnel::platform::linux_desktop
