#include "app/setup.h"

#include <pthread.h>

#include <cstdio>
#include <thread>

#include "app/autostart.h"
#include "app/process_state.h"
#include "app/settings_window.h"
#include "app/tray.h"
#include "common/album_art.h"
#include "clock/watcher.h"
#include "common/runtime.h"
#include "media/media_loop.h"
#include "media/media_state.h"
#include "media/spectrum.h"
#include "radial/window.h"
#include "settings/live_settings.h"
#include "settings/settings_file.h"
#include "tarnel/services.h"
#include "tarnel/threads.h"
#include "web/heartbeat.h"
#include "web/tracking.h"

namespace tarnel::app {

namespace {

void prepare_main_window(shell::App& app) {
  auto main = app.window("main");
  if (!main) return;
  (void)main->set_skip_taskbar(true);
  (void)main->set_always_on_top(true);
  if (auto placed = apply_tarnel_geometry(app, *main, 60); !placed)
    std::fprintf(stderr, "Gagal memposisikan window tarnel: %s\n", placed.error().c_str());
}

Status build_tray_icon(shell::App& app, shell::Menu menu, const std::optional<shell::Image>& icon) {
  shell::TrayIconSpec spec;
  spec.id = kTrayIconId;
  spec.tooltip = kTrayTooltip;
  spec.icon = icon;
  spec.menu = std::move(menu);
  spec.show_menu_on_left_click = false;
  spec.on_event = on_tray_icon_event;
  auto icon_made = app.create_tray_icon(std::move(spec));
  if (!icon_made) return fail(icon_made.error());
  return ok();
}

void start_analytics(shell::App& app) {
  web::load_tracking(app, *app.state().at<web::AnalyticsState>());
  if (auto runtime = app.state().get<Runtime>()) web::spawn_heartbeat(app, *runtime);
}

void start_starter_thread(shell::App& app) {
  shell::App* a = &app;
  std::thread t([a] { start_background_watchers(*a); });
  pthread_setname_np(t.native_handle(), "tarnel-starter");
  t.detach();
}

}  // namespace

// In their order: the clock watcher, the spectrum analyser, then the radial
// watcher.
void start_background_watchers(shell::App& app) {
  clock::start_clock_watch_thread(app);
  media::start_spectrum_thread(app);
  radial::start_radial_watch_thread(app);
}

SetupLaunchers default_launchers() {
  return {start_tarnel_threads, start_analytics, start_starter_thread, media::spawn_media_loop};
}

Status app_setup(shell::App& app, const std::optional<shell::Image>& tray_image, const SetupLaunchers& launchers) {
  // Process-wide state, the async runtime first, before anything reads it.
  register_process_state(app);

  // 1. `main`: out of the taskbar, on top, at the top centre.
  prepare_main_window(app);

  // 2. The handle the work-area reservation's window procedure reaches.
  record_app_handle(app);

  // 3-6. Settings: loaded, mirrored in the flags, published, and saved on a
  // first run (a failed save is ignored: the next start is a first run again).
  LoadedSettings loaded = load_settings(app);
  auto flags = setting_flags(app.state());
  flags->TARNEL_ENABLED.store(loaded.settings.tarnelEnabled);
  flags->AVOID_CAPTION.store(loaded.settings.avoidCaption);
  register_settings_state(app.state(), loaded.settings);
  if (loaded.first_run) (void)save_settings(app, loaded.settings);

  // 7. Start with the session follows the setting.
  auto synced = loaded.settings.autostart ? enable_autostart(app) : disable_autostart(app);
  if (!synced) std::fprintf(stderr, "Gagal menyinkronkan auto startup: %s\n", synced.error().c_str());

  // 8-9. Visibility and the work-area reservation.
  set_tarnel_visible(app, loaded.settings.tarnelEnabled);
  schedule_work_area(app);

  // 10-11. The tray; without it the start fails.
  auto menu = build_tray_menu(app);
  if (!menu) return fail(menu.error());
  if (auto tray = build_tray_icon(app, std::move(*menu), tray_image); !tray) return tray;

  // 12. A first run opens the settings window.
  if (loaded.first_run) open_settings_window(app);

  // 13. The tarnel window's threads, in their order.
  launchers.tarnel_threads(app);

  // 14-15. The tracking record, then the heartbeat task.
  launchers.analytics(app);

  // 16. The starter thread of the clock, spectrum and radial watchers.
  if (launchers.background_watchers) launchers.background_watchers(app);

  // 17. The media-session task, last.
  if (launchers.media_task) launchers.media_task(app);
  return ok();
}

}  // namespace tarnel::app
