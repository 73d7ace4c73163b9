/*
 * Runs real bus probes against one bus that answers, one socket that falls silent after
 * authentication and one path that does not exist, then checks the settings derived from such
 * outcomes. The first two tests pass hand-filled addresses through BusProbe::start() and finish(),
 * so the desktop's own buses play no part. The last test starts no probe: it hands made-up
 * addresses and verdicts to toolkit_bus_environment() and compares the resulting name and value
 * pairs.
 */
#include "platform/linux/bus_probe.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/process_environment.h"
#include "platform/linux/desktop_buses.h"
#include "platform/linux/test_bus.h"
#include "platform/linux/test_child.h"

namespace tarnel::platform::linux_desktop {
namespace {

// A Unix socket that authenticates its clients as a bus does and then never
// answers their Hello: GLib holds such an attempt until its own limit,
// whatever its caller cancels.
class AuthenticatingSocket {
 public:
  AuthenticatingSocket() : dir_(fresh_folder("authenticating")), path_(dir_ + "/bus") {
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns.
    fd_ = listening_unix_socket(path_);
    server_ = std::thread([this] { serve(); });
  }
  ~AuthenticatingSocket() {
    stop_ = true;
    // The thread uses fd_ and clients_ without a lock, so it must have ended before either is
    // touched here. Its polls last 50 ms at most, which bounds how long it takes to see stop_.
    server_.join();
    for (int c : clients_) close(c);
    close(fd_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string address() const { return "unix:path=" + path_; }

 private:
  // Takes one client at a time through the authentication lines, then goes back to accepting. A
  // later client waits in the listen queue until the current one sends BEGIN or hangs up.
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Kept open until the destructor: closing it after BEGIN would show the client a disconnect
      // instead of the silence this socket is for.
      clients_.push_back(c);
      std::string text;
      char buf[512];
      for (bool begun = false; !begun && !stop_;) {
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 50) <= 0) continue;
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        // A D-Bus client sends a zero byte before its first line. Left in, it would keep that line
        // from matching "AUTH".
        for (ssize_t i = 0; i < n; ++i)
          if (buf[i] != '\0') text += buf[i];
        // One read may bring several lines or part of one, so only complete lines are taken and
        // the rest waits in text. With "AUTH\r\nBEG", end is 4, six bytes are erased and "BEG"
        // stays for the next read. BEGIN ends the loop, and whatever follows it gets no reply.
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
size_t children() {
  // A child that has ended but was not reaped still has its entry in /proc and is counted, so an
  // equal count before and after also shows that the probe reaped its child.
  size_t n = 0;
  std::string self = std::to_string(getpid());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one. From "12 (a) b) S 7" the rest is "S 7": state S, parent 7.
    auto end = line.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream rest(line.substr(end + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == self) ++n;
  }
  return n;
}

TEST(BusProbe, EachBusIsHeardOfOrGivenUpAtTheDeadlineAndNothingOfTheTryingStays) {
  PrivateBus session;
  AuthenticatingSocket accessibility;
  // Counted once both fixtures are up, so the socket's server thread is in the figures before and
  // after alike.
  size_t threads = running_threads(), kids = children();
  BusAddresses addresses;
  addresses.session = session.address();
  addresses.system = std::string("unix:path=/nonexistent/tarnel-test/system_bus_socket");
  addresses.accessibility = accessibility.address();

  auto probe = BusProbe::start(addresses, std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusOpenLimitMs));
  auto verdict = probe.finish();
  EXPECT_TRUE(verdict.session) << verdict.session.error();
  ASSERT_FALSE(verdict.system);
  EXPECT_NE(verdict.system.error().find("No such file or directory"), std::string::npos) << verdict.system.error();
  ASSERT_TRUE(verdict.accessibility);
  ASSERT_FALSE(*verdict.accessibility);
  // This bus never answers, so finish() waits out the whole limit here. The expected text spells
  // out kBusOpenLimitMs and has to change with it.
  EXPECT_EQ(verdict.accessibility->error(), "no answer from the bus within 2000 ms");
  // The attempt GLib still holds was the child's, and went with it.
  EXPECT_EQ(running_threads(), threads);
  // The probe object is still alive at this point, so the cleanup checked is that of finish(), not
  // of the destructor.
  EXPECT_EQ(children(), kids);
}

TEST(BusProbe, TheAccessibilityBusIsAskedOfItsLauncherOnlyWhenTheBridgeIsOn) {
  PrivateBus session;
  BusAddresses addresses;
  addresses.session = session.address();
  // One private bus stands in for both, since this test only needs each of them to answer.
  addresses.system = session.address();
  addresses.bridge_off = true;
  auto off = BusProbe::start(addresses, std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusOpenLimitMs))
                 .finish();
  EXPECT_TRUE(off.session && off.system);
  EXPECT_FALSE(off.accessibility);

