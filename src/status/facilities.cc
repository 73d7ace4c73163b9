/*
 * Chooses who provides Wi-Fi, power saving, headset battery and settings pages. A facility that
 * the platform already has is returned shared; otherwise a new object that runs Windows programs
 * is built. That object is not stored in the platform, so a later call builds another.
 */
#include "status/facilities.h"

#include "status/battery_saver.h"
#include "status/headset.h"
#include "status/wifi.h"
#include "status/windows_pages.h"

namespace tarnel::status {

// The Windows facilities hold the platform's runner and console for as long
// as they live.
std::shared_ptr<platform::Wifi> wifi_of(const platform::Platform& p) {
  if (p.wifi) return p.wifi;
  struct Owned : NetshWifi {
    // The base is initialised before the members, so *r and *c are read while the pointers still
    // hold their objects. Moving the pointers afterwards transfers ownership without moving the
    // objects, and what the base was given stays valid.
    Owned(std::shared_ptr<ProcessRunner> r, std::shared_ptr<platform::ConsoleText> c)
        : NetshWifi(*r, *c), runner(std::move(r)), console(std::move(c)) {}
    std::shared_ptr<ProcessRunner> runner;
    std::shared_ptr<platform::ConsoleText> console;
  };
  return std::make_shared<Owned>(p.programs, p.console);
}

std::shared_ptr<platform::PowerSaver> power_saver_of(const platform::Platform& p) {
  if (p.power_saver) return p.power_saver;
  struct Owned : PowercfgSaver {
    explicit Owned(std::shared_ptr<ProcessRunner> r) : PowercfgSaver(*r), runner(std::move(r)) {}
    std::shared_ptr<ProcessRunner> runner;
  };
  return std::make_shared<Owned>(p.programs);
}

std::shared_ptr<platform::HeadsetBattery> headset_battery_of(const platform::Platform& p) {
  if (p.headset_battery) return p.headset_battery;
  struct Owned : PowerShellHeadsetBattery {
    explicit Owned(std::shared_ptr<ProcessRunner> r) : PowerShellHeadsetBattery(*r), runner(std::move(r)) {}
    std::shared_ptr<ProcessRunner> runner;
  };
  return std::make_shared<Owned>(p.programs);
}

std::shared_ptr<platform::DesktopPages> pages_of(const platform::Platform& p) {
  if (p.pages) return p.pages;
  struct Owned : StartPages {
    explicit Owned(std::shared_ptr<ProcessRunner> r) : StartPages(*r), runner(std::move(r)) {}
    std::shared_ptr<ProcessRunner> runner;
  };
  return std::make_shared<Owned>(p.programs);
}

}  // namespace tarnel::status
