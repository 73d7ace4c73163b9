/*
 * Narrows the search for the Clock app step by step: process ids, then a frame window with a child
 * owned by one of them, then the named elements inside that frame. read_clock runs the steps in
 * this order and returns early when one finds nothing, so its state tells how far it got.
 * clock_app_of decides who does the finding, the platform's own facility or FrameClockApp, which
 * forwards to the free functions here. Nothing is cached: each reading starts again from the
 * process list.
 */
#include "clock/reader.h"

#include <algorithm>

#include "clock/timer_text.h"
#include "tarnel/foreground.h"

namespace tarnel::clock {

std::string_view window_state_text(WindowState s) {
  switch (s) {
    case WindowState::Visible: return "visible";
    case WindowState::Minimized: return "minimized";
    case WindowState::None: return "none";
  }
  return "none";
}

namespace {

// The size comparison must come first: std::equal is given no end for b and would read past it. It
// also rejects "time.exe.bak".
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::vector<uint32_t> find_clock_pids(platform::Processes& processes) {
  std::vector<uint32_t> out;
  auto snapshot = processes.snapshot();
  // A failed snapshot looks the same to the caller as a system where Clock is not running.
  if (!snapshot) return out;
  for (auto& entry : *snapshot)
    if (ascii_iequals(exe_name_utf8(entry.exe_file), kClockExecutable)) out.push_back(entry.pid);
  return out;
}

std::optional<platform::Hwnd> find_clock_window(platform::WindowManager& windows, const std::vector<uint32_t>& pids) {
  for (auto hwnd : windows.enum_windows()) {
    auto cls = windows.class_name(hwnd);
    // GetClassNameW reads at most 64 units: a longer name cannot match anyway.
    if (!cls || *cls != kFrameClass) continue;
    for (auto child : windows.enum_child_windows(hwnd))
      if (std::ranges::find(pids, windows.window_process_id(child)) != pids.end()) return hwnd;
  }
  return std::nullopt;
}

std::vector<ClockElement> read_element_names(platform::UiaSession& uia, platform::Hwnd window) {
  std::vector<ClockElement> out;
  auto root = uia.element_from_handle(window);
  if (!root) return out;
  auto all = uia.find_all_descendants(*root);
  if (!all) return out;
  out.reserve(all->size());
  for (auto el : *all) {
    auto name = uia.current_name(el);
    if (!name || name->empty()) continue;
    // The lower-cased name is stored once, because name_matches_words expects lower-case input.
    // Skipped elements leave no gap, so later indexes count positions in this vector.
    out.push_back(ClockElement{*name, lower_case(*name), el});
  }
  return out;
}

namespace {

// The Clock app of Windows: a packaged "time.exe" inside a frame window.
class FrameClockApp : public platform::ClockApp {
 public:
  explicit FrameClockApp(const platform::Platform& p) : processes_(p.processes), windows_(p.windows), uia_(p.uia) {}
  std::vector<uint32_t> find_pids() override { return find_clock_pids(*processes_); }
  std::optional<platform::Hwnd> find_window(const std::vector<uint32_t>& pids) override {
    return find_clock_window(*windows_, pids);
  }
  bool is_minimized(platform::Hwnd window) override { return windows_->is_iconic(window); }
  std::shared_ptr<platform::UiAutomation> automation() override { return uia_; }

 private:
  // Shared ownership keeps the three services alive for as long as this object, even if the
  // Platform it was built from is gone.
  std::shared_ptr<platform::Processes> processes_;
  std::shared_ptr<platform::WindowManager> windows_;
  std::shared_ptr<platform::UiAutomation> uia_;
};

}  // namespace

std::shared_ptr<platform::ClockApp> clock_app_of(const platform::Platform& p) {
  if (p.clock_app) return p.clock_app;
  return std::make_shared<FrameClockApp>(p);
}

ClockReading read_clock(platform::Platform& p, platform::UiaSession& uia) {
  ClockReading r;
  auto app = clock_app_of(p);
  auto pids = app->find_pids();
  if (pids.empty()) return r;
  auto window = app->find_window(pids);
  if (!window) return r;
  // This has to be tested before the elements are read: a minimized window is reported with an
  // empty list.
  if (app->is_minimized(*window)) {
    r.state = WindowState::Minimized;
    return r;
  }
  // Set before the read, so a failed search gives Visible with no elements, which callers can
  // still tell from Minimized and None.
  r.state = WindowState::Visible;
  r.elements = read_element_names(uia, *window);
  return r;
}

}  // namespace tarnel::clock
