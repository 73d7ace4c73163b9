#include "tarnel/rest.h"

#include <thread>

#include "tarnel/threads.h"

namespace tarnel {

void watch_input_for_rest(TarnelState& state, platform::Platform& p) {
  std::call_once(state.input_watch_once, [&] {
    if (!p.input) return;
    TarnelState* s = &state;
    state.INPUT_WATCHED.store(p.input->watch_changes([s] { s->REST_WAKE.notify(); }));
  });
}

void wake_resting_threads(shell::App& app) { tarnel_state(app).REST_WAKE.notify(); }

void wait_after_cycle(TarnelState& state, uint64_t seen, bool rest, std::chrono::steady_clock::duration period,
                      std::chrono::steady_clock::duration phase) {
  using Clock = std::chrono::steady_clock;
  // The look after the park limit is due on a point of the grid, so that it
  // wakes the thread once, not once for the limit and again for the grid.
  if (rest && state.INPUT_WATCHED.load() &&
      !state.REST_WAKE.wait_until(seen, next_tick(Clock::now() + kParkLimit, period, phase)))
    return;
  std::this_thread::sleep_until(next_tick(Clock::now(), period, phase));
}

}  // namespace tarnel
