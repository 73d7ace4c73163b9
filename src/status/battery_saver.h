#pragma once
// Battery saver: switching the power saving on after remembering the
// setting in force, and putting that setting back when the charger returns.
// When the switch cannot be made, the battery-saver settings page is opened
// instead.
//
// The switch is a PowerSaver: on Windows powercfg's battery-saver threshold
// (PowercfgSaver, here), on Linux power-profiles-daemon's profile. The
// remembered setting also lives in a file in the user's data folder
// (written whole through a temporary), so a restore works after a restart
// and a clean-up of temporary files cannot lose it.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/process_runner.h"
#include "common/result.h"
#include "platform/desktop_pages.h"
#include "platform/power_saver.h"

namespace tarnel::status {

inline constexpr const char* kBatterySaverFileName = "solvo-tarnel-battery-saver.txt";

// SAVED_BATTERY_THRESHOLD and its file: the remembered setting (a threshold
// in decimal on Windows, a profile name on Linux). The mutex (the saver
// lock) guards the value and the file's write in a save and the take in a
// restore; the switching runs outside it. Used by the two commands on
// blocking workers.
struct SavedBatteryThreshold {
  std::mutex mutex;
  std::optional<std::string> value;
};

// The last "0x<hex>" value of powercfg's /query output.
std::optional<uint32_t> parse_threshold(std::string_view output);

// powercfg <args>: its standard output, or the start error's text, or
// "powercfg gagal: <stdout> <stderr>".
Result<std::string> run_powercfg(ProcessRunner& programs, const std::vector<std::string>& args);
Status set_battery_threshold(ProcessRunner& programs, uint32_t n);

// Windows' switch: the active scheme's battery-saver threshold for battery
// power, raised to 100.
class PowercfgSaver : public platform::PowerSaver {
 public:
  explicit PowercfgSaver(ProcessRunner& programs) : programs_(programs) {}
  Result<std::string> current() override;
  bool is_saving(std::string_view setting) override;
  Status turn_on() override;
  Status restore(const std::string& setting) override;
  std::optional<std::string> parse_saved(std::string_view text) override;

 private:
  ProcessRunner& programs_;
};

// Only when nothing is saved yet: the first saved value wins.
void save_battery_setting(SavedBatteryThreshold& saved, const std::filesystem::path& file, const std::string& setting);

// "enabled", "settings", or the start error when the page cannot open.
Result<std::string> battery_saver_enable(platform::PowerSaver& saver, platform::DesktopPages& pages,
                                         SavedBatteryThreshold& saved, const std::filesystem::path& file);
Status battery_saver_restore(platform::PowerSaver& saver, SavedBatteryThreshold& saved,
                             const std::filesystem::path& file);

// The same over Windows' programs (powercfg, cmd's start).
Result<std::string> battery_saver_enable(ProcessRunner& programs, SavedBatteryThreshold& saved,
                                         const std::filesystem::path& file);
Status battery_saver_restore(ProcessRunner& programs, SavedBatteryThreshold& saved, const std::filesystem::path& file);

}  // namespace tarnel::status
