#pragma once
// How dark the screen around and behind the tarnel's shape is (1 dark, 0
// bright), sent to the page as `tarnel-backdrop` so that it can strengthen
// the outline and thicken the see-through fills. The value follows the
// brightest part of what was read: a white column behind a third of the
// shape makes its texts as hard to read there as a white screen would.
#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tarnel/hit_rects.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {

inline constexpr double kBackdropSmoothing = 0.6;
inline constexpr double kBackdropThreshold = 0.03;
inline constexpr auto kBackdropForcedSend = std::chrono::milliseconds(1500);
// The value is the darkness that the brightest 1 / kBackdropBrightPart of
// the points read reaches: the brightest tenth decides.
inline constexpr size_t kBackdropBrightPart = 10;

// Sent when not one point around the shape could be read (a screen that
// cannot be read at all, such as a Wayland compositor's that offers no copy
// of it): its payload is null, which the page takes as an unknown backdrop
// and answers with its readable fill.
inline constexpr double kBackdropUnknown = std::numeric_limits<double>::quiet_NaN();

struct BackdropState {
  std::optional<double> smoothed;
  std::optional<double> last_sent;
  std::optional<SteadyTime> last_send_time;
  // The page was told the backdrop is unknown, and has heard no value since.
  bool told_unknown = false;
};

// The darkness of one pixel: one minus the smoothstep of its brightness
// between the black point 45 and 100. The brightness is the grey that the
// eye sees as bright as the colour (the luminance weights applied to linear
// light): a pure red is as bright as a grey of 127, and white text on it
// reads no better than on that grey.
double pixel_darkness(platform::ColorRef c);

// The value of one reading: the darkness at the brightest share's edge;
// none for no darkness.
std::optional<double> backdrop_level(std::vector<double> darkness);

// The points to read around the shape (the first rectangle), without those
// on the further rectangles grown by c. `monitor` is the tarnel's monitor:
// the points above are taken only when there is room for them on it, and no
// point off it is taken. Unknown: measured from y = 0, nothing left out.
std::vector<platform::Point> backdrop_points(const std::vector<platform::ScreenRect>& rects, int32_t c,
                                             const std::optional<platform::ScreenRect>& monitor);

// The points to read behind the shape (the first rectangle), through our
// own window: a grid of 7 columns on 5 rows inside it, off `monitor` left out.
std::vector<platform::Point> backdrop_points_behind(const std::vector<platform::ScreenRect>& rects,
                                                    const std::optional<platform::ScreenRect>& monitor);

// One sampler cycle: the value to send, if any (kBackdropUnknown, once, when
// nothing could be read).
std::optional<double> backdrop_step(platform::Platform& p, const HitRectState& hit, platform::Hwnd main, bool enabled,
                                    bool paused, BackdropState& state, SteadyTime now);

// The event's payload: the value as a 32-bit float in its shortest form, or null.
std::string backdrop_payload(double value);

}  // namespace tarnel
