#pragma once
// The Clock watcher: reads the Clock app over and over and tells every
// window what timers it shows (`clock-timer-update`), keeping a small text
// dump of the reading in the user's temporary folder.
//
// clock_watch_step is one cycle as a step machine: it reads through the
// platform it is given and the clock functions it is handed, and returns the
// payload to send, the dump to write (when one is due) and how long to
// sleep, so tests run whole timelines on a virtual clock.
// clock_watch_thread is the real driver.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock/reader.h"
#include "common/change_gate.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace tarnel::clock {

using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

inline constexpr auto kVisiblePeriod = std::chrono::milliseconds(120);
inline constexpr auto kHiddenPeriod = std::chrono::milliseconds(300);
inline constexpr auto kDumpInterval = std::chrono::seconds(2);
inline constexpr std::string_view kDumpFileName = "tarnel_clock_debug.txt";
inline constexpr std::string_view kTimerUpdateEvent = "clock-timer-update";

// The payload of `clock-timer-update`: state, timers, and running unless a
// timer's state is unknown.
struct ClockTimerUpdate {
  WindowState state = WindowState::None;
  std::vector<uint32_t> timers;
  std::optional<std::vector<bool>> running;
};
ClockTimerUpdate timer_update_of(const ClockReading& reading);
std::string timer_update_json(const ClockTimerUpdate& update);

// The dump's lines for one reading; `pids` are looked up again for them.
std::vector<std::string> clock_dump_lines(const ClockReading& reading, const std::vector<uint32_t>& pids,
                                          int64_t scan_ms);
// The file's text: "unix_time=" and the whole seconds, then the lines.
std::string clock_dump_text(const std::vector<std::string>& lines, WallTime wall);

// One reading with its dump lines, as `clock_dump` and a watcher cycle make
// it; scan_ms counts from the process lookup.
struct TimedReading {
  ClockReading reading;
  int64_t scan_ms = 0;
};
TimedReading timed_reading(platform::Platform& p, platform::UiaSession& uia, const std::function<MonoTime()>& now);

struct ClockWatcher {
  std::optional<MonoTime> last_dump;
  ChangeGate<std::string> sent;  // holds back unchanged hidden readings
};

struct ClockCycle {
  std::string payload;              // the reading as clock-timer-update
  bool send = true;                 // false: a hidden reading unchanged since the last send
  std::optional<std::string> dump;  // the dump file's new text, when due
  std::chrono::milliseconds sleep;
};

ClockCycle clock_watch_step(platform::Platform& p, platform::UiaClient& uia, ClockWatcher& w,
                            const std::function<MonoTime()>& now, WallTime wall);

// `clock_dump`: the lines of one reading on its own session, or the single
// line "UIA init gagal". `now` times the scan (the steady clock unless a
// test hands its own).
std::vector<std::string> clock_dump_command_lines(
    platform::Platform& p, const std::function<MonoTime()>& now = [] { return std::chrono::steady_clock::now(); });

// Runs for the life of the process; ends early only when UI Automation
// cannot be created, after writing that into the dump. `dump_file` none:
// no dump is written (no private temporary folder).
void clock_watch_thread(shell::App& app, std::shared_ptr<platform::Platform> p,
                        std::optional<std::filesystem::path> dump_file);

// Starts clock_watch_thread on its own thread with the platform of the run
// (nothing without one).
void start_clock_watch_thread(shell::App& app);

// Where the watcher writes its dump: the user's temporary folder.
std::optional<std::filesystem::path> clock_dump_path(shell::App& app);

}  // namespace tarnel::clock
