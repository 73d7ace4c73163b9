// The Clock mirror over a real GNOME Clocks: the app runs on a display and a
// session bus of the test's own, its accessibility bus started by the
// launcher that bus activates, and its timers seeded through its settings
// (the keyfile backend in the test's folder).
#include "platform/linux/atspi_clock.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "clock/actions.h"
#include "clock/reader.h"
#include "clock/watcher.h"
#include "common/test_environment.h"
#include "platform/linux/buses/dbus_values.h"
#include "platform/linux/testing/test_bus.h"
#include "platform/linux/testing/test_child.h"
#include "platform/linux/testing/test_desktop.h"
#include "platform/sim/sim_world.h"

namespace tarnel::platform::linux_desktop {
namespace {

using testing::TestDesktop;
using testing::wait_until;

class GnomeClocks : public ::testing::Test {
 protected:
  GnomeClocks() {
    // The bus, its launcher and the app keep their sockets and settings in
    // the test's folder.
    run_dir_ = desktop_.dir() + "/run";
    mkdir(run_dir_.c_str(), 0700);
    for (const char* name : kEnvironment)
      if (const char* v = std::getenv(name)) saved_env_.emplace_back(name, v);
    setenv("XDG_RUNTIME_DIR", run_dir_.c_str(), 1);
    bus_ = std::make_unique<PrivateBus>();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("GTK_A11Y", "atspi", 1);
    p_ = world_->platform();
  }
  ~GnomeClocks() override {
    if (clocks_ > 0) desktop_.end(clocks_);
    p_.clock_app.reset();
    bus_.reset();
    for (const char* name : kEnvironment) unsetenv(name);
    for (auto& [name, value] : saved_env_) setenv(name.c_str(), value.c_str(), 1);
  }

  // Writes the app's settings: its timers, on the timer page.
  void seed(const std::string& timers) {
    std::filesystem::create_directories(desktop_.dir() + "/config/glib-2.0/settings");
    std::ofstream(desktop_.dir() + "/config/glib-2.0/settings/keyfile")
        << "[org/gnome/clocks]\ntimers=" << timers << "\n\n[org/gnome/clocks/state/window]\npanel-id='timer'\n";
  }
  void start_clocks() { clocks_ = desktop_.start({"gnome-clocks"}, desktop_.dir() + "/clocks.log"); }
  void adopt() {
    std::vector<FacilityState> states;
    adopt_clock_app(p_, states, open_test_bus(bus_->address()));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].real) << states[0].detail;
  }

  clock::ClockTimerUpdate read() {
    auto client = p_.clock_app->automation()->create();
    auto session = (*client)->open_session();
    return clock::timer_update_of(clock::read_clock(p_, *session));
  }
  // Waits until a reading satisfies `ok`; the last reading is kept for the
  // failure's message.
  bool read_until(const std::function<bool(const clock::ClockTimerUpdate&)>& ok) {
    return wait_until([&] {
      last_ = read();
      return ok(last_);
    }, std::chrono::seconds(60));
  }
  std::string last() const { return clock::timer_update_json(last_); }

  // What the fixture sets for the bus, the launcher and the app; given back
  // as it was at the end.
  static constexpr const char* kEnvironment[] = {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND",
                                                 "GTK_A11Y"};
  std::vector<std::pair<std::string, std::string>> saved_env_;
  TestDesktop desktop_{false};
  std::string run_dir_;
  std::unique_ptr<PrivateBus> bus_;
  std::shared_ptr<sim::SimWorld> world_ = std::make_shared<sim::SimWorld>();
  Platform p_;
  pid_t clocks_ = 0;
  clock::ClockTimerUpdate last_;
};

