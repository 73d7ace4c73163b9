#pragma once
// Display brightness at the OS boundary: the monitor-configuration (DDC/CI)
// functions over the desktop's monitors, and the \\.\LCD device's
// brightness controls. OS errors are operating-system error texts.
// Safe for concurrent use; the callers serialise DDC/CI themselves.
#include <array>
#include <cstdint>
#include <vector>

#include "common/result.h"
#include "platform/types.h"

namespace tarnel::platform {

// A physical-monitor handle; valid until its array is destroyed.
using PhysicalMonitorHandle = uint64_t;

// PHYSICAL_MONITOR.
struct PhysicalMonitor {
  PhysicalMonitorHandle handle = 0;
  std::u16string description;  // szPhysicalMonitorDescription: 128 units, NUL-terminated
};

struct MonitorBrightness {
  uint32_t minimum = 0, current = 0, maximum = 0;
};

// DISPLAY_BRIGHTNESS.
inline constexpr uint8_t DISPLAYPOLICY_AC = 1;
inline constexpr uint8_t DISPLAYPOLICY_DC = 2;
inline constexpr uint8_t DISPLAYPOLICY_BOTH = 3;

// An open \\.\LCD device; closed by close_lcd.
using LcdHandle = uint64_t;

class DisplayBrightness {
 public:
  virtual ~DisplayBrightness() = default;
  // EnumDisplayMonitors over the whole desktop, in the system's order.
  virtual std::vector<Hmonitor> enum_display_monitors() = 0;
  virtual Result<uint32_t> number_of_physical_monitors(Hmonitor monitor) = 0;
  // GetPhysicalMonitorsFromHMONITOR; the array must go to
  // destroy_physical_monitors.
  virtual Result<std::vector<PhysicalMonitor>> physical_monitors(Hmonitor monitor, uint32_t count) = 0;
  virtual Result<MonitorBrightness> get_monitor_brightness(PhysicalMonitorHandle monitor) = 0;
  virtual Status set_monitor_brightness(PhysicalMonitorHandle monitor, uint32_t value) = 0;
  virtual void destroy_physical_monitors(const std::vector<PhysicalMonitor>& monitors) = 0;

  // CreateFileW(\\.\LCD, read | write, share read | write, OPEN_EXISTING).
  virtual Result<LcdHandle> open_lcd() = 0;
  // DeviceIoControl IOCTL_VIDEO_QUERY_DISPLAY_BRIGHTNESS into a 3-byte
  // output: the bytes returned (possibly fewer than 3).
  virtual Result<std::vector<uint8_t>> query_display_brightness(LcdHandle lcd) = 0;
  // IOCTL_VIDEO_QUERY_SUPPORTED_BRIGHTNESS into a 256-byte output: the
  // levels returned.
  virtual Result<std::vector<uint8_t>> query_supported_brightness(LcdHandle lcd) = 0;
  // IOCTL_VIDEO_SET_DISPLAY_BRIGHTNESS with {policy, ac, dc}.
  virtual Status set_display_brightness(LcdHandle lcd, std::array<uint8_t, 3> brightness) = 0;
  virtual void close_lcd(LcdHandle lcd) = 0;
};

}  // namespace tarnel::platform
