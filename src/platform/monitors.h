#pragma once
// Monitor lookup: MonitorFromPoint, GetMonitorInfoW, GetDpiForMonitor.
#include <cstdint>

#include "common/result.h"
#include "platform/types.h"

namespace tarnel::platform {

struct MonitorInfo {
  ScreenRect monitor;
  ScreenRect work;
  bool primary = false;
};

class Monitors {
 public:
  virtual ~Monitors() = default;
  // MonitorFromPoint with MONITOR_DEFAULTTOPRIMARY: 0 when there is none.
  virtual Hmonitor monitor_from_point_or_primary(Point p) = 0;
  virtual Result<MonitorInfo> monitor_info(Hmonitor monitor) = 0;
  // GetDpiForMonitor with MDT_EFFECTIVE_DPI.
  virtual Result<uint32_t> dpi_for_monitor(Hmonitor monitor) = 0;
};

}  // namespace tarnel::platform
