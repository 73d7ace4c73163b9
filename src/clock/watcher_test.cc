/*
 * Runs the watcher against a simulated Clock app on a virtual clock, so whole timelines pass
 * without waiting. The step tests change the app or advance its time, take a step and check the
 * payload, send flag, sleep or dump it returns. Steps of one fixture share a ClockWatcher, so what
 * a step yields depends on those before it. The last two tests drive the dump command and the
 * thread function, including the case where UI Automation cannot be created.
 */
#include "clock/watcher.h"

#include <gtest/gtest.h>

#include "clock/test_clock_world.h"
#include "common/test_files.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::clock {
namespace {

using namespace std::chrono_literals;
using testing::ClockLanguage;
using testing::ClockTextForm;
using testing::ClockWorld;

// w is declared first because uia is created from it. wall is fixed, which makes the dump's first
// line exact, and step() does not advance the clock: a test does that with w.advance.
struct Watcher : ::testing::Test {
  ClockWorld w;
  std::unique_ptr<platform::UiaClient> uia = std::move(*w.p.uia->create());
  ClockWatcher state;
  WallTime wall = WallTime(std::chrono::seconds(1765700000));

  ClockCycle step() { return clock_watch_step(w.p, *uia, state, w.now(), wall); }
};

TEST_F(Watcher, PayloadsFollowTheApp) {
  struct Case {
    const char* what;
    std::function<void(ClockWorld&)> setup;
    const char* payload;
    std::chrono::milliseconds sleep;
  } cases[] = {
      {"no timers", [](ClockWorld&) {}, R"({"state":"visible","timers":[],"running":[]})", 120ms},
      {"running and paused",
       [](ClockWorld& w) {
         w.app->add_timer({"Timer 1", 300, 299, true});
         w.app->add_timer({"Timer 2", 600, std::nullopt, false});
       },
       R"({"state":"visible","timers":[299,600],"running":[true,false]})", 120ms},
      {"no buttons: the running state is unknown",
       [](ClockWorld& w) {
         w.app->add_timer({"Timer 1", 300, 299, true});
         w.app->set_buttons(false);
       },
       R"({"state":"visible","timers":[299]})", 120ms},
      {"spoken, in Indonesian",
       [](ClockWorld& w) {
         w.app->set_form(ClockTextForm::Spoken);
         w.app->set_language(ClockLanguage::Indonesian);
         w.app->add_timer({"Timer 1", 330, std::nullopt, false});
       },
       R"({"state":"visible","timers":[330],"running":[false]})", 120ms},
      {"minimised",
       [](ClockWorld& w) {
         w.app->add_timer({"Timer 1", 300, 299, true});
         w.minimize(true);
       },
       R"({"state":"minimized","timers":[],"running":[]})", 300ms},
      {"closed", [](ClockWorld& w) { w.sim->close_clock_app(); }, R"({"state":"none","timers":[],"running":[]})",
       300ms},
  };
  // Each case has its own world and its own ClockWatcher, so none sees state left by another.
  for (auto& c : cases) {
    ClockWorld fresh;
    c.setup(fresh);
    auto session = std::move(*fresh.p.uia->create());
    ClockWatcher s;
    auto cycle = clock_watch_step(fresh.p, *session, s, fresh.now(), wall);
    EXPECT_EQ(cycle.payload, c.payload) << c.what;
    EXPECT_EQ(cycle.sleep, c.sleep) << c.what;
  }
}

TEST_F(Watcher, FollowsARunningTimerAndItsButtons) {
  w.app->add_timer({"Timer 1", 300, 299, true});
  EXPECT_EQ(step().payload, R"({"state":"visible","timers":[299],"running":[true]})");
  // 299 s less 1.5 s leaves 297.5, which is expected to read 298.
  w.advance(1500ms);
  EXPECT_EQ(step().payload, R"({"state":"visible","timers":[298],"running":[true]})");
  ASSERT_TRUE(w.app->invoke(3));  // its pause button
  w.advance(5s);
  EXPECT_EQ(step().payload, R"({"state":"visible","timers":[298],"running":[false]})");
  EXPECT_EQ(w.sim->uia_live_elements(), 0u);  // each cycle's elements are released with it
}

TEST_F(Watcher, HiddenReadingsGoOutOnlyWhenTheyChange) {
  w.sim->close_clock_app();
  EXPECT_TRUE(step().send);
  for (int i = 0; i < 40; ++i) {  // 12 s of unchanged "none" readings
    w.advance(300ms);
    EXPECT_FALSE(step().send) << i;
  }

  // A change goes out at once, and a visible app is read out every cycle.
  w.app = w.sim->start_clock_app();
  w.app->add_timer({"Timer 1", 300, 299, true});
  w.minimize(true);
  w.advance(300ms);
  EXPECT_EQ(step().payload, R"({"state":"minimized","timers":[],"running":[]})");
  w.minimize(false);
  // Steps 120 ms apart can read the same whole second and so give equal payloads; they still go
  // out because a visible state overrides the gate.
  for (int i = 0; i < 3; ++i) {
    w.advance(120ms);
    EXPECT_TRUE(step().send) << i;
  }
}

TEST_F(Watcher, DumpLinesAndTheirCadence) {
  w.app->add_timer({"Timer 1", 300, 299, true});
  w.app->add_timer({"Timer 2", 600, std::nullopt, false});
  // Nothing advances the virtual clock during the step, so scan_ms is 0. The 9 elements are 3 of
  // the app's own and 3 for each of the two timers.
  auto first = step();
  ASSERT_TRUE(first.dump);
  EXPECT_EQ(*first.dump,
            "unix_time=1765700000\n"
            "state=visible\n"
            "clock_pids=[4812]\n"
            "scan_ms=0\n"
            "elemen_bernama=9\n"
            "parsed=[299, 600]\n"
            "running=[Some(true), Some(false)]\n"
            "--- nama elemen ---\n"
            "Clock\nTimer\nAdd new timer\nTimer 1, 00:04:59\nPause\nReset\nTimer 2, 00:10:00\nStart\nReset\n");
  // Rewritten only once 2 s have passed since the last write.
  w.advance(1880ms);
  EXPECT_FALSE(step().dump);
  // 1880 + 120 ms is exactly 2 s, and the limit itself counts as due. That dump restarts the
  // interval, so 120 ms later none is due.
  w.advance(120ms);
  EXPECT_TRUE(step().dump);
  w.advance(120ms);
  EXPECT_FALSE(step().dump);

  w.app->set_buttons(false);
  // These lines have not been through clock_dump_text and carry no unix_time, so index 1 is the
  // process ids, 2 the scan time and 5 the running states. The ids and the 7 are printed as handed
  // in.
  auto lines = clock_dump_lines(read_clock(w.p, *uia->open_session()), {4812, 9920}, 7);
  EXPECT_EQ(lines[1], "clock_pids=[4812, 9920]");
  EXPECT_EQ(lines[2], "scan_ms=7");
  EXPECT_EQ(lines[5], "running=[None, None]");
}

TEST_F(Watcher, DumpCommandWithTheAppClosed) {
  w.sim->close_clock_app();
  // The scan is timed by the clock handed in: each look at it 4 ms later.
  MonoTime t{};
  // timed_reading looks twice, at 4 and 8 ms, so scan_ms is 4; one more look between them would
  // make it 8.
  auto ticking = [&t] { return t += 4ms; };
  EXPECT_EQ(clock_dump_command_lines(w.p, ticking),
            (std::vector<std::string>{"state=none", "clock_pids=[]", "scan_ms=4", "elemen_bernama=0", "parsed=[]",
                                      "running=[]", "--- nama elemen ---"}));
  w.sim->fail_call("CUIAutomation", 1);
  EXPECT_EQ(clock_dump_command_lines(w.p), (std::vector<std::string>{"UIA init gagal"}));
}

TEST_F(Watcher, ThreadWithoutUiAutomationWritesOneLineAndEnds) {
  tarnel::testing::TempDir dir;
  shell::fake::FakeApp app;
  w.sim->fail_call("CUIAutomation", 1);
  auto file = dir.path() / "tarnel_clock_debug.txt";
  // Called directly on the test's thread: it returns only because the client cannot be created.
  // The dump is stamped from the real system clock, so just the two ends of the text are compared.
  clock_watch_thread(app, std::make_shared<platform::Platform>(w.p), file);
  auto text = tarnel::testing::slurp(file);
  EXPECT_TRUE(text.starts_with("unix_time=")) << text;
  EXPECT_TRUE(text.ends_with("\nUIA init gagal\n")) << text;
  EXPECT_TRUE(app.emitted().empty());
}

}  // namespace
}  // namespace tarnel::clock
