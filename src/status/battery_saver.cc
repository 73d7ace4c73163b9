/*
 * Turns power saving on and later puts the former setting back, remembering it in memory and in a
 * file. Enabling reads the setting, saves it unless it already saves power, and only then
 * switches, because afterwards the old value can no longer be read. Restoring takes the value from
 * memory, else from the file, and saves it again if the switch fails. PowercfgSaver does the
 * switching through powercfg, with the threshold as decimal text.
 */
#include "status/battery_saver.h"

#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/read_file.h"
#include "status/program_text.h"
#include "status/windows_programs.h"
#include "status/windows_pages.h"

namespace tarnel::status {

namespace {

// Shared by the query and the write, so both address the same setting.
const std::vector<std::string> kThresholdSetting{"SCHEME_CURRENT", "SUB_ENERGYSAVER", "ESBATTTHRESHOLD"};

// Reads from the line's first "0x" up to the first character that is no hex digit.
std::optional<uint32_t> hex_after_0x(std::string_view line) {
  auto at = line.find("0x");
  if (at == std::string_view::npos) return std::nullopt;
  uint64_t v = 0;
  size_t digits = 0;
  for (char c : line.substr(at + 2)) {
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) break;
    ++digits;
    v = v * 16 + uint64_t(d);
    // Checked after every digit, so v is at most 32 bits wide before the next multiplication and
    // the 64-bit sum cannot overflow.
    if (v > 0xFFFFFFFFu) return std::nullopt;  // leading zeros never get here
  }
  // Without this, a bare "0x" would read as a threshold of 0.
  if (digits == 0) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

std::optional<uint32_t> parse_threshold(std::string_view output) {
  std::optional<uint32_t> last;
  // A line without a readable value leaves the earlier one standing.
  for (auto line : output_lines(output))
    if (auto v = hex_after_0x(line)) last = v;
  return last;
}

Result<std::string> run_powercfg(ProcessRunner& programs, const std::vector<std::string>& args) {
  ProcessCommand cmd;
  cmd.program = system_program("powercfg.exe");
  cmd.args = args;
  cmd.time_limit = kPowercfgTimeLimit;
  auto run = programs.run(cmd);
  if (!run) return fail(run.error());
  // A run that started but failed reports both streams, trimmed; a successful one returns its
  // output untrimmed.
  if (!run->success())
    return fail(fmt::format("powercfg gagal: {} {}", trim_space(output_text(run->out)), trim_space(output_text(run->err))));
  return output_text(run->out);
}

Status set_battery_threshold(ProcessRunner& programs, uint32_t n) {
  auto args = std::vector<std::string>{"/setdcvalueindex"};
  args.insert(args.end(), kThresholdSetting.begin(), kThresholdSetting.end());
  args.push_back(std::to_string(n));
  if (auto r = run_powercfg(programs, args); !r) return fail(r.error());
  // The new value takes effect once the scheme is made active again. If this run fails, the value
  // has already been written.
  if (auto r = run_powercfg(programs, {"/setactive", "SCHEME_CURRENT"}); !r) return fail(r.error());
  return ok();
}

Result<std::string> PowercfgSaver::current() {
  auto query = std::vector<std::string>{"/query"};
  query.insert(query.end(), kThresholdSetting.begin(), kThresholdSetting.end());
  auto output = run_powercfg(programs_, query);
  if (!output) return fail(output.error());
  auto value = parse_threshold(*output);
  if (!value) return fail("Ambang Penghemat Baterai tidak terbaca");
  return std::to_string(*value);
}

// A threshold of 100 or more already keeps the saver on whatever the charge.
bool PowercfgSaver::is_saving(std::string_view setting) {
  // Text that is no number also counts as saving, so enabling does not store a setting that
  // restore could not read.
  auto n = parse_u32(setting);
  return !n || *n >= 100;
}

Status PowercfgSaver::turn_on() { return set_battery_threshold(programs_, 100); }

Status PowercfgSaver::restore(const std::string& setting) {
  auto n = parse_u32(setting);
  if (!n) return fail("Ambang Penghemat Baterai tidak terbaca");
  return set_battery_threshold(programs_, *n);
}

std::optional<std::string> PowercfgSaver::parse_saved(std::string_view text) {
  // Rewrites the number in plain decimal: "+20" becomes "20".
  auto n = parse_u32(trim_space(text));
  if (!n) return std::nullopt;
  return std::to_string(*n);
}

void save_battery_setting(SavedBatteryThreshold& saved, const std::filesystem::path& file, const std::string& setting) {
  std::lock_guard lock(saved.mutex);
  // Only the value in memory decides; the file is not consulted.
  if (saved.value) return;
  saved.value = setting;
  std::error_code ec;
  // File errors are ignored: the value in memory still serves a restore in this run.
  std::filesystem::create_directories(file.parent_path(), ec);
  (void)write_file_atomic(file, setting);
}

Result<std::string> battery_saver_enable(platform::PowerSaver& saver, platform::DesktopPages& pages,
                                         SavedBatteryThreshold& saved, const std::filesystem::path& file) {
  // Gathers the steps so that a failure in any of them leads to the settings page below.
  Status done = [&]() -> Status {
    auto current = saver.current();
    if (!current) return fail(current.error());
    if (!saver.is_saving(*current)) save_battery_setting(saved, file, *current);
    return saver.turn_on();
  }();
  if (done) return std::string("enabled");
  std::fprintf(stderr, "Battery Saver otomatis gagal, membuka Pengaturan: %s\n", done.error().c_str());
  if (auto opened = pages.open(platform::DesktopPage::BatterySaver); !opened) return fail(opened.error());
  return std::string("settings");
}

Status battery_saver_restore(platform::PowerSaver& saver, SavedBatteryThreshold& saved,
                             const std::filesystem::path& file) {
  std::optional<std::string> value;
  {
    std::lock_guard lock(saved.mutex);
    // Emptying the value lets save_battery_setting store it again after a failed switch. The lock
    // must be released by then, since that function takes the same mutex.
    value = std::exchange(saved.value, std::nullopt);
  }
  if (!value) {
    if (auto text = read_whole_file(file)) value = saver.parse_saved(output_text(*text));
  }
  std::error_code ec;
  // Removed even when its text was unreadable, so a bad file is not read twice.
  std::filesystem::remove(file, ec);
  if (!value) return ok();
  if (auto set = saver.restore(*value); !set) {
    // Kept for the next plug-in.
    save_battery_setting(saved, file, *value);
    return set;
  }
  return ok();
}

Result<std::string> battery_saver_enable(ProcessRunner& programs, SavedBatteryThreshold& saved,
                                         const std::filesystem::path& file) {
  PowercfgSaver saver(programs);
  StartPages pages(programs);
  return battery_saver_enable(saver, pages, saved, file);
}

Status battery_saver_restore(ProcessRunner& programs, SavedBatteryThreshold& saved, const std::filesystem::path& file) {
  PowercfgSaver saver(programs);
  return battery_saver_restore(saver, saved, file);
}

}  // namespace tarnel::status
