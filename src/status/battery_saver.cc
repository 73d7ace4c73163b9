#include "status/battery_saver.h"

#include <cstdio>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/read_file.h"
#include "status/program_text.h"
#include "status/windows_programs.h"

namespace tarnel::status {

namespace {

const std::vector<std::string> kThresholdSetting{"SCHEME_CURRENT", "SUB_ENERGYSAVER", "ESBATTTHRESHOLD"};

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
    if (v > 0xFFFFFFFFu) return std::nullopt;  // leading zeros never get here
  }
  if (digits == 0) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

std::optional<uint32_t> parse_threshold(std::string_view output) {
  std::optional<uint32_t> last;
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
  if (!run->success())
    return fail(fmt::format("powercfg gagal: {} {}", trim_space(output_text(run->out)), trim_space(output_text(run->err))));
  return output_text(run->out);
}

Status set_battery_threshold(ProcessRunner& programs, uint32_t n) {
  auto args = std::vector<std::string>{"/setdcvalueindex"};
  args.insert(args.end(), kThresholdSetting.begin(), kThresholdSetting.end());
  args.push_back(std::to_string(n));
  if (auto r = run_powercfg(programs, args); !r) return fail(r.error());
  if (auto r = run_powercfg(programs, {"/setactive", "SCHEME_CURRENT"}); !r) return fail(r.error());
  return ok();
}

void save_battery_threshold(SavedBatteryThreshold& saved, const std::filesystem::path& file, uint32_t n) {
  std::lock_guard lock(saved.mutex);
  if (saved.value) return;
  saved.value = n;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  (void)write_file_atomic(file, std::to_string(n));
}

Result<std::string> battery_saver_enable(ProcessRunner& programs, SavedBatteryThreshold& saved,
                                         const std::filesystem::path& file) {
  auto query = std::vector<std::string>{"/query"};
  query.insert(query.end(), kThresholdSetting.begin(), kThresholdSetting.end());
  Status done = [&]() -> Status {
    auto output = run_powercfg(programs, query);
    if (!output) return fail(output.error());
    auto current = parse_threshold(*output);
    if (!current) return fail("Ambang Penghemat Baterai tidak terbaca");
    if (*current <= 99) save_battery_threshold(saved, file, *current);
    return set_battery_threshold(programs, 100);
  }();
  if (done) return std::string("enabled");
  std::fprintf(stderr, "Battery Saver otomatis gagal, membuka Pengaturan: %s\n", done.error().c_str());
  if (auto opened = open_with_start(programs, "ms-settings:batterysaver"); !opened) return fail(opened.error());
  return std::string("settings");
}

Status battery_saver_restore(ProcessRunner& programs, SavedBatteryThreshold& saved, const std::filesystem::path& file) {
  std::optional<uint32_t> value;
  {
    std::lock_guard lock(saved.mutex);
    value = std::exchange(saved.value, std::nullopt);
  }
  if (!value) {
    if (auto text = read_whole_file(file)) value = parse_u32(trim_space(output_text(*text)));
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (!value) return ok();
  if (auto set = set_battery_threshold(programs, *value); !set) {
    // Kept for the next plug-in.
    save_battery_threshold(saved, file, *value);
    return set;
  }
  return ok();
}

}  // namespace tarnel::status
