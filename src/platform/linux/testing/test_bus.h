#pragma once
// A private D-Bus daemon for one test: its own socket in a fresh folder,
// ended with the fixture. Stands in for the session or the system bus.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/linux/buses/dbus.h"
#include "platform/linux/testing/test_child.h"

namespace tarnel::platform::linux_desktop {

// A Unix socket listening at `path`, for a test's stand-in of a bus that
// misbehaves: the kernel queues connections until the test accepts them.
inline int listening_unix_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  listen(fd, 64);
  return fd;
}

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

// A connection to a test's own bus. The product gives a bus kBusOpenLimitMs
// to say hello; a test's daemon on a loaded machine, under a sanitiser, may
// take longer, so a test waits for the connection itself, up to the
// attempt's own limit.
inline Result<std::shared_ptr<Bus>> open_test_bus(const std::string& address) {
  return Bus::open_address(address, kBusAttemptLimitMs);
}

// This process's resident memory now, in MiB.
inline uint64_t resident_mib() {
  std::ifstream in("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  in >> size >> resident;
  return resident * uint64_t(sysconf(_SC_PAGESIZE)) >> 20;
}

// A test on a private bus of its own, with our connection to it.
class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon_.ready()) << "dbus-daemon did not start";
    auto bus = open_test_bus(daemon_.address());
    ASSERT_TRUE(bus) << bus.error();
    bus_ = *bus;
  }
  PrivateBus daemon_;
  std::shared_ptr<Bus> bus_;
};

}  // namespace tarnel::platform::linux_desktop
