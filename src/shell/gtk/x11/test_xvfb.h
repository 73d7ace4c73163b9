#pragma once
// Test helper: an X server of the test's own (Xvfb), ended with the object,
// and with the test should it die (common/test_process.h).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_process.h"

namespace tarnel::shell::gtk::testing {

// An X server of the test's own, 320 x 200 with a white root window. One at
// a time across test processes: servers starting together now and then left
// one running but unreachable.
class Xvfb {
 public:
  Xvfb() {
    // A server now and then starts on a number another server is still
    // letting go, and cannot be reached: it is kept running while the next
    // one starts, so that one takes another number, and ended after.
    std::vector<pid_t> unreachable;
    for (int attempt = 0; attempt < 5 && name_.empty(); ++attempt) {
      auto [pid, name] = start();
      if (name.empty()) {
        stop(pid);
        break;  // no Xvfb to run
      }
      if (reachable(name)) {
        pid_ = pid;
        name_ = name;
      } else {
        unreachable.push_back(pid);
      }
    }
    for (pid_t pid : unreachable) stop(pid);
  }
  ~Xvfb() { stop(pid_); }
  const std::string& name() const { return name_; }

 private:
  // No reset when the last client leaves: a connection made during the
  // reset would be refused.
  static std::pair<pid_t, std::string> start() {
    return tarnel::testing::start_test_x_server({"-screen", "0", "320x200x24", "-wr", "-noreset", "-nolisten", "tcp"});
  }
  static bool reachable(const std::string& name) {
    xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
    bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
  }
  static void stop(pid_t pid) { tarnel::testing::end_test_program(pid); }

  // One server at a time across test processes (the desktop tests take the
  // same lock); taken first, let go last.
  tarnel::testing::DisplayStartLock lock_;
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace tarnel::shell::gtk::testing
