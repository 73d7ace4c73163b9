#pragma once
// Screen pixels: GetDC(NULL), GetPixel, ReleaseDC; and the pixels behind our
// own window, as a capture that leaves it out (SetWindowDisplayAffinity's
// WDA_EXCLUDEFROMCAPTURE) reads them.
#include <memory>
#include <span>
#include <vector>

#include "platform/types.h"

namespace tarnel::platform {

// The screen's device context; released when destroyed.
class ScreenDc {
 public:
  virtual ~ScreenDc() = default;
  // GetPixel: CLR_INVALID when the point cannot be read.
  virtual ColorRef get_pixel(int32_t x, int32_t y) = 0;
  // GetPixel for each point, in order. Where a screen can read several
  // points more cheaply at once than one by one (a display server's round
  // trips), it does so here.
  virtual std::vector<ColorRef> get_pixels(std::span<const Point> points) {
    std::vector<ColorRef> out;
    out.reserve(points.size());
    for (auto p : points) out.push_back(get_pixel(p.x, p.y));
    return out;
  }
  // The pixels at `points` as the screen shows them without the window
  // `own`: what lies behind it. CLR_INVALID where that cannot be known.
  virtual std::vector<ColorRef> get_pixels_behind(Hwnd own, std::span<const Point> points) {
    (void)own;
    return std::vector<ColorRef>(points.size(), CLR_INVALID);
  }
};

class Screen {
 public:
  virtual ~Screen() = default;
  // GetDC of the whole screen; null when there is none.
  virtual std::unique_ptr<ScreenDc> get_dc() = 0;
};

}  // namespace tarnel::platform
