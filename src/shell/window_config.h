#pragma once
// The definition of a window as the shell creates it.
#include <optional>
#include <string>

#include "shell/geometry.h"

namespace tarnel::shell {

// Where a compositor that places windows itself (one that offers the layer
// shell) puts a window: an ordinary window, the bar at the top centre of its
// monitor, or an overlay laid over a monitor and moved by its margins.
// Elsewhere every window places itself and the role changes nothing.
enum class SurfaceRole { Window, TopBar, Overlay };

struct WindowConfig {
  std::string label;
  std::string url = "index.html";  // relative to the page origin
  std::string title{};
  double width = 800, height = 600;  // logical pixels
  std::optional<LogicalPosition> position{};
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool center = false;
  bool maximizable = true, minimizable = true, closable = true;
  bool fullscreen = false, maximized = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  // A page whose web process ended is loaded again in the same window. Off:
  // the window stays without a page (Window::page_ended) for its owner to
  // replace.
  bool reload_on_crash = true;
  std::optional<Theme> theme{};
  std::optional<Rgba> background_color{};
  std::optional<LogicalSize> min_size{};
  std::optional<LogicalSize> max_size{};
  SurfaceRole role = SurfaceRole::Window;
  // The page reports the shape it draws (set_input_region). Where no
  // compositing manager shows the clear parts, a transparent window is cut
  // to that shape, and to nothing before the first report.
  bool shaped = false;
};

}  // namespace tarnel::shell
