#include "platform/linux/buses/bus_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "common/os_error.h"
#include "common/own_module.h"
#include "common/spawn_setup.h"
#include "platform/linux/buses/bus_address.h"
#include "platform/linux/buses/bus_probe_child.h"
#include "platform/linux/buses/dbus.h"

extern char** environ;

namespace tarnel::platform::linux_desktop {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kMaxAnswerBytes = 4 * kMaxProbeLineBytes;

// Rounded up: a limit of 500 ms handed in is told as such.
int ms_left(SteadyClock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return int(std::max<int64_t>(left, 0));
}

// Whether the child was reaped (or is not ours to reap).
bool reaped(pid_t pid) {
  pid_t r;
  do r = waitpid(pid, nullptr, WNOHANG);
  while (r < 0 && errno == EINTR);
  return r != 0;
}

}  // namespace

BusAddresses desktop_bus_addresses() {
  BusAddresses a;
  a.session = session_bus_address();
  a.system = system_bus_address();
  if (const char* set = std::getenv("AT_SPI_BUS_ADDRESS"); set && *set) a.accessibility = set;
  const char* off = std::getenv("NO_AT_BRIDGE");
  a.bridge_off = off && std::string(off) == "1";
  return a;
}

BusProbe BusProbe::start(const BusAddresses& addresses, SteadyClock::time_point deadline,
                         const std::optional<std::filesystem::path>& program) {
  BusProbe probe(addresses, deadline);
  probe.limit_ms_ = ms_left(deadline);
  auto cannot = [&](const std::string& why) {
    probe.start_error_ = "the probe could not run: " + why;
    return std::move(probe);
  };
  auto path = program ? Result<std::filesystem::path>(*program) : own_program(kBusProbeProgram);
  if (!path) return cannot(path.error());
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return cannot(os_error_text(errno));
  std::vector<std::string> args{path->string()};
  for (auto& a : bus_probe_arguments(addresses, getpid(), ms_left(deadline))) args.push_back(std::move(a));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, fds[1], STDOUT_FILENO);
  // A group of its own, ended whole (whatever the program started goes with
  // it), and the default signal handlers: its own alarm must end it.
  setup.own_group_and_default_signals();
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return cannot(os_error_text(rc));
  }
  probe.child_ = pid;
  probe.answers_ = fds[0];
  return probe;
}

BusProbe::BusProbe(BusProbe&& other) noexcept
    : addresses_(std::move(other.addresses_)),
      deadline_(other.deadline_),
      limit_ms_(other.limit_ms_),
      child_(std::exchange(other.child_, -1)),
      answers_(std::exchange(other.answers_, -1)),
      start_error_(std::move(other.start_error_)) {}

BusProbe::~BusProbe() {
  end_child(SteadyClock::now());
  // Killed, and still not gone (stuck in the kernel, or held by a tracer):
  // waited for where nobody waits on it.
  if (child_ > 0) {
    std::thread([pid = child_] {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

void BusProbe::end_child(SteadyClock::time_point until) {
  if (answers_ >= 0) close(std::exchange(answers_, -1));
  if (child_ <= 0) return;
  // The group, while its leader is not reaped, is the child's: no other
  // process can have its number.
  kill(-child_, SIGKILL);
  kill(child_, SIGKILL);
  if (reaped(child_)) {
    child_ = -1;
    return;
  }
  // Readable once the child has ended; no wait without one.
  int ended = int(syscall(SYS_pidfd_open, child_, 0));
  if (ended < 0) return;
  for (;;) {
    pollfd p{ended, POLLIN, 0};
    int rc = poll(&p, 1, ms_left(until));
    if (rc < 0 && errno == EINTR) continue;
    if (rc > 0 && reaped(child_)) child_ = -1;
    break;
  }
  close(ended);
}

BusVerdict BusProbe::finish() {
  std::map<std::string, std::string> told;  // bus -> "ok <address>", "fail <why>" or "skip"
  std::string buffer;
  while (answers_ >= 0 && told.size() < 3 && buffer.size() < kMaxAnswerBytes) {
    pollfd p{answers_, POLLIN, 0};
    int rc = poll(&p, 1, ms_left(deadline_));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) break;  // the deadline
    char chunk[1024];
    ssize_t n = read(answers_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child ended
    buffer.append(chunk, size_t(n));
    for (size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
      std::string line = buffer.substr(0, nl);
      size_t space = line.find(' ');
      if (space != std::string::npos) told[line.substr(0, space)] = line.substr(space + 1);
    }
  }
  end_child(deadline_);

  std::string silent = start_error_.value_or("no answer from the bus within " + std::to_string(limit_ms_) + " ms");
  auto answer = [&](const char* bus) -> std::optional<Result<std::string>> {
    auto it = told.find(bus);
    if (it == told.end()) return Result<std::string>(fail(silent));
    if (it->second == "skip") return std::nullopt;
    if (it->second.starts_with("ok ")) return Result<std::string>(it->second.substr(3));
    return Result<std::string>(fail(it->second.starts_with("fail ") ? it->second.substr(5) : it->second));
  };
  auto status = [](const std::optional<Result<std::string>>& a) -> Status {
    if (a && *a) return ok();
    return fail(a ? a->error() : std::string("not tried"));
  };
  // A bus with no address was not asked of the child: its address says why.
  auto bus = [&](const Result<std::string>& address, const char* name) -> Status {
    if (!address) return fail(address.error());
    return status(answer(name));
  };
  BusVerdict verdict;
  verdict.session = bus(addresses_.session, kSessionBusName);
  verdict.system = bus(addresses_.system, kSystemBusName);
  // Not heard of: tried only when the bridge is on and there was something
  // to ask (its address, or a session bus that answered).
  bool tried = !addresses_.bridge_off && (addresses_.accessibility || verdict.session);
  if (tried || told.contains(kAccessibilityBusName)) verdict.accessibility = answer(kAccessibilityBusName);
  return verdict;
}

}  // namespace tarnel::platform::linux_desktop
