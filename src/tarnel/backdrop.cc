#include "tarnel/backdrop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "tarnel/click_through.h"

namespace tarnel {

using platform::Point;
using platform::ScreenRect;

namespace {
// sRGB's transfer function, to linear light and back (0..1).
double to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double from_linear(double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
}  // namespace

double pixel_darkness(platform::ColorRef c) {
  double linear = 0.2126 * to_linear(platform::red_of(c) / 255.0) + 0.7152 * to_linear(platform::green_of(c) / 255.0) +
                  0.0722 * to_linear(platform::blue_of(c) / 255.0);
  double grey = 255.0 * from_linear(linear);
  double l = std::clamp((grey - 45.0) / 55.0, 0.0, 1.0);
  return 1.0 - l * l * (3.0 - 2.0 * l);
}

std::optional<double> backdrop_level(std::vector<double> darkness) {
  if (darkness.empty()) return std::nullopt;
  // The nearest rank: at least one point, however few were read.
  size_t rank = (darkness.size() + kBackdropBrightPart - 1) / kBackdropBrightPart;
  auto at = darkness.begin() + std::ptrdiff_t(rank - 1);
  std::nth_element(darkness.begin(), at, darkness.end());
  return *at;
}

namespace {
// The shape may reach the ends of the i32 range (the page's rectangles are
// saturated on the way to the screen): points are computed in 64 bits.
int32_t sat(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
}  // namespace

std::vector<Point> backdrop_points(const std::vector<ScreenRect>& rects, int32_t c,
                                  const std::optional<ScreenRect>& monitor) {
  std::vector<Point> points;
  if (rects.empty()) return points;
  const ScreenRect& s = rects.front();
  int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
  for (int k = 0; k <= 6; ++k) points.push_back({sat(s.left + w * k / 6), sat(int64_t(s.bottom) + c)});
  for (int k = 0; k <= 3; ++k) {
    int32_t y = sat(s.top + h * k / 3);
    points.push_back({sat(int64_t(s.left) - c), y});
    points.push_back({sat(int64_t(s.right) + c), y});
  }
  // Room above the shape is measured from its own monitor's top, not from
  // y = 0, which belongs to another monitor when this one is not at the top;
  // and no point is read off that monitor (the margin reaches above its top).
  int64_t monitor_top = monitor ? monitor->top : 0;
  if (2 * int64_t(c) < s.top - monitor_top)
    for (int k = 0; k <= 4; ++k) points.push_back({sat(s.left + w * k / 4), sat(int64_t(s.top) - c)});
  std::erase_if(points, [&](Point p) {
    if (monitor && !monitor->contains(p)) return true;
    for (size_t i = 1; i < rects.size(); ++i) {
      ScreenRect g{sat(int64_t(rects[i].left) - c), sat(int64_t(rects[i].top) - c), sat(int64_t(rects[i].right) + c),
                   sat(int64_t(rects[i].bottom) + c)};
      if (g.contains(p)) return true;
    }
    return false;
  });
  return points;
}

std::vector<Point> backdrop_points_behind(const std::vector<ScreenRect>& rects, const std::optional<ScreenRect>& monitor) {
  std::vector<Point> points;
  if (rects.empty()) return points;
  const ScreenRect& s = rects.front();
  int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
  if (w <= 0 || h <= 0) return points;
  for (int row = 1; row <= 5; ++row)
    for (int col = 1; col <= 7; ++col) {
      Point p{sat(s.left + w * col / 8), sat(s.top + h * row / 6)};
      if (!monitor || monitor->contains(p)) points.push_back(p);
    }
  return points;
}

std::optional<double> backdrop_step(platform::Platform& p, const HitRectState& hit, platform::Hwnd main, bool enabled,
                                    bool paused, BackdropState& state, SteadyTime now) {
  auto& wm = *p.windows;
  if (paused || !enabled || !wm.is_window_visible(main)) return std::nullopt;
  auto rects = tarnel_hit_rects(wm, hit, main);
  if (rects.empty()) return std::nullopt;
  uint32_t dpi = wm.dpi_for_window(main);
  int32_t c = dpi == 0 ? 5 : int32_t(std::round(dpi / 96.0 * 5));

  std::optional<ScreenRect> monitor;
  if (auto win = wm.window_rect(main)) {
    Point centre{win->left + win->width() / 2, win->top + win->height() / 2};
    if (auto info = p.monitors->monitor_info(p.monitors->monitor_from_point_or_primary(centre)))
      monitor = info->monitor;
  }
  auto around = backdrop_points(rects, c, monitor);
  auto behind = backdrop_points_behind(rects, monitor);

  std::vector<double> darkness;
  if (auto dc = p.screen->get_dc()) {
    auto take = [&](const std::vector<platform::ColorRef>& colors) {
      for (platform::ColorRef color : colors)
        if (color != platform::CLR_INVALID) darkness.push_back(pixel_darkness(color));
    };
    take(dc->get_pixels(around));
    // Behind the shape our own window covers the screen: it is read through.
    take(dc->get_pixels_behind(main, behind));
  }
  auto level = backdrop_level(std::move(darkness));
  if (!level) {
    // The smoothing stays for when the screen reads again; the first value
    // then goes out at once.
    if ((around.empty() && behind.empty()) || state.told_unknown) return std::nullopt;
    state.told_unknown = true;
    state.last_sent.reset();
    return kBackdropUnknown;
  }
  state.told_unknown = false;
  double value = *level;
  if (state.smoothed) value = *state.smoothed + (value - *state.smoothed) * kBackdropSmoothing;
  state.smoothed = value;

  bool send = !state.last_sent || std::abs(value - *state.last_sent) >= kBackdropThreshold ||
              now - *state.last_send_time >= kBackdropForcedSend;
  if (!send) return std::nullopt;
  state.last_sent = value;
  state.last_send_time = now;
  return value;
}

std::string backdrop_payload(double value) {
  float f = float(value);
  if (!std::isfinite(f)) return "null";
  return fmt::format("{}", f);
}

}  // namespace tarnel
