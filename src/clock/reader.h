#pragma once
// Finding the Clock app and reading its window from outside, through UI
// Automation: the app's processes, its frame window, and the names of every
// element inside it. Each caller (the watcher, the dump, an action) runs
// these on its own thread with its own UI Automation session.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarnel::clock {

inline constexpr std::string_view kClockExecutable = "time.exe";
inline constexpr std::string_view kFrameClass = "ApplicationFrameWindow";
inline constexpr std::string_view kUiaInitFailed = "UIA init gagal";

// One named element of the Clock window. `element` stays valid for the
// session that read it, so a button can be pressed later.
struct ClockElement {
  std::string name;
  std::string lower_name;
  platform::UiaElement element = 0;
};

enum class WindowState { Visible, Minimized, None };
std::string_view window_state_text(WindowState s);

// Process ids of every "time.exe" (ASCII letters without case), in the
// snapshot's order; empty when the snapshot fails.
std::vector<uint32_t> find_clock_pids(platform::Processes& processes);

// The first frame window, in top-level order, with a child window owned by
// one of the Clock processes. The packaged app's frame belongs to the frame
// host; only its content child belongs to the app.
std::optional<platform::Hwnd> find_clock_window(platform::WindowManager& windows, const std::vector<uint32_t>& pids);

// The named descendants of the window, in the order UI Automation returns
// them; empty when the search fails. An unreadable name skips its element.
std::vector<ClockElement> read_element_names(platform::UiaSession& uia, platform::Hwnd window);

// Where the Clock app is found: the platform's own facility where its
// desktop names the app itself, else "time.exe" and its frame through the
// process list, the windows and UI Automation (the functions above).
std::shared_ptr<platform::ClockApp> clock_app_of(const platform::Platform& p);

// One reading as the watcher and the dump make it.
struct ClockReading {
  WindowState state = WindowState::None;
  std::vector<ClockElement> elements;  // only while visible
};
ClockReading read_clock(platform::Platform& p, platform::UiaSession& uia);

}  // namespace tarnel::clock
