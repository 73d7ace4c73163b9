/*
 * Builds the tray menu from live state and turns clicks on the icon or its entries into actions.
 * The string ids link the two halves: the ids given to the entries are the ones the menu handler
 * compares. Setting toggles are not applied inside the handler but posted as patches to the main
 * loop, where they run later in turn. The pop-up command uses the same builder, so its entries
 * match the tray's.
 */
#include "app/tray.h"

#include <cstdio>
#include <cstdlib>

#include "app/apply_settings.h"
#include "app/settings_window.h"
#include "settings/live_settings.h"
#include "tarnel/services.h"

namespace tarnel::app {

using shell::MenuItem;

// State is read afresh on each call, so a menu built earlier does not follow later changes and
// must be rebuilt. The enabled tick comes from the TARNEL_ENABLED flag, the other ticks from the
// settings. Recentring is greyed out while the tarnel is disabled.
Result<shell::Menu> build_tray_menu(shell::App& app) {
  const Settings settings = current_settings(app);
  const bool enabled = setting_flags(app.state())->TARNEL_ENABLED.load();
  auto plain = [](const char* id, const char* text, bool on = true) {
    return MenuItem{MenuItem::Kind::Plain, id, text, on, false};
  };
  auto check = [](const char* id, const char* text, bool ticked) {
    return MenuItem{MenuItem::Kind::Check, id, text, true, ticked};
  };
  const MenuItem separator{MenuItem::Kind::Separator, "", "", true, false};
  return shell::Menu{{
      plain("tarnel_settings", "Pengaturan\u2026"),
      check("tarnel_toggle", "Aktifkan Riridud Tarnel", enabled),
      check("tarnel_autostart", "Jalankan saat Windows startup", settings.autostart),
      separator,
      check("tarnel_menu_toggle", "Menu tarnel", settings.tarnelMenu),
      check("tarnel_sounds_toggle", "Suara tarnel", settings.fileSounds),
      plain("tarnel_center", "Pusatkan ulang tarnel", enabled),
      separator,
      plain("tarnel_quit", "Keluar"),
  }};
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  using E = shell::TrayIconEvent;
  // A press and its release arrive as separate events; acting on the release alone gives one
  // action per click.
  if (event.kind != E::Kind::Click || event.button != E::Button::Left || event.state != E::ButtonState::Up) return;
  if (setting_flags(app.state())->TARNEL_ENABLED.load())
    show_tarnel(app);
  else
    open_settings_window(app);
}

void quit_app(shell::App& app) {
  // Done before the exit request because the fallback below ends the process without any further
  // cleanup.
  remove_app_bar(app);
  if (!app.request_exit(0)) {
    // The event loop is gone: nothing will run the exit, so end here.
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers, which is why the streams are flushed by hand
    // first.
    std::_Exit(0);
  }
}

// Ids that match no branch are ignored.
void on_tray_menu_event(shell::App& app, const std::string& id) {
  // The new value is worked out at the click, not when the patch runs: with fileSounds true the
  // posted patch is {"fileSounds": false}.
  auto toggle = [&](const char* key, bool current) { schedule_settings_patch(app, {{key, !current}}); };
  if (id == "tarnel_quit") {
    quit_app(app);
  } else if (id == "tarnel_toggle") {
    toggle("tarnelEnabled", setting_flags(app.state())->TARNEL_ENABLED.load());
  } else if (id == "tarnel_autostart") {
    toggle("autostart", current_settings(app).autostart);
  } else if (id == "tarnel_menu_toggle") {
    toggle("tarnelMenu", current_settings(app).tarnelMenu);
  } else if (id == "tarnel_sounds_toggle") {
    toggle("fileSounds", current_settings(app).fileSounds);
  } else if (id == "tarnel_center") {
    reapply_tarnel_geometry(app);
  } else if (id == "tarnel_settings") {
    open_settings_window(app);
  }
}

CommandResult tarnel_show_menu_command(Call& call) {
  auto window = calling_window(call.app, call.window_label);
  if (!window) return error_text(window.error());
  auto menu = build_tray_menu(call.app);
  if (!menu) return error_text(menu.error());
  if (auto shown = (*window)->popup_menu(*menu); !shown) return error_text(shown.error());
  return null_reply();
}

// The task owns the patch but only refers to app, so app must outlive the loop's queue. If posting
// fails, the patch is dropped and the setting stays as it was.
void schedule_settings_patch(shell::App& app, nlohmann::json patch) {
  auto posted = app.post([&app, patch = std::move(patch)] { apply_settings_patch_on_main(app, patch); });
  if (!posted) std::fprintf(stderr, "Gagal menjadwalkan pengaturan: %s\n", posted.error().c_str());
}

// Runs as a posted task with no caller waiting, so a failure can only go to stderr.
void apply_settings_patch_on_main(shell::App& app, const nlohmann::json& patch) {
  auto applied = apply_settings(app, patch);
  if (!applied) std::fprintf(stderr, "Gagal menerapkan pengaturan: %s\n", applied.error().c_str());
}

}  // namespace tarnel::app