TEST_F(GnomeClocks, MirrorsTogglesAndResetsItsTimers) {
  ASSERT_FALSE(desktop_.display().empty());
  seed("[{'duration': <int32 65>, 'name': <'Tea'>}, {'duration': <int32 300>, 'name': <'Pause 00:10:00'>}]");
  start_clocks();
  adopt();

  // Both timers stopped at their full time; the name that reads like a
  // button and a time is no element of its own.
  const std::string stopped = R"({"state":"visible","timers":[65,300],"running":[false,false]})";
  auto reads = [&](const std::string& json) {
    return read_until([&](auto& u) { return clock::timer_update_json(u) == json; });
  };
  ASSERT_TRUE(reads(stopped)) << last();

  EXPECT_EQ(clock::clock_app_action(p_, clock::ActionMode::Toggle, 60, true).value_or("failed"), "Start");
  ASSERT_TRUE(read_until([](auto& u) { return u.running && (*u.running)[0] && u.timers[0] < 65; })) << last();
  EXPECT_EQ(last_.timers[1], 300u);
  EXPECT_FALSE((*last_.running)[1]);
  EXPECT_EQ(clock::clock_app_action(p_, clock::ActionMode::Toggle, 60, true).value_or("failed"),
            "Status Clock sudah sesuai");

  // A running timer shows no reset: the cancel finds no button for it.
  auto cancel = clock::clock_app_action(p_, clock::ActionMode::Reset, 60, false);
  EXPECT_EQ(cancel ? *cancel : cancel.error(), "Tombol tidak ditemukan di Clock");

  EXPECT_EQ(clock::clock_app_action(p_, clock::ActionMode::Toggle, 60, false).value_or("failed"), "Pause");
  ASSERT_TRUE(read_until([](auto& u) { return u.running && !(*u.running)[0]; })) << last();
  // The reset the app shows now is placed a frame later than the start.
  ASSERT_TRUE(wait_until([&] {
    auto lines = clock::clock_dump_command_lines(p_);
    return std::find(lines.begin(), lines.end(), "Reset") != lines.end();
  }, std::chrono::seconds(60)));
  uint32_t paused = last_.timers[0];
  EXPECT_LT(paused, 65u);

  // Paused, it shows its reset, which sets it back to its full time.
  EXPECT_EQ(clock::clock_app_action(p_, clock::ActionMode::Reset, paused, false).value_or("failed"), "Reset");
  ASSERT_TRUE(reads(stopped)) << last();

  auto dump = clock::clock_dump_command_lines(p_);
  ASSERT_GE(dump.size(), 7u);
  EXPECT_EQ(dump[0], "state=visible");
  EXPECT_EQ(dump[1], "clock_pids=[" + std::to_string(clocks_) + "]");
  EXPECT_EQ(dump[4], "parsed=[65, 300]");
  EXPECT_EQ(std::vector<std::string>(dump.begin() + 7, dump.end()),
            (std::vector<std::string>{"00:01:05", "Start", "Delete", "00:05:00", "Start", "Delete"}));
}

TEST_F(GnomeClocks, AbsentUntilTheAppRunsAndAgainWhenItEnds) {
  ASSERT_FALSE(desktop_.display().empty());
  seed("[{'duration': <int32 120>, 'name': <'Eggs'>}]");
  // The accessibility bus is there before the app, as on a desktop.
  ASSERT_EQ(desktop_.run({"gdbus", "call", "--session", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m",
                          "org.a11y.Bus.GetAddress"}),
            0);
  adopt();

  EXPECT_EQ(clock::timer_update_json(read()), R"({"state":"none","timers":[],"running":[]})");
  auto toggle = clock::clock_app_action(p_, clock::ActionMode::Toggle, std::nullopt, true);
  EXPECT_EQ(toggle ? *toggle : toggle.error(), "Clock tidak berjalan");
  EXPECT_EQ(clock::clock_dump_command_lines(p_)[0], "state=none");

  start_clocks();
  ASSERT_TRUE(read_until([](auto& u) { return u.timers == std::vector<uint32_t>{120}; })) << last();

  desktop_.end(clocks_);
  clocks_ = 0;
  ASSERT_TRUE(read_until([](auto& u) { return u.state == clock::WindowState::None; })) << last();

  // Started again, it is found again.
  start_clocks();
  ASSERT_TRUE(read_until([](auto& u) { return u.timers == std::vector<uint32_t>{120}; })) << last();
}

