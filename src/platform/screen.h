#pragma once
// Screen pixels: GetDC(NULL), GetPixel, ReleaseDC.
#include <memory>

#include "platform/types.h"

namespace tarnel::platform {

// The screen's device context; released when destroyed.
class ScreenDc {
 public:
  virtual ~ScreenDc() = default;
  // GetPixel: CLR_INVALID when the point cannot be read.
  virtual ColorRef get_pixel(int32_t x, int32_t y) = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // GetDC of the whole screen; null when there is none.
  virtual std::unique_ptr<ScreenDc> get_dc() = 0;
};

}  // namespace tarnel::platform
