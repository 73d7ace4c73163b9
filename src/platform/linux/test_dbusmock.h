#pragma once
// python3-dbusmock templates standing in for the system services on a
// private bus, for one test: each template runs in its own process (Debian's
// /usr/bin/python3), owns its service's name on the bus and is ended with
// the fixture. The test drives it through the mock's own interface.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/dbus.h"

namespace tarnel::platform::linux_desktop {

inline constexpr const char* kMockIface = "org.freedesktop.DBus.Mock";

class MockService {
 public:
  // Starts `template_name` on the bus at `address` (as its system bus) and
  // waits until `name` has an owner there.
  MockService(Bus& bus, const std::string& address, const std::string& template_name, const std::string& name,
              const std::string& parameters = "")
      : name_(name) {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
      std::vector<const char*> argv{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                                    template_name.c_str()};
      if (!parameters.empty()) {
        argv.push_back("--parameters");
        argv.push_back(parameters.c_str());
      }
      argv.push_back(nullptr);
      execv(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    // Waits for the name (a condition), within a generous deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      auto names = bus.list_names(5000);
      if (names && std::find(names->begin(), names->end(), name) != names->end()) {
        ready_ = true;
        break;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~MockService() { stop(); }
  MockService(const MockService&) = delete;
  MockService& operator=(const MockService&) = delete;

  bool ready() const { return ready_; }
  // Ends the service (its name goes away).
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Waits until `done()` holds (checked every few milliseconds) or a generous
// deadline passes; returns whether it held.
template <typename Done>
bool wait_until(Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace tarnel::platform::linux_desktop
