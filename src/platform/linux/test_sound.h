#pragma once
// Real sound and player programs for the tests of one process: a PulseAudio
// daemon of its own (user mode, a null sink as the only and default output,
// its socket and state in a fresh folder), child programs started with the
// test's environment and ended with their fixture, and waits for a condition.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarnel::platform::linux_desktop {

// True once `pred` holds; false when `limit` passes first. Generous limits:
// the daemons start slowly on a loaded machine.
inline bool wait_until(const std::function<bool()>& pred, std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A program's standard output (trailing newline dropped); "" when it fails.
inline std::string output_of(const std::string& command) {
  std::string out;
  FILE* f = popen((command + " 2>/dev/null").c_str(), "r");
  if (!f) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
  pclose(f);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A child program with the test's environment; killed and reaped with the object.
class Child {
 public:
  Child() = default;
  explicit Child(std::vector<std::string> argv) {
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      // Its own process group: the whole of it is ended with the fixture. It
      // dies with the test, and never holds the test's output open (a test
      // runner waits for that to close).
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  Child(Child&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
  Child& operator=(Child&& o) noexcept {
    end();
    pid_ = o.pid_;
    o.pid_ = -1;
    return *this;
  }
  ~Child() { end(); }
  pid_t pid() const { return pid_; }
  bool running() {
    if (pid_ <= 0) return false;
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }
  void signal(int sig) {
    if (pid_ > 0) kill(-pid_, sig);
  }
  void end() {
    if (pid_ <= 0) return;
    // The whole group: a shell pipeline's programs go with it.
    kill(-pid_, SIGCONT);
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

inline std::string fresh_folder(const char* what) {
  std::string tmpl = std::string("/tmp/tarnel-") + what + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  return mkdtemp(buf.data());
}

inline bool socket_answers(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// PulseAudio in user mode with one null sink "tarnel_test" as the default
// output. Sets PULSE_SERVER for this process and its children.
class PulseDaemon {
 public:
  PulseDaemon() : dir_(fresh_folder("pulse")) {
    socket_ = dir_ + "/native";
    // Everything the daemon reads or writes lives in the folder.
    setenv("PULSE_RUNTIME_PATH", (dir_ + "/runtime").c_str(), 1);
    setenv("PULSE_STATE_PATH", (dir_ + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    daemon_ = Child({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--disallow-module-loading=no", "--log-target=stderr", "--log-level=error",
                     "-L", "module-null-sink sink_name=tarnel_test rate=48000 channels=2",
                     "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_});
    setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    ready_ = wait_until([&] { return socket_answers(socket_) && !output_of("pactl get-default-sink").empty(); });
  }
  ~PulseDaemon() {
    daemon_.end();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ready() const { return ready_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, socket_;
  Child daemon_;
  bool ready_ = false;
};

}  // namespace tarnel::platform::linux_desktop
