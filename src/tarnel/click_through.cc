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
std::optional<ScreenRect> top_zone(platform::WindowManager& wm, platform::Hwnd hwnd) {
  auto w = wm.window_rect(hwnd);
  if (!w) return std::nullopt;
  double s = window_scale(wm, hwnd);
  int32_t zone_w = int32_t(kTopZoneWidth * s);
  int32_t zone_h = int32_t(kTopZoneHeight * s);
  int32_t zone_left = w->left + int32_t(std::max(0.0, (w->width() - kTopZoneWidth * s) / 2));
  return ScreenRect{zone_left, w->top, zone_left + zone_w, w->top + zone_h};
}

// A screen rectangle relative to the window, clipped to it.
std::optional<shell::PhysicalRect> relative(const ScreenRect& r, const ScreenRect& window) {
  ScreenRect c{std::max(r.left, window.left), std::max(r.top, window.top), std::min(r.right, window.right),
               std::min(r.bottom, window.bottom)};
  if (c.empty()) return std::nullopt;
  return shell::PhysicalRect{{c.left - window.left, c.top - window.top}, {uint32_t(c.width()), uint32_t(c.height())}};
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
    if (!radial_active) {
      auto zone = top_zone(*p.windows, hwnd);
      if (!inside && zone) inside = zone->contains(*cursor);
      // While the window takes input for this drag, the whole zone does:
      // a drag moving from the shape into the zone is not cut off either.
      state.drop_zone = inside ? zone : std::nullopt;
    } else {
      state.drop_zone.reset();
    }
  } else {
    state.drop_zone.reset();
  }
  state.was_down = down;
  bool ignore = !inside;
  if (state.last_sent == ignore) return std::nullopt;
  return ignore;
}

InputShape click_through_shape(platform::WindowManager& wm, const HitRectState& rects, platform::Hwnd hwnd,
                               const ClickThroughState& state) {
  InputShape out;
  auto window = wm.window_rect(hwnd);
  if (!window) return out;
  for (const auto& r : tarnel_hit_rects(wm, rects, hwnd)) {
    // Not clipped: the margin may reach past the window's edge.
    if (r.empty()) continue;
    out.region.push_back(
        {{r.left - window->left, r.top - window->top}, {uint32_t(r.width()), uint32_t(r.height())}});
  }
  if (state.drop_zone) out.extra = relative(*state.drop_zone, *window);
  return out;
}

void click_through_cycle(platform::Platform& p, shell::Window& main, const HitRectState& rects, platform::Hwnd hwnd,
                         bool radial_active, ClickThroughState& state, ClickThroughSent& sent) {
  auto ignore = click_through_step(p, rects, hwnd, radial_active, state);
  // Where the display has an input shape (X11), it follows the reported
  // shape as well, so a click between two polls still goes to the right
  // window; without a compositing manager the shell also cuts the window to
  // the region (not to the extra rectangle).
  auto shape = click_through_shape(*p.windows, rects, hwnd, state);
  if (shape.region != sent.region && main.set_input_region(shape.region)) sent.region = std::move(shape.region);
  if (shape.extra != sent.extra && main.set_input_extra(shape.extra)) sent.extra = shape.extra;
  if (ignore && main.set_ignore_cursor_events(*ignore)) state.last_sent = *ignore;
}

}  // namespace tarnel
