#pragma once
// External monitors over DDC/CI through libddcutil (the I2C buses of the
// graphics card: /dev/i2c-*, readable by the user where the i2c group or a
// udev rule allows it). Detection happens in libddcutil once per process;
// each enumeration takes its list of displays, which stays valid until
// destroy() (the callers hold DDC_LOCK from enumeration to destruction).
// Brightness is VCP feature 0x10; each read or write opens the display and
// closes it again.
#include <mutex>
#include <string>
#include <vector>

#include "platform/display_brightness.h"

namespace tarnel::platform::linux_desktop {

class DdcMonitors {
 public:
  ~DdcMonitors();
  // One Hmonitor per display that answered DDC/CI at detection.
  std::vector<Hmonitor> enumerate();
  // The one physical monitor of a display (its model name).
  Result<std::vector<PhysicalMonitor>> physical(Hmonitor monitor);
  Result<MonitorBrightness> get(PhysicalMonitorHandle monitor);
  Status set(PhysicalMonitorHandle monitor, uint32_t value);
  void destroy();

 private:
  std::mutex mutex_;
  void* list_ = nullptr;  // DDCA_Display_Info_List*, guarded by mutex_
};

}  // namespace tarnel::platform::linux_desktop
