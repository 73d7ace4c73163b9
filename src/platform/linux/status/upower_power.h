#pragma once
// The battery through UPower (org.freedesktop.UPower on the system bus): its
// display device (the one battery the desktop shows: percent, state) and
// the daemon's OnBattery. Every read is a call with a time limit, made when
// asked (the menu asks once a second while open), so a UPower that vanishes
// reads as a failed query and one that restarts is simply asked again.
#include <memory>

#include "platform/linux/buses/dbus.h"
#include "platform/power.h"

namespace tarnel::platform::linux_desktop {

inline constexpr int kUPowerTimeoutMs = 2000;

class UPowerPower : public Power {
 public:
  explicit UPowerPower(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  // No battery (no display device, or one that is not a present battery)
  // has BATTERY_FLAG_NO_BATTERY; UPower missing is an error.
  Result<SystemPowerStatus> get_system_power_status() override;

 private:
  std::shared_ptr<Bus> bus_;
};

}  // namespace tarnel::platform::linux_desktop
