/*
 * Converts the system's raw power reading into the battery record and its JSON form.
 */
#include "status/power_status.h"

#include <algorithm>

namespace tarnel::status {

nlohmann::ordered_json PowerStatus::to_json() const {
  return {{"present", present}, {"percent", percent}, {"charging", charging}, {"plugged", plugged}};
}

PowerStatus power_status_from(const Result<platform::SystemPowerStatus>& reading) {
  if (!reading) return {};
  PowerStatus s;
  // 255 (unknown) carries the no-battery bit too.
  s.present = (reading->battery_flag & platform::BATTERY_FLAG_NO_BATTERY) == 0 && reading->battery_life_percent <= 100;
  // Needs present to be set first: a charging flag with percent 255 must not report charging.
  s.charging = s.present && (reading->battery_flag & platform::BATTERY_FLAG_CHARGING) != 0;
  s.plugged = reading->ac_line_status == 1;
  // An unknown percent, 255, becomes 100; present is false in that case.
  s.percent = std::min<uint8_t>(reading->battery_life_percent, 100);
  return s;
}

PowerStatus read_power_status(platform::Power& power) { return power_status_from(power.get_system_power_status()); }

}  // namespace tarnel::status
