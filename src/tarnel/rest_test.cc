#include "tarnel/rest.h"

#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tarnel/caption.h"
#include "tarnel/click_through.h"
#include "tarnel/test_world.h"

namespace tarnel {
namespace {

using namespace std::chrono_literals;
using platform::Point;
using testing::kMain;
using testing::TestWorld;

TEST(WakeSignal, AChangeDuringTheCycleIsNotSleptThrough) {
  WakeSignal wake;
  auto far = WakeSignal::Clock::now() + 1h;
  uint64_t seen = wake.generation();
  wake.notify();  // after the reading, before the wait: returns at once
  EXPECT_TRUE(wake.wait_until(seen, far));
  EXPECT_FALSE(wake.wait_until(wake.generation(), WakeSignal::Clock::now()));  // nothing new: the deadline ends it
  seen = wake.generation();
  wake.notify();
  wake.wait(seen);  // the open-ended wait too returns at once
}

// The thread's voluntary context switches so far: each sleep that ends is one.
long voluntary_switches() {
  std::ifstream status("/proc/thread-self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// A resting thread's look when nothing changed wakes it once: the look is due
// on its grid, not one tick after the park limit.
TEST(Rest, ALookAfterTheParkLimitWakesTheThreadOnce) {
  TarnelState state;
  state.INPUT_WATCHED.store(true);
  long switches = -1;
  std::thread resting([&] {
    long before = voluntary_switches();
    wait_after_cycle(state, state.REST_WAKE.generation(), true, 16ms, 8ms);
    switches = voluntary_switches() - before;
  });
  resting.join();
  EXPECT_EQ(switches, 1);
}

// The world tells of real input changes only, once the platform is watched.
TEST(Rest, PointerMovesAndPressesWakeTheRestingThreads) {
  TestWorld w;
  w.sim->set_cursor({100, 100});
  EXPECT_FALSE(w.state.INPUT_WATCHED.load());
  watch_input_for_rest(w.state, *w.p);
  watch_input_for_rest(w.state, *w.p);  // once for the process
  ASSERT_TRUE(w.state.INPUT_WATCHED.load());

  uint64_t g = w.state.REST_WAKE.generation();
  w.sim->set_cursor({100, 100});
  w.sim->set_left_button(false);
  EXPECT_EQ(w.state.REST_WAKE.generation(), g);  // nothing changed
  w.sim->set_cursor({101, 100});
  EXPECT_EQ(w.state.REST_WAKE.generation(), g + 1);
  w.sim->set_left_button(true);
  EXPECT_EQ(w.state.REST_WAKE.generation(), g + 2);
}

// A display that cannot tell of input: the threads never rest.
TEST(Rest, AnInputThatCannotTellKeepsThemPolling) {
  TestWorld w;
  struct Silent : platform::HostFacts {};
  w.sim->set_host(std::make_shared<Silent>());
  watch_input_for_rest(w.state, *w.p);
  EXPECT_FALSE(w.state.INPUT_WATCHED.load());
}

struct ClickThroughRest : ::testing::Test {
  TestWorld w;
  ClickThroughState st;
  ClickThroughSent sent;
  bool cycle(Point cursor, bool down) {
    w.sim->set_cursor(cursor);
    w.sim->set_left_button(down);
    return click_through_cycle(*w.p, *w.main, w.rects, kMain, false, st, sent);
  }
};

TEST_F(ClickThroughRest, RestsOnlyOnceTheWindowHasItsShapeAndNoButtonIsDown) {
  w.rects.TARNEL_HIT_RECTS.set({{200, 0, 200, 38}});
  EXPECT_FALSE(cycle({100, 20}, false));  // first cycle: shape and ignore sent
  EXPECT_TRUE(cycle({100, 20}, false));
  EXPECT_FALSE(cycle({950, 20}, false));  // onto the shape: the window takes input
  EXPECT_TRUE(cycle({950, 20}, false));   // resting on the shape

  // A new shape from the page: the cycle after the wake sends it, then rests.
  w.rects.TARNEL_HIT_RECTS.set({{0, 0, 100, 38}});
  EXPECT_FALSE(cycle({950, 20}, false));
  EXPECT_EQ(w.main->state().ignore_cursor, true);
  EXPECT_TRUE(cycle({950, 20}, false));

  // A held button keeps it stepping until release.
  EXPECT_FALSE(cycle({700, 20}, true));
  EXPECT_FALSE(cycle({700, 20}, true));
  EXPECT_FALSE(cycle({700, 20}, false));  // released on the shape: ignore again
  EXPECT_TRUE(cycle({700, 20}, false));
}

// A new shape alone, sent in the cycle: the window has it, so that cycle rests.
TEST_F(ClickThroughRest, ACycleThatSentOnlyTheShapeRests) {
  w.rects.TARNEL_HIT_RECTS.set({{200, 0, 200, 38}});
  (void)cycle({100, 20}, false);
  auto before = w.main->state().input_region;
  w.rects.TARNEL_HIT_RECTS.set({{0, 0, 100, 38}});
  EXPECT_TRUE(cycle({100, 20}, false));
  EXPECT_NE(w.main->state().input_region, before);
}

TEST_F(ClickThroughRest, AFailedSendIsNotRest) {
  w.main->set_error("gone");
  EXPECT_FALSE(cycle({100, 20}, false));
  EXPECT_FALSE(cycle({100, 20}, false));  // still to send: no rest
  w.main->set_error(std::nullopt);
  EXPECT_FALSE(cycle({100, 20}, false));  // the retry
  EXPECT_TRUE(cycle({100, 20}, false));
}

TEST(BehindRest, RestsInFrontWithTheCursorOffTheShape) {
  TestWorld w;
  w.rects.TARNEL_HIT_RECTS.set({{0, 0, 600, 60}});
  BehindTracker t;
  auto now = w.sim->clock().now();
  t.last_reassert = now;
  auto step = [&](Point cursor, BehindInputs in = {true, false, true}) {
    w.sim->set_cursor(cursor);
    now += 16ms;
    (void)behind_tracker_step(*w.p, w.state, w.rects, kMain, in, t, now);
    return t.at_rest;
  };
  EXPECT_TRUE(step({100, 500}));
  EXPECT_FALSE(step({700, 20}));                         // on the shape: a drop may come
  EXPECT_TRUE(step({700, 20}, {true, false, false}));    // unless captions are not avoided
  EXPECT_TRUE(step({700, 20}, {true, true, true}));      // paused
  EXPECT_TRUE(step({100, 500}));

  // Topmost lost: kept stepping until it is restored.
  w.sim->update_window(kMain, [](platform::sim::SimWindow& sw) { sw.ex_style &= ~platform::WS_EX_TOPMOST; });
  EXPECT_FALSE(step({100, 500}));
  for (int i = 0; i < 20 && !t.at_rest; ++i) step({100, 500});
  EXPECT_TRUE(t.at_rest);
}

}  // namespace
}  // namespace tarnel
