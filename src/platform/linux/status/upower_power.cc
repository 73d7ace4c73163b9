/*
 * Builds a SystemPowerStatus from two time-limited D-Bus reads, first the daemon's OnBattery, then
 * the display device's properties in one call, and keeps no reading between queries.
 */
#include "platform/linux/status/upower_power.h"

#include <cmath>

#include "platform/linux/buses/dbus_values.h"

namespace tarnel::platform::linux_desktop {

namespace {
constexpr const char* kName = "org.freedesktop.UPower";
constexpr const char* kPath = "/org/freedesktop/UPower";
constexpr const char* kDisplay = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr const char* kDevice = "org.freedesktop.UPower.Device";
constexpr uint32_t kTypeBattery = 2;
constexpr uint32_t kStateCharging = 1;
}  // namespace

Result<SystemPowerStatus> UPowerPower::get_system_power_status() {
  auto on_battery = bus_->get_property(kName, kPath, kName, "OnBattery", kUPowerTimeoutMs);
  if (!on_battery) return fail(on_battery.error());
  SystemPowerStatus s;
  s.ac_line_status = bool_or(*on_battery, false) ? 0 : 1;
  auto device = bus_->get_all(kName, kDisplay, kDevice, kUPowerTimeoutMs);
  // Unlike the first read, a failed one here means no battery, not an error; testing device first
  // keeps lookup off a failed result.
  bool present = device && bool_or(device->lookup("IsPresent"), false) &&
                 u32_or(device->lookup("Type"), 0) == kTypeBattery;
  if (!present) {
    s.battery_flag = BATTERY_FLAG_NO_BATTERY;
    s.battery_life_percent = 255;
    return s;
  }
  double percent = double_or(device->lookup("Percentage"), -1);
  // A missing percentage becomes -1, fails the range check and yields 255, the same value as with
  // no battery; 56.5 rounds to 57.
  s.battery_life_percent = percent >= 0 && percent <= 100 ? uint8_t(std::lround(percent)) : 255;
  s.battery_flag = u32_or(device->lookup("State"), 0) == kStateCharging ? BATTERY_FLAG_CHARGING : 0;
  return s;
}

}  // namespace tarnel::platform::linux_desktop
