#include "shell/gtk/window_crop.h"

#include <algorithm>

namespace tarnel::shell::gtk {

CropRect WindowCrop::clamped(CropRect r) const {
  int left = std::clamp(r.x, 0, full_w_), top = std::clamp(r.y, 0, full_h_);
  int right = std::clamp(r.x + r.width, 0, full_w_), bottom = std::clamp(r.y + r.height, 0, full_h_);
  return {left, top, right - left, bottom - top};
}

bool WindowCrop::contains(const CropRect& outer, const CropRect& inner) const {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

CropRect WindowCrop::tight() const {
  if (!shape_) return {0, 0, full_w_, full_h_};
  bool any = false;
  int left = 0, top = 0, right = 0, bottom = 0;
  for (const auto& r : *shape_) {
    auto c = clamped(r);
    if (c.width <= 0 || c.height <= 0) continue;
    left = any ? std::min(left, c.x) : c.x;
    top = any ? std::min(top, c.y) : c.y;
    right = any ? std::max(right, c.x + c.width) : c.x + c.width;
    bottom = any ? std::max(bottom, c.y + c.height) : c.y + c.height;
    any = true;
  }
  if (!any) return {std::max(0, full_w_ / 2), 0, 1, 1};
  return {left, top, right - left, bottom - top};
}

bool WindowCrop::resize(int width, int height) {
  bool whole = box_ == CropRect{0, 0, full_w_, full_h_};
  full_w_ = std::max(1, width);
  full_h_ = std::max(1, height);
  // A window shown whole stays whole; a box keeps what of it still fits,
  // and grows with the window where the shape reaches past it.
  CropRect next = whole ? CropRect{0, 0, full_w_, full_h_} : clamped(box_);
  if (next.width <= 0 || next.height <= 0 || !contains(next, tight())) next = {0, 0, full_w_, full_h_};
  bool changed = next != box_;
  box_ = next;
  return changed;
}

bool WindowCrop::shape(std::optional<std::vector<CropRect>> rects) {
  shape_ = std::move(rects);
  CropRect whole{0, 0, full_w_, full_h_};
  CropRect want = tight();
  if (contains(box_, want) || box_ == whole) return false;
  // A shape that reaches a little past the box (the pill under the
  // pointer) takes a little room around it: the window then stays over the
  // shape while the window manager moves it before it resizes it. One that
  // reaches further (a view opening) takes the whole window at once.
  CropRect near{box_.x - kSlack, box_.y - kSlack, box_.width + 2 * kSlack, box_.height + 2 * kSlack};
  if (contains(near, want)) {
    int left = std::min(box_.x, want.x) - kSlack, top = std::min(box_.y, want.y) - kSlack;
    int right = std::max(box_.x + box_.width, want.x + want.width) + kSlack;
    int bottom = std::max(box_.y + box_.height, want.y + want.height) + kSlack;
    box_ = clamped({left, top, right - left, bottom - top});
  } else {
    box_ = whole;
  }
  return true;
}

bool WindowCrop::settle() {
  CropRect want = tight();
  if (want == box_) return false;
  box_ = want;
  return true;
}

CropRect WindowCrop::window_rect() const {
  return {origin_[0] + box_.x, origin_[1] + box_.y, box_.width, box_.height};
}

void WindowCrop::asked() {
  // The same request again (the keeper moves the window to where it is)
  // would only push an earlier one out.
  if (!requests_.empty() && requests_.back().shown == window_rect() && requests_.back().origin == origin_) return;
  requests_.push_back({window_rect(), origin_});
  if (requests_.size() > kRequestsKept) requests_.erase(requests_.begin());
}

std::array<int, 2> WindowCrop::origin_of(const CropRect& shown) const {
  // Newest first: the request asked for this very rectangle; else one whose
  // place it has (moved, not resized yet) or whose size it has (resized, or
  // placed by the window manager), read with that request's box.
  for (auto r = requests_.rbegin(); r != requests_.rend(); ++r)
    if (r->shown == shown) return r->origin;
  for (auto r = requests_.rbegin(); r != requests_.rend(); ++r)
    if (r->shown.x == shown.x && r->shown.y == shown.y) return r->origin;
  for (auto r = requests_.rbegin(); r != requests_.rend(); ++r)
    if (r->shown.width == shown.width && r->shown.height == shown.height)
      return {shown.x - (r->shown.x - r->origin[0]), shown.y - (r->shown.y - r->origin[1])};
  return {shown.x - box_.x, shown.y - box_.y};
}

void WindowCrop::placed_by_display(const CropRect& shown) { origin_ = {shown.x - box_.x, shown.y - box_.y}; }

}  // namespace tarnel::shell::gtk
