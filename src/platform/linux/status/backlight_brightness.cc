/*
 * Reads the panel's level from sysfs and writes it through logind. Queries and setter alike begin
 * in levels(), which yields the chosen device with its raw level and maximum. The queries turn raw
 * steps into percentages, and the setter turns a percentage back into a raw step with the same
 * maximum. The handle from open_lcd() carries no state.
 */
#include "platform/linux/status/backlight_brightness.h"

#include "platform/linux/status/kernel_files.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <set>

namespace tarnel::platform::linux_desktop {

namespace {

std::optional<uint32_t> read_number(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t v = 0;
  if (!(in >> v) || v > UINT32_MAX) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

Result<std::string> pick_backlight(const std::filesystem::path& root) {
  std::error_code ec;
  std::string best;
  int best_rank = 99;
  // With ec passed, a missing folder gives an empty loop instead of an exception, and best stays
  // empty.
  for (const auto& entry : std::filesystem::directory_iterator(root / "sys/class/backlight", ec)) {
    auto type = first_line(entry.path() / "type");
    int rank = type == "firmware" ? 0 : type == "platform" ? 1 : type == "raw" ? 2 : 3;
    auto name = entry.path().filename().string();
    // Equal ranks go to the lower name, so the choice does not depend on the order in which the
    // folder is listed.
    if (rank < best_rank || (rank == best_rank && name < best)) best = name, best_rank = rank;
  }
  if (best.empty()) return fail("no backlight in /sys/class/backlight");
  return best;
}

Result<std::pair<std::string, BacklightBrightness::Levels>> BacklightBrightness::levels() {
  auto device = pick_backlight(root_);
  if (!device) return fail(device.error());
  auto dir = root_ / "sys/class/backlight" / *device;
  auto max = read_number(dir / "max_brightness");
  auto current = read_number(dir / "brightness");
  if (!max || *max == 0 || !current) return fail(*device + ": brightness unreadable");
  // The clamp keeps later percentages within 100, so they fit a byte; a zero maximum was refused
  // above because it becomes a divisor.
  return std::pair{*device, Levels{std::min(*current, *max), *max}};
}

Result<LcdHandle> BacklightBrightness::open_lcd() {
  if (auto device = pick_backlight(root_); !device) return fail(device.error());
  return LcdHandle{1};
}

Result<std::vector<uint8_t>> BacklightBrightness::query_display_brightness(LcdHandle) {
  auto l = levels();
  if (!l) return fail(l.error());
  auto percent = uint8_t(std::lround(double(l->second.current) * 100 / l->second.max));
  return std::vector<uint8_t>{DISPLAYPOLICY_AC, percent, percent};
}

Result<std::vector<uint8_t>> BacklightBrightness::query_supported_brightness(LcdHandle) {
  auto l = levels();
  if (!l) return fail(l.error());
  std::set<uint8_t> percents;
  uint32_t max = l->second.max;
  if (max >= 100) {
    for (int p = 0; p <= 100; ++p) percents.insert(uint8_t(p));
  } else {
    // With a maximum of 7 the steps give 0, 14, 29, 43, 57, 71, 86 and 100.
    for (uint32_t step = 0; step <= max; ++step) percents.insert(uint8_t(std::lround(double(step) * 100 / max)));
  }
  return std::vector<uint8_t>(percents.begin(), percents.end());
}

Status BacklightBrightness::set_display_brightness(LcdHandle, std::array<uint8_t, 3> brightness) {
  auto l = levels();
  if (!l) return fail(l.error());
  // Levels above 100 count as 100. With a maximum of 7, 29 percent gives 2.03 and is sent as step
  // 2, the step that is listed as 29.
  auto raw = uint32_t(std::lround(double(std::min<uint8_t>(brightness[1], 100)) * l->second.max / 100));
  auto r = bus_->call("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                      "org.freedesktop.login1.Session", "SetBrightness",
                      g_variant_new("(ssu)", "backlight", l->first.c_str(), raw), kLogindTimeoutMs);
  if (!r) return fail(r.error());
  return ok();
}

}  // namespace tarnel::platform::linux_desktop
