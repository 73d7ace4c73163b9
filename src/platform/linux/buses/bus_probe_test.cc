#include "platform/linux/buses/bus_probe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "common/process_runner.h"
#include "common/test_environment.h"
#include "platform/linux/buses/bus_probe_child.h"
#include "platform/linux/buses/desktop_buses.h"
#include "platform/linux/desktop_platform.h"
#include "platform/linux/testing/test_bus.h"
#include "platform/linux/testing/test_child.h"

namespace tarnel::platform::linux_desktop {
namespace {

// A Unix socket that authenticates its clients as a bus does and then never
// answers their Hello: GLib holds such an attempt until its own limit,
// whatever its caller cancels.
class AuthenticatingSocket {
 public:
  AuthenticatingSocket() : dir_(fresh_folder("authenticating")), path_(dir_ + "/bus") {
    fd_ = listening_unix_socket(path_);
    server_ = std::thread([this] { serve(); });
  }
  ~AuthenticatingSocket() {
    stop_ = true;
    server_.join();
    for (int c : clients_) close(c);
    close(fd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string address() const { return "unix:path=" + path_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      clients_.push_back(c);
      std::string text;
      char buf[512];
      for (bool begun = false; !begun && !stop_;) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 50) <= 0) continue;
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
          if (buf[i] != '\0') text += buf[i];
        for (size_t end; !begun && (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2)) {
          std::string line = text.substr(0, end), reply;
          if (line == "AUTH") reply = "REJECTED EXTERNAL\r\n";
          else if (line.starts_with("AUTH EXTERNAL") || line.starts_with("DATA"))
            reply = "OK 0123456789abcdef0123456789abcdef\r\n";
          else if (line == "NEGOTIATE_UNIX_FD") reply = "AGREE_UNIX_FD\r\n";
          else if (line == "BEGIN") begun = true;
          else reply = "ERROR\r\n";
          if (!reply.empty()) (void)!write(c, reply.data(), reply.size());
        }
      }
    }
  }

  std::string dir_, path_;
  int fd_;
  std::atomic<bool> stop_{false};
  std::vector<int> clients_;
  std::thread server_;
};

// The processes whose parent is this one.
std::set<pid_t> children() {
  std::set<pid_t> found;
  std::string self = std::to_string(getpid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(line.substr(end + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == self) found.insert(pid_t(std::stol(entry.path().filename().string())));
  }
  return found;
}

// The one child started since `before`; 0 when there is not exactly one.
pid_t new_child(const std::set<pid_t>& before) {
  pid_t found = 0;
  for (pid_t pid : children())
    if (!before.contains(pid)) {
      if (found) return 0;
      found = pid;
    }
  return found;
}

// The probe as start-up makes it (its program is found beside ours: the
// test executables sit beside the executable), with `limit_ms` for the
// buses: generous where a bus is to answer, as a loaded machine may take
// seconds to start the child; short where nothing is to answer.
constexpr int kAnswerLimitMs = 60000;
constexpr int kSilenceLimitMs = 500;
BusProbe probe(const BusAddresses& addresses, int limit_ms = kAnswerLimitMs) {
  return BusProbe::start(addresses, std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms));
}

TEST(BusProbe, EachBusIsHeardOfFromAProgramStartedAfresh) {
  PrivateBus session;
  auto kids = children();
  BusAddresses addresses;
  addresses.session = session.address();
  addresses.system = std::string("unix:path=/nonexistent/tarnel-test/system_bus_socket");
  addresses.bridge_off = true;

  std::optional<BusProbe> trying = probe(addresses);
  // The child is a program started afresh, not a copy of this threaded one.
  pid_t child = new_child(kids);
  ASSERT_GT(child, 0);
  std::error_code ec;
  auto program = std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ec);
  auto verdict = trying->finish();
  if (!ec) {
    EXPECT_EQ(program, std::filesystem::canonical(TARNEL_BUS_PROBE));
  }
  EXPECT_TRUE(verdict.session) << verdict.session.error();
  ASSERT_FALSE(verdict.system);
  EXPECT_NE(verdict.system.error().find("No such file or directory"), std::string::npos) << verdict.system.error();
  EXPECT_FALSE(verdict.accessibility);
}

TEST(BusProbe, ABusThatNeverAnswersIsGivenUpAtTheDeadlineAndNothingOfTheTryingStays) {
  AuthenticatingSocket accessibility;
  auto kids = children();
  BusAddresses addresses;
  addresses.session = fail(std::string("no session bus"));
  addresses.system = fail(std::string("no system bus"));
  addresses.accessibility = accessibility.address();
  std::optional<BusProbe> trying = probe(addresses, kSilenceLimitMs);
  auto verdict = trying->finish();
  ASSERT_TRUE(verdict.accessibility);
  ASSERT_FALSE(*verdict.accessibility);
  EXPECT_EQ(verdict.accessibility->error(), "no answer from the bus within " + std::to_string(kSilenceLimitMs) + " ms");
  // The attempt GLib still holds was the child's, and went with it.
  trying.reset();
  EXPECT_TRUE(wait_until([&] { return children() == kids; }));
}

