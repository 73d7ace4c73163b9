#include "tarnel/threads.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Clock::time_point at(Clock::duration d) { return Clock::time_point(d); }

TEST(NextTick, WakesOnTheGridAndSkipsMissedPoints) {
  struct Case {
    Clock::duration now, phase, want;
  };
  const Case cases[] = {
      {0ms, 0ms, 16ms},     // on a point: the next one
      {1ms, 0ms, 16ms},     // woken a little late: the rest of the period
      {15ms, 8ms, 24ms},    // half a period later
      {7ms, 8ms, 8ms},      // before the first shifted point
      {8ms, 8ms, 24ms},
      {50ms, 0ms, 64ms},    // a cycle that ran long skips 32 and 48
      {-5ms, 0ms, 0ms},     // before the clock's epoch
      {-16ms, 0ms, 0ms},
  };
  for (const auto& c : cases)
    EXPECT_EQ(next_tick(at(c.now), 16ms, c.phase), at(c.want))
        << "now " << c.now.count() << " phase " << c.phase.count();
}

TEST(NextTick, TwoThreadsKeepHalfAPeriodApart) {
  auto a = at(123456789us), b = a;
  for (int i = 0; i < 100; ++i) {
    a = next_tick(a + 37us, kClickThroughPeriod, {});  // each wakes a little late
    b = next_tick(b + 211us, kBehindPeriod, kBehindPeriod / 2);
    auto gap = (b - a) % kClickThroughPeriod;
    if (gap < Clock::duration::zero()) gap += kClickThroughPeriod;
    EXPECT_EQ(gap, kBehindPeriod / 2);
  }
}

}  // namespace
}  // namespace tarnel
