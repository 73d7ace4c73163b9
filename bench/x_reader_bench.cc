// The cost of the backdrop's screen readings on a real X server: the rows of
// the ring around the shape (one batch), the points behind our window (the
// stacking, the windows under it, their rows), and one pixel as the ruler
// (one round trip). Run on a display with a compositing manager, e.g.
//   xvfb-run -a -s '-screen 0 1920x1080x24' sh -c 'xcompmgr & sleep 1; build/release/bench/x_reader_bench'
// Each reading asks for other points than the one before, so none is
// answered from the reader's kept reading.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "shell/gtk/x11/x_display_reader.h"

namespace tarnel::shell::gtk {
namespace {

struct Desk {
  xcb_connection_t* c = nullptr;
  std::unique_ptr<XDisplayReader> reader;
  uint32_t own = 0;

  Desk() {
    const char* display = std::getenv("DISPLAY");
    auto r = XDisplayReader::open(display ? display : "");
    if (!r) return;
    reader = std::move(*r);
    c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // 40 windows under ours, as on a busy desktop, then ours at the top centre.
    auto window = [&](int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t pixel) {
      uint32_t id = xcb_generate_id(c);
      uint32_t values[] = {pixel, 1};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, x, y, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
      xcb_map_window(c, id);
      return id;
    };
    for (int i = 0; i < 40; ++i) window(int16_t(i * 20), int16_t(i * 10), 1000, 700, 0x101010u * uint32_t(i % 16));
    own = window(660, 0, 600, 400, 0);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  ~Desk() {
    reader.reset();
    if (c) xcb_disconnect(c);
  }
};

Desk& desk() {
  static Desk d;
  return d;
}

// The ring: 20 points on 6 rows, read a row each in one batch.
void BM_RingRows(benchmark::State& state) {
  auto& d = desk();
  if (!d.reader) return state.SkipWithError("no X display");
  int k = 0;
  for (auto _ : state) {
    int32_t shift = (k++ & 1);
    std::vector<PhysicalRect> rows;
    for (int32_t y : {0, 12, 25, 38, 43, 60}) rows.push_back({{750 + shift, y + shift}, {310, 1}});
    benchmark::DoNotOptimize(d.reader->images(rows));
  }
}
BENCHMARK(BM_RingRows)->UseRealTime();

// Behind the shape: 35 points on 5 rows, through our window.
void BM_BehindPoints(benchmark::State& state) {
  auto& d = desk();
  if (!d.reader) return state.SkipWithError("no X display");
  int k = 0;
  for (auto _ : state) {
    int32_t shift = (k++ & 1);
    std::vector<PhysicalPosition> points;
    for (int row = 1; row <= 5; ++row)
      for (int col = 1; col <= 7; ++col) points.push_back({760 + 300 * col / 8 + shift, 38 * row / 6 + shift});
    auto read = d.reader->pixels_below(d.own, points);
    if (!read[0]) return state.SkipWithError("nothing read behind: no compositing manager?");
  }
}
BENCHMARK(BM_BehindPoints)->UseRealTime();

// The ruler: one pixel, one round trip.
void BM_OnePixel(benchmark::State& state) {
  auto& d = desk();
  if (!d.reader) return state.SkipWithError("no X display");
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(d.reader->pixel({700 + (k++ & 1), 5}));
}
BENCHMARK(BM_OnePixel)->UseRealTime();

}  // namespace
}  // namespace tarnel::shell::gtk