// A probe program that starts a program of its own (here a script that
// leaves a sleeper behind and never answers) is ended with all it started.
TEST(BusProbe, WhatTheProbeStartedEndsWithIt) {
  auto dir = fresh_folder("probe-group");
  const std::string sleeper = dir + "/sleeper";
  const std::string script = dir + "/probe";
  std::ofstream(script) << "#!/bin/sh\nsleep 600 &\necho $! > " << sleeper << ".tmp\nmv " << sleeper << ".tmp "
                        << sleeper << "\nexec sleep 600\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  BusAddresses addresses;
  addresses.session = std::string("unix:path=/nonexistent/tarnel-test/bus");
  addresses.system = fail(std::string("no system bus"));
  addresses.bridge_off = true;
  std::optional<BusProbe> trying = BusProbe::start(
      addresses, std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerLimitMs), script);
  pid_t grandchild = 0;
  ASSERT_TRUE(wait_until([&] {
    std::ifstream in(sleeper);
    return bool(in >> grandchild);
  }));
  // Gone, or ended and waiting for init to reap it.
  auto ended = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    auto end = line.rfind(')');
    return end != std::string::npos && line.substr(end + 2, 1) == "Z";
  };
  EXPECT_FALSE(ended(grandchild));
  trying.reset();
  EXPECT_TRUE(wait_until([&] { return ended(grandchild); }));
  if (!ended(grandchild)) kill(grandchild, SIGKILL);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// A child killed at the deadline whose end is held up (here by a tracer,
// elsewhere by a kernel that keeps it in a call) is not waited for; it is
// reaped once it can be.
TEST(BusProbe, AChildThatCannotBeReapedByTheDeadlineIsLeftToALaterReap) {
  AuthenticatingSocket hung;
  auto kids = children();
  BusAddresses addresses;
  addresses.session = hung.address();
  addresses.system = fail(std::string("no system bus"));
  addresses.bridge_off = true;
  std::optional<BusProbe> trying = probe(addresses, kSilenceLimitMs);
  pid_t child = new_child(kids);
  ASSERT_GT(child, 0);

  int ready[2], release[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release, O_CLOEXEC), 0);
  pid_t parent = getpid();
  pid_t tracer = fork();
  if (tracer == 0) {
    // Only calls that are safe in the child of a threaded process.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    close(release[1]);
    char seized = ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &seized, 1);
    // Holds the child's end (it never waits for it) until released, or for
    // a minute should the probe wait for the child all the same.
    pollfd p{release[0], POLLIN, 0};
    poll(&p, 1, 60000);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char seized = 'n';
  (void)!read(ready[0], &seized, 1);
  close(ready[0]);
  auto let_go = [&] {
    close(release[1]);
    waitpid(tracer, nullptr, 0);
  };
  if (seized != 'y') {
    let_go();
    GTEST_SKIP() << "this machine does not let a test trace its child";
  }

  auto verdict = trying->finish();
  // The tracer still holds the child: finish did not wait for it.
  EXPECT_EQ(waitpid(tracer, nullptr, WNOHANG), 0);
  ASSERT_FALSE(verdict.session);
  EXPECT_EQ(verdict.session.error(), "no answer from the bus within " + std::to_string(kSilenceLimitMs) + " ms");
  trying.reset();
  let_go();
  EXPECT_TRUE(wait_until([&] { return children() == kids; }));
}

TEST(BusProbe, TheAccessibilityBusIsAskedOfItsLauncherOnlyWhenTheBridgeIsOn) {
  PrivateBus session;
  BusAddresses addresses;
  addresses.session = session.address();
  addresses.system = session.address();
  addresses.bridge_off = true;
  auto off = probe(addresses).finish();
  EXPECT_TRUE(off.session && off.system);
  EXPECT_FALSE(off.accessibility);

  // On, with nobody owning the launcher's name: the session bus says so at once.
  addresses.bridge_off = false;
  auto on = probe(addresses).finish();
  ASSERT_TRUE(on.accessibility);
  ASSERT_FALSE(*on.accessibility);
  EXPECT_NE(on.accessibility->error().find("org.a11y.Bus"), std::string::npos) << on.accessibility->error();

  // No session bus at all: its address says why, and there is nothing to ask.
  addresses.session = fail(std::string("no session bus"));
  auto none = probe(addresses).finish();
  ASSERT_FALSE(none.session);
  EXPECT_EQ(none.session.error(), "no session bus");
  EXPECT_TRUE(none.system);
  EXPECT_FALSE(none.accessibility);
}

