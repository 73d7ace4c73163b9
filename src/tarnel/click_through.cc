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

namespace {

// The window's rectangle, its scale and the hit rectangles on the screen,
// read once for a cycle.
struct Placed {
  ScreenRect window;
  double scale = 1;
  std::vector<ScreenRect> rects;
};

std::optional<Placed> place(platform::WindowManager& wm, const HitRectState& state, platform::Hwnd hwnd) {
  auto window = wm.window_rect(hwnd);
  if (!window) return std::nullopt;
  Placed out{*window, window_scale(wm, hwnd), {}};
  auto rects = state.TARNEL_HIT_RECTS.get();
  if (auto extra = state.EXTRA_HIT_RECT.get()) rects.push_back(*extra);
  out.rects.reserve(rects.size());
  for (const auto& r : rects) out.rects.push_back(hit_rect_on_screen(r, out.window, out.scale));
  return out;
}

}  // namespace

std::vector<ScreenRect> tarnel_hit_rects(platform::WindowManager& wm, const HitRectState& state, platform::Hwnd hwnd) {
  auto placed = place(wm, state, hwnd);
  return placed ? std::move(placed->rects) : std::vector<ScreenRect>{};
}

bool in_any(const std::vector<ScreenRect>& rects, Point p) {
  return std::any_of(rects.begin(), rects.end(), [&](const ScreenRect& r) { return r.contains(p); });
}

namespace {

// The top-centre zone where a drag from elsewhere is taken even off the shape.
ScreenRect top_zone(const Placed& w) {
  int32_t zone_w = int32_t(kTopZoneWidth * w.scale);
  int32_t zone_h = int32_t(kTopZoneHeight * w.scale);
  int32_t zone_left = w.window.left + int32_t(std::max(0.0, (w.window.width() - kTopZoneWidth * w.scale) / 2));
  return ScreenRect{zone_left, w.window.top, zone_left + zone_w, w.window.top + zone_h};
}

// A screen rectangle relative to the window, clipped to it.
std::optional<shell::PhysicalRect> relative(const ScreenRect& r, const ScreenRect& window) {
  ScreenRect c{std::max(r.left, window.left), std::max(r.top, window.top), std::min(r.right, window.right),
               std::min(r.bottom, window.bottom)};
  if (c.empty()) return std::nullopt;
  return shell::PhysicalRect{{c.left - window.left, c.top - window.top}, {uint32_t(c.width()), uint32_t(c.height())}};
}

std::optional<bool> step(platform::Input& input, const std::optional<Placed>& placed, bool radial_active,
                         ClickThroughState& state) {
  auto cursor = input.cursor_pos();
  if (!cursor) return std::nullopt;
  bool inside = placed && in_any(placed->rects, *cursor);
  bool down = input.async_key_down(platform::VK_LBUTTON);
  if (down) {
    if (state.was_down ? state.press_inside : inside) {
      // A press that began on the shape keeps the window as it is until release.
      state.press_inside = true;
      state.was_down = true;
      return std::nullopt;
    }
    state.press_inside = false;
    if (!radial_active) {
      std::optional<ScreenRect> zone;
      if (placed) zone = top_zone(*placed);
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

// Not clipped: the margin may reach past the window's edge.
InputShape input_shape(const std::optional<Placed>& placed, const ClickThroughState& state) {
  InputShape out;
  if (!placed) return out;
  const auto& window = placed->window;
  for (const auto& r : placed->rects) {
    if (r.empty()) continue;
    out.region.push_back({{r.left - window.left, r.top - window.top}, {uint32_t(r.width()), uint32_t(r.height())}});
  }
  if (state.drop_zone) out.extra = relative(*state.drop_zone, window);
  return out;
}

}  // namespace

std::optional<bool> click_through_step(platform::Platform& p, const HitRectState& rects, platform::Hwnd hwnd,
                                       bool radial_active, ClickThroughState& state) {
  return step(*p.input, place(*p.windows, rects, hwnd), radial_active, state);
}

bool click_through_cycle(platform::Platform& p, shell::Window& main, const HitRectState& rects, platform::Hwnd hwnd,
                         bool radial_active, ClickThroughState& state, ClickThroughSent& sent) {
  // The window's rectangle and shape are read once for the step and the shape.
  auto placed = place(*p.windows, rects, hwnd);
  auto ignore = step(*p.input, placed, radial_active, state);
  // Where the display has an input shape (X11), it follows the reported
  // shape as well, so a click between two polls still goes to the right
  // window; without a compositing manager the shell also cuts the window to
  // the region (not to the extra rectangle).
  auto shape = input_shape(placed, state);
  // Copied, not moved: the rest test below compares against what was sent.
  if (shape.region != sent.region && main.set_input_region(shape.region)) sent.region = shape.region;
  if (shape.extra != sent.extra && main.set_input_extra(shape.extra)) sent.extra = shape.extra;
  if (ignore && main.set_ignore_cursor_events(*ignore)) state.last_sent = *ignore;
  return !ignore && !state.was_down && shape.region == sent.region && shape.extra == sent.extra;
}

}  // namespace tarnel
