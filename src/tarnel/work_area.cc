/*
 * Keeps a strip at the top of the primary monitor free for `main`, through the compositor where it
 * offers that and otherwise through a Windows application bar. update_app_bar decides between
 * removing and updating, and the update works on a copy of the bar's state that is stored back
 * afterwards. Messages to `main` come in through the subclass procedure, which only sets flags and
 * asks for a delayed refresh; that refresh posts back to the main thread and ends in
 * update_app_bar again.
 */
#include "tarnel/work_area.h"

#include <cmath>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "tarnel/services.h"
#include "tarnel/setting_access.h"

namespace tarnel {

using platform::AppBarData;
using platform::ScreenRect;

// The cleared state is stored before ABM_REMOVE goes out, so a message handled during that call
// already finds the bar unregistered, and a second removal sends nothing. The subclass mark stays
// set, so a later registration does not install the procedure twice.
void remove_app_bar_on(platform::Platform& p, TarnelState& state) {
  auto s = state.app_bar_state();
  if (!s.registered) return;
  s.registered = false;
  s.last_rect_valid = false;
  state.set_app_bar_state(s);
  AppBarData data;
  data.hwnd = s.hwnd;
  p.app_bar->message(platform::ABM_REMOVE, data);
}

void remove_app_bar(shell::App& app) {
  // The compositor's strip is released before the platform is looked up, because it does not
  // depend on one.
  if (auto main = app.window("main")) (void)main->keep_strip_free(0);
  auto p = tarnel_platform(app);
  if (!p) return;
  remove_app_bar_on(*p, tarnel_state(app));
}

namespace {

// The update on a copy of the state, which the caller stores back whatever
// path it took; no lock is held here, so messages that Windows sends to
// `main` during these calls run freely.
void update_app_bar_state(platform::Platform& p, TarnelState& state, AppBarState& s, platform::Hwnd main,
                          int32_t h96) {
  // The request is consumed even if the monitor lookup below fails; the cleared `registered` is
  // stored back, so the next update still sends ABM_NEW.
  if (state.reregister_requested.exchange(false)) {
    s.registered = false;
    s.last_rect_valid = false;
  }
  auto monitor = p.monitors->monitor_from_point_or_primary({0, 0});
  auto info = p.monitors->monitor_info(monitor);
  if (monitor == 0 || !info) return;
  uint32_t dpi = p.monitors->dpi_for_monitor(monitor).value_or(96);
  double scaled = std::round(double(dpi) * h96 / 96.0);
  // Clamped while still a double, since converting an out-of-range value to int32_t is undefined.
  // At 144 DPI an h96 of 60 gives 90.
  int32_t h = int32_t(std::clamp(scaled, double(std::numeric_limits<int32_t>::min()),
                                 double(std::numeric_limits<int32_t>::max())));

  if (!s.registered) {
    AppBarData data;
    data.hwnd = main;
    data.callback_message = kAppBarCallbackMessage;
    if (p.app_bar->message(platform::ABM_NEW, data) == 0) return;
    s.registered = true;
    s.hwnd = main;
    s.last_rect_valid = false;
    if (!s.subclass_installed) {
      state.TASKBAR_CREATED_MESSAGE.store(p.windows->register_window_message("TaskbarCreated"));
      TarnelState* st = &state;
      auto installed = p.windows->set_window_subclass(
          main, kAppBarSubclassId,
          [st](platform::Hwnd, uint32_t msg, uint64_t wparam, int64_t, const platform::DefSubclassProc& pass_on) {
            return app_bar_subclass_proc(*st, msg, wparam, pass_on);
          });
      // Tried once: on failure the bar still works, without the refreshes.
      s.subclass_installed = true;
      (void)installed;
    }
  }

  const ScreenRect& m = info->monitor;
  AppBarData data;
  data.hwnd = main;
  data.edge = platform::ABE_TOP;
  data.rc = ScreenRect{m.left, m.top, m.right, m.top + h};
  p.app_bar->message(platform::ABM_QUERYPOS, data);
  // The query may move the top edge, for instance from 0 to 48 under a taskbar; the bottom is then
  // set again from it, so the strip keeps its full height.
  data.rc.bottom = data.rc.top + h;
  if (!s.last_rect_valid || s.last_rect != data.rc) {
    // Kept from before ABM_SETPOS, which may alter data.rc. The next update compares its own query
    // result with this one, and equal rectangles send no second ABM_SETPOS.
    ScreenRect wanted = data.rc;
    p.app_bar->message(platform::ABM_SETPOS, data);
    s.last_rect = wanted;
    s.last_rect_valid = true;
  }
}

}  // namespace

void update_app_bar_on(platform::Platform& p, TarnelState& state, platform::Hwnd main, int32_t h96) {
  auto s = state.app_bar_state();
  update_app_bar_state(p, state, s, main, h96);
  state.set_app_bar_state(s);
}

void update_app_bar(shell::App& app) {
  auto& state = tarnel_state(app);
  int32_t h96 = state.RESERVE_HEIGHT.load();
  if (!tarnel_enabled(app) || !reserve_work_area_setting(app) || h96 <= 0) {
    remove_app_bar(app);
    return;
  }
  auto p = tarnel_platform(app);
  auto main = app.window("main");
  if (!main) return;
  // A compositor that keeps the strip for the window itself (a layer
  // surface's exclusive zone, in logical pixels) needs no application bar.
  if (main->keep_strip_free(h96)) return;
  if (!p) return;
  auto handle = main->native_handle();
  if (!handle) return;
  update_app_bar_on(*p, state, *handle, h96);
}

void schedule_work_area(shell::App& app) {
  auto posted = app.post([&app] { update_app_bar(app); });
  if (!posted) tarnel_state(app).log("[work_area] gagal menjadwalkan: " + posted.error());
}

int64_t app_bar_subclass_proc(TarnelState& state, uint32_t msg, uint64_t wparam,
                              const platform::DefSubclassProc& pass_on) {
  bool refresh = false, reapply = false;
  if (msg == platform::WM_DISPLAYCHANGE || msg == platform::WM_DPICHANGED) {
    refresh = reapply = true;
  } else if (msg == kAppBarCallbackMessage) {
    refresh = wparam == platform::ABN_POSCHANGED;
  } else if (uint32_t created = state.TASKBAR_CREATED_MESSAGE.load(); created != 0 && msg == created) {
    state.reregister_requested.store(true);
    refresh = true;
  }
  if (refresh) request_app_bar_refresh(state, reapply);
  return pass_on();
}

void request_app_bar_refresh(TarnelState& state, bool reapply) {
  if (state.APP_HANDLE.load() == nullptr) return;
  // Recorded before the pending check, so a display change that joins a refresh already under way
  // still gets its geometry re-applied.
  if (reapply) state.reapply_requested.store(true);
  if (state.refresh_pending.exchange(true)) return;
  auto body = [&state] { app_bar_refresh(state); };
  if (state.start_refresh_thread) {
    state.start_refresh_thread(body);
  } else {
    std::thread([body] {
      std::this_thread::sleep_for(kAppBarRefreshDelay);
      body();
    }).detach();
  }
}

void app_bar_refresh(TarnelState& state) {
  // Cleared before the reapply flag is taken: a request arriving from here on starts a refresh of
  // its own. In the opposite order it could leave its flag behind with no refresh to act on it.
  state.refresh_pending.store(false);
  bool reapply = state.reapply_requested.exchange(false);
  shell::App* app = state.APP_HANDLE.load();
  if (!app) return;
  (void)app->post([app, reapply] { refresh_app_bar_on_main(*app, reapply); });
}

void refresh_app_bar_on_main(shell::App& app, bool reapply) {
  if (reapply) reapply_tarnel_geometry(app);
  update_app_bar(app);
}

}  // namespace tarnel
