/*
 * Turns the page's hit rectangles into whole physical pixels and sets them as the main window's
 * blur, or clears it while BLUR_BEHIND is off. Each update reads the flag, the scale and the
 * rectangles afresh.
 */
#include "tarnel/blur_behind.h"

#include <cmath>
#include <limits>

#include "tarnel/tarnel_state.h"

namespace tarnel {

namespace {

// Pixels a coordinate may span: beyond, a rectangle is not a window's.
constexpr double kMaxPixels = 1 << 20;

}  // namespace

std::vector<shell::PhysicalRect> blur_rects(const std::vector<HitRect>& rects, double scale) {
  std::vector<shell::PhysicalRect> out;
  // Written as !(scale > 0) so that NaN is caught too.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  for (const auto& r : rects) {
    double left = std::floor(r.x * scale), top = std::floor(r.y * scale);
    // The far edge is rounded, not the width: x 0.5 and w 1 at scale 1 cover 0 to 2.
    double right = std::ceil((r.x + r.w) * scale), bottom = std::ceil((r.y + r.h) * scale);
    bool finite = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
    if (!finite || right <= left || bottom <= top) continue;
    // These limits also keep the integer casts below in range.
    if (std::fabs(left) > kMaxPixels || std::fabs(top) > kMaxPixels || right - left > kMaxPixels ||
        bottom - top > kMaxPixels)
      continue;
    out.push_back({{int32_t(left), int32_t(top)}, {uint32_t(right - left), uint32_t(bottom - top)}});
  }
  return out;
}

void update_blur_behind(shell::App& app) {
  auto main = app.window("main");
  if (!main) return;
  if (!tarnel_state(app).BLUR_BEHIND.load()) {
    (void)main->set_blur_behind(std::nullopt);
    return;
  }
  auto scale = main->scale_factor();
  (void)main->set_blur_behind(blur_rects(hit_rect_state(app).TARNEL_HIT_RECTS.get(), scale ? *scale : 1.0));
}

}  // namespace tarnel
