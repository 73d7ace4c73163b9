#include "platform/linux/buses/spacing_clock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tarnel::platform::linux_desktop {

namespace {

using Steady = std::chrono::steady_clock;

// Whether a manual clock stands in, and its time in the steady clock's
// ticks; otherwise the steady clock plus `offset`, which a manual clock
// leaves behind as it ends so that the clock goes on from where it stood
// and never goes back. Written by the test's thread, read by any.
std::atomic<bool> manual{false};
std::atomic<int64_t> manual_ticks{0};
std::atomic<int64_t> offset{0};

int64_t steady_ticks() { return Steady::now().time_since_epoch().count(); }

}  // namespace

SpacingTime spacing_now() {
  if (manual.load()) return SpacingTime(Steady::duration(manual_ticks.load()));
  return SpacingTime(Steady::duration(steady_ticks() + offset.load()));
}

std::chrono::milliseconds spacing_sleep(SpacingTime due) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(due - spacing_now());
  if (manual.load()) left = std::min(left, kManualRecheck);
  return std::max(left, std::chrono::milliseconds(1));
}

ManualSpacingClock::ManualSpacingClock() {
  manual_ticks.store(steady_ticks() + offset.load());
  manual.store(true);
}

ManualSpacingClock::~ManualSpacingClock() {
  offset.store(manual_ticks.load() - steady_ticks());
  manual.store(false);
}

void ManualSpacingClock::advance(Steady::duration by) { manual_ticks.fetch_add(by.count()); }

}  // namespace tarnel::platform::linux_desktop
