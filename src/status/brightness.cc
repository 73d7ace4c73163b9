/*
 * Reads and sets the display level by trying one route after another and gathering an error text
 * from those that fail. Monitor work runs under DdcLock, in a scope that closes before the panel
 * is tried, and the enumerated arrays are destroyed inside it. Monitor ranges are converted to and
 * from percent, whereas the panel and WMI already deal in percent. Reading reports failure inside
 * its reply; setting returns it as a Status.
 */
#include "status/brightness.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utf16.h"
#include "platform/powershell_scripts.h"
#include "status/program_text.h"
#include "status/windows_programs.h"

namespace tarnel::status {

using namespace platform;

nlohmann::ordered_json DisplayBrightnessReply::to_json() const {
  // An absent name or reason becomes JSON null, so both keys are present in the reply either way.
  auto text = [](const std::optional<std::string>& s) { return s ? nlohmann::ordered_json(*s) : nullptr; };
  return {{"supported", supported}, {"level", level}, {"source", source}, {"name", text(name)}, {"reason", text(reason)}};
}

DdcEnumeration enumerate_ddc_monitors(DisplayBrightness& display) {
  DdcEnumeration found;
  for (Hmonitor monitor : display.enum_display_monitors()) {
    auto count = display.number_of_physical_monitors(monitor);
    if (!count || *count == 0) continue;
    auto physical = display.physical_monitors(monitor, *count);
    if (!physical) continue;
    // The array is recorded before its monitors are judged, since one without a usable monitor has
    // to be destroyed too.
    found.arrays.push_back(*physical);
    for (const auto& p : *physical) {
      auto b = display.get_monitor_brightness(p.handle);
      // An empty range is skipped because ddc_level divides by the width of the range.
      if (!b || b->minimum >= b->maximum) continue;
      // szPhysicalMonitorDescription holds at most 128 units, up to a NUL.
      auto name = std::u16string_view(p.description).substr(0, 128);
      found.monitors.push_back({utf16_to_utf8(name.substr(0, name.find(u'\0'))), p.handle,
                                b->minimum, b->current, b->maximum});
    }
  }
  return found;
}

void destroy_ddc_monitors(DisplayBrightness& display, const DdcEnumeration& found) {
  for (const auto& a : found.arrays) display.destroy_physical_monitors(a);
}

// Requires min < max, as span is the divisor. Adding span / 2 rounds to the nearest percent: 2 in
// the range 0 to 3 gives (200 + 1) / 3 = 67. A current value below min counts as min, and 64-bit
// arithmetic keeps the product from overflowing.
uint8_t ddc_level(uint32_t min, uint32_t current, uint32_t max) {
  uint64_t span = uint64_t(max) - min;
  uint64_t level = ((uint64_t(std::max(current, min)) - min) * 100 + span / 2) / span;
  return uint8_t(std::min<uint64_t>(level, 100));
}

// Reverses ddc_level, with 50 added for rounding: level 33 in the range 20 to 80 gives 20 + (1980
// + 50) / 100 = 40. A level above 100 would land beyond max.
uint32_t ddc_value(uint32_t min, uint32_t max, uint8_t level) {
  return uint32_t(min + ((uint64_t(max) - min) * level + 50) / 100);
}

uint8_t nearest_level(const std::vector<uint8_t>& supported, uint8_t requested) {
  // Without a list of steps there is nothing to choose from, so the request passes through
  // unchanged.
  if (supported.empty()) return requested;
  uint8_t best = supported[0];
  for (uint8_t l : supported)
    if (std::abs(int(l) - requested) < std::abs(int(best) - requested)) best = l;
  return best;
}

std::string brightness_set_script(uint8_t level) {
  return fmt::format("{}{}{}", scripts::kBrightnessSetHead, level, scripts::kBrightnessSetTail);
}

Result<std::string> run_powershell_brightness(ProcessRunner& programs, const std::string& script) {
  ProcessCommand cmd;
  cmd.program = powershell_program();
  cmd.args = {"-NoLogo", "-NoProfile", "-NonInteractive", "-Command", script};
  cmd.time_limit = kPowerShellTimeLimit;
  auto run = programs.run(cmd);
  if (!run) return fail("powershell gagal dijalankan: " + run.error());
  if (run->success()) return std::string(trim_space(output_text(run->out)));
  auto err = output_text(run->err);
  // The first line with text stands for the whole error; the exit description serves when there is
  // none.
  for (auto line : output_lines(err)) {
    auto t = trim_space(line);
    if (!t.empty()) return fail(std::string(t));
  }
  return fail("powershell berhenti dengan " + describe_exit(*run));
}

DisplayBrightnessReply get_display_brightness(DisplayBrightness& display, ProcessRunner& programs, DdcLock& lock) {
  {
    std::lock_guard guard(lock.mutex);
    auto found = enumerate_ddc_monitors(display);
    std::optional<DisplayBrightnessReply> external;
    if (!found.monitors.empty()) {
      const auto& m = found.monitors.front();
      external = DisplayBrightnessReply{true, ddc_level(m.min, m.current, m.max), "external", m.name, std::nullopt};
    }
    // The reply already holds its own values, so the handles can go before either outcome.
    destroy_ddc_monitors(display, found);
    if (external) return *external;
  }
  std::vector<std::string> reasons{"ddc: tidak ada monitor eksternal yang mendukung DDC/CI"};

  auto internal = [](uint8_t level) { return DisplayBrightnessReply{true, level, "internal", std::nullopt, std::nullopt}; };
  std::string ioctl_error;
  if (auto lcd = display.open_lcd(); !lcd) {
    ioctl_error = "\\\\.\\LCD tidak bisa dibuka: " + lcd.error();
  } else {
    auto reply = display.query_display_brightness(*lcd);
    display.close_lcd(*lcd);
    if (reply && reply->size() >= 3) {
      // Byte 0 is the power policy, byte 1 the level on mains and byte 2 the level on battery: 2,
      // 80, 35 reads as 35.
      uint8_t level = (*reply)[0] == DISPLAYPOLICY_DC ? (*reply)[2] : (*reply)[1];
      return internal(std::min<uint8_t>(level, 100));
    }
    ioctl_error = reply ? fmt::format("respons ioctl terlalu pendek ({} byte)", reply->size()) : reply.error();
  }
  reasons.push_back("ioctl: " + ioctl_error);

  auto wmi = run_powershell_brightness(programs, std::string(scripts::kBrightnessRead));
  std::string wmi_error;
  if (wmi) {
    auto first = output_lines(*wmi).front();
    // Only the first line counts. 150 fits eight bits and is cut to 100, while 300 does not parse
    // and is reported as unreadable.
    if (auto n = parse_u8(trim_space(first))) return internal(std::min<uint8_t>(*n, 100));
    wmi_error = "keluaran WMI tidak terbaca: '" + *wmi + "'";
  } else {
    wmi_error = wmi.error();
  }
  reasons.push_back("wmi: " + wmi_error);
  return DisplayBrightnessReply{false, 0, "none", std::nullopt, fmt::format("{}", fmt::join(reasons, " | "))};
}

Status set_display_brightness(DisplayBrightness& display, ProcessRunner& programs, DdcLock& lock, uint8_t level) {
  {
    std::lock_guard guard(lock.mutex);
    auto found = enumerate_ddc_monitors(display);
    if (!found.monitors.empty()) {
      size_t successes = 0;
      std::string last_error;
      for (const auto& m : found.monitors) {
        if (auto s = display.set_monitor_brightness(m.handle, ddc_value(m.min, m.max, level))) ++successes;
        else last_error = s.error();
      }
      destroy_ddc_monitors(display, found);
      // One monitor that took the level is enough; the errors of the others are dropped.
      if (successes > 0) return ok();
      // The panel is not tried: the monitors are there, they refused.
      return fail("ddc: SetMonitorBrightness gagal: " + last_error);
    }
    destroy_ddc_monitors(display, found);
  }
  std::string ioctl_error;
  if (auto lcd = display.open_lcd(); !lcd) {
    ioctl_error = "\\\\.\\LCD tidak bisa dibuka: " + lcd.error();
  } else {
    auto supported = display.query_supported_brightness(*lcd);
    // The request is moved to a step the panel lists; if the list cannot be read, the level is
    // tried as it is.
    uint8_t target = supported ? nearest_level(*supported, level) : level;
    // Mains and battery get the same level, so it holds whichever supply is in use.
    auto set = display.set_display_brightness(*lcd, {DISPLAYPOLICY_BOTH, target, target});
    display.close_lcd(*lcd);
    if (set) return ok();
    ioctl_error = set.error();
  }
  // WMI receives the level as requested, not the step chosen for the panel.
  auto wmi = run_powershell_brightness(programs, brightness_set_script(level));
  if (wmi) return ok();
  return fail("ioctl: " + ioctl_error + " | wmi: " + wmi.error());
}

}  // namespace tarnel::status
