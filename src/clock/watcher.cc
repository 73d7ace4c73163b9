/*
 * Turns each reading of the Clock app into a JSON payload for the pages and, when one is due, a
 * text dump for a file. A detached thread creates one UI Automation client and loops:
 * clock_watch_step reads and decides, then the loop writes, emits and sleeps as the returned cycle
 * says. The ClockWatcher carried between steps holds the time of the last dump and the last
 * payload let through. The dump command uses the same timed reading and line builder, but with a
 * client of its own.
 */
#include "clock/watcher.h"

#include <pthread.h>

#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "clock/timer_text.h"
#include "common/atomic_file.h"
#include "common/user_temp.h"
#include "shell/report_memory.h"
#include "tarnel/tarnel_state.h"

namespace tarnel::clock {

ClockTimerUpdate timer_update_of(const ClockReading& reading) {
  ClockTimerUpdate u;
  u.state = reading.state;
  auto states = timer_button_states(reading.elements);
  std::vector<bool> running;
  bool known = true;
  for (auto& s : states) {
    u.timers.push_back(s.seconds);
    if (s.running) running.push_back(*s.running);
    else known = false;
  }
  // Pushing only the known states would shift the entries against timers, so one unknown drops the
  // whole list: timers [299, 600] with the second unknown go out without running, not with [true].
  if (known) u.running = std::move(running);
  return u;
}

std::string timer_update_json(const ClockTimerUpdate& u) {
  nlohmann::ordered_json j;
  j["state"] = window_state_text(u.state);
  j["timers"] = u.timers;
  if (u.running) j["running"] = *u.running;
  return j.dump();
}

std::vector<std::string> clock_dump_lines(const ClockReading& reading, const std::vector<uint32_t>& pids,
                                          int64_t scan_ms) {
  auto states = timer_button_states(reading.elements);
  std::vector<uint32_t> parsed;
  std::vector<std::string> running;
  for (auto& s : states) {
    parsed.push_back(s.seconds);
    // Unlike in the payload, an unknown state keeps its place here, so the entries line up with
    // parsed.
    running.push_back(s.running ? fmt::format("Some({})", *s.running) : "None");
  }
  std::vector<std::string> lines{
      fmt::format("state={}", window_state_text(reading.state)),
      fmt::format("clock_pids=[{}]", fmt::join(pids, ", ")),
      fmt::format("scan_ms={}", scan_ms),
      fmt::format("elemen_bernama={}", reading.elements.size()),
      fmt::format("parsed=[{}]", fmt::join(parsed, ", ")),
      fmt::format("running=[{}]", fmt::join(running, ", ")),
      "--- nama elemen ---",
  };
  for (auto& e : reading.elements) lines.push_back(e.name);
  return lines;
}

std::string clock_dump_text(const std::vector<std::string>& lines, WallTime wall) {
  // A system clock set before 1970 gives a negative count, which is written as 0.
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(wall.time_since_epoch()).count();
  return fmt::format("unix_time={}\n{}\n", secs < 0 ? 0 : secs, fmt::join(lines, "\n"));
}

TimedReading timed_reading(platform::Platform& p, platform::UiaSession& uia, const std::function<MonoTime()>& now) {
  auto start = now();
  TimedReading t;
  t.reading = read_clock(p, uia);
  t.scan_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now() - start).count();
  return t;
}

ClockCycle clock_watch_step(platform::Platform& p, platform::UiaClient& uia, ClockWatcher& w,
                            const std::function<MonoTime()>& now, WallTime wall) {
  auto start = now();
  // One session per cycle: the elements it read are released with it.
  auto session = uia.open_session();
  auto t = timed_reading(p, *session, now);
  ClockCycle cycle;
  // Due on the first cycle, then once 2 s lie between cycle starts. last_dump moves before the
  // file is written, so a failed write is not tried again until the next interval.
  if (!w.last_dump || start - *w.last_dump >= kDumpInterval) {
    w.last_dump = start;
    cycle.dump = clock_dump_text(clock_dump_lines(t.reading, clock_app_of(p)->find_pids(), t.scan_ms), wall);
  }
  cycle.payload = timer_update_json(timer_update_of(t.reading));
  bool visible = t.reading.state == WindowState::Visible;
  cycle.sleep = visible ? kVisiblePeriod : kHiddenPeriod;
  // A visible reading always goes out: the page times a running timer by the
  // cadence of its readings. While the Clock app is closed or minimised only
  // a change does; a page that listens later hears the last one from the
  // shell.
  cycle.send = w.sent.pass(cycle.payload, visible);
  return cycle;
}

std::vector<std::string> clock_dump_command_lines(platform::Platform& p, const std::function<MonoTime()>& now) {
  auto app = clock_app_of(p);
  auto client = app->automation()->create();
  if (!client || !*client) return {std::string(kUiaInitFailed)};
  auto session = (*client)->open_session();
  auto t = timed_reading(p, *session, now);
  return clock_dump_lines(t.reading, app->find_pids(), t.scan_ms);
}

std::optional<std::filesystem::path> clock_dump_path(shell::App& app) {
  auto dir = user_temp_dir(app.identifier());
  if (!dir) return std::nullopt;
  return *dir / kDumpFileName;
}

void clock_watch_thread(shell::App& app, std::shared_ptr<platform::Platform> p,
                        std::optional<std::filesystem::path> dump_file) {
  auto write_dump = [&](const std::string& text) {
    if (dump_file) (void)write_file_atomic(*dump_file, text);  // a failed write waits for the next one
  };
  auto client = clock_app_of(*p)->automation()->create();
  if (!client || !*client) {
    write_dump(clock_dump_text({std::string(kUiaInitFailed)}, std::chrono::system_clock::now()));
    return;
  }
  // Lives across cycles: a fresh one each time would make every dump due and let every payload
  // through.
  ClockWatcher w;
  auto now = [] { return std::chrono::steady_clock::now(); };
  for (;;) {
    auto cycle = clock_watch_step(*p, **client, w, now, std::chrono::system_clock::now());
    if (cycle.dump) write_dump(*cycle.dump);
    if (cycle.send) (void)shell::emit_report(app, kTimerUpdateEvent, cycle.payload);
    // The pause follows the work, so a visible cycle that takes 30 ms repeats about every 150 ms.
    std::this_thread::sleep_for(cycle.sleep);
  }
}

void start_clock_watch_thread(shell::App& app) {
  auto p = tarnel_platform(app);
  if (!p) return;
  shell::App* a = &app;
  auto dump = clock_dump_path(app);
  // The detached thread holds app by plain pointer, so app must outlive it. The platform is handed
  // on as a shared_ptr, and the dump path is settled before the thread starts.
  std::thread t([a, p, dump] { clock_watch_thread(*a, p, dump); });
  // Must come before detach, after which t no longer refers to the thread. Linux allows a name of
  // 15 characters; this one has 12.
  pthread_setname_np(t.native_handle(), "tarnel-clock");
  t.detach();
}

}  // namespace tarnel::clock
