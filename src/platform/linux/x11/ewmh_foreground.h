#pragma once
// The foreground program on an X11 desktop: the window manager's active
// window (the root's _NET_ACTIVE_WINDOW, EWMH) and the process that owns it
// (the window's _NET_WM_PID). Every other window query is the base's.
//
// The root's property changes are announced to our own connection
// (PropertyNotify), and the foreground watcher's every cycle only reads the
// announcements that arrived: the display is asked again only after the
// active window changed, so a resting desktop costs no X request. Without a
// window manager that sets the property there is no foreground window, and
// nothing counts as the watched player. A display that goes away answers
// no foreground window from then on.
#include <memory>
#include <mutex>

#include "platform/linux/x11/x_connection.h"
#include "platform/window_manager.h"

namespace tarnel::platform::linux_desktop {

class EwmhForeground : public WindowManager {
 public:
  EwmhForeground(std::shared_ptr<WindowManager> base, std::unique_ptr<XConnection> x);

  // Whether the window manager says it keeps _NET_ACTIVE_WINDOW (its
  // _NET_SUPPORTED), read at construction.
  bool manager_announces_active_window() const { return announced_; }

  Hwnd foreground_window() override;
  // The owner of the active window from what was read with it; any other
  // window is the base's.
  uint32_t window_process_id(Hwnd hwnd) override;

  std::vector<Hwnd> enum_windows() override { return base_->enum_windows(); }
  std::vector<Hwnd> enum_child_windows(Hwnd parent) override { return base_->enum_child_windows(parent); }
  Hwnd window_from_point(Point p) override { return base_->window_from_point(p); }
  Hwnd root_window(Hwnd hwnd) override { return base_->root_window(hwnd); }
  Result<std::string> class_name(Hwnd hwnd) override { return base_->class_name(hwnd); }
  std::u16string window_text(Hwnd hwnd) override { return base_->window_text(hwnd); }
  bool is_window_visible(Hwnd hwnd) override { return base_->is_window_visible(hwnd); }
  bool is_iconic(Hwnd hwnd) override { return base_->is_iconic(hwnd); }
  Result<ScreenRect> window_rect(Hwnd hwnd) override { return base_->window_rect(hwnd); }
  Result<uint32_t> ex_style(Hwnd hwnd) override { return base_->ex_style(hwnd); }
  Result<uint32_t> dwm_cloaked(Hwnd hwnd) override { return base_->dwm_cloaked(hwnd); }
  Result<ScreenRect> dwm_extended_frame_bounds(Hwnd hwnd) override { return base_->dwm_extended_frame_bounds(hwnd); }
  uint32_t dpi_for_window(Hwnd hwnd) override { return base_->dpi_for_window(hwnd); }
  Status set_window_pos(Hwnd hwnd, InsertAfter after, uint32_t flags) override {
    return base_->set_window_pos(hwnd, after, flags);
  }
  uint32_t register_window_message(const std::string& name) override { return base_->register_window_message(name); }
  Status set_window_subclass(Hwnd hwnd, uint64_t id, SubclassProc proc) override {
    return base_->set_window_subclass(hwnd, id, std::move(proc));
  }

 private:
  // Reads the active window and its owner again (under mutex_).
  void read_active_locked();

  std::shared_ptr<WindowManager> base_;
  std::unique_ptr<XConnection> x_;
  xcb_atom_t active_atom_ = 0, pid_atom_ = 0;
  bool announced_ = false;
  std::mutex mutex_;
  // Under mutex_: whether the property changed since it was read, and what
  // was read.
  bool stale_ = true;
  xcb_window_t active_ = 0;
  uint32_t active_pid_ = 0;
};

}  // namespace tarnel::platform::linux_desktop
