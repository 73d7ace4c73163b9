#pragma once
// Programs a test starts (daemons, players, mock services): each in its own
// process group, with the test's environment plus what the test sets, ended
// with its object and with the test even when the test dies
// (common/test_process.h); and the waits for them, which wait for a
// condition, never a time.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/test_process.h"

namespace tarnel::platform::linux_desktop {

// True once `pred` holds; false when `limit` passes first. Generous limits:
// the daemons start slowly on a loaded machine.
inline bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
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

inline std::string fresh_folder(const char* what) {
  std::string tmpl = std::string("/tmp/tarnel-") + what + "-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  return mkdtemp(buf.data());
}

inline bool socket_answers(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// A child program; killed and reaped with the object.
class Child {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  Child() = default;
  // `argv[0]` is looked up on PATH; `set` adds to or replaces the test's
  // environment.
  explicit Child(const std::vector<std::string>& argv, const Environment& set = {})
      : pid_(tarnel::testing::start_test_program({.argv = argv, .set = set})) {}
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
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;  // reaped: never signal a number another process may take
    return false;
  }
  void signal(int sig) {
    if (pid_ > 0) kill(-pid_, sig);
  }
  // Whether every thread of the program has stopped. A SIGSTOP takes hold
  // only once one of its threads has been scheduled to take it; until then
  // the others run on (and answer) for as long as a loaded machine keeps it
  // waiting.
  bool stopped() const {
    if (pid_ <= 0) return false;
    std::error_code ec;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
      std::ifstream stat(task.path() / "stat");
      std::string line;
      std::getline(stat, line);
      auto end = line.rfind(')');
      if (end == std::string::npos || end + 2 >= line.size()) continue;  // ended meanwhile
      if (line[end + 2] != 'T') return false;
      any = true;
    }
    return any && !ec;
  }
  void end() {
    if (pid_ <= 0) return;
    // The whole group: a shell pipeline's programs go with it. Killed before
    // it is let go on: a stopped program dies without running again, so it
    // never answers what was sent to it while stopped.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    kill(-pid_, SIGCONT);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace tarnel::platform::linux_desktop
