#pragma once
// Display brightness on Linux behind the Windows-shaped seam:
// - the built-in panel stands where \\.\LCD stands: its level is read from
//   <root>/sys/class/backlight/<device> (brightness, max_brightness; the
//   firmware device preferred over the platform one, then a raw one), and
//   set through logind (org.freedesktop.login1 on the system bus,
//   Session.SetBrightness on the caller's session, ".../session/auto"),
//   which needs no root. Each raw step of the device is a supported level,
//   so the nearest-level rule picks what the panel can show.
// - external monitors (DDC/CI) come from the DdcMonitors it is handed
//   (the ddcutil program); without one there are none.
// The root is "/" on a machine and a laid-out folder in tests. logind
// calls have a time limit and name the service, so a restart is harmless.
#include <filesystem>
#include <memory>

#include "platform/display_brightness.h"
#include "platform/linux/buses/dbus.h"
#include "platform/linux/status/ddc_monitors.h"

namespace tarnel::platform::linux_desktop {

inline constexpr int kLogindTimeoutMs = 3000;

// The backlight device the panel uses, by name; an error when none.
Result<std::string> pick_backlight(const std::filesystem::path& root);

class BacklightBrightness : public DisplayBrightness {
 public:
  // `ddc` none: no external monitors.
  BacklightBrightness(std::shared_ptr<Bus> bus, std::filesystem::path root, std::shared_ptr<DdcMonitors> ddc = nullptr)
      : bus_(std::move(bus)), root_(std::move(root)), ddc_(std::move(ddc)) {}
  std::vector<Hmonitor> enum_display_monitors() override { return ddc_ ? ddc_->enumerate() : std::vector<Hmonitor>{}; }
  Result<uint32_t> number_of_physical_monitors(Hmonitor) override { return ddc_ ? 1u : 0u; }
  Result<std::vector<PhysicalMonitor>> physical_monitors(Hmonitor monitor, uint32_t) override {
    if (!ddc_) return fail("no monitor");
    return ddc_->physical(monitor);
  }
  Result<MonitorBrightness> get_monitor_brightness(PhysicalMonitorHandle monitor) override {
    if (!ddc_) return fail("no monitor");
    return ddc_->get(monitor);
  }
  Status set_monitor_brightness(PhysicalMonitorHandle monitor, uint32_t value) override {
    if (!ddc_) return fail("no monitor");
    return ddc_->set(monitor, value);
  }
  // Nothing is held between calls: the handles are the detection's.
  void destroy_physical_monitors(const std::vector<PhysicalMonitor>&) override {}

  Result<LcdHandle> open_lcd() override;
  // {DISPLAYPOLICY_AC, percent, percent}.
  Result<std::vector<uint8_t>> query_display_brightness(LcdHandle lcd) override;
  Result<std::vector<uint8_t>> query_supported_brightness(LcdHandle lcd) override;
  // The AC level, turned into the device's raw step.
  Status set_display_brightness(LcdHandle lcd, std::array<uint8_t, 3> brightness) override;
  void close_lcd(LcdHandle) override {}

 private:
  struct Levels {
    uint32_t current = 0, max = 0;
  };
  // The device is picked again on each call: calls may overlap and a
  // device may come or go; nothing is kept between them.
  Result<std::pair<std::string, Levels>> levels();
  std::shared_ptr<Bus> bus_;
  std::filesystem::path root_;
  std::shared_ptr<DdcMonitors> ddc_;
};

}  // namespace tarnel::platform::linux_desktop
