#pragma once
// The tarnel window's process-wide state, created once and kept in managed
// state. Flags mirroring settings (TARNEL_ENABLED, AVOID_CAPTION) live with the
// settings; the hit rectangles in HitRectState.
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/shell.h"
#include "tarnel/hit_rects.h"

namespace tarnel {

using SteadyTime = std::chrono::steady_clock::time_point;

struct CaptionScanRequest {
  platform::Hwnd hwnd = 0;
  int32_t band_bottom = 0;
  std::optional<SteadyTime> time;
};

struct CaptionScanResult {
  std::vector<platform::ScreenRect> rects;
  std::optional<SteadyTime> time;
  platform::Hwnd hwnd = 0;
};

struct AppBarState {
  bool registered = false;
  platform::Hwnd hwnd = 0;
  bool last_rect_valid = false;
  platform::ScreenRect last_rect;
  bool subclass_installed = false;
};

struct TarnelState {
  static constexpr double kFallbackHeight = 60;

  // Raised by the foreground watcher alone while the tarnel steps aside.
  std::atomic<bool> TARNEL_PAUSED{false};
  // The reserved strip in logical pixels at 96 DPI, 0..200.
  std::atomic<int32_t> RESERVE_HEIGHT{0};
  // Raised by the radial watcher while its overlay takes file drags.
  std::atomic<bool> RADIAL_MODE_ACTIVE{false};
  // The application handle for the app bar's window procedure; null until the
  // setup sequence records it.
  std::atomic<shell::App*> APP_HANDLE{nullptr};

  // TARNEL_HEIGHT: the logical height last given to apply_tarnel_geometry.
  double tarnel_height() const {
    std::lock_guard lock(height_mutex_);
    return tarnel_height_;
  }
  void set_tarnel_height(double h) {
    std::lock_guard lock(height_mutex_);
    tarnel_height_ = h;
  }

  Guarded<CaptionScanRequest> CAPTION_SCAN_REQUEST;
  Guarded<CaptionScanResult> CAPTION_SCAN_RESULT;

  // APP_BAR_STATE: written by update_app_bar and remove_app_bar on the main
  // thread. The mutex guards each copy in and out and is never held across a
  // platform call: Windows runs messages sent to `main` (and so the subclass
  // procedure) inside those calls.
  AppBarState app_bar_state() const {
    std::lock_guard lock(app_bar_mutex_);
    return APP_BAR_STATE;
  }
  void set_app_bar_state(const AppBarState& s) {
    std::lock_guard lock(app_bar_mutex_);
    APP_BAR_STATE = s;
  }
  // The registered "TaskbarCreated" message id (0 until registered): written
  // once by update_app_bar, read by the subclass procedure on any message.
  std::atomic<uint32_t> TASKBAR_CREATED_MESSAGE{0};
  std::atomic<bool> reregister_requested{false};
  std::atomic<bool> reapply_requested{false};
  std::atomic<bool> refresh_pending{false};

  // Where the diagnostic lines go (standard error); tests collect them.
  std::function<void(const std::string&)> log = [](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); };
  // Runs the app bar's delayed refresh on a new thread; tests run it by hand.
  std::function<void(std::function<void()>)> start_refresh_thread;

 private:
  mutable std::mutex height_mutex_;
  double tarnel_height_ = kFallbackHeight;
  mutable std::mutex app_bar_mutex_;
  AppBarState APP_BAR_STATE;
};

// The state objects of the running application, created on first use.
TarnelState& tarnel_state(shell::App& app);
HitRectState& hit_rect_state(shell::App& app);
// The platform of the run; null when none was registered.
std::shared_ptr<platform::Platform> tarnel_platform(shell::App& app);

}  // namespace tarnel
