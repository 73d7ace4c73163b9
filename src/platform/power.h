#pragma once
// The system power status: GetSystemPowerStatus.
#include <cstdint>

#include "common/result.h"

namespace tarnel::platform {

// SYSTEM_POWER_STATUS, the members read here.
struct SystemPowerStatus {
  uint8_t ac_line_status = 255;  // 0 offline, 1 online, 255 unknown
  uint8_t battery_flag = 255;    // BATTERY_FLAG_* bits; 255 unknown
  uint8_t battery_life_percent = 255;  // 0..100, 255 unknown
};

inline constexpr uint8_t BATTERY_FLAG_CHARGING = 8;
inline constexpr uint8_t BATTERY_FLAG_NO_BATTERY = 128;

class Power {
 public:
  virtual ~Power() = default;
  // An error when the call fails. Safe for concurrent use.
  virtual Result<SystemPowerStatus> get_system_power_status() = 0;
};

}  // namespace tarnel::platform
