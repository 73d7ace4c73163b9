/*
 * Runs as a short-lived process that tries up to three message buses and prints a line for each on
 * standard output. bus_probe_main ties its life to the parent, reads the arguments and sets one
 * deadline that the waits share; try_buses then connects, waits and reports through tell. The
 * session bus goes before the accessibility bus, whose address may have to be asked over it, while
 * the system bus is waited for on a second thread.
 */
#include "platform/linux/buses/bus_probe_child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/linux/buses/dbus.h"
#include "platform/linux/buses/dbus_values.h"

namespace tarnel::platform::linux_desktop {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Written by bus_probe_arguments and matched by read_request. The "=" belongs to the prefix, so
// cutting off its size leaves just the value.
constexpr std::string_view kParent = "--parent=";
constexpr std::string_view kWithin = "--within-ms=";
constexpr std::string_view kSession = "--session=";
constexpr std::string_view kSystem = "--system=";
constexpr std::string_view kAccessibility = "--accessibility=";
constexpr std::string_view kNoBridge = "--no-bridge";

struct ProbeRequest {
  pid_t parent = 0;
  // -1 means not given, since 0 is an accepted time.
  int within_ms = -1;
  std::optional<std::string> session, system, accessibility;
  bool bridge_off = false;
};

// The whole text must be the number: "12x" stops short of the end and gives none, as do an empty
// text and a value too large for T.
template <typename T>
std::optional<T> number(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// None when an argument is unknown or the parent or the time is missing.
std::optional<ProbeRequest> read_request(int argc, char** argv) {
  ProbeRequest r;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with(kParent)) {
      auto pid = number<pid_t>(arg.substr(kParent.size()));
      if (!pid || *pid <= 0) return std::nullopt;
      r.parent = *pid;
    } else if (arg.starts_with(kWithin)) {
      auto ms = number<int>(arg.substr(kWithin.size()));
      if (!ms || *ms < 0) return std::nullopt;
      r.within_ms = *ms;
    } else if (arg.starts_with(kSession)) {
      r.session = std::string(arg.substr(kSession.size()));
    } else if (arg.starts_with(kSystem)) {
      r.system = std::string(arg.substr(kSystem.size()));
    } else if (arg.starts_with(kAccessibility)) {
      r.accessibility = std::string(arg.substr(kAccessibility.size()));
    } else if (arg == kNoBridge) {
      r.bridge_off = true;
    } else {
      return std::nullopt;
    }
  }
  if (r.parent == 0 || r.within_ms < 0) return std::nullopt;
  return r;
}

// Whole milliseconds, rounded down: 0.9 ms left gives 0, and so does a deadline already past.
int ms_until(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return int(std::max<int64_t>(left, 0));
}

void tell(const char* bus, const std::optional<Result<std::string>>& answer) {
  std::string line = bus;
  if (!answer) line += " skip";
  else line += *answer ? " ok " + **answer : " fail " + answer->error();
  // Leaves room for the newline: a cut line is 1023 bytes and 1024 with it.
  if (line.size() > kMaxProbeLineBytes - 1) line.resize(kMaxProbeLineBytes - 1);
  // An error text may span lines, but the reader takes one line per bus.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  line += '\n';
  // One write of less than a pipe's atomic size: a line arrives whole.
  (void)!write(STDOUT_FILENO, line.data(), line.size());
}

// Tries each bus, says what it found as soon as it knows, and ends. Its
// buses are never dropped: a drop waits for an attempt GLib may hold long
// past the deadline, and the process's end frees them all.
[[noreturn]] void try_buses(const ProbeRequest& r, SteadyClock::time_point deadline) {
  std::vector<std::shared_ptr<Bus>> kept;
  auto connect = [&](const std::string& address) -> Result<std::shared_ptr<Bus>> {
    auto bus = Bus::connect_address(address);
    if (bus) kept.push_back(*bus);
    return bus;
  };
  auto answers = [&](const Result<std::shared_ptr<Bus>>& bus, const std::string& address) -> Result<std::string> {
    if (!bus) return fail(bus.error());
    if (auto s = (*bus)->wait_connected(deadline, r.within_ms); !s) return fail(s.error());
    return address;
  };
  // Connected on this thread: `kept` is this thread's alone.
  auto tried = [&](const std::string& address) { return answers(connect(address), address); };
  // Unset means not asked for and is told as "skip"; a failed Result is told as "fail".
  std::optional<Result<std::shared_ptr<Bus>>> session, system;
  if (r.session) session = connect(*r.session);
  if (r.system) system = connect(*r.system);
  // Waits apart, so a silent session bus does not hold back this line. It only reads `system` and
  // the request, both set before it starts, and leaves `kept` alone.
  std::thread system_told([&] {
    tell(kSystemBusName, system ? std::optional(answers(*system, *r.system)) : std::nullopt);
  });
  std::optional<Result<std::string>> session_answer;
  if (session) session_answer = answers(*session, *r.session);
  tell(kSessionBusName, session_answer);

  std::optional<Result<std::string>> accessibility;
  if (!r.bridge_off && r.accessibility) {
    accessibility = tried(*r.accessibility);
  } else if (!r.bridge_off && session_answer && *session_answer) {
    // A given address wins over asking; this needs a session bus that answered. The wait above may
    // have used up the time, hence at least 1 ms.
    auto reply = (**session)->call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                   std::max(ms_until(deadline), 1));
    if (!reply) accessibility = fail(reply.error());
    else accessibility = tried(string_or(reply->child(0), ""));
  }
  tell(kAccessibilityBusName, accessibility);
  // _exit ends the other thread too, so without this the system bus's line could be lost.
  system_told.join();
  _exit(0);
}

}  // namespace

// A bus without an address gets no argument, and the child then skips it. A new argument must be
// added to read_request too, which refuses the whole request over an unknown one.
std::vector<std::string> bus_probe_arguments(const BusAddresses& addresses, pid_t parent, int within_ms) {
  std::vector<std::string> args{std::string(kParent) + std::to_string(parent),
                                std::string(kWithin) + std::to_string(within_ms)};
  if (addresses.session) args.push_back(std::string(kSession) + *addresses.session);
  if (addresses.system) args.push_back(std::string(kSystem) + *addresses.system);
  if (addresses.accessibility) args.push_back(std::string(kAccessibility) + *addresses.accessibility);
  if (addresses.bridge_off) args.emplace_back(kNoBridge);
  return args;
}

void bus_probe_main(int argc, char** argv) {
  // Must come before the getppid check: the other way round, a parent ending between the two would
  // go unnoticed.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  auto request = read_request(argc, argv);
  // The parent may have ended before the line above: then we are another's.
  if (!request || getppid() != request->parent) _exit(2);
  auto deadline = SteadyClock::now() + std::chrono::milliseconds(request->within_ms);
  // The fallback if a wait overruns: SIGALRM ends the process one to two seconds past the
  // deadline. 500 ms gives 0 + 2 = 2 s, and the sum is never 0, which would set no alarm.
  alarm(unsigned(request->within_ms / 1000 + 2));
  try_buses(*request, deadline);
}

}  // namespace tarnel::platform::linux_desktop
