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
#include "platform/linux/foreground_over.h"

namespace tarnel::platform::linux_desktop {

class EwmhForeground : public ForegroundOver {
 public:
  EwmhForeground(std::shared_ptr<WindowManager> base, std::unique_ptr<XConnection> x);

  // Whether the window manager says it keeps _NET_ACTIVE_WINDOW (its
  // _NET_SUPPORTED), read at construction.
  bool manager_announces_active_window() const { return announced_; }

  Hwnd foreground_window() override;
  // The owner of the active window from what was read with it; any other
  // window is the base's.
  uint32_t window_process_id(Hwnd hwnd) override;

 private:
  // Reads the active window and its owner again (under mutex_).
  void read_active_locked();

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
