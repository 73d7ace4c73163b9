// The cost of one Clock watcher cycle on the simulated Windows: a visible
// Clock window of 40 named elements (ten timers with their buttons and the
// frame's own elements) among 40 other windows, and the Clock app closed.
// The ruler is a fixed piece of work measured in the same run, so figures
// from different machines can be compared by their ratio to it.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "clock/watcher.h"
#include "platform/sim/sim_world.h"

namespace tarnel::clock {
namespace {

struct Desk {
  std::shared_ptr<platform::sim::SimWorld> sim = std::make_shared<platform::sim::SimWorld>();
  platform::Platform p;
  std::unique_ptr<platform::UiaClient> uia;

  explicit Desk(bool clock_open) {
    sim->add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true});
    for (int i = 0; i < 40; ++i) {
      platform::sim::SimWindow w;
      w.hwnd = 100 + i;
      w.class_name = i % 4 == 0 ? "ApplicationFrameWindow" : "Window" + std::to_string(i);
      w.pid = 1000 + i;
      sim->add_window(w);
      sim->add_child_window(w.hwnd, 10000 + i, 1000 + i);
      sim->add_process(1000 + i, u"app.exe");
    }
    if (clock_open) {
      auto app = sim->start_clock_app();
      app->set_chrome({"Clock", "Timer", "Alarm", "Stopwatch", "World clock", "Focus sessions", "Add new timer",
                       "Edit timers", "Keep on top", "Settings"});
      for (int i = 0; i < 10; ++i)
        app->add_timer({"Timer " + std::to_string(i + 1), uint32_t(60 * (i + 1)), std::nullopt, i % 2 == 0});
    }
    p = sim->platform();
    uia = std::move(*p.uia->create());
  }
};

void run_steps(benchmark::State& s, bool clock_open) {
  Desk d(clock_open);
  ClockWatcher w;
  auto now = [&] { return d.sim->clock().now(); };
  for (auto _ : s) {
    d.sim->clock().advance(std::chrono::milliseconds(120));
    auto cycle = clock_watch_step(d.p, *d.uia, w, now, std::chrono::system_clock::now());
    benchmark::DoNotOptimize(cycle);
  }
}

void BM_ClockWatchStep_Visible40Elements(benchmark::State& s) { run_steps(s, true); }
void BM_ClockWatchStep_ClockClosed(benchmark::State& s) { run_steps(s, false); }

void BM_Ruler_ParseJson40Records(benchmark::State& s) {
  nlohmann::json doc;
  for (int i = 0; i < 40; ++i) doc.push_back({{"name", "Timer " + std::to_string(i)}, {"seconds", i * 60}});
  std::string text = doc.dump();
  for (auto _ : s) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  s.SetLabel(std::to_string(text.size()) + " bytes");
}

BENCHMARK(BM_ClockWatchStep_Visible40Elements);
BENCHMARK(BM_ClockWatchStep_ClockClosed);
BENCHMARK(BM_Ruler_ParseJson40Records);

}  // namespace
}  // namespace tarnel::clock