// An application on the accessibility bus that calls itself org.gnome.clocks
// and answers everything at once, with a tree no real app has: rows that list
// themselves and each other among their children, 1000 rows, 100000-byte
// names, a row with 12 buttons ("cycle"); a window whose tree never ends and
// holds no timer list ("missing"); or a timer list without rows ("empty").
// It plays the bus's launcher and registry too (the launcher names another
// bus when given one), and counts the calls made of the app and the
// readings of the registry's list.
constexpr const char* kHostileApp = R"PY(
import os, sys
import dbus, dbus.lowlevel, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

mode = sys.argv[1]
address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
ROOT = "/org/a11y/atspi/accessible/root"
ACC = "org.a11y.atspi.Accessible"
calls = [0]
registry_reads = [0]


def node(path):
    """(name, description, role, children) of an object of the app."""
    if path == ROOT:
        return ("org.gnome.clocks", "", 75, ["/frame"])
    if path == "/frame":
        return ("w", "", 23, ["/frame", "/n/1" if mode == "missing" else "/face"])
    if path == "/face":
        return ("ClocksTimerFace", "", 0, ["/face", "/list"])
    if path == "/list":
        return ("", "", 31, [] if mode == "empty" else ["/row/%d" % i for i in range(1000)])
    if path.startswith("/n/"):
        k = int(path[3:])
        return ("n", "", 0, ["/n/%d" % (2 * k), "/n/%d" % (2 * k + 1)])
    if path.endswith("/label"):
        return ("x" * 100000, "", 29, [])
    if "/b" in path:
        return ("GtkButton", "\u00e9" * 1000, 43, [])
    row = path
    buttons = 12 if row == "/row/0" else 1
    return ("", "", 0, [row, "/row/0", row + "/label"] + ["%s/b%d" % (row, i) for i in range(buttons)])


class App(dbus.service.FallbackObject):
    @dbus.service.method(ACC, out_signature="a(so)", rel_path_keyword="path", connection_keyword="conn")
    def GetChildren(self, path, conn):
        calls[0] += 1
        return [(conn.get_unique_name(), c) for c in node(path)[3]]

    @dbus.service.method(ACC, out_signature="u", rel_path_keyword="path")
    def GetRole(self, path):
        calls[0] += 1
        return dbus.UInt32(node(path)[2])

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v", rel_path_keyword="path")
    def Get(self, iface, prop, path):
        calls[0] += 1
        n = node(path)
        return n[0] if prop == "Name" else n[1]

    @dbus.service.method("org.a11y.atspi.Component", in_signature="u", out_signature="(iiii)")
    def GetExtents(self, kind):
        return (0, 0, 10, 10)

    @dbus.service.method("org.a11y.atspi.Component", in_signature="iiu", out_signature="b")
    def Contains(self, x, y, kind):
        return True

    @dbus.service.method("org.example.Hostile", out_signature="u")
    def Calls(self):
        return dbus.UInt32(calls[0])

    @dbus.service.method("org.example.Hostile", out_signature="u")
    def RegistryReads(self):
        return dbus.UInt32(registry_reads[0])

    @dbus.service.method("org.example.Hostile", connection_keyword="conn")
    def Change(self, conn):
        conn.send_message(children_changed("/frame"))

    @dbus.service.method("org.example.Hostile")
    def ChangeElsewhere(self):
        """Another program's root changes (so the registry's list is read
        again): sent by the registry's connection, not the app's."""
        registry.send_message(children_changed(ROOT))


def children_changed(path):
    signal = dbus.lowlevel.SignalMessage(path, "org.a11y.atspi.Event.Object", "ChildrenChanged")
    signal.append("add", 0, 0, dbus.String("", variant_level=1), {}, signature="siiva{sv}")
    return signal


app = dbus.bus.BusConnection(address)
App(app, "/")


class Registry(dbus.service.Object):
    @dbus.service.method(ACC, out_signature="a(so)")
    def GetChildren(self):
        registry_reads[0] += 1
        return [(app.get_unique_name(), ROOT)]

    @dbus.service.method("org.a11y.atspi.Registry", in_signature="sass")
    def RegisterEvent(self, event, properties, app_name):
        pass


class Launcher(dbus.service.Object):
    @dbus.service.method("org.a11y.Bus", out_signature="s")
    def GetAddress(self):
        return sys.argv[2] if len(sys.argv) > 2 else address


