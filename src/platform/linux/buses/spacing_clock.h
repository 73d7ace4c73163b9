#pragma once
// The clock that the buses' spacings read: when a trim, a connection's
// replacement or the shared connection's renewal is due. The steady clock
// in the product. A test holds a ManualSpacingClock instead, which moves only
// when the test moves it, so that "once per spacing" is asserted whatever
// the machine's load makes of the wall clock.
//
// Waits for a spacing's end sleep in real time and look at this clock when
// they wake: for the steady clock they sleep until the end, for a manual one
// at most kManualRecheck, so a moved clock ends them soon after.
#include <chrono>

namespace tarnel::platform::linux_desktop {

using SpacingTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds kManualRecheck{10};

// Now on the spacings' clock. Any thread.
SpacingTime spacing_now();

// How long a wait for `due` sleeps before it looks at the clock again; at
// least 1 ms. Any thread.
std::chrono::milliseconds spacing_sleep(SpacingTime due);

// While one lives, the spacings' clock stands still where it was when it
// was made and moves only by advance(); once it ends, the clock goes on from
// there at the steady clock's pace, never back. One at a time, for tests.
class ManualSpacingClock {
 public:
  ManualSpacingClock();
  ~ManualSpacingClock();
  ManualSpacingClock(const ManualSpacingClock&) = delete;
  ManualSpacingClock& operator=(const ManualSpacingClock&) = delete;
  void advance(std::chrono::steady_clock::duration by);
};

}  // namespace tarnel::platform::linux_desktop
