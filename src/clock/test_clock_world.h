#pragma once
// A simulated Windows holding the Clock app, for the clock's tests.
#include <chrono>
#include <memory>

#include "platform/sim/sim_world.h"

namespace tarnel::clock::testing {

using platform::sim::ClockLanguage;
using platform::sim::ClockTextForm;
using platform::sim::SimClockApp;
using platform::sim::SimClockTimerSpec;

struct ClockWorld {
  std::shared_ptr<platform::sim::SimWorld> sim = std::make_shared<platform::sim::SimWorld>();
  platform::Platform p = sim->platform();
  std::shared_ptr<SimClockApp> app;

  // The Clock app with its frame's named elements and no timers.
  ClockWorld() {
    sim->add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true});
    app = sim->start_clock_app();
    app->set_chrome({"Clock", "Timer", "Add new timer"});
  }
  void advance(std::chrono::milliseconds d) { sim->clock().advance(d); }
  void minimize(bool on) {
    sim->update_window(platform::sim::SimClockSpec{}.frame, [&](platform::sim::SimWindow& w) { w.minimized = on; });
  }
  std::function<std::chrono::steady_clock::time_point()> now() {
    return [s = sim] { return s->clock().now(); };
  }
};

}  // namespace tarnel::clock::testing
