#pragma once
// Test helper: an X server of the test's own (Xvfb), ended with the object.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::shell::gtk::testing {

// An X server of the test's own, 320 x 200 with a white root window. One at
// a time across test processes: servers starting together now and then left
// one running but unreachable.
class Xvfb {
 public:
  Xvfb() {
    lock_ = ::open("/tmp/tarnel-xvfb-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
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
  ~Xvfb() {
    stop(pid_);
    if (lock_ >= 0) close(lock_);
  }
  const std::string& name() const { return name_; }

 private:
  static std::pair<pid_t, std::string> start() {
    int fds[2];
    if (pipe(fds) != 0) return {-1, {}};
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      if (fds[1] != 3) dup2(fds[1], 3);
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      // No reset when the last client leaves: a connection made during the
      // reset would be refused.
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "320x200x24", "-wr", "-noreset", "-nolisten", "tcp",
             nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string name;
    pollfd p{fds[0], POLLIN, 0};
    char buf[16] = {};
    if (pid > 0 && poll(&p, 1, 20000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0)
      name = ":" + std::string(buf, std::strcspn(buf, "\n"));
    close(fds[0]);
    return {pid, name};
  }
  static bool reachable(const std::string& name) {
    xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
    bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    return ok;
  }
  static void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

  pid_t pid_ = -1;
  int lock_ = -1;
  std::string name_;
};

}  // namespace tarnel::shell::gtk::testing
