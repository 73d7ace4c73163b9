#pragma once
// The battery record of `power_status` and `system_status`.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "platform/power.h"

namespace tarnel::status {

struct PowerStatus {
  bool present = false;  // a system battery exists and its charge is known
  uint8_t percent = 0;   // 0..100
  bool charging = false;
  bool plugged = false;  // on mains power, battery or not
  bool operator==(const PowerStatus&) const = default;

  nlohmann::ordered_json to_json() const;
};

// A failed query gives the all-false record.
PowerStatus power_status_from(const Result<platform::SystemPowerStatus>& reading);
PowerStatus read_power_status(platform::Power& power);

}  // namespace tarnel::status
