#pragma once
// A shape that shrinks leaves traces of its old edge in a transparent page
// that WebKit keeps until it makes its surfaces anew, which it does when
// the view's size changes. Without compositing (the
// WEBKIT_DISABLE_COMPOSITING_MODE switch, set by users whose graphics driver
// fails it, and by our tests) it lays each new frame over its kept surface,
// so where a frame is clear what an earlier frame drew there stays: rings of
// a notice that ended. With compositing, now and then a 1-px line of the
// shape's edge from a frame of its shrinking stays beside it: one of the
// page's layers keeps it through a repaint of the whole document and a
// redraw of the whole window, and loses it only with a new size (a quick
// menu closed 30 times left 3 or 4 such lines beside the resting pill).
// PageSweep tells, from the input region the page's shape gives the window,
// when such leftovers can be there: once the shape has settled, and
// something was drawn since the last sweep outside it.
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
