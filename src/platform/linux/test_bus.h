#pragma once
// A private D-Bus daemon for one test: its own socket in a fresh folder,
// ended with the fixture. Stands in for the session or the system bus.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace tarnel::platform::linux_desktop {

class PrivateBus {
 public:
  PrivateBus() {
    char tmpl[] = "/tmp/tarnel-bus-XXXXXX";
    dir_ = mkdtemp(tmpl);
    socket_ = dir_ + "/bus";
    address_ = "unix:path=" + socket_;
    pid_ = fork();
    if (pid_ == 0) {
      // Ends with the test even when the test dies, and never holds the
      // test runner's output open.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      std::string listen = "--address=" + address_;
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready once the socket takes a connection: waits for the daemon, not a time.
    for (int i = 0; i < 3000 && !connectable(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  bool ready() const { return connectable(); }

 private:
  bool connectable() const {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socket_.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
  }

  std::string dir_, socket_, address_;
  pid_t pid_ = -1;
};

}  // namespace tarnel::platform::linux_desktop
