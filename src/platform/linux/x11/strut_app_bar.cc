#include "platform/linux/x11/strut_app_bar.h"

#include <algorithm>
#include <cstdlib>

namespace tarnel::platform::linux_desktop {

StrutAppBar::StrutAppBar(std::unique_ptr<XConnection> x) : x_(std::move(x)) {
  partial_ = x_->atom("_NET_WM_STRUT_PARTIAL");
  strut_ = x_->atom("_NET_WM_STRUT");
}

uint64_t StrutAppBar::set_strut(Hwnd hwnd, const ScreenRect& rc) {
  // Struts count from the edges of the whole screen (the root window), which
  // starts at 0, 0; a top strip reaches down to the rectangle's bottom.
  uint32_t top = uint32_t(std::max(0, rc.bottom));
  uint32_t start_x = uint32_t(std::max(0, rc.left));
  uint32_t end_x = uint32_t(std::max(rc.left, rc.right - 1));
  auto window = xcb_window_t(hwnd);
  // left, right, top, bottom, then the start and end of each edge's strip.
  x_->set_property32(window, partial_, XCB_ATOM_CARDINAL,
                     std::vector<uint32_t>{0, 0, top, 0, 0, 0, 0, 0, start_x, end_x, 0, 0});
  // For window managers that only know the older, whole-edge form.
  x_->set_property32(window, strut_, XCB_ATOM_CARDINAL, std::vector<uint32_t>{0, 0, top, 0});
  return x_->sync() ? 1 : 0;
}

uint64_t StrutAppBar::remove(Hwnd hwnd) {
  auto window = xcb_window_t(hwnd);
  x_->set_property32(window, partial_, XCB_ATOM_CARDINAL, std::nullopt);
  x_->set_property32(window, strut_, XCB_ATOM_CARDINAL, std::nullopt);
  return x_->sync() ? 1 : 0;
}

uint64_t StrutAppBar::message(uint32_t msg, AppBarData& data) {
  std::lock_guard lock(mutex_);
  if (!x_->alive() || data.hwnd == 0) return 0;
  switch (msg) {
    case ABM_NEW: {
      // The window must exist on this display: its attributes answer then.
      auto cookie = xcb_get_window_attributes(x_->get(), xcb_window_t(data.hwnd));
      auto* reply = xcb_get_window_attributes_reply(x_->get(), cookie, nullptr);
      bool exists = reply != nullptr;
      std::free(reply);
      return exists ? 1 : 0;
    }
    case ABM_QUERYPOS:
      return 1;
    case ABM_SETPOS:
      return set_strut(data.hwnd, data.rc);
    case ABM_REMOVE:
      return remove(data.hwnd);
    default:
      return 0;
  }
}

}  // namespace tarnel::platform::linux_desktop