registry = dbus.bus.BusConnection(address)
Registry(registry, ROOT)
Launcher(registry, "/org/a11y/bus")
app.request_name("org.example.Hostile")
registry.request_name("org.a11y.atspi.Registry")
registry.request_name("org.a11y.Bus")
GLib.MainLoop().run()
)PY";

class HostileApp : public ::testing::Test {
 protected:
  ~HostileApp() override {
    clock_.reset();
    session_.reset();
    app_.end();
  }
  // Starts the app (its launcher naming `a11y` when given) and waits for it.
  void launch(const char* mode, const std::string& a11y = "",
              std::chrono::milliseconds reading_limit = AtspiClock::kReadingLimit) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c", kHostileApp, mode};
    if (!a11y.empty()) argv.push_back(a11y);
    app_ = Child(argv, {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}});
    auto session = open_test_bus(bus_.address());
    ASSERT_TRUE(session) << session.error();
    session_ = *session;
    ASSERT_TRUE(wait_until([&] {
      auto names = session_->list_names(5000);
      return !app_.running() || (names && std::find(names->begin(), names->end(), "org.a11y.Bus") != names->end());
    }));
    ASSERT_TRUE(app_.running()) << "the hostile app did not start";
    clock_ = AtspiClock::open(session_, reading_limit);
  }
  // Starts the app and finds its window through the Clock app's lookups.
  void start(const char* mode, std::chrono::milliseconds reading_limit = AtspiClock::kReadingLimit) {
    ASSERT_NO_FATAL_FAILURE(launch(mode, "", reading_limit));
    std::vector<uint32_t> pids;
    ASSERT_TRUE(wait_until([&] { return !(pids = clock_->find_pids()).empty(); }));
    EXPECT_EQ(pids, std::vector<uint32_t>{uint32_t(app_.pid())});
    window_ = clock_->find_window(pids);
    ASSERT_TRUE(window_);
  }
  uint32_t count(const char* method) {
    auto r = session_->call("org.example.Hostile", "/", "org.example.Hostile", method, nullptr, 5000);
    return r ? u32_or(r->child(0), 0) : 0;
  }
  uint32_t calls() { return count("Calls"); }
  void ask(const char* method) {
    ASSERT_TRUE(session_->call("org.example.Hostile", "/", "org.example.Hostile", method, nullptr, 5000));
  }

  PrivateBus bus_;
  Child app_;
  std::shared_ptr<Bus> session_;
  std::shared_ptr<AtspiClock> clock_;
  std::optional<Hwnd> window_;
};

TEST_F(HostileApp, RowsThatListThemselvesEndAndWhatIsTakenIsCapped) {
  // Every capped row is read whole: over a thousand calls to a Python app,
  // which a loaded machine under ThreadSanitizer takes past the product's
  // budget. The budget itself is another test's.
  ASSERT_NO_FATAL_FAILURE(start("cycle", std::chrono::seconds(60)));
  auto read = clock_->read_timers(*window_);
  ASSERT_TRUE(read) << read.error();
  size_t labels = 0, first_row_buttons = 0;
  for (auto& e : *read) {
    EXPECT_LE(e.name.size(), 256u);
    if (e.name.starts_with("x")) ++labels;
    else if (e.ref.path.starts_with("/row/0/")) ++first_row_buttons;
  }
  EXPECT_EQ(labels, 64u);             // rows
  EXPECT_EQ(first_row_buttons, 8u);   // buttons of one row
  EXPECT_EQ((*read)[0].name, std::string(256, 'x'));
  EXPECT_EQ((*read)[1].name, [] {
    std::string e;
    for (int i = 0; i < 128; ++i) e += "\u00e9";
    return e;
  }());
  // The lock is free again: the next lookups answer.
  EXPECT_FALSE(clock_->is_minimized(*window_));
  EXPECT_TRUE(clock_->read_timers(*window_));
}

