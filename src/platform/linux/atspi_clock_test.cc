// The Clock mirror over a real GNOME Clocks: the app runs on a display and a
// session bus of the test's own, its accessibility bus started by the
// launcher that bus activates, and its timers seeded through its settings
// (the keyfile backend in the test's folder).
#include "platform/linux/atspi_clock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "clock/actions.h"
#include "clock/reader.h"
#include "clock/watcher.h"
#include "common/test_environment.h"
#include "platform/linux/test_bus.h"
#include "platform/linux/test_desktop.h"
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
    adopt_clock_app(p_, states);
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
  auto world = std::make_shared<sim::SimWorld>();
  Platform p = world->platform();
  auto processes = std::make_shared<CountingProcesses>();
  p.processes = processes;
  std::vector<FacilityState> states;
  adopt_clock_app(p, states);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_FALSE(states[0].real);
  ASSERT_NE(p.clock_app, nullptr);
  EXPECT_TRUE(tarnel::clock::clock_app_of(p)->find_pids().empty());
  EXPECT_EQ(processes->walks, 0);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
