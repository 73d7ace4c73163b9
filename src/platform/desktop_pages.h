#pragma once
// The desktop's own settings pages. Windows opens them by address with
// `cmd /C start ""`; Linux starts the desktop's settings program.
#include "common/result.h"

namespace tarnel::platform {

enum class DesktopPage { Wifi, Bluetooth, BatterySaver };

class DesktopPages {
 public:
  virtual ~DesktopPages() = default;
  // Starts the page and does not wait for it; the start error's text when
  // it cannot be opened.
  virtual Status open(DesktopPage page) = 0;
};

}  // namespace tarnel::platform
