#pragma once
// WebKit drawing a transparent page without compositing (the
// WEBKIT_DISABLE_COMPOSITING_MODE switch, set by users whose graphics driver
// fails it, and by our tests) lays each new frame over its kept surface:
// where a frame is clear, what an earlier frame drew there stays. A shape
// that shrinks (a notice that ends) leaves rings of its old edge on the
// screen until the surface is made anew, which WebKit does when the view's
// size changes. PageSweep tells, from the input region the page's shape
// gives the window, when such leftovers can be there: once the shape has
// settled, and something was drawn since the last sweep outside it.
#include <chrono>
#include <optional>
#include <vector>

#include "shell/geometry.h"

namespace tarnel::shell::gtk {

// Whether WebKit draws without compositing: the switch is set, and not "0".
bool webkit_draws_without_compositing(const char* switch_value);

class PageSweep {
 public:
  // How long the region must stay unchanged to count as settled: an
  // animation reports a region every frame.
  static constexpr std::chrono::milliseconds kSettle{300};

  // A new region of the shape (window-relative physical pixels).
  void region(const std::vector<PhysicalRect>& rects);
  // At settle: whether what was drawn since the last sweep reaches beyond
  // the shape now, so the surface must be made anew; the sweep then counts
  // as done.
  bool due();

 private:
  std::optional<PhysicalRect> shape_;  // the bounds of the current region
  std::optional<PhysicalRect> drawn_;  // the bounds of every region since the last sweep
};

}  // namespace tarnel::shell::gtk
