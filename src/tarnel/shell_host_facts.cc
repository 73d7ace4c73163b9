#include "tarnel/shell_host_facts.h"

#include <cmath>

namespace tarnel {

namespace {
constexpr auto kWindowFactsAge = std::chrono::milliseconds(100);
constexpr auto kMonitorFactsAge = std::chrono::seconds(1);

platform::ScreenRect to_screen(const shell::PhysicalRect& r) {
  return {r.position.x, r.position.y, int32_t(r.position.x + int64_t(r.size.width)),
          int32_t(r.position.y + int64_t(r.size.height))};
}
}  // namespace

ShellHostFacts::ShellHostFacts(shell::App& app, std::shared_ptr<shell::Window> main, platform::Hwnd hwnd)
    : app_(app), main_(std::move(main)), hwnd_(hwnd) {}

std::optional<platform::Point> ShellHostFacts::cursor_pos() {
  auto p = app_.cursor_position();
  if (!p) return std::nullopt;
  return platform::Point{p->x, p->y};
}

std::optional<bool> ShellHostFacts::left_button_down() {
  auto b = app_.left_button_down();
  if (!b) return std::nullopt;
  return *b;
}

std::optional<platform::ColorRef> ShellHostFacts::pixel(int32_t x, int32_t y) {
  auto c = app_.screen_pixel({x, y});
  if (!c) return std::nullopt;
  return platform::rgb(c->r, c->g, c->b);
}

std::optional<std::vector<platform::HostFacts::HostMonitor>> ShellHostFacts::monitors() {
  // The shell's getters wait for the main thread: never under the lock.
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    if (monitors_ && now - monitors_read_ < kMonitorFactsAge) return monitors_;
  }
  auto list = app_.monitors();
  if (!list) return std::nullopt;
  auto primary = app_.primary_monitor();
  std::vector<HostMonitor> out;
  for (const auto& m : *list) {
    HostMonitor hm;
    hm.info.monitor = to_screen({m.position, m.size});
    hm.info.work = to_screen(m.work_area);
    hm.info.primary = primary && *primary && **primary == m;
    hm.dpi = uint32_t(std::lround(m.scale_factor * 96));
    out.push_back(hm);
  }
  std::lock_guard lock(mutex_);
  monitors_ = out;
  monitors_read_ = now;
  return out;
}

ShellHostFacts::WindowFacts ShellHostFacts::window_facts() {
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    if (window_read_ != std::chrono::steady_clock::time_point{} && now - window_read_ < kWindowFactsAge) return window_;
  }
  WindowFacts f;
  auto pos = main_->outer_position();
  auto size = main_->outer_size();
  if (pos && size) f.rect = to_screen({*pos, *size});
  if (auto v = main_->is_visible()) f.visible = *v;
  if (auto s = main_->scale_factor()) f.dpi = uint32_t(std::lround(*s * 96));
  std::lock_guard lock(mutex_);
  window_ = f;
  window_read_ = now;
  return f;
}

std::optional<platform::ScreenRect> ShellHostFacts::own_window_rect() { return window_facts().rect; }
std::optional<bool> ShellHostFacts::own_window_visible() { return window_facts().visible; }
std::optional<uint32_t> ShellHostFacts::own_window_dpi() { return window_facts().dpi; }

}  // namespace tarnel
