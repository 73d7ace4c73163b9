#pragma once
// Test helper: an X display of the test's own (Xvfb, 800 x 600) with a real
// EWMH window manager (openbox) on it, and programs started on it; all ended
// with the object, whatever the outcome. Waits are for conditions: the
// display's number, the manager's check window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/x_connection.h"

namespace tarnel::platform::linux_desktop::testing {

// Polls `ok` until it holds or `limit` passes.
inline bool wait_until(const std::function<bool()>& ok, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ok()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class TestDesktop {
 public:
  explicit TestDesktop(bool window_manager = true) {
    // One display starting at a time across test processes (the shell's
    // tests take the same lock): servers starting together now and then
    // left one unreachable.
    lock_ = ::open("/tmp/tarnel-xvfb-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    char tmpl[] = "/tmp/tarnel-desktop-XXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    // Another user's server starting at the same moment may take the number
    // ours chose, and ours ends: it is started again then.
    for (int attempt = 0; attempt < 5 && display_.empty(); ++attempt) {
      int fds[2];
      if (pipe(fds) != 0) return;
      pid_t xvfb = fork();
      if (xvfb == 0) {
        close(fds[0]);
        if (fds[1] != 3) dup2(fds[1], 3);
        quiet();
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-noreset", "-nolisten", "tcp",
               nullptr);
        _exit(127);
      }
      close(fds[1]);
      if (xvfb > 0) pids_.push_back(xvfb);
      pollfd p{fds[0], POLLIN, 0};
      char buf[16] = {};
      if (xvfb > 0 && poll(&p, 1, 20000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0)
        display_ = ":" + std::string(buf, std::strcspn(buf, "\n"));
      close(fds[0]);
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
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
      kill(*it, SIGTERM);
      waitpid(*it, nullptr, 0);
    }
    if (lock_ >= 0) ::close(lock_);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  const std::string& display() const { return display_; }
  const std::string& dir() const { return dir_; }
  // The window manager runs and announced itself.
  bool managed() const { return manager_; }
  // What the window manager wrote, for a failure's message.
  std::string manager_log() const {
    std::ifstream in(dir_ + "/openbox.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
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
    // Everything the child needs is made before the fork: a child of a
    // threaded process may only exec (an allocation there can hang).
    std::vector<std::string> env_text;
    const std::vector<std::pair<std::string, std::string>> ours{{"DISPLAY", display_},
                                                                {"HOME", dir_},
                                                                {"XDG_CONFIG_HOME", dir_ + "/config"},
                                                                {"GDK_BACKEND", "x11"},
                                                                {"NO_AT_BRIDGE", "1"},
                                                                // The helpers are not under test: a sanitized
                                                                // build's drag source reports GTK's own races.
                                                                {"TSAN_OPTIONS", "report_bugs=0"}};
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      bool replaced = false;
      for (auto& [k, v] : ours) replaced = replaced || entry.starts_with(k + "=");
      if (!replaced) env_text.emplace_back(entry);
    }
    for (auto& [k, v] : ours) env_text.push_back(k + "=" + v);
    std::vector<char*> env, args;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      quiet(output.empty() ? "/dev/null" : output.c_str());
      execvpe(args[0], args.data(), env.data());
      _exit(127);
    }
    if (pid > 0) pids_.push_back(pid);
    return pid;
  }
  // Runs a program to its end; its exit status.
  int run(const std::vector<std::string>& argv) {
    pid_t pid = start(argv);
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    std::erase(pids_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void end(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::erase(pids_, pid);
  }

 private:
  static void quiet(const char* to = "/dev/null") {
    int out = ::open(to, O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(out, 1);
    dup2(out, 2);
  }

  std::string dir_, display_;
  std::vector<pid_t> pids_;
  bool manager_ = false;
  int lock_ = -1;
};

}  // namespace tarnel::platform::linux_desktop::testing
