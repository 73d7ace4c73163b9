#pragma once
// Resting: the 16 ms threads and the radial watcher stop polling while their
// step reports nothing to do, and sleep on TarnelState::REST_WAKE until what
// they read changes: pointer input (told by the platform), the page's hit
// rectangles, the settings, the pause. They look again after kParkLimit in
// any case: a pointer warped by a program, a window that came over ours or a
// scenario's timed move is told by nobody.
#include <chrono>
#include <cstdint>

#include "platform/platform.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {

inline constexpr auto kParkLimit = std::chrono::milliseconds(500);

// Asks the platform, once for the process, to tell REST_WAKE of input;
// INPUT_WATCHED says whether it can (without it no thread rests).
void watch_input_for_rest(TarnelState& state, platform::Platform& p);

// Wakes the resting threads: something they read changed.
void wake_resting_threads(shell::App& app);

// The wait after a cycle that began at REST_WAKE generation `seen`: when
// `rest` and input is watched, until the signal moves past `seen` (so a
// change made during the cycle wakes it at once) or, at the first point of
// the thread's {k x period + phase} grid after kParkLimit, for a look; a
// thread woken by the signal, or not resting, then waits for the grid's next
// point, so a busy pointer still costs one step a period.
void wait_after_cycle(TarnelState& state, uint64_t seen, bool rest, std::chrono::steady_clock::duration period,
                      std::chrono::steady_clock::duration phase);

}  // namespace tarnel
