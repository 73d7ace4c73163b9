/*
 * Installs the status facilities into a Platform and records, for the startup report, which of
 * them have something behind them. Network counters and settings pages need no bus and come first;
 * without a bus the function stops there and leaves the base's other facilities as they were. With
 * one, the D-Bus facilities are installed whatever the name list says, since that list only feeds
 * the report. base.programs must be set beforehand, because the pages and the ddcutil monitors
 * take it here.
 */
#include "platform/linux/status/status_facilities.h"

#include <algorithm>
#include <cstdlib>

#include "platform/linux/status/backlight_brightness.h"
#include "platform/linux/status/bluez_bluetooth.h"
#include "platform/linux/status/ddc_monitors.h"
#include "platform/linux/status/linux_pages.h"
#include "platform/linux/status/linux_radios.h"
#include "platform/linux/status/nm_wifi.h"
#include "platform/linux/status/ppd_power_saver.h"
#include "platform/linux/program_lookup.h"
#include "platform/linux/status/proc_net.h"
#include "platform/linux/status/upower_power.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr int kListTimeoutMs = 2000;

}  // namespace

StatusSources machine_status_sources(std::shared_ptr<Bus> system) {
  StatusSources s;
  s.system = std::move(system);
  const char* path = std::getenv("PATH");
  // The default list applies only when PATH is unset; a PATH that is set but empty stays empty.
  s.search_path = path ? path : "/usr/local/bin:/usr/bin:/bin";
  return s;
}

void adopt_status(Platform& base, std::vector<FacilityState>& states, const StatusSources& sources) {
  base.net = std::make_shared<ProcNetInterfaces>(sources.root);
  std::error_code ec;
  bool proc = std::filesystem::exists(sources.root / "proc/net/dev", ec);
  states.push_back({"network rates", proc, proc ? "/proc/net/dev" : "no /proc/net/dev"});
  base.pages = std::make_shared<LinuxPages>(base.programs, sources.search_path);

  if (!sources.system) {
    for (const char* name : {"power", "radios", "wifi", "bluetooth", "brightness", "battery saver"})
      states.push_back({name, false, "no system bus"});
    return;
  }
  auto bus = sources.system;
  std::vector<std::string> names;
  // A failed listing leaves names empty, so the services are reported as absent while their
  // facilities are still installed.
  if (auto listed = bus->list_names(kListTimeoutMs)) names = *listed;
  auto has = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  // With real false, "UPower" becomes "no UPower now"; with real true the service name stands
  // alone.
  auto say = [&](const char* facility, bool real, const char* service) {
    states.push_back({facility, real, real ? std::string(service) : std::string("no ") + service + " now"});
  };

  base.power = std::make_shared<UPowerPower>(bus);
  say("power", has("org.freedesktop.UPower"), "UPower");
  base.radios = std::make_shared<LinuxRadios>(bus, sources.root);
  base.wifi = std::make_shared<NmWifi>(bus);
  say("wifi", has(kNmName), "NetworkManager");
  base.bluetooth = std::make_shared<BluezBluetooth>(bus);
  base.headset_battery = std::make_shared<BluezHeadsetBattery>(bus);
  say("bluetooth", has("org.bluez"), "BlueZ");
  // Without ddcutil there are no external monitors: the panel, else nothing.
  std::shared_ptr<DdcMonitors> ddc;
  // Looked up once, here: unlike a D-Bus service, a ddcutil installed later is not noticed until
  // the next adoption.
  auto ddcutil = find_program(sources.search_path, "ddcutil");
  if (ddcutil) ddc = std::make_shared<DdcMonitors>(base.programs, *ddcutil);
  base.brightness = std::make_shared<BacklightBrightness>(bus, sources.root, ddc);
  bool panel = bool(pick_backlight(sources.root));
  // Either way of dimming makes brightness real. With neither, the text reads "no ddcutil, no
  // backlight".
  states.push_back({"brightness", panel || ddc,
                    std::string(ddc ? "ddcutil" : "no ddcutil") + (panel ? ", backlight + logind" : ", no backlight")});
  base.power_saver = std::make_shared<PpdPowerSaver>(bus);
  say("battery saver", has("net.hadess.PowerProfiles") || has("org.freedesktop.UPower.PowerProfiles"),
      "power-profiles-daemon");
}

}  // namespace tarnel::platform::linux_desktop
