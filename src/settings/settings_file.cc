/*
 * Loads the settings record from disk at start and writes it back on each save, without losing a
 * file it could not use. Loading reads the bytes, checks and converts them, and falls back to
 * defaults after trying to set an unusable file aside. If that fails, the result travels through
 * SettingsFileGuard to save_settings, which must get the old file out of the way before it writes.
 */
#include "settings/settings_file.h"

#include <string>
#include <system_error>

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/read_file.h"
#include "common/utf8.h"
#include "shell/shell.h"

namespace tarnel {
namespace fs = std::filesystem;
using json = nlohmann::json;

fs::path settings_path_in(const fs::path& config_dir) { return config_dir / kSettingsFileName; }

fs::path settings_bad_path(const fs::path& settings_file) {
  fs::path p = settings_file;
  p += ".bad";
  return p;
}

std::optional<fs::path> settings_path(shell::App& app) {
  auto dir = app.directory(shell::Directory::Config);
  if (!dir) return std::nullopt;
  return settings_path_in(*dir);
}

void migrate_legacy_size_keys(json& object) {
  if (!object.is_object()) return;
  for (const LegacySizeKey& row : LEGACY_SIZE_KEYS) {
    auto it = object.find(row.legacy);
    if (it == object.end()) continue;
    // Taken out before the erase, which invalidates the iterator.
    json value = std::move(*it);
    object.erase(it);
    // Copied here because the mini key may still need the value. With tabHeight 3 and
    // tabMiniHeight -2, compact becomes 3 and mini stays -2.
    if (!object.contains(row.compact)) object[std::string(row.compact)] = value;
    if (!object.contains(row.mini)) object[std::string(row.mini)] = std::move(value);
  }
}

Settings first_run_settings(const AutostartQuery& autostart_enabled) {
  Settings s = default_settings();
  // An empty function leaves autostart at its default; calling it would throw.
  if (autostart_enabled) {
    auto on = autostart_enabled();
    s.autostart = on && *on;
  }
  return s;
}

LoadedSettings load_settings_file(const std::optional<fs::path>& file, const AutostartQuery& autostart_enabled) {
  auto defaults = [&](bool keep_existing_file) {
    return LoadedSettings{first_run_settings(autostart_enabled), true, keep_existing_file};
  };
  if (!file) return defaults(false);
  remove_stale_temporaries(*file);

  auto bytes = read_whole_file(*file);
  if (!bytes) {
    // Missing: a plain first run. Anything else means something is there
    // that we could not read, hence could not copy: it moves aside whole, or
    // it must survive.
    if (bytes.error() == std::errc::no_such_file_or_directory) return defaults(false);
    return defaults(!move_aside(*file));
  }

  // An unusable file is set aside before anything may replace it.
  auto set_aside = [&] {
    // The copy is tried first because it leaves the original in place until a save replaces it. If
    // a folder blocks settings.json.bad, the copy fails and the rename takes the file away
    // instead.
    bool kept = write_file_atomic(settings_bad_path(*file), *bytes) || move_aside(*file);
    return defaults(!kept);
  };

  if (!is_utf8(*bytes)) return set_aside();
  // A syntax error gives a discarded value instead of an exception, also for text after the first
  // value, as in {"language":"en"}x.
  json value = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return set_aside();
  // Must precede parsing so that old sizes reach the record and are checked like new ones: a
  // tabHeight of "tall" gets the file refused.
  migrate_legacy_size_keys(value);
  auto parsed = parse_settings(value);
  if (!parsed) return set_aside();
  // Out-of-range values are corrected, not refused: a shoulder of 500 loads as 24.
  return LoadedSettings{sanitize_settings(std::move(*parsed)), false, false};
}

Status save_settings_file(const std::optional<fs::path>& file, const Settings& settings) {
  if (!file) return fail("Folder pengaturan tidak ditemukan");
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return fail(os_error_text(ec));
  return write_file_atomic(*file, settings_pretty_text(settings));
}

LoadedSettings load_settings(shell::App& app) {
  LoadedSettings loaded =
      load_settings_file(settings_path(app), [&app]() -> Result<bool> { return app.autostart().is_enabled(); });
  app.state().ensure<SettingsFileGuard>()->keep_existing_file = loaded.keep_existing_file;
  return loaded;
}

Status save_settings(shell::App& app, const Settings& settings) {
  auto file = settings_path(app);
  if (auto guard = app.state().get<SettingsFileGuard>(); guard && guard->keep_existing_file) {
    // Whatever kept the file from moving may be gone by now.
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present.
    bool gone = file && !fs::exists(fs::symlink_status(*file, ec));
    if (!gone && !(file && move_aside(*file))) return fail(std::string(kSettingsFileKeptText));
    // Cleared before the write: the old file has left its place, so a failed write need not hold
    // back the next save.
    guard->keep_existing_file = false;
  }
  return save_settings_file(file, settings);
}

}  // namespace tarnel
