#pragma once
// Test helpers: starting the programs a test needs (X servers, window
// managers, buses, sound daemons, players) so that they end with the test,
// ending them within a limit, and the lock that lets one X server start at
// a time across test processes.
//
// A test that crashes, or that its runner kills at a time limit, runs no
// destructor: each program is therefore told by the kernel to end when its
// parent does (PR_SET_PDEATHSIG). The kernel's "parent" is the thread that
// started it, so a program must be started by a thread that outlives it
// (the test's own thread, as every fixture here does).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/user_temp.h"

namespace tarnel::testing {

struct TestProgram {
  std::vector<std::string> argv{};  // argv[0] looked up on PATH
  // Added to, or replacing in, the test's environment.
  std::vector<std::pair<std::string, std::string>> set{};
  // Where standard output and error go; the null device when empty, so a
  // program never holds the test's output open (a test runner waits for it).
  std::string output{};
  // Handed to the program as descriptor 3 when set (an X server's -displayfd).
  int fd3 = -1;
  // Sent to the program when the test ends without ending it. An X server
  // told SIGTERM removes its lock and socket.
  int death_signal = SIGKILL;
};

// Starts the program in a process group of its own (kill(-pid) ends it and
// what it started); its pid, or -1 when it could not be forked.
inline pid_t start_test_program(const TestProgram& p) {
  // Everything the child needs is made before the fork: a child of a
  // threaded process may only exec (an allocation there can hang).
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (auto& [k, v] : p.set) replaced = replaced || (entry.starts_with(k) && entry.substr(k.size()).starts_with("="));
    if (!replaced) env_text.emplace_back(entry);
  }
  for (auto& [k, v] : p.set) env_text.push_back(k + "=" + v);
  std::vector<char*> env, args;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  for (auto& a : p.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* output = p.output.empty() ? "/dev/null" : p.output.c_str();
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, p.death_signal);
    // The test may have ended between the fork and the line above.
    if (getppid() != parent) _exit(127);
    if (p.fd3 >= 0 && p.fd3 != 3) dup2(p.fd3, 3);
    if (p.fd3 >= 0) fcntl(3, F_SETFD, 0);
    int out = ::open(output, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execvpe(args[0], args.data(), env.data());
    _exit(127);
  }
  return pid;
}

// Waits at most `limit` for the child `pid` to end and reaps it: true once
// it has ended, with its wait status in `status` (-1 when it was no child of
// ours); false while it still runs.
inline bool reap_within(pid_t pid, std::chrono::milliseconds limit, int* status = nullptr) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int st = -1;
    pid_t got = waitpid(pid, &st, WNOHANG);
    if (got == pid || (got < 0 && errno != EINTR)) {
      if (status) *status = got == pid ? st : -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// How long a program told to end may take before it is killed.
constexpr std::chrono::seconds kTestProgramEndGrace{5};

// Ends the child `pid` and reaps it: SIGTERM (an X server then removes its
// lock and socket), and SIGKILL to it and what it started when it has not
// ended within `grace`, so a program that ignores or is stuck before its
// signal never holds the test.
inline void end_test_program(pid_t pid, std::chrono::milliseconds grace = kTestProgramEndGrace) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (reap_within(pid, grace)) return;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  reap_within(pid, grace);
}

// Starts Xvfb with `args` after "-displayfd 3" and waits for the display it
// chose: {pid, ":<n>"}, the name empty when it never said (a pid above 0
// must still be ended). Told SIGTERM when the test dies: it then removes
// its lock and socket.
// `output` (when given) takes what the server writes, for a failure's message.
inline std::pair<pid_t, std::string> start_test_x_server(const std::vector<std::string>& args,
                                                         const std::string& output = {}) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {-1, {}};
  std::vector<std::string> argv{"Xvfb", "-displayfd", "3"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = start_test_program({.argv = argv, .output = output, .fd3 = fds[1], .death_signal = SIGTERM});
  close(fds[1]);
  std::string name;
  pollfd p{fds[0], POLLIN, 0};
  char buf[16] = {};
  if (pid > 0 && poll(&p, 1, 20000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0)
    name = ":" + std::string(buf, std::strcspn(buf, "\n"));
  close(fds[0]);
  return {pid, name};
}

// Held while a test's X server starts: servers starting together now and
// then left one unreachable. The lock file lives in a folder private to the
// user, so nobody else can make it first, replace it with a link or hold it.
//
// Every display test of every test process of the user waits here, and
// holds it for its whole run: on a loaded machine the queue can be longer
// than a test's time limit, and a test that hangs holds it for good. So the
// wait has a limit; past it the test goes on without the lock (its server
// then may start beside another, which the helpers survive by starting it
// again) and says so on its error output.
class DisplayStartLock {
 public:
  static constexpr std::chrono::seconds kLimit{90};

  explicit DisplayStartLock(std::chrono::milliseconds limit = kLimit) {
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    auto dir = private_folder((ec ? std::filesystem::path("/tmp") : base) / ("tarnel-tests-" + std::to_string(geteuid())));
    if (!dir) return;  // then servers start unordered, as without the lock
    fd_ = ::open((*dir / "xvfb.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!(held_ = flock(fd_, LOCK_EX | LOCK_NB) == 0)) {
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        std::fprintf(stderr, "the display lock %s was held by another test for %lld ms: going on without it\n",
                     (*dir / "xvfb.lock").c_str(), static_cast<long long>(limit.count()));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~DisplayStartLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DisplayStartLock(const DisplayStartLock&) = delete;
  DisplayStartLock& operator=(const DisplayStartLock&) = delete;

  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace tarnel::testing
