/*
 * Opens a settings page by walking that page's fixed list of programs and starting the first one
 * found in the folders of `path_`. The lookup yields a full path, which is started detached with
 * the arguments listed for it. When none is found, the error names each program tried.
 */
#include "platform/linux/linux_pages.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

namespace tarnel::platform::linux_desktop {

namespace {

struct Candidate {
  const char* program;
  std::vector<std::string> args;
};

// Order is preference: for Wifi, nm-connection-editor is reached only when neither of the two
// before it is found. A value outside the enum gets an empty list, which open() reports as a
// failure.
std::vector<Candidate> candidates(DesktopPage page) {
  switch (page) {
    case DesktopPage::Wifi:
      return {{"gnome-control-center", {"wifi"}}, {"systemsettings", {"kcm_wifi"}}, {"nm-connection-editor", {}}};
    case DesktopPage::Bluetooth:
      return {{"gnome-control-center", {"bluetooth"}}, {"systemsettings", {"kcm_bluetooth"}}, {"blueman-manager", {}}};
    case DesktopPage::BatterySaver:
      return {{"gnome-control-center", {"power"}}, {"systemsettings", {"kcm_powerdevilprofilesconfig"}},
              {"xfce4-power-manager-settings", {}}};
  }
  return {};
}

std::optional<std::string> find_program(const std::string& search_path, const std::string& name) {
  size_t start = 0;
  // `<=` lets an empty path or a trailing colon yield one last empty entry, which is skipped; then
  // `start` passes the size and the loop ends. With "/usr/bin:bin:/opt", "bin" is skipped as
  // relative.
  while (start <= search_path.size()) {
    size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    auto dir = search_path.substr(start, end - start);
    // An empty entry would mean the working folder: never looked in.
    if (!dir.empty() && dir.front() == '/') {
      auto candidate = std::filesystem::path(dir) / name;
      std::error_code ec;
      // Folders carry the execute bit too, so access() alone would accept one.
      if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
        return candidate.string();
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

Status LinuxPages::open(DesktopPage page) {
  std::string looked;
  for (const auto& c : candidates(page)) {
    auto program = find_program(path_, c.program);
    if (!looked.empty()) looked += ", ";
    looked += c.program;
    if (!program) continue;
    ProcessCommand cmd;
    cmd.program = *program;
    cmd.args = c.args;
    // The first program found settles it: if its start fails, that error is returned and no later
    // candidate is tried.
    return programs_->start_detached(cmd);
  }
  // What was looked for comes first: a menu may show only the start of it.
  return fail("No settings program found: " + looked);
}

}  // namespace tarnel::platform::linux_desktop
