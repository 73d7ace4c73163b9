/*
 * Keeps two bounding boxes, the current shape and everything drawn since the last sweep. Each
 * region widens the second, and due compares them, then starts over from the current shape.
 */
#include "shell/gtk/page_sweep.h"

#include <algorithm>
#include <cstring>

namespace tarnel::shell::gtk {

namespace {

std::optional<PhysicalRect> bounds(const std::vector<PhysicalRect>& rects) {
  std::optional<PhysicalRect> out;
  for (const auto& r : rects) {
    if (r.size.width == 0 || r.size.height == 0) continue;
    if (!out) {
      out = r;
      continue;
    }
    int64_t left = std::min(out->position.x, r.position.x), top = std::min(out->position.y, r.position.y);
    // Widened before adding, since a negative int32 plus a uint32 would wrap: -10 plus 4 must give
    // -6, not 4294967290.
    int64_t right = std::max<int64_t>(int64_t(out->position.x) + out->size.width, int64_t(r.position.x) + r.size.width);
    int64_t bottom = std::max<int64_t>(int64_t(out->position.y) + out->size.height, int64_t(r.position.y) + r.size.height);
    out = PhysicalRect{{int32_t(left), int32_t(top)}, {uint32_t(right - left), uint32_t(bottom - top)}};
  }
  return out;
}

// With no box to be inside of, the answer is false, so a shape that vanished counts as leaving
// something behind.
bool inside(const PhysicalRect& a, const std::optional<PhysicalRect>& b) {
  return b && a.position.x >= b->position.x && a.position.y >= b->position.y &&
         int64_t(a.position.x) + a.size.width <= int64_t(b->position.x) + b->size.width &&
         int64_t(a.position.y) + a.size.height <= int64_t(b->position.y) + b->size.height;
}

}  // namespace

bool webkit_draws_without_compositing(const char* switch_value) {
  return switch_value != nullptr && std::strcmp(switch_value, "0") != 0;
}

void PageSweep::region(const std::vector<PhysicalRect>& rects) {
  shape_ = bounds(rects);
  // An empty region leaves drawn_ alone, so due still knows what was on screen.
  if (!shape_) return;
  drawn_ = drawn_ ? bounds({*drawn_, *shape_}) : shape_;
}

bool PageSweep::due() {
  bool left_over = drawn_ && !inside(*drawn_, shape_);
  drawn_ = shape_;
  return left_over;
}

}  // namespace tarnel::shell::gtk
