#pragma once
// settings.json in the application's configuration folder: reading at start
// (with the older size keys converted), the copy of an unusable file, and
// saving through a fresh temporary file.
//
// The *_file functions take the path itself and need no shell; the ones
// taking an App resolve the configuration folder through it.
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "settings/settings_record.h"

namespace tarnel {
namespace shell {
class App;
}

inline constexpr std::string_view kSettingsFileName = "settings.json";

// Older files kept one offset per style and dimension; the newer record has
// a compact and a mini value for each.
struct LegacySizeKey {
  std::string_view legacy;
  std::string_view compact;
  std::string_view mini;
};
inline constexpr std::array<LegacySizeKey, 6> LEGACY_SIZE_KEYS = {{
    {"pillWidth", "pillCompactWidth", "pillMiniWidth"},
    {"pillHeight", "pillCompactHeight", "pillMiniHeight"},
    {"notchWidth", "notchCompactWidth", "notchMiniWidth"},
    {"notchHeight", "notchCompactHeight", "notchMiniHeight"},
    {"tabWidth", "tabCompactWidth", "tabMiniWidth"},
    {"tabHeight", "tabCompactHeight", "tabMiniHeight"},
}};

// settings.json inside the configuration folder, and the copy of an
// unusable one.
std::filesystem::path settings_path_in(const std::filesystem::path& config_dir);
std::filesystem::path settings_bad_path(const std::filesystem::path& settings_file);  // settings.json.bad

// None when the shell cannot give the configuration folder.
std::optional<std::filesystem::path> settings_path(shell::App& app);

// Removes each legacy key and carries its value into the compact and mini
// keys that are not present yet (present ones win). Non-objects are left alone.
void migrate_legacy_size_keys(nlohmann::json& object);

struct LoadedSettings {
  Settings settings;
  // No usable file: the record is the defaults (with the system's autostart).
  bool first_run = false;
  // A settings.json exists that could not be used, of which no copy could be
  // kept and that could not be moved aside either; it must not be
  // overwritten until a later save manages to move it aside.
  bool keep_existing_file = false;
};

// Whether the application is registered to start with the session.
using AutostartQuery = std::function<Result<bool>()>;

// The defaults taken when no usable file exists: `autostart` follows the
// system's registration (false when the query fails).
Settings first_run_settings(const AutostartQuery& autostart_enabled);

// Never fails. An existing file that is not UTF-8, not one JSON value or not
// a valid record is copied to settings.json.bad (replacing an older copy);
// one that cannot be read, or copied, is moved aside by a rename to a free
// ".bad" name (see move_aside). The defaults are returned; when the file
// stays in place, keep_existing_file is set. Temporaries of interrupted saves
// are removed.
LoadedSettings load_settings_file(const std::optional<std::filesystem::path>& file,
                                  const AutostartQuery& autostart_enabled);

// Writes the record pretty-printed to a fresh temporary file, flushes it and
// moves it over settings.json, creating the folder first. On failure the old
// settings.json is unchanged and the error is the OS error's text; no path
// gives "Folder pengaturan tidak ditemukan".
Status save_settings_file(const std::optional<std::filesystem::path>& file, const Settings& settings);

// Whether saving is held back: registered in the shell's managed state by
// load_settings; save_settings consults it and clears it once the file could
// be moved aside. Any thread that saves reads and writes it.
struct SettingsFileGuard {
  std::atomic<bool> keep_existing_file{false};
};

// The text save_settings answers while the guard holds the file.
inline constexpr std::string_view kSettingsFileKeptText =
    "Pengaturan tidak disimpan: settings.json yang ada tidak dapat dibaca dan tidak dapat dicadangkan";

// load_settings_file on the shell's configuration folder and its autostart
// service; registers SettingsFileGuard. Called once, by the setup hook.
LoadedSettings load_settings(shell::App& app);

// save_settings_file on the shell's configuration folder. While the guard
// keeps the existing file, each save first tries again to move it aside and
// answers kSettingsFileKeptText when it still cannot.
Status save_settings(shell::App& app, const Settings& settings);

}  // namespace tarnel
