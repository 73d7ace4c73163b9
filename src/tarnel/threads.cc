/*
 * Runs the tarnel window's background work as detached loops, each of which keeps its own memory
 * on its stack and shares flags and wake counters through the state objects of `app`.
 * start_tarnel_threads looks up the platform, `main` and its handle once, binds what the loops
 * read, and then spawns them. The loops pace themselves by plain sleeps or, for the two 16 ms
 * ones, by the grid of next_tick, and can rest until a wake counter moves. Results leave as events
 * emitted to the page or as calls on the platform and shell.
 */
#include "tarnel/threads.h"

#include <pthread.h>

#include <thread>

#include "tarnel/backdrop.h"
#include "tarnel/caption.h"
#include "tarnel/foreground.h"
#include "tarnel/click_through.h"
#include "tarnel/placement.h"
#include "tarnel/rest.h"
#include "tarnel/setting_access.h"
#include "tarnel/shell_host_facts.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
void spawn(const char* name, F&& body) {
  std::thread t(std::forward<F>(body));
  // Linux takes at most 15 characters here, which "tarnel-backdrop" uses up exactly; a longer name
  // would be refused and the result is not looked at. The handle has to be read before detach(),
  // which gives it up.
  pthread_setname_np(t.native_handle(), name);
  t.detach();
}

}  // namespace

Clock::time_point next_tick(Clock::time_point now, Clock::duration period, Clock::duration phase) {
  auto since = now.time_since_epoch() - phase;
  auto k = since / period;
  // Integer division truncates towards zero, so a negative offset needs one step down. With now 7
  // ms, phase 8 ms and period 16 ms, `since` is -1 ms, k goes from 0 to -1, and the result is 8 ms
  // rather than 24 ms.
  if (since < Clock::duration::zero() && since % period != Clock::duration::zero()) --k;  // floor
  return Clock::time_point(phase + (k + 1) * period);
}

void foreground_watch_thread(shell::App& app, std::shared_ptr<platform::Platform> p) {
  auto& state = tarnel_state(app);
  const auto& enabled = tarnel_enabled_flag(app);
  ForegroundWatcher watcher;
  for (;;) {
    std::this_thread::sleep_for(kForegroundPeriod);
    if (auto changed = foreground_step(*p, watcher)) apply_foreground_change(app, state, *changed, enabled.load());
  }
}

void click_through_thread(shell::App& app, std::shared_ptr<shell::Window> main, platform::Hwnd hwnd,
                          std::shared_ptr<platform::Platform> p) {
  auto& state = tarnel_state(app);
  auto& rects = hit_rect_state(app);
  ClickThroughState ct;
  ClickThroughSent sent;
  std::this_thread::sleep_until(next_tick(Clock::now(), kClickThroughPeriod, {}));
  for (;;) {
    // Read before the cycle looks at its inputs, so that a wake raised while it runs still differs
    // from `seen` and is not slept through.
    uint64_t seen = state.REST_WAKE.generation();
    bool rest = click_through_cycle(*p, *main, rects, hwnd, state.RADIAL_MODE_ACTIVE.load(), ct, sent);
    wait_after_cycle(state, seen, rest, kClickThroughPeriod, {});
  }
}

void backdrop_sample_thread(shell::App& app, platform::Hwnd hwnd, std::shared_ptr<platform::Platform> p) {
  auto& state = tarnel_state(app);
  auto& rects = hit_rect_state(app);
  const auto& enabled = tarnel_enabled_flag(app);
  BackdropState bs;
  for (;;) {
    std::this_thread::sleep_for(kBackdropPeriod);
    auto value = backdrop_step(*p, rects, hwnd, enabled.load(), state.TARNEL_PAUSED.load(), bs, Clock::now());
    if (value) (void)app.emit("tarnel-backdrop", backdrop_payload(*value));
  }
}

void caption_scan_thread(shell::App& app, std::shared_ptr<platform::Platform> p) {
  auto client = p->uia->create();
  if (!client) return;  // caption avoidance falls back to the button strip
  auto& state = tarnel_state(app);
  for (;;) {
    std::this_thread::sleep_for(kScanPeriod);
    uint64_t seen = state.SCAN_WAKE.generation();
    // With nothing to scan the thread parks here. After a wake it still sleeps one kScanPeriod at
    // the top of the loop before it scans.
    if (!caption_scan_step(**client, state, Clock::now())) state.SCAN_WAKE.wait(seen);
  }
}

void behind_tracker_thread(shell::App& app, platform::Hwnd hwnd, std::shared_ptr<platform::Platform> p) {
  auto& state = tarnel_state(app);
  auto& rects = hit_rect_state(app);
  const auto& enabled = tarnel_enabled_flag(app);
  const auto& avoid = avoid_caption_flag(app);
  BehindTracker tracker;
  tracker.last_reassert = Clock::now();
  std::this_thread::sleep_until(next_tick(Clock::now(), kBehindPeriod, kBehindPeriod / 2));
  for (;;) {
    uint64_t seen = state.REST_WAKE.generation();
    BehindInputs in{enabled.load(), state.TARNEL_PAUSED.load(), avoid.load()};
    if (auto behind = behind_tracker_step(*p, state, rects, hwnd, in, tracker, Clock::now()))
      (void)app.emit("tarnel-behind", *behind ? "true" : "false");
    wait_after_cycle(state, seen, tracker.at_rest, kBehindPeriod, kBehindPeriod / 2);
  }
}

void placement_keeper_thread(shell::App& app) {
  auto& state = tarnel_state(app);
  const auto& enabled = tarnel_enabled_flag(app);
  KeeperMemory memory;
  // The shell answers the cycle's window queries from what the display last
  // told it, without the main thread; only a move goes there.
  for (;;) {
    std::this_thread::sleep_for(kKeeperPeriod);
    placement_keeper_step(app, enabled.load(), state.TARNEL_PAUSED.load(), memory);
  }
}

void start_tarnel_threads(shell::App& app) {
  // The lambdas below copy this pointer, and nothing joins their threads, so `app` must outlive
  // them all.
  shell::App* a = &app;
  auto p = tarnel_platform(app);
  auto main = app.window("main");
  std::optional<platform::Hwnd> hwnd;
  if (main)
    if (auto h = main->native_handle()) hwnd = *h;
  // Bound before any thread starts, so that the first cycles already read the running display.
  if (p && p->host && main && hwnd) p->host->set_host(std::make_shared<ShellHostFacts>(app, main, *hwnd));
  if (p) watch_input_for_rest(tarnel_state(app), *p);

  if (p) spawn("tarnel-fg", [a, p] { foreground_watch_thread(*a, p); });
  if (p && main && hwnd) {
    platform::Hwnd h = *hwnd;
    spawn("tarnel-click", [a, main, h, p] { click_through_thread(*a, main, h, p); });
    spawn("tarnel-backdrop", [a, h, p] { backdrop_sample_thread(*a, h, p); });
    spawn("tarnel-scan", [a, p] { caption_scan_thread(*a, p); });
    spawn("tarnel-behind", [a, h, p] { behind_tracker_thread(*a, h, p); });
  }
  spawn("tarnel-keeper", [a] { placement_keeper_thread(*a); });
}

}  // namespace tarnel
