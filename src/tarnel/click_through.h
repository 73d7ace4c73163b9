#pragma once
// The reported shape on the screen, and the click-through decision.
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "shell/shell.h"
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
  // The top-centre zone on the screen while a drag from elsewhere makes the
  // window take input and the zone counts: where the display has an input
  // shape, it must hold the zone too, or a drop there misses the window.
  std::optional<platform::ScreenRect> drop_zone;
};

// One cycle: the ignore value to send to the window, when it must change.
// The caller sends it and, when that works, stores it in last_sent.
std::optional<bool> click_through_step(platform::Platform& p, const HitRectState& rects, platform::Hwnd hwnd,
                                       bool radial_active, ClickThroughState& state);

// The window's input shape after a step, relative to the window: the hit
// rectangles, and the drop zone beside them (taking input, not drawn).
struct InputShape {
  std::vector<shell::PhysicalRect> region;
  std::optional<shell::PhysicalRect> extra;
  bool operator==(const InputShape&) const = default;
};

// What the thread last gave the window.
struct ClickThroughSent {
  std::optional<std::vector<shell::PhysicalRect>> region;
  std::optional<shell::PhysicalRect> extra;  // a window starts without one
};

// One cycle of the thread: the step, then what changed sent to the window,
// the input shape before the ignore value so that the window never takes
// input without the zone it takes it for. True when the cycle is at rest:
// no button is down and the window has all it was given, so until the
// pointer, the rectangles or the window change, the next cycle would do
// nothing.
bool click_through_cycle(platform::Platform& p, shell::Window& main, const HitRectState& rects, platform::Hwnd hwnd,
                         bool radial_active, ClickThroughState& state, ClickThroughSent& sent);

}  // namespace tarnel
