// The Wayland facilities' readings on a headless sway (started as the run
// starts; run as root, as the tests do): one backdrop reading (a screen copy
// of the region around a 600 x 60 shape, its 22 points read), one
// foreground cycle with two windows listed, beside a ruler measured in the
// same run: one bare round trip to the same compositor (wl_display.sync).
// Each also tells the compositor's CPU per reading (its /proc times).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/linux/testing/test_compositors.h"
#include "platform/linux/wayland/screencopy_screen.h"
#include "platform/linux/wayland/toplevel_foreground.h"

namespace tarnel::platform::linux_desktop {
namespace {

testing::TestSway& sway() {
  // Ended as the run ends.
  static std::unique_ptr<testing::TestSway> s = [] {
    auto made = std::make_unique<testing::TestSway>();
    if (made->ok()) {
      made->swaymsg({"output", "*", "bg", "#808080", "solid_color"});
      made->exec("foot --app-id=bench-one");
      made->exec("foot --app-id=bench-two");
    }
    return made;
  }();
  return *s;
}

// The compositor's CPU time so far, in seconds.
double compositor_cpu() {
  std::ifstream stat("/proc/" + std::to_string(sway().pid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// Adds the compositor's CPU per iteration since `from` to the results.
void count_compositor(benchmark::State& s, double from) {
  s.counters["compositor_cpu_us"] = benchmark::Counter((compositor_cpu() - from) * 1e6 / double(s.iterations()));
}

std::unique_ptr<WaylandConnection> connect() {
  auto c = WaylandConnection::open(sway().display());
  return c ? std::move(*c) : nullptr;
}

void BM_RulerRoundTrip(benchmark::State& s) {
  if (!sway().ok()) return s.SkipWithError(sway().why().c_str());
  auto c = connect();
  double from = compositor_cpu();
  for (auto _ : s)
    if (!c->roundtrip(WaylandConnection::Clock::now() + std::chrono::seconds(5))) return s.SkipWithError("no answer");
  count_compositor(s, from);
}

void BM_BackdropRead(benchmark::State& s) {
  if (!sway().ok()) return s.SkipWithError(sway().why().c_str());
  auto screen = ScreencopyScreen::create(connect());
  if (!screen) return s.SkipWithError(screen.error().c_str());
  // As the sampler asks around a shape at the top centre of 1280 x 720.
  std::vector<Point> points;
  for (int k = 0; k <= 6; ++k) points.push_back({340 + 600 * k / 6, 65});
  for (int k = 0; k <= 3; ++k) {
    points.push_back({335, 20 * k});
    points.push_back({945, 20 * k});
  }
  for (int k = 0; k <= 6; ++k) points.push_back({340 + 600 * k / 6, 0});
  double from = compositor_cpu();
  for (auto _ : s) {
    auto dc = (*screen)->get_dc();
    if (!dc) return s.SkipWithError("dropped");
    benchmark::DoNotOptimize(dc->get_pixels(points));
  }
  count_compositor(s, from);
}

void BM_ForegroundCycle(benchmark::State& s) {
  if (!sway().ok()) return s.SkipWithError(sway().why().c_str());
  ToplevelForeground toplevels(nullptr, connect(), nullptr);
  for (auto _ : s) benchmark::DoNotOptimize(toplevels.foreground_window());
}

BENCHMARK(BM_RulerRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BackdropRead)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ForegroundCycle)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RulerRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace tarnel::platform::linux_desktop
