#include "platform/linux/buses/bus_size_guard.h"

#include <gtest/gtest.h>

namespace tarnel::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;
using Clock = RunSpacing::Clock;

TEST(RunSpacing, RunsAtOnceThenOncePerSpacingForEveryAskInBetween) {
  const Clock::time_point t0{};
  RunSpacing spacing(2s);
  EXPECT_FALSE(spacing.due());
  // The first ask runs at once.
  EXPECT_EQ(spacing.ask(t0 + 5s), t0 + 5s);
  spacing.ran(t0 + 5s);
  EXPECT_FALSE(spacing.due());
  // A burst within the spacing comes to one run at its end.
  for (auto at : {5100ms, 5500ms, 6900ms}) EXPECT_EQ(spacing.ask(t0 + at), t0 + 7s);
  EXPECT_EQ(spacing.due(), t0 + 7s);
  spacing.ran(t0 + 7s);
  // An ask during a run is served by the next one, a spacing later.
  EXPECT_EQ(spacing.ask(t0 + 7s), t0 + 9s);
  spacing.ran(t0 + 9s);
  // Once the spacing has passed, the next ask runs at once again.
  EXPECT_EQ(spacing.ask(t0 + 60s), t0 + 60s);
  // Asks forgotten leave the last run counting.
  spacing.ran(t0 + 60s);
  spacing.ask(t0 + 61s);
  spacing.forget_asks();
  EXPECT_FALSE(spacing.due());
  EXPECT_EQ(spacing.ask(t0 + 61s), t0 + 62s);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