// A child whose parent ended before it could ask to end with it belongs to
// another: it tries nothing.
TEST(BusProbe, AChildWhoseParentIsGoneTriesNothing) {
  PrivateBus session;
  BusAddresses addresses;
  addresses.session = session.address();
  ProcessCommand orphan;
  orphan.program = TARNEL_BUS_PROBE;
  orphan.args = bus_probe_arguments(addresses, getpid() == 1 ? 2 : 1, kAnswerLimitMs);
  orphan.time_limit = std::chrono::seconds(20);
  auto out = make_posix_process_runner()->run(orphan);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, 2);
  EXPECT_EQ(out->out, "");
}

TEST(BusProbe, AProbeThatCannotStartSaysWhyForEachBus) {
  BusAddresses addresses;
  addresses.session = std::string("unix:path=/run/user/1000/bus");
  addresses.system = std::string("unix:path=/var/run/dbus/system_bus_socket");
  auto verdict = BusProbe::start(addresses, std::chrono::steady_clock::now() + std::chrono::seconds(60),
                                 std::filesystem::path("/nonexistent/tarnel_bus_probe"))
                     .finish();
  const std::string why = "the probe could not run: No such file or directory (os error 2)";
  ASSERT_FALSE(verdict.session);
  EXPECT_EQ(verdict.session.error(), why);
  ASSERT_FALSE(verdict.system);
  EXPECT_EQ(verdict.system.error(), why);
  // No session bus answered to ask for it.
  EXPECT_FALSE(verdict.accessibility);
}

// What a GLib program (as GTK, WebKit and their processes are) started with
// the toolkit's environment reaches: a bus that answered, and at once
// nothing where a bus is hidden, even one whose address would work.
TEST(ToolkitBusEnvironment, AGLibProgramReachesTheBusesThatAnsweredAndNoOther) {
  PrivateBus bus;
  struct Case {
    bool session_found, session_answered, system_answered;
  };
  for (auto c : {Case{true, true, false}, Case{false, false, true}}) {
    BusAddresses addresses;
    addresses.session = c.session_found ? Result<std::string>(bus.address()) : fail(std::string("no session bus"));
    addresses.system = bus.address();
    BusVerdict verdict;
    verdict.session = c.session_answered ? ok() : fail(std::string("no session bus"));
    verdict.system = c.system_answered ? ok() : fail(std::string("no answer from the bus within 2000 ms"));
    auto call = [&](const char* which) {
      ProcessCommand gdbus;
      gdbus.program = "gdbus";
      gdbus.args = {"call",          which, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                    "--method", "org.freedesktop.DBus.GetId"};
      for (const auto& s : toolkit_bus_environment(addresses, verdict)) gdbus.env.emplace_back(s.name, s.value);
      gdbus.time_limit = std::chrono::seconds(20);
      return make_posix_process_runner()->run(gdbus);
    };
    for (auto [which, answered] : {std::pair{"--session", c.session_answered}, std::pair{"--system", c.system_answered}}) {
      auto out = call(which);
      ASSERT_TRUE(out) << out.error();
      EXPECT_EQ(out->success(), answered) << which << ": " << out->err;
      EXPECT_FALSE(out->timed_out) << which;
      if (!answered) {
        EXPECT_NE(out->err.find(kHiddenBusAddress), std::string::npos) << which << ": " << out->err;
      }
    }
  }
}

// A session bus that was not there when the buses were tried (the probe
// could not run, say) is awaited, and taken up once ours reaches it: the
// toolkit's variable names it in place of the hidden address, once.
TEST(LateBuses, ABusThatAnswersLateIsTakenUpWhenItAnswers) {
  auto dir = fresh_folder("late-bus");
  const std::string address = "unix:path=" + dir + "/bus";
  tarnel::testing::ScopedEnvironment environment;
  environment.set("DBUS_SESSION_BUS_ADDRESS", kHiddenBusAddress);
  BusAddresses addresses;
  addresses.session = address;
  addresses.system = fail(std::string("no system bus"));
  BusVerdict verdict;
  verdict.session = fail(std::string("the probe could not run: Permission denied (os error 13)"));
  std::atomic<int> taken{0};
  {
    auto buses = connect_desktop_buses(addresses, verdict);
    EXPECT_EQ(describe(buses.states),
              "real: none; awaited: session bus (the probe could not run: Permission denied (os error 13); taken up "
              "when it answers); absent: none");
    take_up_late_buses(buses, [&](LateBus bus) { taken += bus == LateBus::Session ? 1 : 100; });
    EXPECT_EQ(taken, 0);
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), kHiddenBusAddress);

    Child daemon({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
    EXPECT_TRUE(wait_until([&] { return taken != 0; }));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(std::string(std::getenv("DBUS_SESSION_BUS_ADDRESS")), address);
    EXPECT_TRUE((*buses.session)->connected());
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
