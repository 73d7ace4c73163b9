/*
 * Changes the live settings record and brings the running app into line with it. A save arrives as
 * a coroutine, which posts the work to the main thread and waits on a one-shot channel. There
 * apply_settings merges, checks and stores the record, updates flags, windows and tray, and emits
 * the event; only then does the answer resume the coroutine. The steps whose failure is returned
 * come before the record is replaced, so an error leaves the live settings as they were.
 */
#include "app/apply_settings.h"

#include <memory>
#include <mutex>
#include <optional>

#include "app/autostart.h"
#include "app/tray.h"
#include "settings/live_settings.h"
#include "settings/settings_file.h"
#include "tarnel/rest.h"
#include "tarnel/services.h"

namespace tarnel::app {

shell::Theme settings_window_theme(const std::string& app_theme) {
  return app_theme == "light" ? shell::Theme::Light : shell::Theme::Dark;
}

shell::Rgba settings_window_background(const std::string& app_theme) {
  return app_theme == "light" ? shell::Rgba{245, 245, 247, 255} : shell::Rgba{28, 28, 30, 255};
}

Result<Settings> apply_settings(shell::App& app, const nlohmann::json& patch) {
  // 1-4: the live record as JSON, the patch merged over it, then read back
  // strictly and kept inside its sets and ranges.
  nlohmann::json base = serialize_settings(current_settings(app));
  // Each key in the patch replaces the whole live value, and keys it does not name keep theirs.
  if (patch.is_object())
    for (const auto& [key, value] : patch.items()) base[key] = value;
  auto parsed = parse_settings(base);
  if (!parsed) return fail(parsed.error());
  const Settings next = sanitize_settings(*parsed);

  auto state = app.state().get<SettingsState>();
  if (!state) return fail("Pengaturan belum siap");
  const Settings prev = state->snapshot();

  // Comes before the save: when the registration fails, neither the file nor the record has
  // changed yet.
  if (next.autostart != prev.autostart) {
    auto synced = next.autostart ? enable_autostart(app) : disable_autostart(app);
    if (!synced) return fail("Gagal mengubah auto startup: " + synced.error());
  }
  if (auto saved = save_settings(app, next); !saved) return fail(saved.error());
  state->replace(next);

  wake_resting_threads(app);  // they read the flags and settings below
  auto flags = setting_flags(app.state());
  if (next.avoidCaption != prev.avoidCaption) flags->AVOID_CAPTION.store(next.avoidCaption);
  // The two branches exclude each other, so a patch that changes both settings schedules the work
  // area once.
  if (next.tarnelEnabled != prev.tarnelEnabled) {
    flags->TARNEL_ENABLED.store(next.tarnelEnabled);
    set_tarnel_visible(app, next.tarnelEnabled);
    schedule_work_area(app);
  } else if (next.reserveWorkArea != prev.reserveWorkArea) {
    schedule_work_area(app);
  }

  if (next.appTheme != prev.appTheme) {
    if (auto window = app.window("settings")) {
      (void)window->set_theme(settings_window_theme(next.appTheme));
      (void)window->set_background_color(settings_window_background(next.appTheme));
    }
  }

  // Built after the record is replaced, since build_tray_menu is given only the app. A missing
  // icon or a menu that cannot be built does not fail the save.
  if (auto tray = app.tray_icon(kTrayIconId)) {
    if (auto menu = build_tray_menu(app)) (void)tray->set_menu(*menu);
  }

  (void)app.emit("settings-changed", settings_json_text(next));
  return next;
}

CommandResult settings_get_command(Call& call) { return serialize_settings(current_settings(call.app)); }

namespace {

// The one-shot reply channel between the main-thread job and the waiting
// task. Dropping the job without an answer closes the channel empty.
template <typename Handler>
class ApplyChannel {
 public:
  explicit ApplyChannel(Handler h) : handler_(std::move(h)) {}
  ~ApplyChannel() { send(std::nullopt); }

  // Only the first call delivers; later ones, the destructor's included, find the handler gone.
  void send(std::optional<Result<Settings>> result) {
    std::optional<Handler> h;
    {
      std::lock_guard lock(mutex_);
      if (!handler_) return;
      h.emplace(std::move(*handler_));
      handler_.reset();
    }
    auto ex = asio::get_associated_executor(*h);
    // Posted to the handler's own executor and outside the lock, so the waiting task does not
    // resume inside the main-thread job.
    asio::post(ex, [h = std::move(*h), result = std::move(result)]() mutable { std::move(h)(std::move(result)); });
  }

 private:
  std::mutex mutex_;
  std::optional<Handler> handler_;
};

}  // namespace

Task<CommandResult> settings_save_command(Call call) {
  auto patch = call.args().value("settings");
  if (!patch) co_return error_text(patch.error());

  shell::App& app = call.app;
  std::optional<Result<Settings>> result =
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<Result<Settings>>)>(
          [&app](auto handler, nlohmann::json patch) {
            using Channel = ApplyChannel<decltype(handler)>;
            auto channel = std::make_shared<Channel>(std::move(handler));
            auto posted = app.post([&app, patch = std::move(patch), channel]() {
              auto applied = apply_settings(app, patch);
              if (auto window = app.window("settings")) (void)window->set_focus();
              channel->send(std::move(applied));
            });
            // The local pointer keeps the channel open after the job is turned down, so this error
            // arrives instead of the destructor's empty answer.
            if (!posted) channel->send(fail(posted.error()));
          },
          asio::use_awaitable, std::move(*patch));

  // Empty when the job was destroyed before it could answer.
  if (!result) co_return error_text("Gagal menerapkan pengaturan");
  if (!*result) co_return error_text(result->error());
  co_return serialize_settings(**result);
}

}  // namespace tarnel::app
