#pragma once
// The status facilities of the desktop: battery (UPower), network counters
// (/proc/net/dev), radios (NetworkManager, BlueZ, rfkill), Wi-Fi
// (NetworkManager), Bluetooth devices and headset batteries (BlueZ),
// brightness (ddcutil, backlight + logind), the battery saver (power-profiles-daemon)
// and the settings pages (the desktop's settings program).
//
// Each is laid over the base whenever the system bus is there, whether its
// service answers now or not: a service that starts or restarts later is
// found by the next call, and one that is missing answers as a machine
// without it (no battery, no radios, no networks).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/buses/dbus.h"
#include "platform/linux/desktop_platform.h"

namespace tarnel::platform::linux_desktop {

struct StatusSources {
  std::shared_ptr<Bus> system;       // none: only the kernel's files and the pages
  std::filesystem::path root = "/";  // where /proc and /sys are read, /dev/rfkill written
  std::string search_path;           // where ddcutil and the settings programs are looked for
};

// What a machine offers: the system bus (connected or still connecting),
// "/", $PATH.
StatusSources machine_status_sources(std::shared_ptr<Bus> system);

void adopt_status(Platform& base, std::vector<FacilityState>& states, const StatusSources& sources);

}  // namespace tarnel::platform::linux_desktop
