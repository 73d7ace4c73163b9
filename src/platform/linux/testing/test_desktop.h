#pragma once
// Test helper: an X display of the test's own (Xvfb, 800 x 600) with a real
// EWMH window manager (openbox) on it, and programs started on it; all ended
// with the object, whatever the outcome, and with the test should it die
// (common/test_process.h). Waits are for conditions: the
// display's number, the manager's check window.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/test_process.h"
#include "platform/linux/testing/test_child.h"
#include "platform/linux/x11/x_connection.h"

namespace tarnel::platform::linux_desktop::testing {

using platform::linux_desktop::wait_until;

class TestDesktop {
 public:
  // What run() waits for a program at most: far more than any takes here
  // (xdotool, gdbus), even under a sanitizer on a loaded machine.
  static constexpr std::chrono::seconds kRunLimit{30};

  explicit TestDesktop(bool window_manager = true) {
    char tmpl[] = "/tmp/tarnel-desktop-XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    // Another user's server starting at the same moment may take the number
    // ours chose, and ours ends: it is started again then.
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
      auto [xvfb, name] = tarnel::testing::start_test_x_server(
          {"-screen", "0", "800x600x24", "-noreset", "-nolisten", "tcp"}, dir_ + "/xvfb-" + std::to_string(attempt) + ".log");
      if (xvfb > 0) pids_.push_back(xvfb);
      display_ = name;
      if (!display_.empty() && !XConnection::open(display_)) display_.clear();
    }
    if (display_.empty() || !window_manager) return;
    // openbox reads its settings from a home of its own: nothing of the user's.
    auto x = XConnection::open(display_);
    if (!x) return;
    auto& c = **x;
    // Now and then openbox gives up at once on a loaded machine: started
    // again then, a few times.
    for (int attempt = 0; attempt < 3 && !manager_; ++attempt) {
      pid_t wm = start({"openbox", "--sm-disable"}, dir_ + "/openbox.log");
      bool ended = false;
      manager_ = wait_until([&] {
        auto check = c.property32(c.root(), c.atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
        if (check && !check->empty()) return true;
        ended = waitpid(wm, nullptr, WNOHANG) == wm;
        return ended;
      }) && !ended;
      if (ended) std::erase(pids_, wm);
    }
  }
  ~TestDesktop() {
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) tarnel::testing::end_test_program(*it);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  const std::string& display() const { return display_; }
  const std::string& dir() const { return dir_; }
  // The window manager runs and announced itself.
  bool managed() const { return manager_; }
  // What the window manager wrote (and, when no display started, what each
  // X server tried wrote), for a failure's message.
  std::string manager_log() const {
    auto text_of = [](const std::string& file) {
      std::ifstream in(file);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    if (!display_.empty()) return text_of(dir_ + "/openbox.log");
    std::string out;
    for (int attempt = 0; attempt < 5; ++attempt) out += text_of(dir_ + "/xvfb-" + std::to_string(attempt) + ".log");
    return out;
  }

  // The managed window (the manager's _NET_CLIENT_LIST) that `pred` picks, 0
  // until there is one.
  xcb_window_t client(XConnection& c, const std::function<bool(xcb_window_t)>& pred) {
    auto list = c.property32(c.root(), c.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 1024);
    if (list)
      for (uint32_t w : *list)
        if (pred(w)) return w;
    return 0;
  }
  // The managed window of a process (its _NET_WM_PID), once it has one.
  xcb_window_t client_of(XConnection& c, pid_t pid) {
    xcb_window_t found = 0;
    wait_until([&] {
      found = client(c, [&](xcb_window_t w) {
        auto p = c.property32(w, c.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
        return p && !p->empty() && (*p)[0] == uint32_t(pid);
      });
      return found != 0;
    });
    return found;
  }

  // Starts a program on the display; ended with the object (or by end()).
  // `output` (when given) takes what the program writes.
  pid_t start(const std::vector<std::string>& argv, const std::string& output = {}) {
    pid_t pid = tarnel::testing::start_test_program({argv,
                                                     {{"DISPLAY", display_},
                                                      {"HOME", dir_},
                                                      {"XDG_CONFIG_HOME", dir_ + "/config"},
                                                      {"GDK_BACKEND", "x11"},
                                                      {"NO_AT_BRIDGE", "1"},
                                                      // The helpers are not under test: a sanitized
                                                      // build's drag source reports GTK's own races.
                                                      {"TSAN_OPTIONS", "report_bugs=0"}},
                                                     output,
                                                     -1,
                                                     SIGTERM});
    if (pid > 0) pids_.push_back(pid);
    return pid;
  }
  // Runs a program to its end; its exit status, or -1 when it did not start,
  // was killed, or did not end within `limit` (then it is ended, and said so
  // on the error output).
  int run(const std::vector<std::string>& argv, std::chrono::milliseconds limit = kRunLimit) {
    pid_t pid = start(argv);
    if (pid <= 0) return -1;
    int status = -1;
    if (!tarnel::testing::reap_within(pid, limit, &status)) {
      std::cerr << argv[0] << " did not end within " << limit.count() << " ms: ended\n";
      tarnel::testing::end_test_program(pid);
      status = -1;
    }
    std::erase(pids_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends a program started here (killed when it does not end when told).
  void end(pid_t pid) {
    tarnel::testing::end_test_program(pid);
    std::erase(pids_, pid);
  }

 private:
  std::string dir_, display_;
  std::vector<pid_t> pids_;
  bool manager_ = false;
  // One display at a time across test processes (the shell's tests take the
  // same lock); taken first, let go last.
  tarnel::testing::DisplayStartLock lock_;
};

}  // namespace tarnel::platform::linux_desktop::testing
