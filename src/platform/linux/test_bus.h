#pragma once
// A private D-Bus daemon for one test: its own socket in a fresh folder,
// ended with the fixture. Stands in for the session or the system bus.
#include <filesystem>
#include <string>

#include "platform/linux/test_child.h"

namespace tarnel::platform::linux_desktop {

class PrivateBus {
 public:
  PrivateBus() : dir_(fresh_folder("bus")), socket_(dir_ + "/bus"), address_("unix:path=" + socket_) {
    daemon_ = Child({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_});
    // Ready once the socket takes a connection: waits for the daemon, not a time.
    wait_until([&] { return socket_answers(socket_); });
  }
  ~PrivateBus() {
    daemon_.end();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  bool ready() const { return socket_answers(socket_); }

 private:
  std::string dir_, socket_, address_;
  Child daemon_;
};

}  // namespace tarnel::platform::linux_desktop
