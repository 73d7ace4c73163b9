#pragma once
// Facts that a running display gives truthfully (cursor, buttons, pixels,
// monitors, our own window's place): on Linux the shell supplies them and the
// simulated Windows answers the rest. Each getter returns none when it does
// not know, and the simulation's own value is used instead.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/monitors.h"
#include "platform/types.h"

namespace tarnel::platform {

class HostFacts {
 public:
  virtual ~HostFacts() = default;
  virtual std::optional<Point> cursor_pos() { return std::nullopt; }
  virtual std::optional<bool> left_button_down() { return std::nullopt; }
  // As Input::watch_changes, for the display's own pointer.
  virtual bool watch_input(std::function<void()>) { return false; }
  virtual std::optional<ColorRef> pixel(int32_t, int32_t) { return std::nullopt; }
  // pixel() for each point, read together where the display can.
  virtual std::vector<std::optional<ColorRef>> pixels(std::span<const Point> points) {
    std::vector<std::optional<ColorRef>> out;
    for (auto p : points) out.push_back(pixel(p.x, p.y));
    return out;
  }
  // The pixels behind our own window (own_window()) at each point, where
  // the display can tell them.
  virtual std::vector<std::optional<ColorRef>> pixels_behind_own(std::span<const Point> points) {
    return std::vector<std::optional<ColorRef>>(points.size());
  }
  // Monitors with their DPI; none or empty = use the simulation's.
  struct HostMonitor {
    MonitorInfo info;
    uint32_t dpi = 96;
  };
  virtual std::optional<std::vector<HostMonitor>> monitors() { return std::nullopt; }
  // Our own window (the tarnel): its handle, and its rectangle, visibility and DPI.
  virtual std::optional<Hwnd> own_window() { return std::nullopt; }
  virtual std::optional<ScreenRect> own_window_rect() { return std::nullopt; }
  virtual std::optional<bool> own_window_visible() { return std::nullopt; }
  virtual std::optional<uint32_t> own_window_dpi() { return std::nullopt; }
};

// A simulated platform that can take such facts (none on Windows itself).
class HostBinding {
 public:
  virtual ~HostBinding() = default;
  virtual void set_host(std::shared_ptr<HostFacts> host) = 0;
};

}  // namespace tarnel::platform
