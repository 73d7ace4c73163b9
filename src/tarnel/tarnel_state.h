#pragma once
// The tarnel window's process-wide state, registered once by the setup
// sequence and kept in managed state until exit. Flags mirroring settings
// (TARNEL_ENABLED, AVOID_CAPTION) live with the settings; the hit rectangles
// in HitRectState.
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

#include "common/wake_signal.h"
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

// Who writes and who reads each member, and on which thread. "Main" is the
// thread that runs the window event loop (the router's inline commands, posted
// closures, the subclass procedure on Windows). Atomics need no lock; each
// guarded value is copied in or out under its own lock, which is never held
// across a platform or shell call.
struct TarnelState {
  static constexpr double kFallbackHeight = 60;

  // Written by the foreground watcher alone (raised while the watched player
  // is in front); read by the placement keeper, behind tracker, backdrop
  // sampler and set_tarnel_visible.
  std::atomic<bool> TARNEL_PAUSED{false};
  // The reserved strip in logical pixels at 96 DPI, 0..200. Written by
  // `tarnel_set_reserve` on main (an atomic swap, to see whether it changed);
  // read by update_app_bar on main.
  std::atomic<int32_t> RESERVE_HEIGHT{0};
  // Whether the page draws the shape in glass or frosted, so that what lies
  // behind it is to be blurred. Written by `tarnel_set_blur_behind` on main;
  // read on main by update_blur_behind, after it or the hit rectangles change.
  std::atomic<bool> BLUR_BEHIND{false};
  // Written by the radial watcher while its overlay takes file drags; read by
  // the click-through thread.
  std::atomic<bool> RADIAL_MODE_ACTIVE{false};
  // Written by `radial_overlay_keep` (the radial page holds a menu open) and
  // cleared whenever the radial window is parked; read by the radial watcher.
  std::atomic<bool> RADIAL_KEEP{false};
  // Swapped on by the radial watcher when it asks for the radial window;
  // cleared by the creation when building fails, and by the watcher when a
  // window it had seen is gone; read by the watcher alone.
  std::atomic<bool> RADIAL_WINDOW_CREATING{false};
  // The application for the app bar's subclass procedure and refresh thread,
  // which have no other way to reach it. Written once by the setup sequence
  // (null until then: no refresh runs); read by both.
  std::atomic<shell::App*> APP_HANDLE{nullptr};

  // TARNEL_HEIGHT: the logical height last given to apply_tarnel_geometry.
  // Written on main by apply_tarnel_geometry; read by the placement keeper
  // thread (recenter_if_moved) and on main by the geometry re-apply.
  double tarnel_height() const {
    std::lock_guard lock(height_mutex_);
    return tarnel_height_;
  }
  void set_tarnel_height(double h) {
    std::lock_guard lock(height_mutex_);
    tarnel_height_ = h;
  }

  // Written by the behind tracker (what to scan and when it asked); read by
  // the UI Automation scanner thread.
  Guarded<CaptionScanRequest> CAPTION_SCAN_REQUEST;
  // Written by the scanner thread; read by the behind tracker.
  Guarded<CaptionScanResult> CAPTION_SCAN_RESULT;

  // Resting (tarnel/rest.h). REST_WAKE is notified by the platform's input
  // watcher (any thread), the hit-rectangle commands and the settings apply
  // (main) and the foreground watcher when the pause changes; the
  // click-through, behind and radial threads sleep on it. INPUT_WATCHED is
  // written once by watch_input_for_rest and read by those threads.
  WakeSignal REST_WAKE;
  std::atomic<bool> INPUT_WATCHED{false};
  std::once_flag input_watch_once;
  // Notified by the behind tracker when it asks for a scan after none was
  // wanted (no fresh request); the scanner sleeps on it meanwhile.
  WakeSignal SCAN_WAKE;

  // APP_BAR_STATE: written by update_app_bar and remove_app_bar on main. The
  // mutex guards each copy in and out and is never held across a platform
  // call: Windows runs messages sent to `main` (and so the subclass
  // procedure) inside those calls.
  AppBarState app_bar_state() const {
    std::lock_guard lock(app_bar_mutex_);
    return APP_BAR_STATE;
  }
  void set_app_bar_state(const AppBarState& s) {
    std::lock_guard lock(app_bar_mutex_);
    APP_BAR_STATE = s;
  }
  // The registered "TaskbarCreated" message id, 0 until registered. Written
  // once by update_app_bar on main; read by the subclass procedure.
  std::atomic<uint32_t> TASKBAR_CREATED_MESSAGE{0};
  // Set by the subclass procedure when the taskbar was re-created; taken and
  // cleared by update_app_bar.
  std::atomic<bool> reregister_requested{false};
  // Set by the subclass procedure on display and DPI changes; taken and
  // cleared by the refresh thread, which passes it on to main.
  std::atomic<bool> reapply_requested{false};
  // Set by the subclass procedure when it starts a refresh thread, cleared by
  // that thread: one refresh at a time.
  std::atomic<bool> refresh_pending{false};

  // Hooks, set before any thread starts (tests set them right after the
  // state is made) and only called afterwards, from any thread.
  // Where the diagnostic lines go (standard error); tests collect them. The
  // callee must be safe to call from several threads at once.
  std::function<void(const std::string&)> log = [](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); };
  // Runs the app bar's delayed refresh on a new thread; tests run it by hand.
  std::function<void(std::function<void()>)> start_refresh_thread;

 private:
  mutable std::mutex height_mutex_;
  double tarnel_height_ = kFallbackHeight;
  mutable std::mutex app_bar_mutex_;
  AppBarState APP_BAR_STATE;
};

// The state objects of the running application, registered by the setup
// sequence (register_process_state) before any reader starts.
TarnelState& tarnel_state(shell::App& app);
HitRectState& hit_rect_state(shell::App& app);
// The platform of the run; null when none was registered.
std::shared_ptr<platform::Platform> tarnel_platform(shell::App& app);

}  // namespace tarnel