  // On, with nobody owning the launcher's name: the session bus says so at once.
  addresses.bridge_off = false;
  auto on = BusProbe::start(addresses, std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusOpenLimitMs))
                .finish();
  ASSERT_TRUE(on.accessibility);
  ASSERT_FALSE(*on.accessibility);
  // The launcher's name in the error tells a refusal by the session bus from a mere timeout, which
  // would not mention it.
  EXPECT_NE(on.accessibility->error().find("org.a11y.Bus"), std::string::npos) << on.accessibility->error();
}

// What GTK, WebKit and their processes are told, by what answered.
TEST(ToolkitBusEnvironment, NamesWhatAnsweredAndHidesTheRest) {
  using Settings = std::vector<std::pair<std::string, std::string>>;
  // Flattens the settings into pairs in the order given, so the comparisons below check order as
  // well as content.
  auto told = [](const BusAddresses& a, const BusVerdict& v) {
    Settings out;
    for (const auto& s : toolkit_bus_environment(a, v)) out.emplace_back(s.name, s.value);
    return out;
  };
  BusAddresses found;
  found.session = std::string("unix:path=/run/user/1000/bus");
  found.system = std::string("unix:path=/var/run/dbus/system_bus_socket");
  BusVerdict answered;
  answered.session = ok();
  answered.system = ok();
  answered.accessibility = Result<std::string>(std::string("unix:path=/run/user/1000/at-spi/bus"));
  EXPECT_EQ(told(found, answered), (Settings{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
                                             {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/var/run/dbus/system_bus_socket"},
                                             {"AT_SPI_BUS_ADDRESS", "unix:path=/run/user/1000/at-spi/bus"},
                                             {"WEBKIT_A11Y_BUS_ADDRESS", "unix:path=/run/user/1000/at-spi/bus"}}));

  // No session bus at all (or one refused, as `autolaunch:`): hidden, so
  // nothing starts one; the accessibility bridge goes with it.
  BusAddresses none = found;
  none.session = fail(std::string("no session bus"));
  // Its accessibility stays empty, meaning not tried, while mute_bridge below holds an error; both
  // must lead to the same three bridge settings.
  BusVerdict silent;
  silent.session = fail(std::string("no session bus"));
  silent.system = fail(std::string("no answer from the bus within 2000 ms"));
  EXPECT_EQ(told(none, silent), (Settings{{"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                          {"DBUS_SYSTEM_BUS_ADDRESS", "disabled:"},
                                          {"NO_AT_BRIDGE", "1"},
                                          {"AT_SPI_BUS_ADDRESS", "disabled:"},
                                          {"WEBKIT_A11Y_BUS_ADDRESS", ""}}));

  // A session bus whose accessibility bus did not answer.
  BusVerdict mute_bridge = answered;
  mute_bridge.accessibility = Result<std::string>(fail(std::string("no answer from the bus within 2000 ms")));
  auto settings = told(found, mute_bridge);
  // Skips the session and system entries, which come first, and compares only what concerns the
  // accessibility bridge.
  EXPECT_EQ(Settings(settings.begin() + 2, settings.end()),
            (Settings{{"NO_AT_BRIDGE", "1"}, {"AT_SPI_BUS_ADDRESS", "disabled:"}, {"WEBKIT_A11Y_BUS_ADDRESS", ""}}));
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
