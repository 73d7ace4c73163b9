/*
 * Every override here hands its arguments to the wrapped WindowManager and returns that manager's
 * answer as it stands, errors included. The foreground query is not among the overrides, so it is
 * left to a class derived from this one. The only state is the shared pointer to the wrapped
 * manager.
 */
#pragma once
// A window manager that answers the foreground question from the desktop
// (the X11 window manager's active window, or a Wayland compositor's list of
// toplevels) and leaves every other window query to the one beneath it.
#include <memory>
#include <utility>

#include "platform/window_manager.h"

namespace tarnel::platform::linux_desktop {

class ForegroundOver : public WindowManager {
 public:
  // `base` must not be null: the forwards below use it without a check.
  explicit ForegroundOver(std::shared_ptr<WindowManager> base) : base_(std::move(base)) {}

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
  // The handle passes through untranslated, here and in the queries above, so a handle that a
  // derived class gives out means something here only if the wrapped manager knows it too.
  Status set_window_pos(Hwnd hwnd, InsertAfter after, uint32_t flags) override {
    return base_->set_window_pos(hwnd, after, flags);
  }
  uint32_t register_window_message(const std::string& name) override { return base_->register_window_message(name); }
  Status set_window_subclass(Hwnd hwnd, uint64_t id, SubclassProc proc) override {
    return base_->set_window_subclass(hwnd, id, std::move(proc));
  }

 protected:
  // Shared, so the wrapped manager lives at least as long as this object.
  std::shared_ptr<WindowManager> base_;
};

}  // namespace tarnel::platform::linux_desktop
