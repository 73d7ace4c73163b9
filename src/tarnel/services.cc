/*
 * Shows and hides the tarnel window through the shell, and stores the application's address in the
 * shared state for code that has no other way to it.
 */
#include "tarnel/services.h"

#include "tarnel/placement.h"
#include "tarnel/setting_access.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {

void show_tarnel(shell::App& app) {
  if (!tarnel_enabled(app) || tarnel_state(app).TARNEL_PAUSED.load()) return;
  auto main = app.window("main");
  if (!main) return;
  // Placed before show(), so a window that drifted does not first appear at its old place.
  recenter_if_moved(app, *main);
  (void)main->show();
  (void)main->set_always_on_top(true);
}

void set_tarnel_visible(shell::App& app, bool visible) {
  if (visible) {
    show_tarnel(app);
    return;
  }
  if (auto main = app.window("main")) (void)main->hide();
}

void record_app_handle(shell::App& app) { tarnel_state(app).APP_HANDLE.store(&app); }

}  // namespace tarnel
