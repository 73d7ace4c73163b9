#include "tarnel/click_through.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnel {

using platform::Point;
using platform::ScreenRect;

namespace {

// A scaled offset, saturated to i32; not a number counts as 0.
int32_t offset(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

int32_t add_sat(int32_t a, int32_t b) {
  int64_t v = int64_t(a) + b;
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

double window_scale(platform::WindowManager& wm, platform::Hwnd hwnd) {
  uint32_t dpi = wm.dpi_for_window(hwnd);
  return dpi == 0 ? 1.0 : dpi / 96.0;
}

}  // namespace

ScreenRect hit_rect_on_screen(const HitRect& r, const ScreenRect& w, double s) {
  return ScreenRect{
      add_sat(w.left, offset(std::floor((r.x - kHitMargin) * s))),
      add_sat(w.top, offset(std::floor((r.y - kHitMargin) * s))),
      add_sat(w.left, offset(std::ceil((r.x + r.w + kHitMargin) * s))),
      add_sat(w.top, offset(std::ceil((r.y + r.h + kHitMargin) * s))),
  };
}

std::vector<ScreenRect> tarnel_hit_rects(platform::WindowManager& wm, const HitRectState& state, platform::Hwnd hwnd) {
  auto window = wm.window_rect(hwnd);
  if (!window) return {};
  double s = window_scale(wm, hwnd);
  auto rects = state.TARNEL_HIT_RECTS.get();
  if (auto extra = state.EXTRA_HIT_RECT.get()) rects.push_back(*extra);
  std::vector<ScreenRect> out;
  out.reserve(rects.size());
  for (const auto& r : rects) out.push_back(hit_rect_on_screen(r, *window, s));
  return out;
}

bool in_any(const std::vector<ScreenRect>& rects, Point p) {
  return std::any_of(rects.begin(), rects.end(), [&](const ScreenRect& r) { return r.contains(p); });
}

namespace {

// The top-centre zone where a drag from elsewhere is taken even off the shape.
bool in_top_zone(platform::WindowManager& wm, platform::Hwnd hwnd, Point p) {
  auto w = wm.window_rect(hwnd);
  if (!w) return false;
  double s = window_scale(wm, hwnd);
  int32_t zone_w = int32_t(kTopZoneWidth * s);
  int32_t zone_h = int32_t(kTopZoneHeight * s);
  int32_t zone_left = w->left + int32_t(std::max(0.0, (w->width() - kTopZoneWidth * s) / 2));
  return zone_left <= p.x && p.x < zone_left + zone_w && w->top <= p.y && p.y < w->top + zone_h;
}

}  // namespace

std::optional<bool> click_through_step(platform::Platform& p, const HitRectState& rects, platform::Hwnd hwnd,
                                       bool radial_active, ClickThroughState& state) {
  auto cursor = p.input->cursor_pos();
  if (!cursor) return std::nullopt;
  bool inside = in_any(tarnel_hit_rects(*p.windows, rects, hwnd), *cursor);
  bool down = p.input->async_key_down(platform::VK_LBUTTON);
  if (down) {
    if (state.was_down ? state.press_inside : inside) {
      // A press that began on the shape keeps the window as it is until release.
      state.press_inside = true;
      state.was_down = true;
      return std::nullopt;
    }
    state.press_inside = false;
    if (!radial_active && !inside) inside = in_top_zone(*p.windows, hwnd, *cursor);
  }
  state.was_down = down;
  bool ignore = !inside;
  if (state.last_sent == ignore) return std::nullopt;
  return ignore;
}

}  // namespace tarnel
