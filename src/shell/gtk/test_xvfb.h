#pragma once
// Test helper: an X server of the test's own (Xvfb), ended with the object.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tarnel::shell::gtk::testing {

// An X server of the test's own, 320 x 200 with a white root window. One at
// a time across test processes: servers starting together now and then left
// one running but unreachable.
class Xvfb {
 public:
  Xvfb() {
    lock_ = ::open("/tmp/tarnel-xvfb-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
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
    pollfd p{fds[0], POLLIN, 0};
    char buf[16] = {};
    if (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0)
      name_ = ":" + std::string(buf, std::strcspn(buf, "\n"));
    close(fds[0]);
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (lock_ >= 0) close(lock_);
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  int lock_ = -1;
  std::string name_;
};

}  // namespace tarnel::shell::gtk::testing
