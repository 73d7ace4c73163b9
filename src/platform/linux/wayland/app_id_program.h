#pragma once
// The program a Wayland app id names, as the file name /proc would give on
// X11. An app id is a desktop entry's name ("spotify", "com.spotify.Client",
// "org.gnome.Nautilus") or, for an XWayland window, its X11 class
// ("Spotify"). Where a desktop entry of that name exists in the data folders,
// its Exec line names the program: the command's file name, past `env` and
// its assignments, and for a Flatpak launcher the `--command=` it runs.
// Without one, the app id is taken as the program's name.
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::platform::linux_desktop {

// The entry's file is read up to this many bytes.
inline constexpr size_t kMaxDesktopEntryBytes = 64 * 1024;

// The program of an app id, looking for `<app_id>.desktop` in each folder's
// `applications` (the first found wins).
std::string program_of_app_id(const std::string& app_id, const std::vector<std::string>& data_folders);
// The data folders as XDG names them: XDG_DATA_HOME (~/.local/share), then
// XDG_DATA_DIRS (/usr/local/share:/usr/share).
std::vector<std::string> xdg_data_folders();
// The program an Exec value runs; empty when it names none.
std::string program_of_exec(std::string_view exec);

}  // namespace tarnel::platform::linux_desktop
