/*
 * Caches the root's active window and its owner, and refreshes the pair only when a property event
 * marks it stale. foreground_window drains the events and refreshes; window_process_id answers
 * from that cache and passes other windows to the base. One mutex guards the cache and the event
 * reading.
 */
#include "platform/linux/x11/ewmh_foreground.h"

#include <algorithm>

namespace tarnel::platform::linux_desktop {

EwmhForeground::EwmhForeground(std::shared_ptr<WindowManager> base, std::unique_ptr<XConnection> x)
    : ForegroundOver(std::move(base)), x_(std::move(x)) {
  active_atom_ = x_->atom("_NET_ACTIVE_WINDOW");
  pid_atom_ = x_->atom("_NET_WM_PID");
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Selected before any read of the property, so a later change is queued as an event.
  xcb_change_window_attributes(x_->get(), x_->root(), XCB_CW_EVENT_MASK, &mask);
  if (auto supported = x_->property32(x_->root(), x_->atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096))
    announced_ = std::ranges::find(*supported, active_atom_) != supported->end();
  xcb_flush(x_->get());
}

void EwmhForeground::read_active_locked() {
  // Cleared first, so an early return leaves no old window or owner behind.
  stale_ = false;
  active_ = 0;
  active_pid_ = 0;
  auto active = x_->property32(x_->root(), active_atom_, XCB_ATOM_WINDOW, 1);
  if (!active || active->empty() || (*active)[0] == XCB_WINDOW_NONE) return;
  active_ = (*active)[0];
  if (auto pid = x_->property32(active_, pid_atom_, XCB_ATOM_CARDINAL, 1); pid && !pid->empty())
    active_pid_ = (*pid)[0];
}

Hwnd EwmhForeground::foreground_window() {
  std::lock_guard lock(mutex_);
  for (auto& e : x_->pending_events()) {
    // The top bit marks events sent by a client: 156 & 0x7f is 28, PropertyNotify.
    if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
    auto& n = reinterpret_cast<const xcb_property_notify_event_t&>(*e);
    if (n.window == x_->root() && n.atom == active_atom_) stale_ = true;
  }
  if (!x_->alive()) return 0;
  if (stale_) read_active_locked();
  return active_;
}

uint32_t EwmhForeground::window_process_id(Hwnd hwnd) {
  {
    std::lock_guard lock(mutex_);
    // Zero is excluded because active_ is 0 when no window is active.
    if (hwnd != 0 && hwnd == active_) return active_pid_;
  }
  return base_ ? base_->window_process_id(hwnd) : 0;
}

}  // namespace tarnel::platform::linux_desktop
