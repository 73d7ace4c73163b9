// The cost of one cycle of each of the tarnel's periodic threads, on the
// simulated Windows with a desktop of 40 windows.
#include <benchmark/benchmark.h>

#include "platform/sim/sim_world.h"
#include "tarnel/backdrop.h"
#include "tarnel/caption.h"
#include "tarnel/foreground.h"
#include "tarnel/click_through.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {
namespace {

using namespace std::chrono_literals;
using platform::ScreenRect;
using platform::sim::SimWindow;

// Handle of our own window in the simulation. It must stay apart from the taskbar's 50 and the
// application windows' 100 to 139.
constexpr platform::Hwnd kMain = 1;

// The world is filled before `p` is taken from it, so a step sees the finished desktop from its
// first cycle.
struct Desk {
  std::shared_ptr<platform::sim::SimWorld> sim = std::make_shared<platform::sim::SimWorld>();
  platform::Platform p;
  TarnelState state;
  HitRectState rects;

  Desk() {
    sim->add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true});
    for (int i = 0; i < 40; ++i) {
      SimWindow w;
      w.hwnd = 100 + i;
      w.class_name = "Window" + std::to_string(i);
      w.pid = 1000 + i;
      // A cascade: window 0 covers 0..800 by 200..800, window 39 covers 390..1190 by 395..995.
      // None reaches above y = 200, so the strip under the shape shows bare desktop.
      w.rect = ScreenRect{i * 10, 200 + i * 5, i * 10 + 800, 800 + i * 5};
      w.frame = w.rect;
      sim->add_window(w);
      sim->add_process(1000 + i, u"app.exe");
    }
    SimWindow taskbar;
    taskbar.hwnd = 50;
    taskbar.class_name = "Shell_TrayWnd";
    taskbar.rect = ScreenRect{0, 1040, 1920, 1080};
    taskbar.ex_style = platform::WS_EX_TOPMOST;
    sim->add_window(taskbar);
    SimWindow main;
    main.hwnd = kMain;
    main.rect = ScreenRect{660, 0, 1260, 60};
    main.ex_style = platform::WS_EX_TOPMOST;
    sim->add_window(main);
    sim->set_foreground(120);
    // Relative to the window at x = 660, so on screen the shape covers 860..1060 by 0..38. Hence
    // (950, 20) is on it and (900, 500) is off it.
    rects.TARNEL_HIT_RECTS.set({{200, 0, 200, 38}});
    p = sim->platform();
  }
};

void BM_ClickThroughStep(benchmark::State& s) {
  Desk d;
  d.sim->set_cursor({900, 500});  // resting off the shape: the common case
  ClickThroughState ct;
  for (auto _ : s) {
    auto r = click_through_step(d.p, d.rects, kMain, false, ct);
    // Feeds the answer back, so later cycles start from what was last reported.
    if (r) ct.last_sent = *r;
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ClickThroughStep);

// One behind-tracker cycle with the cursor resting at `cursor`.
void behind_tracker_at(benchmark::State& s, platform::Point cursor) {
  Desk d;
  d.sim->set_cursor(cursor);
  BehindTracker t;
  auto now = d.sim->clock().now();
  t.last_reassert = now;
  for (auto _ : s) {
    // Time is stepped by hand, one period per iteration: 1000 iterations stand for 16 s, however
    // fast they run.
    now += 16ms;
    benchmark::DoNotOptimize(behind_tracker_step(d.p, d.state, d.rects, kMain, {true, false, true}, t, now));
  }
}

void BM_BehindTrackerStep_Resting(benchmark::State& s) { behind_tracker_at(s, {900, 500}); }
BENCHMARK(BM_BehindTrackerStep_Resting);

// On the shape, over the desktop: walks the z-order.
void BM_BehindTrackerStep_OverShape(benchmark::State& s) { behind_tracker_at(s, {950, 20}); }
BENCHMARK(BM_BehindTrackerStep_OverShape);

void BM_BackdropStep(benchmark::State& s) {
  Desk d;
  BackdropState b;
  auto now = d.sim->clock().now();
  for (auto _ : s) {
    // One 200 ms period per iteration, so five iterations make a simulated second.
    now += 200ms;
    benchmark::DoNotOptimize(backdrop_step(d.p, d.rects, kMain, true, false, b, now));
  }
}
BENCHMARK(BM_BackdropStep);

void BM_ForegroundStep(benchmark::State& s) {
  Desk d;
  ForegroundWatcher w;
  // The watcher outlives the iterations and window 120 stays in front, so after the first cycle
  // nothing changes.
  for (auto _ : s) benchmark::DoNotOptimize(foreground_step(d.p, w));
}
BENCHMARK(BM_ForegroundStep);

}  // namespace
}  // namespace tarnel
