#pragma once
// Battery saver: raising the active scheme's battery-saver threshold to 100
// with powercfg after remembering the old one, and putting the old one back
// when the charger returns. When powercfg cannot do it, the battery-saver
// settings page is opened instead.
//
// The remembered value also lives in a file in the user's data folder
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

namespace tarnel::status {

inline constexpr const char* kBatterySaverFileName = "solvo-tarnel-battery-saver.txt";

// SAVED_BATTERY_THRESHOLD and its file. The mutex (the saver lock) guards
// the value and the file's write in a save and the take in a restore;
// powercfg runs outside it. Used by the two commands on blocking workers.
struct SavedBatteryThreshold {
  std::mutex mutex;
  std::optional<uint32_t> value;
};

// The last "0x<hex>" value of powercfg's /query output.
std::optional<uint32_t> parse_threshold(std::string_view output);

// powercfg <args>: its standard output, or the start error's text, or
// "powercfg gagal: <stdout> <stderr>".
Result<std::string> run_powercfg(ProcessRunner& programs, const std::vector<std::string>& args);
Status set_battery_threshold(ProcessRunner& programs, uint32_t n);
// Only when nothing is saved yet: the first saved value wins.
void save_battery_threshold(SavedBatteryThreshold& saved, const std::filesystem::path& file, uint32_t n);

// "enabled", "settings", or the start error when the page cannot open.
Result<std::string> battery_saver_enable(ProcessRunner& programs, SavedBatteryThreshold& saved,
                                         const std::filesystem::path& file);
Status battery_saver_restore(ProcessRunner& programs, SavedBatteryThreshold& saved, const std::filesystem::path& file);

}  // namespace tarnel::status
