#pragma once
// The platform's own facility where it has one, else Windows' programs run
// through the platform's process runner (netsh, powercfg, PowerShell, cmd).
#include <memory>

#include "platform/platform.h"

namespace tarnel::status {

std::shared_ptr<platform::Wifi> wifi_of(const platform::Platform& p);
std::shared_ptr<platform::PowerSaver> power_saver_of(const platform::Platform& p);
std::shared_ptr<platform::HeadsetBattery> headset_battery_of(const platform::Platform& p);
std::shared_ptr<platform::DesktopPages> pages_of(const platform::Platform& p);

}  // namespace tarnel::status