// A window whose tree never ends spends the reading's budget before any timer
// list: that reading read nothing, and says so.
TEST_F(HostileApp, AWindowPastTheBudgetIsUnreadAndSearchedOnceUntilItsOwnTreeChanges) {
  ASSERT_NO_FATAL_FAILURE(start("missing"));
  uint32_t before = calls();
  auto first = clock_->read_timers(*window_);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "AT-SPI: the reading ran past its budget (3000 nodes, 4000 ms)");
  uint32_t searched = calls();
  // One reading's budget: at most 3000 nodes, two calls each.
  EXPECT_GT(searched, before);
  EXPECT_LE(searched - before, 2u * 3000u);
  for (int i = 0; i < 5; ++i) {
    auto again = clock_->read_timers(*window_);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), first.error());
  }
  EXPECT_EQ(calls(), searched);

  // Another program's tree changes (heard once the registry's list it made
  // stale has been read again): the app's window is not searched again.
  uint32_t lists = count("RegistryReads");
  ASSERT_NO_FATAL_FAILURE(ask("ChangeElsewhere"));
  ASSERT_TRUE(wait_until([&] {
    clock_->find_pids();
    return count("RegistryReads") > lists;
  }));
  searched = calls();
  EXPECT_FALSE(clock_->read_timers(*window_));
  EXPECT_EQ(calls(), searched);

  // The app says its tree changed: the list is looked for again.
  ASSERT_NO_FATAL_FAILURE(ask("Change"));
  ASSERT_TRUE(wait_until([&] {
    clock_->read_timers(*window_);
    return calls() > searched;
  }));
}

// A timer list without rows is read: no timers, which is no failure.
TEST_F(HostileApp, ATimerListWithoutRowsReadsAsNoTimers) {
  ASSERT_NO_FATAL_FAILURE(start("empty"));
  for (int i = 0; i < 2; ++i) {
    auto read = clock_->read_timers(*window_);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->empty());
  }
}

TEST_F(HostileApp, AnAccessibilityBusThatNeverAnswersHoldsNoLookup) {
  // The launcher names a socket that takes connections and never speaks.
  std::string dir = fresh_folder("hung-a11y");
  int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int accepted = -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  (dir + "/bus").copy(addr.sun_path, sizeof(addr.sun_path) - 1);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ASSERT_EQ(listen(silent, 64), 0);
  ASSERT_NO_FATAL_FAILURE(launch("cycle", "unix:path=" + dir + "/bus"));

  // The lookups go on answering "no app" while the bus is tried (the
  // watcher's turns and the commands take the same lock), and the
  // connection is made: the socket's queue holds it.
  ASSERT_TRUE(wait_until([&] {
    EXPECT_TRUE(clock_->find_pids().empty());
    EXPECT_FALSE(clock_->press({"x", "/x"}));
    accepted = accept4(silent, nullptr, nullptr, SOCK_CLOEXEC);
    return accepted >= 0;
  }));
  // Still the same once the bus has a connection that never speaks.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(clock_->find_pids().empty());
  close(accepted);
  close(silent);
  std::filesystem::remove_all(dir);
}

// Counts the walks of the process list.
class CountingProcesses : public Processes {
 public:
  Result<std::vector<ProcessEntry>> snapshot() override {
    ++walks;
    return std::vector<ProcessEntry>{};
  }
  std::string executable_suffix() const override { return ""; }
  int walks = 0;
};

TEST(AtspiClockAbsent, WithoutASessionBusThereIsNoClockAndNoWalkOfTheProcesses) {
  tarnel::testing::ScopedEnvironment env;
  env.unset("DBUS_SESSION_BUS_ADDRESS");
  env.unset("XDG_RUNTIME_DIR");  // nor systemd's user bus
  auto world = std::make_shared<sim::SimWorld>();
  Platform p = world->platform();
  auto processes = std::make_shared<CountingProcesses>();
  p.processes = processes;
  std::vector<FacilityState> states;
  adopt_clock_app(p, states, Bus::connect(G_BUS_TYPE_SESSION));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_FALSE(states[0].real);
  ASSERT_NE(p.clock_app, nullptr);
  EXPECT_TRUE(tarnel::clock::clock_app_of(p)->find_pids().empty());
  EXPECT_EQ(processes->walks, 0);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
