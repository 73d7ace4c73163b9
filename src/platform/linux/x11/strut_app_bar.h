#pragma once
// The application bar on an X11 desktop: the registered window asks the
// window manager to keep a strip free through its _NET_WM_STRUT_PARTIAL and
// _NET_WM_STRUT properties (EWMH), and the manager shrinks the work area
// (_NET_WORKAREA) that maximised windows fill.
//
// Registering checks that the window exists on the display; positioning
// writes the strip the rectangle covers (from the screen's top edge to its
// bottom, over its width); removing deletes both properties. The window
// manager alone arbitrates between bars, so a queried position is left as
// asked, and no position-changed notification is sent. Requests go on a
// connection of our own and are checked with one round trip; a display that
// went away makes every message fail.
#include <memory>
#include <mutex>

#include "platform/app_bar.h"
#include "platform/linux/x11/x_connection.h"

namespace tarnel::platform::linux_desktop {

class StrutAppBar : public AppBar {
 public:
  explicit StrutAppBar(std::unique_ptr<XConnection> x);
  uint64_t message(uint32_t msg, AppBarData& data) override;

 private:
  uint64_t set_strut(Hwnd hwnd, const ScreenRect& rc);
  uint64_t remove(Hwnd hwnd);

  std::mutex mutex_;  // one message at a time: the main thread and the exit's
  std::unique_ptr<XConnection> x_;
  xcb_atom_t partial_ = 0, strut_ = 0;
};

}  // namespace tarnel::platform::linux_desktop
