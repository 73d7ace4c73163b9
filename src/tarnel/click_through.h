#pragma once
// The reported shape on the screen, and the click-through decision.
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "tarnel/hit_rects.h"

namespace tarnel {

inline constexpr double kHitMargin = 2;
inline constexpr double kTopZoneWidth = 320;
inline constexpr double kTopZoneHeight = 60;

// One hit rectangle on the screen for a window at `window` with scale s.
platform::ScreenRect hit_rect_on_screen(const HitRect& r, const platform::ScreenRect& window, double s);

// The reported rectangles and the extra one, in screen pixels, plus the
// margin; empty when the window's rectangle cannot be read.
std::vector<platform::ScreenRect> tarnel_hit_rects(platform::WindowManager& wm, const HitRectState& rects,
                                                   platform::Hwnd hwnd);

bool in_any(const std::vector<platform::ScreenRect>& rects, platform::Point p);

// What the click-through thread remembers between cycles.
struct ClickThroughState {
  std::optional<bool> last_sent;  // the ignore value the window has
  bool was_down = false;
  bool press_inside = false;
};

// One cycle: the ignore value to send to the window, when it must change.
// The caller sends it and, when that works, stores it in last_sent.
std::optional<bool> click_through_step(platform::Platform& p, const HitRectState& rects, platform::Hwnd hwnd,
                                       bool radial_active, ClickThroughState& state);

}  // namespace tarnel
