#include "platform/linux/bus_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "common/os_error.h"
#include "platform/linux/bus_address.h"
#include "platform/linux/dbus.h"
#include "platform/linux/dbus_values.h"

namespace tarnel::platform::linux_desktop {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The child answers one line per bus: "<bus> ok <address>", "<bus> fail
// <why>" or "<bus> skip" (not tried).
constexpr const char* kSession = "session";
constexpr const char* kSystem = "system";
constexpr const char* kAccessibility = "accessibility";
constexpr size_t kMaxLineBytes = 1024;
constexpr size_t kMaxAnswerBytes = 4 * kMaxLineBytes;

int ms_left(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return int(std::max<int64_t>(left, 0));
}

void tell(int fd, const char* bus, const std::optional<Result<std::string>>& answer) {
  std::string line = bus;
  if (!answer) line += " skip";
  else line += *answer ? " ok " + **answer : " fail " + answer->error();
  if (line.size() > kMaxLineBytes - 1) line.resize(kMaxLineBytes - 1);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  // One write of less than a pipe's atomic size: a line arrives whole.
  (void)!write(fd, line.data(), line.size());
}

// The child: tries each bus, says what it found as soon as it knows, and
// ends. Its buses are never dropped: a drop waits for an attempt GLib may
// hold long past the deadline, and the process's end frees them all.
[[noreturn]] void try_buses(int fd, const BusAddresses& a, SteadyClock::time_point deadline) {
  // Ends with the parent, and by itself soon after the deadline should the
  // parent never end it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  alarm(unsigned(ms_left(deadline) / 1000 + 2));
  auto* kept = new std::vector<std::shared_ptr<Bus>>;
  auto connect = [&](const Result<std::string>& address) -> Result<std::shared_ptr<Bus>> {
    if (!address) return fail(address.error());
    auto bus = Bus::connect_address(*address);
    if (bus) kept->push_back(*bus);
    return bus;
  };
  auto answers = [&](const Result<std::shared_ptr<Bus>>& bus, const std::string& address) -> Result<std::string> {
    if (!bus) return fail(bus.error());
    if (auto s = (*bus)->wait_connected(deadline); !s) return fail(s.error());
    return address;
  };
  auto session = connect(a.session);
  auto system = connect(a.system);
  std::thread system_told([&] { tell(fd, kSystem, answers(system, a.system.value_or(""))); });
  auto session_answer = answers(session, a.session.value_or(""));
  tell(fd, kSession, session_answer);

  std::optional<Result<std::string>> accessibility;
  if (!a.bridge_off && a.accessibility) {
    accessibility = answers(connect(*a.accessibility), *a.accessibility);
  } else if (!a.bridge_off && session_answer) {
    auto reply = (*session)->call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                  std::max(ms_left(deadline), 1));
    if (!reply) accessibility = fail(reply.error());
    else {
      std::string address = string_or(reply->child(0), "");
      accessibility = answers(connect(address), address);
    }
  }
  tell(fd, kAccessibility, accessibility);
  system_told.join();
  _exit(0);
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

BusProbe BusProbe::start(const BusAddresses& addresses, SteadyClock::time_point deadline) {
  BusProbe probe(addresses, deadline);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    probe.start_error_ = "the buses could not be tried: " + os_error_text(errno);
    return probe;
  }
  pid_t pid = fork();
  if (pid < 0) {
    probe.start_error_ = "the buses could not be tried: " + os_error_text(errno);
    close(fds[0]);
    close(fds[1]);
    return probe;
  }
  if (pid == 0) {
    close(fds[0]);
    try_buses(fds[1], addresses, deadline);
  }
  close(fds[1]);
  probe.child_ = pid;
  probe.answers_ = fds[0];
  return probe;
}

BusProbe::BusProbe(BusProbe&& other) noexcept
    : addresses_(std::move(other.addresses_)),
      deadline_(other.deadline_),
      child_(std::exchange(other.child_, -1)),
      answers_(std::exchange(other.answers_, -1)),
      start_error_(std::move(other.start_error_)) {}

BusProbe::~BusProbe() { end_child(); }

void BusProbe::end_child() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  if (answers_ >= 0) close(std::exchange(answers_, -1));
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
  end_child();

  std::string silent = start_error_.value_or("no answer from the bus within " + std::to_string(kBusOpenLimitMs) + " ms");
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
  BusVerdict verdict;
  verdict.session = status(answer(kSession));
  verdict.system = status(answer(kSystem));
  // Not heard of: tried only when the bridge is on and there was something
  // to ask (its address, or a session bus that answered).
  bool tried = !addresses_.bridge_off && (addresses_.accessibility || verdict.session);
  if (tried || told.contains(kAccessibility)) verdict.accessibility = answer(kAccessibility);
  return verdict;
}

}  // namespace tarnel::platform::linux_desktop
