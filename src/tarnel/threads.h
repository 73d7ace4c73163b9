#pragma once
// The tarnel window's threads. Each is a loop around its step function and
// runs for the life of the process.
#include <chrono>
#include <memory>

#include "platform/platform.h"
#include "shell/shell.h"

namespace tarnel {

inline constexpr auto kKeeperPeriod = std::chrono::milliseconds(100);
inline constexpr auto kClickThroughPeriod = std::chrono::milliseconds(16);
inline constexpr auto kBehindPeriod = std::chrono::milliseconds(16);
inline constexpr auto kScanPeriod = std::chrono::milliseconds(100);
inline constexpr auto kBackdropPeriod = std::chrono::milliseconds(200);
inline constexpr auto kForegroundPeriod = std::chrono::milliseconds(250);

// The first point of the grid {k x period + phase} of the steady clock that
// lies after `now`. The 16 ms threads wake on such grids: one on the full
// periods, the other half a period later, so that the second finds the
// pointer reading the first made still fresh instead of reading it again
// (with `sleep_for` the two drift in and out of step). A cycle that ran
// late skips the points it missed.
std::chrono::steady_clock::time_point next_tick(std::chrono::steady_clock::time_point now,
                                                std::chrono::steady_clock::duration period,
                                                std::chrono::steady_clock::duration phase);

// Thread bodies; none returns except the scanner when UI Automation cannot
// be created.
[[noreturn]] void foreground_watch_thread(shell::App& app, std::shared_ptr<platform::Platform> p);
[[noreturn]] void click_through_thread(shell::App& app, std::shared_ptr<shell::Window> main, platform::Hwnd hwnd,
                                       std::shared_ptr<platform::Platform> p);
[[noreturn]] void backdrop_sample_thread(shell::App& app, platform::Hwnd hwnd, std::shared_ptr<platform::Platform> p);
void caption_scan_thread(shell::App& app, std::shared_ptr<platform::Platform> p);
[[noreturn]] void behind_tracker_thread(shell::App& app, platform::Hwnd hwnd, std::shared_ptr<platform::Platform> p);
[[noreturn]] void placement_keeper_thread(shell::App& app);

// Starts them in the setup sequence's order: the foreground watcher; then,
// when `main` and its native handle exist, click-through, backdrop sampler,
// caption scanner and behind tracker; then, in every case, the placement
// keeper. On a simulated platform the running display's facts (cursor,
// monitors, our window) are bound first. Without a registered platform only
// the keeper runs.
void start_tarnel_threads(shell::App& app);

}  // namespace tarnel
