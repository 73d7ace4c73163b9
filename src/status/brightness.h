#pragma once
// Display brightness: external monitors over DDC/CI first, then the
// built-in panel through the \\.\LCD device's controls, then WMI through a
// hidden PowerShell run. Reading says which way answered or, when none
// did, why.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process_runner.h"
#include "common/result.h"
#include "platform/display_brightness.h"

namespace tarnel::status {

struct DisplayBrightnessReply {
  bool supported = false;
  uint8_t level = 0;
  std::string source = "none";  // "external", "internal" or "none"
  std::optional<std::string> name;
  std::optional<std::string> reason;
  nlohmann::ordered_json to_json() const;
};

struct DdcMonitor {
  std::string name;
  platform::PhysicalMonitorHandle handle = 0;
  uint32_t min = 0, current = 0, max = 0;
};

// The usable monitors, and every physical-monitor array obtained on the
// way: all of them go to destroy_ddc_monitors.
struct DdcEnumeration {
  std::vector<DdcMonitor> monitors;
  std::vector<std::vector<platform::PhysicalMonitor>> arrays;
};

// DDC_LOCK: held by both commands (blocking workers) from the enumeration
// until the physical monitors are destroyed, so they never talk to the
// monitors at the same time.
struct DdcLock {
  std::mutex mutex;
};

DdcEnumeration enumerate_ddc_monitors(platform::DisplayBrightness& display);
void destroy_ddc_monitors(platform::DisplayBrightness& display, const DdcEnumeration& found);

// A monitor's level in percent, and the value to write for a percent.
uint8_t ddc_level(uint32_t min, uint32_t current, uint32_t max);
uint32_t ddc_value(uint32_t min, uint32_t max, uint8_t level);
// The first supported level nearest to the request.
uint8_t nearest_level(const std::vector<uint8_t>& supported, uint8_t requested);

// The hidden PowerShell run: trimmed standard output, or the error text.
Result<std::string> run_powershell_brightness(ProcessRunner& programs, const std::string& script);
std::string brightness_set_script(uint8_t level);

DisplayBrightnessReply get_display_brightness(platform::DisplayBrightness& display, ProcessRunner& programs,
                                              DdcLock& lock);
// `level` at most 100 (the caller clamps).
Status set_display_brightness(platform::DisplayBrightness& display, ProcessRunner& programs, DdcLock& lock,
                              uint8_t level);

}  // namespace tarnel::status
