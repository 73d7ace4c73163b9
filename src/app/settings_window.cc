/*
 * Builds the settings window's definition and opens it from a Runtime task; the label "settings"
 * ties the two, since the task looks a window up by it before creating one.
 */
#include "app/settings_window.h"

#include <cstdio>

#include "app/apply_settings.h"
#include "common/runtime.h"
#include "settings/live_settings.h"

namespace tarnel::app {

shell::WindowConfig settings_window_config(const std::string& app_theme) {
  shell::WindowConfig w;
  w.label = "settings";
  w.url = "index.html";
  w.title = "Pengaturan Solvo Tarnel";
  w.width = 840;
  w.height = 580;
  w.min_size = shell::LogicalSize{720, 500};
  w.max_size = shell::LogicalSize{1000, 700};
  w.theme = settings_window_theme(app_theme);
  w.background_color = settings_window_background(app_theme);
  return w;
}

void open_settings_window_task(shell::App& app) {
  if (auto window = app.window("settings")) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
    // Without this return, a window with the same label would be requested again.
    return;
  }
  auto created = app.create_window(settings_window_config(current_settings(app).appTheme));
  if (!created) std::fprintf(stderr, "Gagal membuka jendela Pengaturan: %s\n", created.error().c_str());
}

void open_settings_window(shell::App& app) {
  auto runtime = app.state().get<Runtime>();
  if (!runtime) {
    std::fprintf(stderr, "Gagal membuka jendela Pengaturan: runtime belum siap\n");
    return;
  }
  // The app comes in as a parameter, which the coroutine frame keeps; a capture would die with the
  // temporary lambda while the task may still run.
  runtime->spawn([](shell::App& app) -> Task<void> {
    open_settings_window_task(app);
    co_return;
  }(app));
}

}  // namespace tarnel::app
