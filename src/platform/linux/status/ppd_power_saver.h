#pragma once
// The battery saver through power-profiles-daemon: its ActiveProfile set to
// "power-saver", and the profile in force before put back. Debian 12's
// daemon is net.hadess.PowerProfiles; newer ones are also
// org.freedesktop.UPower.PowerProfiles: each call tries the newer name
// first. Calls have a time limit and name the service, so a restarted
// daemon is reached again; a missing one makes reading fail, and the
// battery saver then opens the power settings.
#include <memory>

#include "platform/linux/buses/dbus.h"
#include "platform/power_saver.h"

namespace tarnel::platform::linux_desktop {

inline constexpr int kPpdTimeoutMs = 3000;

class PpdPowerSaver : public PowerSaver {
 public:
  explicit PpdPowerSaver(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  Result<std::string> current() override;
  bool is_saving(std::string_view setting) override { return setting == "power-saver"; }
  Status turn_on() override { return set("power-saver"); }
  Status restore(const std::string& setting) override { return set(setting); }
  // "performance", "balanced" or "power-saver".
  std::optional<std::string> parse_saved(std::string_view text) override;

 private:
  Status set(const std::string& profile);
  std::shared_ptr<Bus> bus_;
};

}  // namespace tarnel::platform::linux_desktop
